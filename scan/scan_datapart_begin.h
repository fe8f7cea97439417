// Start of a data entry: by a touch on the data part or by its start
// condition in the PLC, the opening of the input and the switch of the
// part's entries from display to input.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// The entry begins on the shown value: the first character typed replaces
// it (read by the key handler).
extern uint16_t first_input;
// The entered part was placed on a keyboard screen with a double-byte
// font measured as single-byte characters.
extern uint16_t check_ASCII_keyborad_screen;

STATUS input_data_push(uchar* entry);  // 0x05
STATUS input_data_com(uchar* entry);  // 0x14
STATUS start_input_core(uchar* entry);  // 0x3A
STATUS change_group_data(uchar* entry);  // 0x3C
