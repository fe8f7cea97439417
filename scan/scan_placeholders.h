// Scan-runtime services the compositor calls or reads that are not built
// yet; their stand-in definitions are in scan_placeholders.cpp.
#pragma once

#include "kernel/types.h"

struct _RECT;

// A permanently shown keyboard (255 none) and data input in progress:
// together they tell whether a keyboard window is up.
extern uint8_t always_keyboard_num;
extern uint16_t inputting;
// Switch drawing task remembered as lying under the wait icon, or null.
extern uchar* over_icon_key_table;
// Draws a switch drawing task in its current state.
STATUS draw_switch(uchar* p);
// Forgets the switches remembered under the error box and the wait icon.
STATUS clear_over_keyboard();
