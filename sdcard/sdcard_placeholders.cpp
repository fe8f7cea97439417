// PLACEHOLDERS of SD-card services that other work builds (sound files,
// copies between card and panel, the automatic download, the SD menu, the
// SD error output of data logging); each goes away when the real code
// lands. None of this is the feature.
#include "kernel/device_links.h"
#include "kernel/screen_links.h"
#include "sdcard/sd_drv.h"

STATUS init_sd_sound_file() { return OK; }
STATUS init_sd_sound() { return OK; }
BOOL is_playing_sound() { return FALSE; }
STATUS init_sd_copy() { return OK; }
STATUS init_sd_copy_firm() { return OK; }
STATUS init_sd_plc_autocopy() { return OK; }
int automatic_download() { return -1; }
BOOL is_not_sdcopy() { return TRUE; }
int write_sound_sd(const BYTE*, uint32_t, BYTE, WORD) { return -1; }
// No sound file on the card is ever open for reading: nothing to close.
STATUS close_sd_sound() { return OK; }

// PLACEHOLDER (SD menu): no operation runs.
BOOL is_sd_function_running = FALSE;

// PLACEHOLDER (PLC-password cipher): no keys to prepare yet.
STATUS init_aes_fix_key() { return OK; }

// PLACEHOLDER (SD menu): taking the list's target entry is not built yet;
// nothing is taken.
#include "sdcard/sd_list.h"
int copy_select_file() { return 1; }

// PLACEHOLDER (SD menu): the SD menu's own list loaders are not built yet;
// a list screen of those categories reports the load as failed.
STATUS load_sd_src_list() { return NG; }
STATUS load_sd_plc_list() { return NG; }
STATUS load_sd_register_list() { return NG; }
