// PLACEHOLDERS of recipe and PLC-file services; they do nothing and go away
// when the real code lands.
#include "kernel/screen_links.h"
#include "recipe/plc_file.h"

STATUS init_plc_file_screen() { return OK; }
int check_plcfile_start() { return 0; }

int check_plc_file_timer() { return -1; }
// PLACEHOLDERS of PLC-file services that other work builds; each goes away
// when the real code lands. None of this is the feature.
#include "kernel/device_links.h"

// PLACEHOLDER (PLC-file screens): none is open, no time-out runs.
int screen_id_plc_file = 2;
STATUS stop_plc_file_screen_timer() { return 0; }
STATUS start_plc_file_screen_timer(int /*id*/) { return 0; }

// PLACEHOLDERS (PLC-file screens): none is configured or entered.
STATUS init_plc_file_screen_use() { return OK; }
BOOL is_plc_file_trans_screen(uint16_t) { return FALSE; }
BOOL is_plc_file_save_screen(uint16_t) { return FALSE; }
// PLACEHOLDER: no PLC-file window was opened.
#include "recipe/plc_file.h"
#include "scan/scan_table.h"
uint16_t prev_screen_plc_file = 0xFFFF;
// PLACEHOLDER (PLC-file jobs on the line): no job runs.
BOOL is_plcfile_write_denbun_set() { return FALSE; }
void set_plcfile_write_denbun_cnt(int) {}
int get_plcfile_write_denbun_cnt() { return 0; }
void set_plcfile_write_count_on() {}
BOOL is_plcfile_write_count_on() { return FALSE; }
void set_plcfile_write_count_off() {}
void set_write_plcfile_continue() {}

// PLACEHOLDERS of the PLC-file scan handlers: no control device is answered
// and the PLC-file screen buttons do nothing. The control-device handler
// keeps the control device of the last entry it was given (the entry's
// Reference_Device, the only field it reads).
#include <cstring>
REFERENCE_DEVICE placeholder_plcfile_ctrl_ref = {};
int placeholder_plcfile_ctrl_calls = 0;
STATUS check_plcfile_ctrl_device(uchar* entry) {
    std::memcpy(&placeholder_plcfile_ctrl_ref, entry + sizeof(SCAN_HEADER), sizeof(REFERENCE_DEVICE));
    ++placeholder_plcfile_ctrl_calls;
    return OK;
}
STATUS scan_cancel_plc_file_select(uchar*) { return OK; }
STATUS scan_esc_plc_file_overwrite(uchar*) { return OK; }
STATUS scan_ok_plc_file_overwrite(uchar*) { return OK; }
STATUS scan_esc_input_plc_file(uchar*) { return OK; }
STATUS scan_ok_input_plc_file(uchar*) { return OK; }
// PLACEHOLDER of the PLC-file job state: the settings' parsers fill and read
// it; no job runs. The job direction is a stand-in a test may set.
PLCFILE_INFO plcfile_info = {};
PLCFILE_HEADER_CONFIG plcfile_header[PLCFILE_HEADER_MAX] = {};
BOOL placeholder_plcfile_mode_write = FALSE;
BOOL is_plcfile_mode_write() { return placeholder_plcfile_mode_write; }
