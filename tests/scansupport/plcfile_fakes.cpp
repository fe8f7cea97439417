// The PLC-file watcher, screen buttons and job state (recipe/plc_file_*.cpp)
// are not linked into the scan suites: the entries record their calls, and
// the compiler's section parser reads a job direction a test sets.
#include <string>

#include "recipe/plc_file.h"
#include "scansupport/scan_fakes.h"

PLCFILE_INFO plcfile_info = {};
PLCFILE_HEADER_CONFIG plcfile_header[PLCFILE_HEADER_MAX] = {};
uint16_t prev_screen_plc_file = 0xFFFF;
// The direction of the job the section parser fills its table for.
BOOL placeholder_plcfile_mode_write = FALSE;
BOOL is_plcfile_mode_write() { return placeholder_plcfile_mode_write; }

namespace {
STATUS record(const char* name) {
    scan_fakes.calls.push_back(name);
    return OK;
}
}  // namespace

STATUS check_plcfile_ctrl_device(uchar*) { return record("check_plcfile_ctrl_device"); }
STATUS scan_cancel_plc_file_select(uchar*) { return record("scan_cancel_plc_file_select"); }
STATUS scan_esc_plc_file_overwrite(uchar*) { return record("scan_esc_plc_file_overwrite"); }
STATUS scan_ok_plc_file_overwrite(uchar*) { return record("scan_ok_plc_file_overwrite"); }
STATUS scan_esc_input_plc_file(uchar*) { return record("scan_esc_input_plc_file"); }
STATUS scan_ok_input_plc_file(uchar*) { return record("scan_ok_input_plc_file"); }
// The keyboard of the name-input screen: the typed name is recorded; the
// answer is the one a test sets.
int placeholder_ent_input_plc_file_result = 0;
int ent_input_plc_file_screen(const char* text) {
    record((std::string("ent_input_plc_file_screen ") + text).c_str());
    return placeholder_ent_input_plc_file_result;
}
int esc_input_plc_file_screen() {
    record("esc_input_plc_file_screen");
    return 0;
}
uint16_t get_prev_plc_file_screen() { return prev_screen_plc_file; }
