// Switch handlers of the scan table: touch, actions and drawing. Every
// handler takes its entry's address and returns 0; main-loop thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Draws a switch drawing task in its current state.
STATUS draw_switch(uchar* p);  // 0x86
STATUS check_switch_touch_on(uchar* entry);  // 0x02
STATUS check_switch_touch_off(uchar* entry);  // 0x03
STATUS get_switching_value(uchar* entry);  // 0x3E
STATUS write_switched_value(uchar* entry);  // 0x88, 0x89
STATUS write_switched_value_digi(uchar* entry);  // 0x9A
STATUS change_scr_switch(uchar* entry);  // 0x9C
STATUS return_previous_switch(uchar* entry);  // 0xA0
STATUS change_lang_incdec(uchar* entry);  // 0xA5
STATUS change_lang_switch(uchar* entry);  // 0xA6
STATUS login_switch(uchar* entry);  // 0xA8
STATUS logout_switch(uchar* entry);  // 0xA9
STATUS change_screen_password(uchar* entry);  // 0xAA
STATUS update_general(uchar* entry);  // 0xAB
STATUS update_super(uchar* entry);  // 0xAC
STATUS cancel_security(uchar* entry);  // 0xAD
STATUS delete_security(uchar* entry);  // 0xAE
STATUS call_plc_monitor(uchar* entry);  // 0xB1
// A momentary switch of custom part part_index is held.
BOOL search_switch_com_on_flag(uint16_t part_index);
