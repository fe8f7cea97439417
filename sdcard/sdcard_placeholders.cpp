// PLACEHOLDERS of SD-card services that other work builds (sound files,
// copies between card and panel, the SD menu, the SD error output of data logging); each goes away when the real code
// lands. None of this is the feature.
#include <cstring>

#include "kernel/device_links.h"
#include "kernel/screen_links.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_file_write.h"

// PLACEHOLDER (SD menu): taking the list's target entry is not built yet;
// nothing is taken.
#include "sdcard/sd_list.h"
int copy_select_file() { return 1; }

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
// PLACEHOLDERS (copies and transfers of the SD menu): nothing can be
// counted, prepared or copied, so the copy screen reports the SD error.
#include "sdcard/sd_copy.h"
int get_sd_target_datanum() { return -1; }
int prepare_copy_sd_file() { return -1; }
int copy_sd_file(int) { return SD_COPY_NG; }
void complete_copy_sd_file_before() {}
void complete_copy_sd_file_directly() {}
void get_finally_sd_copy(WORD*, WORD*) {}
void complete_copy_sd_file() {}
int copy_sd_cancel(const PLC_DEVICE*) { return 1; }
int del_sd_copying() { return -1; }
int remove_rename_files() { return -1; }
int remove_rename_register_files() { return -1; }
WORD get_comment_upload_mes() { return 0; }
int load_sd_plc_list() { return -1; }
int load_sd_register_list() { return -1; }
BOOL is_sd_plc_list_max() { return FALSE; }
BOOL is_sd_register_list_max() { return FALSE; }
int init_sd_file_write(const char*) { return -1; }
BOOL is_same_plc_files(const char*) { return FALSE; }
BOOL is_same_register_files(const char*) { return FALSE; }
int ok_sd_operate(const PLC_DEVICE*) { return 2; }
void cancel_firm_copy() {}
// PLACEHOLDERS (the SD menu's PLC checks before a download): no PLC is
// accepted, so a confirmed download reports the SD error.
int check_conected_plc() { return -1; }
BOOL is_eq_change_conected_plc() { return FALSE; }
CHK_PROG_STAT plc_check_prog() { return RETURN_NG; }
BOOL is_firmware_update() { return FALSE; }

