// Keyboard screen binding: the data part whose entry opened a keyboard
// screen, so that the screen compiler can build that part on the keyboard
// screen too.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// 1 when a keyboard screen was opened for an entry and is the current
// screen.
BOOL is_board_scr();
// The entered part's record in the data image and the bank it lies in.
uchar* get_addr_dataparts();
uint8_t get_bank_index_dataparts();
