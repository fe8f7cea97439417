// PLACEHOLDERS: stand-ins for objects of the system screens that are not
// built yet. Each is removed when the real object lands.
#include "kernel/screen_links.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"

BOOL is_moni_no_update = FALSE;
// PLACEHOLDERS of system-screen and security services; they do nothing and
// go away when the real code lands.
#include "sysscreens/sysmenu.h"
#include "kernel/endian.h"
#include "store/data_address.h"

STATUS init_plc_monitor_init_app() { return OK; }
// PLACEHOLDER (system-menu file): no menu file ships with a prepared root
// yet; without one the two transfer screens of the PC-tool link are
// registered as empty screens, so that a transfer from the PC tool can
// still put the panel into transfer mode.
namespace {
BYTE transfer_screen_records[2][512];
}
int register_missing_menu_screens() {
    const WORD numbers[2] = {0xE100, 0xE101};
    for (int i = 0; i < 2; ++i) {
        BYTE* rec = transfer_screen_records[i];
        put_be32(rec, sizeof transfer_screen_records[i] - 4);
        put_be32(rec + 4, sizeof transfer_screen_records[i] - 8);
        rec[8] = 1;
        rec[9] = 0x00;
        put_be16(rec + 12, numbers[i]);
        set_screen_address(numbers[i], rec);
    }
    return 0;
}

// PLACEHOLDERS of system-screen and security services that other work
// builds; each goes away when the real code lands. None of this is the
// feature.
#include "kernel/device_links.h"

// PLACEHOLDER (target-PLC selection): nothing is selected.
int ClearSelectPLC() { return 0; }
// PLACEHOLDER of the PLC monitor's drawing state: idle.
MONI_DRAW_STAT moni_draw_stat = STAT_MONI_DRAW_NORMAL;

// PLACEHOLDERS (target-PLC selection): nothing is selected.
int ReadSelectPLC() { return -1; }
int init_plc_select_data(int) { return 0; }
// PLACEHOLDER (SD menu): the file-name keyboard was not started.
uint8_t start_keyboard = 0;
// PLACEHOLDER (PLC monitor): no monitor screen is being moved to.
#include "sysscreens/plc_monitor.h"
WORD plc_moni_next_scr = 0xFFFF;

// PLACEHOLDER (PLC monitor): no monitor telegram ever waits for the tool
// link's pass-through.
#include "sysscreens/plc_monitor.h"
BOOL is_req_moni_den_send() { return FALSE; }
int get_through_monitor_denbun(uint8_t*, int* len) {
    *len = 0;
    return -1;
}
void recv_through_monitor_response(const uint8_t*, int) {}
void timeout_through_monitor() {}
BOOL is_req_moni_continue() { return FALSE; }
// PLACEHOLDERS of the system screens' scan handlers: wake-up and button
// functions do nothing until the system screens are built.
#include "sysscreens/sysscreen_func.h"

