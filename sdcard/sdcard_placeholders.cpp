// PLACEHOLDERS of SD-card services that other work builds (sound files,
// copies between card and panel, the automatic download, the SD menu, the
// SD error output of data logging); each goes away when the real code
// lands. None of this is the feature.
#include <cstring>

#include "kernel/device_links.h"
#include "kernel/screen_links.h"
#include "sdcard/sd_drv.h"

STATUS init_sd_plc_autocopy() { return OK; }
int automatic_download() { return -1; }
BOOL is_auto_download_status() { return FALSE; }
const char* get_autocopy_zb_name() { return ""; }

// PLACEHOLDER (SD menu): taking the list's target entry is not built yet;
// nothing is taken.
#include "sdcard/sd_list.h"
int copy_select_file() { return 1; }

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
void auto_copy_finalize() {}
int load_sd_plc_list() { return -1; }
int load_sd_register_list() { return -1; }
BOOL is_sd_plc_list_max() { return FALSE; }
BOOL is_sd_register_list_max() { return FALSE; }
int init_sd_file_write(const char*) { return -1; }
int ok_sd_operate(const PLC_DEVICE*) { return 2; }
void cancel_firm_copy() {}
void init_wakeup_auto_reaf_dev() {}
void ok_auto_download_reaff() {}
void cancel_automatic_download() {}
