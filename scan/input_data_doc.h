// State of a data entry in progress and the strings last entered on the
// data parts of the current screen.
#pragma once

#include <cstdint>

// Data input in progress.
extern uint16_t inputting;
// Entries in use in the buffer of strings last entered on data inputs.
extern uint16_t inputted_data_buff_num;
