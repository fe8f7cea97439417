// The record of the entered data part while its keyboard screen is shown.
#include "scan/keyboard_screen.h"

#include "kernel/machine_info.h"

namespace {
uchar* dataparts_addr = nullptr;
uint8_t dataparts_bank_index = 0;
int start_data_scr_num = -1;
}  // namespace

STATUS init_key_screen() {
    dataparts_addr = nullptr;
    start_data_scr_num = -1;
    return OK;
}

STATUS init_data_addr() {
    dataparts_addr = nullptr;
    return OK;
}

BOOL is_board_scr() {
    return dataparts_addr != nullptr && start_data_scr_num == int(curr_screen.screen_no) ? TRUE : FALSE;
}

uchar* get_addr_dataparts() { return dataparts_addr; }
uint8_t get_bank_index_dataparts() { return dataparts_bank_index; }
int get_start_datascr_num() { return start_data_scr_num; }

STATUS set_addr_dataparts(uchar* addr) {
    dataparts_addr = addr;
    return OK;
}
STATUS set_bank_index_dataparts(uint8_t bank_index) {
    dataparts_bank_index = bank_index;
    return OK;
}
STATUS set_start_datascr_num(int scr_num) {
    start_data_scr_num = scr_num;
    return OK;
}
