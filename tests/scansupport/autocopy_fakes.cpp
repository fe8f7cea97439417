// The automatic download from the card (sdcard/sd_autocopy.cpp,
// sdcard/sd_copy.cpp) is not linked into the scan suites: no sequence runs,
// and the calls the escape key of data input makes are recorded.
#include "sdcard/sd_autocopy.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "scansupport/scan_fakes.h"

BOOL is_auto_download_status() { return FALSE; }
void change_autocopy_screen() { scan_fakes.calls.push_back("change_autocopy_screen"); }
void set_autocopy_status(AUTOCOPY_STATUS) { scan_fakes.calls.push_back("set_autocopy_status"); }
void auto_copy_finalize() { scan_fakes.calls.push_back("auto_copy_finalize"); }
