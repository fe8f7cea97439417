// Basic communication: the watchers of the PLC's word and bit areas.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_basic_com_word_value(uchar* entry);  // 0x2B
STATUS check_basic_com_bit_value(uchar* entry);  // 0x2C

// The actions of a bit-area change, in the order the watcher runs them.
// 0 each. check_basic_com_backlight also re-applies the brightness after
// the contrast screen.
STATUS check_basic_com_buzzer();
STATUS check_basic_com_display_reverse();  // QV310, QV320
STATUS check_basic_com_screen();
STATUS check_basic_com_backlight();
