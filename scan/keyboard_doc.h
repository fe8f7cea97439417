// Keyboard state of a data entry: the screen's permanent keyboard and the
// key drawing entries that must be drawn again over the busy icon and the
// error box.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// A permanently shown keyboard part (255 none); with inputting (input_data_doc.h)
// it tells whether a keyboard window is up.
extern uint8_t always_keyboard_num;
// Switch drawing task remembered as lying under the wait icon, or null.
extern uchar* over_icon_key_table;
// Forgets the switches remembered under the error box and the wait icon.
STATUS clear_over_keyboard();
// Remembers a key drawing entry lying over the error box (at most 3). 0.
STATUS set_over_err_key(uchar* table);
// Keyboard entries: the change of a keyboard's key group, the group
// follow-up and the keyboard window's rectangle.
STATUS change_group_board(uchar* entry);  // 0x3D
STATUS reflect_group_etc(uchar* entry);  // 0x90
STATUS set_keyboard_rect(uchar* entry);  // 0xA7
