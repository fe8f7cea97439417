// The held-switch state: whether a switch or a momentary switch is held,
// the press taken during data entry, and the momentary switches whose ON
// was written (so that a rebuild in place can still release them).
#include <algorithm>

#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "kernel/screen_links.h"
#include "kernel/types.h"
#include "scan/scan_switch.h"

BOOL switch_touch = FALSE;
BOOL is_cancel_moment = FALSE;
uint8_t is_momentary_touch = 0;
uint8_t first_switch_status = 0;
uint16_t com_on_flag_list[COM_ON_FLAG_MAX] = {};
int32_t com_on_flag_list_num = 0;

namespace {
bool is_menu_mode(RUN_MODE mode) {
    return mode == RUNMODE_SYSMENU || mode == RUNMODE_SD_MENU || mode == RUNMODE_SET_ENV ||
           mode == RUNMODE_SET_SHUKKA;
}
}  // namespace

STATUS init_switch_data() {
    switch_touch = FALSE;
    is_momentary_touch = 0;
    is_cancel_moment = FALSE;
    com_on_flag_list_num = 0;
    return OK;
}

STATUS set_switch_touch(BOOL state) {
    // The system-menu screens keep no held switch, except the PLC monitor's.
    if (is_menu_mode(machine_info.run_mode) && !is_monitor_screen(curr_screen.screen_no)) return OK;
    switch_touch = state;
    return OK;
}

BOOL search_switch_com_on_flag(uint16_t part_index) {
    const int n = std::clamp(com_on_flag_list_num, 0, COM_ON_FLAG_MAX);
    return std::find(com_on_flag_list, com_on_flag_list + n, part_index) != com_on_flag_list + n ? TRUE : FALSE;
}

STATUS set_switch_com_on_flag(uint16_t part_index) {
    if (com_on_flag_list_num < 0) com_on_flag_list_num = 0;
    if (com_on_flag_list_num >= COM_ON_FLAG_MAX || search_switch_com_on_flag(part_index)) return OK;
    com_on_flag_list[com_on_flag_list_num++] = part_index;
    return OK;
}

uint8_t get_switch_on_flag(uint16_t part_index) {
    return is_chgscr_redrawing && search_switch_com_on_flag(part_index) ? 1 : 0;
}
