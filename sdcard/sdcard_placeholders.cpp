// PLACEHOLDERS of SD-card services that other work builds (sound files,
// copies between card and panel, the automatic download, the SD menu, the
// SD error output of data logging); each goes away when the real code
// lands. None of this is the feature.
#include <cstring>

#include "kernel/device_links.h"
#include "kernel/screen_links.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_analysis.h"
#include "sdcard/sd_plc_file_write.h"

STATUS init_sd_sound_file() { return OK; }
STATUS init_sd_sound() { return OK; }
BOOL is_playing_sound() { return FALSE; }
STATUS init_sd_copy() { return OK; }
STATUS init_sd_copy_firm() { return OK; }
STATUS init_sd_plc_autocopy() { return OK; }
int automatic_download() { return -1; }
BOOL is_not_sdcopy() { return TRUE; }
BOOL is_auto_download_status() { return FALSE; }
const char* get_autocopy_zb_name() { return ""; }
int write_sound_sd(const BYTE*, uint32_t, BYTE, WORD) { return -1; }
// No sound file on the card is ever open for reading: nothing to close.
STATUS close_sd_sound() { return OK; }

// PLACEHOLDER (SD menu): no operation runs.
BOOL is_sd_function_running = FALSE;

// PLACEHOLDER (SD menu): taking the list's target entry is not built yet;
// nothing is taken.
#include "sdcard/sd_list.h"
int copy_select_file() { return 1; }

// PLACEHOLDER (program-file analysis): no project file has been read; it
// carries no password and no limit or no-upload setting.
BOOL is_zb0hfile_exsist_password() { return FALSE; }
void get_zb0hfile_password(uint8_t* buffer) { std::memset(buffer, 0, ZB0H_PASSWORD_BYTES); }
BOOL is_zb0hfile_limit_setting() { return FALSE; }
BOOL is_zb0hfile_no_upload_setting() { return FALSE; }

// PLACEHOLDER (upload file writing): no upload file is open.
uint8_t* get_buffer_plc_file(uint32_t) { return nullptr; }
