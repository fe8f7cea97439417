// PLACEHOLDERS of the scan runtime; they do nothing (an empty scan table)
// and go away when the real code lands.
#include "kernel/screen_links.h"
#include "scan/scanning.h"

BOOL input_data_change_screen = FALSE;
STATUS init_scanning() { return OK; }
int scanning(int, int) { return 0; }
int run_scanfunc(uint16_t, void*) { return 0; }
STATUS init_keyboard_doc() { return OK; }
STATUS init_key_screen() { return OK; }
STATUS init_switch_data() { return OK; }
// PLACEHOLDERS: stand-ins for scan-runtime services that are not built yet.
// They do nothing visible; each is removed when the real service lands.
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_switch.h"

uint8_t always_keyboard_num = 255;
uint16_t inputting = 0;
uint16_t inputted_data_buff_num = 0;
uchar* over_icon_key_table = nullptr;
STATUS draw_switch(uchar* /*p*/) { return OK; }
STATUS clear_over_keyboard() { return OK; }

// PLACEHOLDERS of the scan runtime the screen change calls: no switch is
// held, no input runs, the scan table stays empty and never fills.
BOOL switch_touch = FALSE;
BOOL is_cancel_moment = FALSE;
BOOL is_first_device_reading = FALSE;
uchar* restore_data_addr = nullptr;
int act_mode = 0;
int board_part_num = 0;
int group_num = 0;
uint16_t get_scan_last_screen() { return 0xFFFF; }
STATUS clear_screen_scantable() { return OK; }
STATUS clear_global2_scantable() { return OK; }
BOOL is_full_scantable() { return FALSE; }
int load_scantable(uint16_t) { return 0; }
STATUS init_input_data_doc() { return OK; }
STATUS start_input_send_event() { return OK; }
// PLACEHOLDERS of the scan table's segments: no table is laid out, so there
// is no watch segment and nothing is ended.
uchar* get_watch_scantable() { return nullptr; }
STATUS set_watch_scantable_eot(uchar*) { return OK; }
uint8_t reverse_bit = 0;
