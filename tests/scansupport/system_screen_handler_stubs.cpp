// Stand-ins of the target-PLC selection, LAN unit and SD-menu screen
// handlers for the scan-runtime suites, which dispatch to them but test
// none of them (their own suites are tests/plcselect, tests/lanunit and
// tests/sdmenu). Each does nothing; no target PLC is selected and the
// name keyboard was not started.
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysscreen_func.h"

SELECT_PLC_INFO select_plc = {255, 0};
uint8_t start_keyboard = 0;

STATUS wakeup_select_plc(uchar*) { return OK; }
STATUS push_select_plc_com(uchar*) { return OK; }
STATUS push_select_plc_lan(uchar*) { return OK; }
STATUS push_select_plc_esc(uchar*) { return OK; }
STATUS wakeup_search_plc(uchar*) { return OK; }
STATUS wakeup_unet_plc(uchar*) { return OK; }
STATUS push_search_plc_up(uchar*) { return OK; }
STATUS push_search_plc_down(uchar*) { return OK; }
STATUS push_search_plc_esc(uchar*) { return OK; }
STATUS push_search_plc_select(uchar*) { return OK; }
STATUS push_unet_plc_up(uchar*) { return OK; }
STATUS push_unet_plc_down(uchar*) { return OK; }
STATUS push_unet_plc_esc(uchar*) { return OK; }
STATUS push_unet_plc_user_pass_esc(uchar*) { return OK; }
STATUS push_unet_plc_user_pass_set(uchar*) { return OK; }
STATUS push_plc_menu_search(uchar*) { return OK; }
STATUS wakeup_sd_menu(uchar*) { return OK; }
STATUS escape_sd_menu(uchar*) { return OK; }
STATUS wakeup_input_filename(uchar*) { return OK; }
STATUS to_qv_sd_menu(uchar*) { return OK; }
STATUS to_sd_sd_menu(uchar*) { return OK; }
STATUS del_sd_menu(uchar*) { return OK; }
STATUS sd_plc_sd_menu(uchar*) { return OK; }
STATUS plc_sd_sd_menu(uchar*) { return OK; }
STATUS del_zb_sd_delete(uchar*) { return OK; }
STATUS sd_file_delete(uchar*) { return OK; }
STATUS sd_memory_card(uchar*) { return OK; }
STATUS sd_plc_register_sd_menu(uchar*) { return OK; }
STATUS plcregister_sd_sd_menu(uchar*) { return OK; }
STATUS del_backup_plc_program(uchar*) { return OK; }
STATUS del_backup_plc_register(uchar*) { return OK; }
STATUS wakeup_sd_copying(uchar*) { return OK; }
STATUS cancel_sd_copying(uchar*) { return OK; }
STATUS wakeup_input_pass(uchar*) { return OK; }
STATUS escape_sd_copying(uchar*) { return OK; }
STATUS ok_input_password(uchar*) { return OK; }
STATUS wakeup_select_file(uchar*) { return OK; }
STATUS escape_select_file(uchar*) { return OK; }
STATUS ok_filename(uchar*) { return OK; }
STATUS ok_sd_copy(uchar*) { return OK; }
STATUS yes_lower_firm(uchar*) { return OK; }
STATUS no_lower_firm(uchar*) { return OK; }
STATUS ok_without_firm(uchar*) { return OK; }
STATUS escape_sd_copy(uchar*) { return OK; }
STATUS wakeup_sd_copy_firm(uchar*) { return OK; }
STATUS wakeup_auto_reaff(uchar*) { return OK; }
STATUS wakeup_auto_copying(uchar*) { return OK; }
STATUS wakeup_auto_firm(uchar*) { return OK; }
STATUS escape_auto_copy(uchar*) { return OK; }
STATUS ok_auto_copy(uchar*) { return OK; }
STATUS cancel_auto_copying(uchar*) { return OK; }

