// The state of a data entry and the strings last entered per part.
#include "scan/input_data_doc.h"

#include <algorithm>
#include <cstring>

#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/screen_links.h"
#include "plccom/read_denbun.h"
#include "scan/keyboard_doc.h"
#include "scan/keyboard_screen.h"
#include "scan/scanning.h"
#include "store/basic_com.h"

// Data entry state is held here between screens, together with the strings entered per part. A
// screen change normally resets it through init_input_data_doc, but with input_data_change_screen
// set, the state is carried over once and the flag is used up. The strings are kept by part
// number: get_inputted_data_buff_num finds the slot, set_inputted_data_buff reuses or appends one,
// and get_inputted_data reads it.
BOOL input_data_change_screen = FALSE;
uint16_t inputting = 0;
uint16_t inputting_data_num = 0;
uint16_t inputted_data_buff_num = 0;
uint16_t is_board_starting = 0;
uint16_t is_data_starting = 0;
uint16_t is_deci_starting = 0;
uint16_t next_datapart_num = 0;
uchar* restore_data_addr = nullptr;
uint8_t restore_data_bank_index = 0;
int16_t trig_prev_partnum = -1;

namespace {
uchar input_data_string[INPUT_STRING_BYTES];
INPUTTED_DATA_BUFF inputted_data_buff[INPUTTED_DATA_BUFF_MAX];
}  // namespace

STATUS init_input_data_doc() {
    // init_keyboard_doc tests this flag without clearing it, so it has to run before this function
    // for the keyboard state to survive the same screen change.
    if (input_data_change_screen) {
        input_data_change_screen = FALSE;
        return OK;
    }
    is_board_starting = 0;
    is_data_starting = 0;
    is_deci_starting = 0;
    restore_data_addr = nullptr;
    restore_data_bank_index = 0;
    init_inputting();
    inputting_data_num = 0;
    next_datapart_num = 0;
    trig_prev_partnum = -1;
    // Resetting the count is enough to forget the strings, because the search looks only at slots
    // below it.
    inputted_data_buff_num = 0;
    return OK;
}

// Goes back to the permanent keyboard, or to none. Keyboard, group and action are set before the
// events are posted, since change_group_board compares its entry with them.
STATUS init_inputted() {
    inputting_data_num = 0;
    Now_Keyboard_No = NO_KEYBOARD;
    if (always_keyboard_num != NO_KEYBOARD) {
        stop_draw_linegraph();
        board_part_num = always_keyboard_num;
    } else {
        board_part_num = NO_KEYBOARD;
    }
    group_num = 0;
    act_mode = KEY_ACT_CHANGE_GROUP;
    post_event(EVENT_CHANGE_GROUP);
    post_event(EVENT_INPUT_KEYBOARD);
    init_data_addr();
    return OK;
}

int is_inputting_data(uint16_t num) { return num == inputting_data_num && input_data_change_screen ? 1 : 0; }

STATUS set_inputting() {
    inputting = 1;
    set_inputting_flag(1);
    return OK;
}

STATUS init_inputting() {
    // The flag is withdrawn only if an entry was running, so repeated calls are harmless.
    if (inputting != 0) set_inputting_flag(0);
    inputting = 0;
    return OK;
}

uchar* get_input_string() { return input_data_string; }

STATUS set_input_string(const uchar* set_string, uint8_t digit_num) {
    // Copies at most the buffer size and adds no terminator; bytes beyond digit_num keep their
    // earlier content.
    std::memcpy(input_data_string, set_string, std::min<size_t>(digit_num, sizeof input_data_string));
    return OK;
}

int get_inputted_data_buff_num(uint16_t part_num) {
    for (int i = 0; i < inputted_data_buff_num && i < INPUTTED_DATA_BUFF_MAX; ++i)
        if (inputted_data_buff[i].data_num == part_num) return i;
    return -1;
}

int set_inputted_data_buff(uint16_t part_num, const uchar* str) {
    if (rdden_max == 0 || machine_info.run_mode != RUNMODE_REGULAR) return -1;
    int slot = get_inputted_data_buff_num(part_num);
    if (slot < 0) {
        if (inputted_data_buff_num >= INPUTTED_DATA_BUFF_MAX) return -1;
        slot = inputted_data_buff_num++;
    }
    inputted_data_buff[slot].data_num = part_num;
    // The full INPUT_STRING_BYTES are copied whatever the text length, so str must have that many
    // readable bytes.
    std::memcpy(inputted_data_buff[slot].input_data, str, INPUT_STRING_BYTES);
    return 0;
}

// The slot is not checked here: callers must first rule out the -1 of get_inputted_data_buff_num.
const uchar* get_inputted_data(int slot) { return inputted_data_buff[slot].input_data; }
