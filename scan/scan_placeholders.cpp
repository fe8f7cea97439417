// PLACEHOLDERS: stand-ins for scan-runtime services that are not built yet.
// They do nothing visible; each is removed when the real service lands.
#include "scan/scan_placeholders.h"

uint8_t always_keyboard_num = 255;
uint16_t inputting = 0;
uchar* over_icon_key_table = nullptr;
STATUS draw_switch(uchar* /*p*/) { return OK; }
STATUS clear_over_keyboard() { return OK; }
