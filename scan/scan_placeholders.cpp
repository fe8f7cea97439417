// PLACEHOLDERS of the scan runtime; they do nothing (an empty scan table)
// and go away when the real code lands.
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
#include "scan/scan_placeholders.h"

uint8_t always_keyboard_num = 255;
uint16_t inputting = 0;
uint16_t inputted_data_buff_num = 0;
uchar* over_icon_key_table = nullptr;
STATUS draw_switch(uchar* /*p*/) { return OK; }
STATUS clear_over_keyboard() { return OK; }

// PLACEHOLDERS of the scan table's segments: no table is laid out, so there
// is no watch segment and nothing is ended.
uchar* get_watch_scantable() { return nullptr; }
STATUS set_watch_scantable_eot(uchar*) { return OK; }
uint8_t reverse_bit = 0;
