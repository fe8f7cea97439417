// PLACEHOLDERS of SD-card services that other work builds (sound files,
// copies between card and panel, the automatic download, the SD menu, the
// SD error output of data logging); each goes away when the real code
// lands. None of this is the feature.
#include <cstring>

#include "kernel/device_links.h"
#include "kernel/screen_links.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_file_write.h"

STATUS init_sd_plc_autocopy() { return OK; }
int automatic_download() { return -1; }
BOOL is_auto_download_status() { return FALSE; }
const char* get_autocopy_zb_name() { return ""; }

// PLACEHOLDERS (upload file writing): no upload file is open and nothing
// can be written.
uint8_t* get_buffer_plc_file(uint32_t) { return nullptr; }
STATUS init_sd_plc_file_write() { return OK; }
STATUS open_plc_file_write(const char*) { return -1; }
BOOL is_plc_file_opened() { return FALSE; }
STATUS flush_buffer_plc_file() { return -1; }
STATUS close_plc_file_write(int) { return -1; }
STATUS init_sd_plc_write_zb() { return OK; }
STATUS prepare_sd_plc_write() { return -1; }
void set_run_phase_zb_rom() {}
PLC_FILE_RESULT write_rom_file(const uint8_t*, int32_t, BOOL) { return PLC_FILE_ERROR; }
BOOL is_plc_have_second_prog_area() { return FALSE; }
uint32_t* get_zb_file_rom_size_addr() {
    static uint32_t sizes[ZB_UPLOAD_SIZES];
    return sizes;
}
STATUS init_sd_plc_write_kpx() { return OK; }
uint32_t* get_kpx_file_size_addr(int) {
    static uint32_t sizes[16];
    return sizes;
}
void set_kpx_block_num_upload(int, uint16_t) {}
uint16_t get_kpx_block_num_upload(int) { return 0; }
int write_comment_file_kpx(int, int, const uint8_t*, int32_t) { return 2; }

// PLACEHOLDERS (upload targets and backups): no target can be set and
// nothing is moved aside.
#include "sdcard/sd_plc_backup.h"
STATUS init_sd_plc_write() { return OK; }
STATUS init_sd_register_write() { return OK; }
STATUS set_plc_write_target(const char*) { return -1; }
const char* get_plc_write_target_zb() { return ""; }
const char* get_plc_write_target_kpx(int) { return ""; }
const char* get_plc_register_rename_target() { return ""; }
STATUS rename_plc_files() { return -1; }
STATUS rename_register_files() { return -1; }
STATUS restore_rename_files() { return -1; }
STATUS restore_rename_register_files() { return -1; }
STATUS cancel_sd_plc_write() { return -1; }
// PLACEHOLDERS (the rest of the SD menu's services: the backups of an
// upload, the comment message and the automatic download's steps).
#include "sdcard/sd_copy.h"
int remove_rename_files() { return -1; }
int remove_rename_register_files() { return -1; }
WORD get_comment_upload_mes() { return 0; }
void auto_copy_finalize() {}
BOOL is_same_plc_files(const char*) { return FALSE; }
BOOL is_same_register_files(const char*) { return FALSE; }
void init_wakeup_auto_reaf_dev() {}
void ok_auto_download_reaff() {}
void cancel_automatic_download() {}

// PLACEHOLDERS (program upload control): no upload can be set up, counted
// or stepped, so the SD menu refuses the program upload.
#include "sdcard/sd_plc_upload.h"
STATUS init_upload_modules() { return -1; }
WORD get_upload_cnt() { return 0xFFFF; }
int upload_plc() { return -1; }

// PLACEHOLDERS (register transfer set-up): a register transfer cannot be
// set up yet, so the SD menu refuses it.
#include "sdcard/sd_plc_register.h"
STATUS init_download_register() { return -1; }
STATUS init_upload_register() { return -1; }
