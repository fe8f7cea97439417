// PLACEHOLDERS of SD-card services that other work builds (the automatic
// download from the card); each goes away when the real code lands. None of
// this is the feature.
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"

STATUS init_sd_plc_autocopy() { return OK; }
int automatic_download() { return -1; }
BOOL is_auto_download_status() { return FALSE; }
const char* get_autocopy_zb_name() { return ""; }
void auto_copy_finalize() {}
void init_wakeup_auto_reaf_dev() {}
void ok_auto_download_reaff() {}
void cancel_automatic_download() {}
