// State of a data entry in progress and the strings last entered on the
// data parts of the current screen.
#pragma once

#include <cstdint>

// Data input in progress.
extern uint16_t inputting;
// Entries in use in the buffer of strings last entered on data inputs.
extern uint16_t inputted_data_buff_num;
// Start sequence of a data entry: its keyboard and its part are just
// starting; the part number of the next data part to enter (0 none).
extern uint16_t is_board_starting;
extern uint16_t is_data_starting;
extern uint16_t next_datapart_num;