// The PLC monitor's state (tests/plcmonitor tests the monitor): idle, no
// monitor offered, no password known, nothing forced.
#include "sysscreens/plc_monitor.h"
BOOL is_moni_no_update = FALSE;
MONI_DRAW_STAT moni_draw_stat = STAT_MONI_DRAW_NORMAL;
WORD plc_moni_next_scr = 0xFFFF;
BOOL is_plc_set_pass = FALSE;
BOOL is_plc_8digit = FALSE;
BOOL is_plc_32digit = FALSE;
FORCED_BITS forced_bits{};
STATUS init_plc_monitor_init_app() { return OK; }
BOOL is_plc_monitor() { return FALSE; }
// The PLC monitor's word handlers.
#include "sysscreens/sysscreen_func.h"
STATUS push_system_register_up(uchar*) { return OK; }
STATUS push_system_register_down(uchar*) { return OK; }
STATUS push_shared_memory_value(uchar*) { return OK; }
STATUS push_shared_memory_select_up(uchar*) { return OK; }
STATUS push_shared_memory_select_down(uchar*) { return OK; }
STATUS push_shared_memory_slot_up(uchar*) { return OK; }
STATUS push_shared_memory_slot_down(uchar*) { return OK; }
STATUS push_shared_memory_bank_up(uchar*) { return OK; }
STATUS push_shared_memory_bank_down(uchar*) { return OK; }
STATUS push_shared_memory_addr_up(uchar*) { return OK; }
STATUS push_shared_memory_addr_down(uchar*) { return OK; }
STATUS push_devsetting_devtype_up(uchar*) { return OK; }
STATUS push_devsetting_devtype_down(uchar*) { return OK; }
STATUS push_devsetting_devaddr_up(uchar*) { return OK; }
STATUS push_devsetting_devaddr_down(uchar*) { return OK; }
// The monitor's command slot: no telegram ever waits.
#include <string>

