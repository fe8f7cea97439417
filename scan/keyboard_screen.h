// Keyboard screen binding: the data part whose entry opened a keyboard
// screen, so that the screen compiler can build that part on the keyboard
// screen too, and the screen the entry runs on. Main-loop thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Start-up and screen-change clear: no record and no entry screen. 0.
STATUS init_key_screen();
// Forgets the record only. 0.
STATUS init_data_addr();
// 1 when a keyboard screen was opened for an entry and is the current
// screen.
BOOL is_board_scr();
// The entered part's record in the data image and the bank it lies in.
uchar* get_addr_dataparts();
uint8_t get_bank_index_dataparts();
// The screen an entry runs on (-1 none).
int get_start_datascr_num();
STATUS set_addr_dataparts(uchar* addr);
STATUS set_bank_index_dataparts(uint8_t bank_index);
STATUS set_start_datascr_num(int scr_num);