STATUS wakeup_sd_test(uchar*) { return OK; }
STATUS wakeup_sd_copying(uchar*) { return OK; }
STATUS wakeup_input_pass(uchar*) { return OK; }
STATUS wakeup_input_filename(uchar*) { return OK; }
STATUS wakeup_sd_copy_firm(uchar*) { return OK; }
STATUS wakeup_sd_menu(uchar*) { return OK; }
STATUS wakeup_auto_reaff(uchar*) { return OK; }
STATUS wakeup_auto_copying(uchar*) { return OK; }
STATUS wakeup_auto_firm(uchar*) { return OK; }
STATUS wakeup_moni_menu(uchar*) { return OK; }
STATUS wakeup_select_plc(uchar*) { return OK; }
STATUS wakeup_search_plc(uchar*) { return OK; }
STATUS wakeup_unet_plc(uchar*) { return OK; }
STATUS escape_sd_menu(uchar*) { return OK; }
STATUS ok_sd_copy(uchar*) { return OK; }
STATUS ok_filename(uchar*) { return OK; }
STATUS cancel_sd_copying(uchar*) { return OK; }
STATUS ok_input_password(uchar*) { return OK; }
STATUS escape_select_file(uchar*) { return OK; }
STATUS escape_sd_copying(uchar*) { return OK; }
STATUS to_qv_sd_menu(uchar*) { return OK; }
STATUS to_sd_sd_menu(uchar*) { return OK; }
STATUS del_sd_menu(uchar*) { return OK; }
STATUS yes_lower_firm(uchar*) { return OK; }
STATUS no_lower_firm(uchar*) { return OK; }
STATUS ok_without_firm(uchar*) { return OK; }
STATUS sd_plc_sd_menu(uchar*) { return OK; }
STATUS plc_sd_sd_menu(uchar*) { return OK; }
STATUS del_zb_sd_delete(uchar*) { return OK; }
STATUS escape_sd_copy(uchar*) { return OK; }
STATUS sd_file_delete(uchar*) { return OK; }
STATUS sd_memory_card(uchar*) { return OK; }
STATUS escape_auto_copy(uchar*) { return OK; }
STATUS ok_auto_copy(uchar*) { return OK; }
STATUS cancel_auto_copying(uchar*) { return OK; }
STATUS push_system_register(uchar*) { return OK; }
STATUS push_system_register_value(uchar*) { return OK; }
STATUS push_shared_memory_value(uchar*) { return OK; }
STATUS push_shared_memory_select_up(uchar*) { return OK; }
STATUS push_shared_memory_select_down(uchar*) { return OK; }
STATUS push_shared_memory_slot_up(uchar*) { return OK; }
STATUS push_shared_memory_slot_down(uchar*) { return OK; }
STATUS push_shared_memory_bank_up(uchar*) { return OK; }
STATUS push_shared_memory_bank_down(uchar*) { return OK; }
STATUS push_shared_memory_addr_up(uchar*) { return OK; }
STATUS push_shared_memory_addr_down(uchar*) { return OK; }
STATUS up_style_common(uchar*) { return OK; }
STATUS down_style_common(uchar*) { return OK; }
STATUS push_password_menu_new_password(uchar*) { return OK; }
STATUS push_password_menu_cancel_password(uchar*) { return OK; }
STATUS push_system_register_ent(uchar*) { return OK; }
STATUS push_easy_moni_listup(uchar*) { return OK; }
STATUS push_easy_moni_listdown(uchar*) { return OK; }
STATUS push_devsetting_devtype_up(uchar*) { return OK; }
STATUS push_devsetting_devtype_down(uchar*) { return OK; }
STATUS push_devsetting_devaddr_up(uchar*) { return OK; }
STATUS push_devsetting_devaddr_down(uchar*) { return OK; }
STATUS easy_monitor_change_devval1(uchar*) { return OK; }
STATUS easy_monitor_change_devval2(uchar*) { return OK; }
STATUS easy_monitor_change_devval3(uchar*) { return OK; }
STATUS easy_monitor_change_devval4(uchar*) { return OK; }
STATUS easy_monitor_change_devval5(uchar*) { return OK; }
STATUS easy_monitor_change_devval6(uchar*) { return OK; }
STATUS easy_monitor_change_devval7(uchar*) { return OK; }
STATUS easy_monitor_change_devval8(uchar*) { return OK; }
STATUS push_easy_monitor_device_type(uchar*) { return OK; }
STATUS push_entry_monitor_device_type1(uchar*) { return OK; }
STATUS push_entry_monitor_device_type2(uchar*) { return OK; }
STATUS push_entry_monitor_device_type3(uchar*) { return OK; }
STATUS push_entry_monitor_device_type4(uchar*) { return OK; }
STATUS push_entry_monitor_device_type5(uchar*) { return OK; }
STATUS push_entry_monitor_device_type6(uchar*) { return OK; }
STATUS push_entry_monitor_device_type7(uchar*) { return OK; }
STATUS push_entry_monitor_device_type8(uchar*) { return OK; }
STATUS entry_monitor_change_devval1(uchar*) { return OK; }
STATUS entry_monitor_change_devval2(uchar*) { return OK; }
STATUS entry_monitor_change_devval3(uchar*) { return OK; }
STATUS entry_monitor_change_devval4(uchar*) { return OK; }
STATUS entry_monitor_change_devval5(uchar*) { return OK; }
STATUS entry_monitor_change_devval6(uchar*) { return OK; }
STATUS entry_monitor_change_devval7(uchar*) { return OK; }
STATUS entry_monitor_change_devval8(uchar*) { return OK; }
STATUS push_entry_moni_listup(uchar*) { return OK; }
STATUS push_entry_moni_listdown(uchar*) { return OK; }
STATUS push_devsetting_set(uchar*) { return OK; }
STATUS push_forced_monitor_release(uchar*) { return OK; }
STATUS push_forced_monitor_device_type1(uchar*) { return OK; }
STATUS push_forced_monitor_device_type2(uchar*) { return OK; }
STATUS push_forced_monitor_device_type3(uchar*) { return OK; }
STATUS push_forced_monitor_device_type4(uchar*) { return OK; }
STATUS push_forced_monitor_device_type5(uchar*) { return OK; }
STATUS push_forced_monitor_device_type6(uchar*) { return OK; }
STATUS push_forced_monitor_device_type7(uchar*) { return OK; }
STATUS push_forced_monitor_device_type8(uchar*) { return OK; }
STATUS push_forced_moni_listup(uchar*) { return OK; }
STATUS push_forced_moni_listdown(uchar*) { return OK; }
STATUS push_pass_delete_ok(uchar*) { return OK; }
STATUS wakeup_zb_monitor_screen(uchar*) { return OK; }
STATUS push_pass_delete_cancel(uchar*) { return OK; }
STATUS push_devsetting_esc(uchar*) { return OK; }
STATUS push_set_run(uchar*) { return OK; }
STATUS push_set_prog(uchar*) { return OK; }
STATUS push_forced_set_on(uchar*) { return OK; }
STATUS push_forced_set_off(uchar*) { return OK; }
STATUS push_forced_set_free(uchar*) { return OK; }
STATUS push_error_moni_clear_err(uchar*) { return OK; }
STATUS push_monimenu_esc(uchar*) { return OK; }
STATUS push_system_register_up(uchar*) { return OK; }
STATUS push_system_register_down(uchar*) { return OK; }
STATUS push_forced_monitor(uchar*) { return OK; }
STATUS push_forced_monitor_yes(uchar*) { return OK; }
STATUS push_forced_monitor_ok(uchar*) { return OK; }
STATUS sd_plc_register_sd_menu(uchar*) { return OK; }
STATUS plcregister_sd_sd_menu(uchar*) { return OK; }
STATUS wakeup_zb7_monitor_screen(uchar*) { return OK; }
STATUS push_select_plc_com(uchar*) { return OK; }
STATUS push_select_plc_lan(uchar*) { return OK; }
STATUS push_select_plc_esc(uchar*) { return OK; }
STATUS push_search_plc_up(uchar*) { return OK; }
STATUS push_search_plc_down(uchar*) { return OK; }
STATUS push_search_plc_esc(uchar*) { return OK; }
STATUS push_search_plc_select(uchar*) { return OK; }
STATUS push_unet_plc_up(uchar*) { return OK; }
STATUS push_unet_plc_down(uchar*) { return OK; }
STATUS push_unet_plc_esc(uchar*) { return OK; }
STATUS push_unet_plc_user_pass_esc(uchar*) { return OK; }
STATUS push_unet_plc_user_pass_set(uchar*) { return OK; }
STATUS del_backup_plc_program(uchar*) { return OK; }
STATUS del_backup_plc_register(uchar*) { return OK; }
STATUS push_plc_menu_search(uchar*) { return OK; }

