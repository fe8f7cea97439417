// State of a data entry in progress and the strings last entered on the
// data parts of the current screen. Main-loop thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// The text being entered.
inline constexpr int INPUT_STRING_BYTES = 34;
// Strings kept per screen.
inline constexpr int INPUTTED_DATA_BUFF_MAX = 16;

typedef struct _INPUTTED_DATA_BUFF {
    uint16_t data_num;
    uchar input_data[INPUT_STRING_BYTES];
} INPUTTED_DATA_BUFF;

// Data input in progress (mirrored to the PLC's inputting status bit).
extern uint16_t inputting;
// The data part being entered (0 none).
extern uint16_t inputting_data_num;
// Entries in use in the buffer of strings last entered on data inputs.
extern uint16_t inputted_data_buff_num;
// Start sequence of a data entry: its keyboard and its part are just
// starting; the part number of the next data part to enter (0 none).
extern uint16_t is_board_starting;
extern uint16_t is_data_starting;
extern uint16_t is_deci_starting;
extern uint16_t next_datapart_num;
extern uint8_t restore_data_bank_index;
extern int16_t trig_prev_partnum;

// Screen-change clear: only consumes input_data_change_screen while an
// entry goes on across the change; otherwise ends the entry and forgets
// the start sequence and the kept strings. 0.
STATUS init_input_data_doc();
// 1 when part num is being entered and a continuing screen change is
// pending, else 0.
int is_inputting_data(uint16_t num);
// Ends an entry: no part entered, no keyboard in use, the permanent
// keyboard (or none) shown at group 0 and redrawn. 0.
STATUS init_inputted();
// Inputting on (and the PLC bit); off (the PLC bit first, when it was on).
STATUS set_inputting();
STATUS init_inputting();
// The text being entered (INPUT_STRING_BYTES).
uchar* get_input_string();
// Copies digit_num bytes, at most INPUT_STRING_BYTES. 0.
STATUS set_input_string(const uchar* set_string, uint8_t digit_num);
// The slot holding part_num, or -1.
int get_inputted_data_buff_num(uint16_t part_num);
// Keeps INPUT_STRING_BYTES of str for the part; -1 (nothing kept) without a
// cyclic read on the screen, outside the regular run mode or with all
// slots taken by other parts, else 0.
int set_inputted_data_buff(uint16_t part_num, const uchar* str);
// The string kept in slot i (0 <= i < inputted_data_buff_num).
const uchar* get_inputted_data(int slot);