#include "scansupport/scan_fakes.h"
#include "sysscreens/plc_monitor.h"
// The password input screens' entry is recorded with its text.
void enter_plc_monitor_password(const char* entered) {
    scan_fakes.calls.push_back("enter_plc_monitor_password " + std::string(entered, PLC_PASS_CHARS_MAX));
}
void escape_plc_moni_pass_input() { scan_fakes.calls.push_back("escape_plc_moni_pass_input"); }
BOOL is_req_moni_den_send() { return FALSE; }
int get_through_monitor_denbun(uint8_t*, int* len) {
    *len = 0;
    return -1;
}
void recv_through_monitor_response(const uint8_t*, int) {}
void timeout_through_monitor() {}
BOOL is_req_moni_continue() { return FALSE; }
STATUS push_set_run(uchar*) { return OK; }
STATUS push_set_prog(uchar*) { return OK; }
STATUS push_error_moni_clear_err(uchar*) { return OK; }
// The PLC monitor's forced-list handlers.
STATUS push_forced_monitor(uchar*) { return OK; }
STATUS push_forced_monitor_yes(uchar*) { return OK; }
STATUS push_forced_monitor_ok(uchar*) { return OK; }
STATUS push_forced_moni_listup(uchar*) { return OK; }
STATUS push_forced_moni_listdown(uchar*) { return OK; }
STATUS push_forced_set_on(uchar*) { return OK; }
STATUS push_forced_set_off(uchar*) { return OK; }
STATUS push_forced_set_free(uchar*) { return OK; }
STATUS push_forced_monitor_release(uchar*) { return OK; }
// The entry monitor's paging.
STATUS push_entry_moni_listup(uchar*) { return OK; }
STATUS push_entry_moni_listdown(uchar*) { return OK; }
// The easy monitor's scrolling.
STATUS push_easy_moni_listup(uchar*) { return OK; }
STATUS push_easy_moni_listdown(uchar*) { return OK; }
// The PLC monitor's protected-screen keys.
STATUS push_system_register(uchar*) { return OK; }
STATUS push_password_menu_new_password(uchar*) { return OK; }
STATUS push_password_menu_cancel_password(uchar*) { return OK; }
// The PLC password delete screen.
STATUS push_pass_delete_ok(uchar*) { return OK; }
STATUS push_pass_delete_cancel(uchar*) { return OK; }
// The monitor menu's wake-up.
STATUS wakeup_moni_menu(uchar*) { return OK; }
// The PLC monitor's value keyboards, style, device-type and device-setting
// keys, leaving the monitor and the system menu's ways into it.
STATUS push_system_register_value(uchar*) { return OK; }
STATUS push_system_register_ent(uchar*) { return OK; }
STATUS up_style_common(uchar*) { return OK; }
STATUS down_style_common(uchar*) { return OK; }
STATUS easy_monitor_change_devval1(uchar*) { return OK; }
STATUS easy_monitor_change_devval2(uchar*) { return OK; }
STATUS easy_monitor_change_devval3(uchar*) { return OK; }
STATUS easy_monitor_change_devval4(uchar*) { return OK; }
STATUS easy_monitor_change_devval5(uchar*) { return OK; }
STATUS easy_monitor_change_devval6(uchar*) { return OK; }
STATUS easy_monitor_change_devval7(uchar*) { return OK; }
STATUS easy_monitor_change_devval8(uchar*) { return OK; }
STATUS entry_monitor_change_devval1(uchar*) { return OK; }
STATUS entry_monitor_change_devval2(uchar*) { return OK; }
STATUS entry_monitor_change_devval3(uchar*) { return OK; }
STATUS entry_monitor_change_devval4(uchar*) { return OK; }
STATUS entry_monitor_change_devval5(uchar*) { return OK; }
STATUS entry_monitor_change_devval6(uchar*) { return OK; }
STATUS entry_monitor_change_devval7(uchar*) { return OK; }
STATUS entry_monitor_change_devval8(uchar*) { return OK; }
STATUS push_easy_monitor_device_type(uchar*) { return OK; }
STATUS push_entry_monitor_device_type1(uchar*) { return OK; }
STATUS push_entry_monitor_device_type2(uchar*) { return OK; }
STATUS push_entry_monitor_device_type3(uchar*) { return OK; }
STATUS push_entry_monitor_device_type4(uchar*) { return OK; }
STATUS push_entry_monitor_device_type5(uchar*) { return OK; }
STATUS push_entry_monitor_device_type6(uchar*) { return OK; }
STATUS push_entry_monitor_device_type7(uchar*) { return OK; }
STATUS push_entry_monitor_device_type8(uchar*) { return OK; }
STATUS push_forced_monitor_device_type1(uchar*) { return OK; }
STATUS push_forced_monitor_device_type2(uchar*) { return OK; }
STATUS push_forced_monitor_device_type3(uchar*) { return OK; }
STATUS push_forced_monitor_device_type4(uchar*) { return OK; }
STATUS push_forced_monitor_device_type5(uchar*) { return OK; }
STATUS push_forced_monitor_device_type6(uchar*) { return OK; }
STATUS push_forced_monitor_device_type7(uchar*) { return OK; }
STATUS push_forced_monitor_device_type8(uchar*) { return OK; }
STATUS push_devsetting_set(uchar*) { return OK; }
STATUS push_devsetting_esc(uchar*) { return OK; }
STATUS push_monimenu_esc(uchar*) { return OK; }
STATUS wakeup_zb_monitor_screen(uchar*) { return OK; }
STATUS wakeup_zb7_monitor_screen(uchar*) { return OK; }
// No monitor opens; the switches keep their devices.
int change_plc_monitor_screen() { return 0; }
void change_monitor_switch_dev(PLC_DEVICE*) {}
// What the data entry and the screen compiler ask of the monitor: a
// value typed on its keyboard goes nowhere, every address is taken, its
// index table has no rows.
void write_moni_keyboard_value(const uchar*) {}
bool is_moni_devaddr_ok(DWORD) { return true; }
const MONI_INDEX_ENTRY plc_monitor_index[PLC_MONITOR_INDEX_NUM] = {};
WORD plc_moni_back_scr = 0xFFFF;