// PLACEHOLDER (system menu's Ethernet words): nothing is published.
STATUS set_sysmenu_ether_ver() { return OK; }
// PLACEHOLDER of the target-PLC selection: nothing is selected.
SELECT_PLC_INFO select_plc = {255, 0};

// PLACEHOLDER (SD menu): no SD-menu state to reset.
STATUS init_system_menu_sd() { return OK; }
// PLACEHOLDERS of the PLC monitor the switches call: no monitor.
BOOL is_plc_monitor() { return FALSE; }
int change_plc_monitor_screen() { return 0; }
void change_monitor_switch_dev(PLC_DEVICE*) {}

// PLACEHOLDERS (PLC monitor): no password is known and no device is forced
// until the monitor reads them from the PLC.
#include "sysscreens/plc_monitor.h"
BOOL is_plc_set_pass = FALSE;
BOOL is_plc_8digit = FALSE;
BOOL is_plc_32digit = FALSE;
FORCED_BITS forced_bits{};

// The unit number of the selected target PLC, written after the header.
#include <cstdio>

#include "drivers/plc_driver.h"
#include "store/machine_config.h"
BOOL add_cmd_select_plc_unit_no(char* text) {
    BOOL three = FALSE;
    if (select_plc.model_idx != 255) {
        three = plc_drv_query(get_plc_driver(select_plc.model_idx), DRV_QUERY_EXTENDED_ADDR) != 0 ? TRUE : FALSE;
    }
    if (select_plc.model_idx == 0 && (machine_config.network_config.link_type & 0x02) != 0) {
        // The station number fits its width: three digits hold 0-999.
        unsigned station = select_plc.plc_idx % (three ? 1000u : 100u);
        std::snprintf(text + 1, 4, three ? "%03u" : "%02u", station);
    } else {
        std::snprintf(text + 1, 4, "%s", three ? "EEE" : "EE");
    }
    return three;
}

// PLACEHOLDERS (target-PLC list): no list is built, so the list widget
// shows no row on its screen.
#include "sysscreens/plc_list.h"
const ALARM_DATA_TIME* get_plc_list(int) { return nullptr; }
int get_plc_list_tailidx() { return -1; }
