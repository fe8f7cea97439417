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

// Start parameters kept until the keyboard opens (start_input_send_event,
// also called by the kernel at the end of a screen change while
// restore_data_addr is set): keyboard number and part number.
extern uint8_t restore_data_keynum;
extern uint16_t restore_data_num;
// The part touched during an entry, entered as soon as the current value is
// written: its keyboard number, record and data-image bank.
extern uint8_t next_board_num;
extern uchar* next_data_addr;
extern uint8_t next_data_bank_index;

// Keyboard screen k (8-15) shown for an entry started on from_screen: the
// user keyboard screen 0xF0FF + 0x100 (k - 8), or the system one 0xF8FF +
// 0x100 (k - 8) from the system screens.
uint16_t keyboard_screen_of(uint8_t key_num, uint16_t from_screen);
// Keeps the start parameters, sets the inputting state, claims the PLC link
// when occupied is non-zero and, unless a screen change runs, opens the
// keyboard. data is the part's record (image address), bank its bank. 0.
STATUS start_input_event(uint8_t key_num, uint16_t data_num, uchar* data, uint8_t bank_index, int occupied);

STATUS input_data_push(uchar* entry);  // 0x05
STATUS input_data_com(uchar* entry);  // 0x14
STATUS start_input_core(uchar* entry);  // 0x3A
STATUS change_group_data(uchar* entry);  // 0x3C
