// The automatic download from the card (sdcard/sd_autocopy.cpp,
// sdcard/sd_copy.cpp) and the SD menu's PLC transfer state are not linked
// into the scan suites: no sequence runs, and the calls the data entry of
// the SD menu's password screens makes are recorded (the password's text
// with them, as unlock_plc_pass got it). The unlock answers
// scan_fakes.plc_unlock_result; the PLC password state is g_plc_pass as a
// test sets it.
#include <string>

#include "sdcard/sd_autocopy.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_operate.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_password.h"
#include "scansupport/scan_fakes.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysmenu.h"

BOOL is_auto_download_status() { return FALSE; }
void change_autocopy_screen() { scan_fakes.calls.push_back("change_autocopy_screen"); }
void set_autocopy_status(AUTOCOPY_STATUS) { scan_fakes.calls.push_back("set_autocopy_status"); }
void auto_copy_finalize() { scan_fakes.calls.push_back("auto_copy_finalize"); }

PLC_PASSWORD g_plc_pass = NOTHING_PLC_PASS;
BOOL is_changed_runpro = FALSE;
uint8_t unlock_plc_pass(char* password, size_t size) {
    scan_fakes.calls.push_back("unlock_plc_pass " + std::string(password, size));
    return scan_fakes.plc_unlock_result;
}
uint8_t relock_plc_pass() {
    scan_fakes.calls.push_back("relock_plc_pass");
    return 0;
}
WORD get_sd_category() { return scan_fakes.sd_category; }
CHK_PROG_STAT plc_check_prog() {
    scan_fakes.calls.push_back("plc_check_prog");
    return CHK_PROG_STAT(scan_fakes.plc_check_prog_result);
}
int get_backup_location() { return 0; }
STATUS init_sysmenu_dev_password() {
    scan_fakes.calls.push_back("init_sysmenu_dev_password");
    return OK;
}
