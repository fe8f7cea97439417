// PLACEHOLDERS: stand-ins for scan-runtime services that are not built yet.
// They do nothing visible; each is removed when the real service lands.
#include "kernel/screen_links.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_switch.h"
#include "scan/scanning.h"

BOOL input_data_change_screen = FALSE;
STATUS init_keyboard_doc() { return OK; }
STATUS init_key_screen() { return OK; }

uint8_t always_keyboard_num = 255;
uint16_t inputting = 0;
uint16_t inputted_data_buff_num = 0;
STATUS clear_over_keyboard() { return OK; }
STATUS set_over_err_key(uchar*) { return OK; }
// No data entry is starting.
uint16_t is_board_starting = 0;
uint16_t is_data_starting = 0;
uint16_t next_datapart_num = 0;

// PLACEHOLDERS of the scan runtime the screen change calls: no input runs.
BOOL is_first_device_reading = FALSE;
uchar* restore_data_addr = nullptr;
int act_mode = 0;
int board_part_num = 0;
int group_num = 0;
STATUS init_input_data_doc() { return OK; }
STATUS start_input_send_event() { return OK; }
uint8_t reverse_bit = 0;

// PLACEHOLDERS of the part handlers of the scan-function table: each entry
// they are given is left as it is, and nothing is drawn or written.
#include "scan/scan_datapart_begin.h"
#include "scan/scan_datapart_complete.h"
#include "scan/scan_alarmlist.h"
#include "scan/scan_common.h"
#include "scan/scan_clock.h"
#include "scan/scan_bargraph.h"
#include "scan/scan_datapart_display.h"
#include "scan/scan_linegraph.h"
#include "scan/scan_reverse_blink.h"
#include "scan/scan_flowdisplay.h"
#include "scan/scan_basic_com.h"
#include "scan/scan_custom_parts.h"
#include "scan/scan_lang.h"
#include "scan/scan_sound_play.h"
#include "scan/scan_data_logging.h"
#include "scan/scan_wrdev.h"
#include "scan/scan_backlight.h"
#include "scan/scan_cursor.h"

STATUS input_data_push(uchar*) { return OK; }
STATUS reflect_touch_data(uchar*) { return OK; }
STATUS on_trig_touch(uchar*) { return OK; }
STATUS touch_alarmlist(uchar*) { return OK; }
STATUS touch_alarmlist_guide(uchar*) { return OK; }
STATUS check_plc_clock_value(uchar*) { return OK; }
STATUS check_bargraph_value(uchar*) { return OK; }
STATUS input_data_com(uchar*) { return OK; }
STATUS check_alarmlist_device(uchar*) { return OK; }
STATUS check_alarmlist_pause(uchar*) { return OK; }
STATUS get_linegraph_lump_value(uchar*) { return OK; }
STATUS check_linegraph_hist_pause(uchar*) { return OK; }
STATUS check_linegraph_lump_update(uchar*) { return OK; }
STATUS get_linegraph_max_value(uchar*) { return OK; }
STATUS get_linegraph_min_value(uchar*) { return OK; }
STATUS check_flowdisplay_device(uchar*) { return OK; }
STATUS check_basic_com_word_value(uchar*) { return OK; }
STATUS check_basic_com_bit_value(uchar*) { return OK; }
STATUS check_lang_value(uchar*) { return OK; }
STATUS check_sound_device(uchar*) { return OK; }
STATUS check_data_log_high_trig(uchar*) { return OK; }
STATUS check_data_log_end_trig(uchar*) { return OK; }
STATUS check_data_log_sd_trig(uchar*) { return OK; }
STATUS check_data_log_ctrl_device(uchar*) { return OK; }
STATUS check_data_log_sd_stop(uchar*) { return OK; }
STATUS reflect_input_key(uchar*) { return OK; }
STATUS reflect_input_esc(uchar*) { return OK; }
STATUS reflect_input_ent(uchar*) { return OK; }
STATUS on_trig_ent(uchar*) { return OK; }
STATUS start_input_core(uchar*) { return OK; }
STATUS change_group_data(uchar*) { return OK; }
STATUS change_group_board(uchar*) { return OK; }
STATUS wrdev_cancel_momentary(uchar*) { return OK; }
STATUS wrdev_check_screen(uchar*) { return OK; }
STATUS wrdev_compare_joken1(uchar*) { return OK; }
STATUS wrdev_compare_joken2(uchar*) { return OK; }
STATUS check_backlight(uchar*) { return OK; }
STATUS draw_flowdisplay_device(uchar*) { return OK; }
STATUS operate_cursor(uchar*) { return OK; }
STATUS set_linegraph_revblink(uchar*) { return OK; }
STATUS check_clock_display(uchar*) { return OK; }
STATUS check_system_time(uchar*) { return OK; }
STATUS draw_clock(uchar*) { return OK; }
STATUS draw_bargraph(uchar*) { return OK; }
STATUS draw_inputting_data(uchar*) { return OK; }
STATUS reflect_inputted_data(uchar*) { return OK; }
STATUS on_trigger(uchar*) { return OK; }
STATUS reflect_group_etc(uchar*) { return OK; }
STATUS reflect_key_alarmlist(uchar*) { return OK; }
STATUS draw_alarmlist_first(uchar*) { return OK; }
STATUS touch_select_alarmlist(uchar*) { return OK; }
STATUS show_alarmlist_guide(uchar*) { return OK; }
STATUS clear_alarmlist_guide(uchar*) { return OK; }
STATUS init_wakeup_esc(uchar*) { return OK; }
STATUS draw_flowdisplay_chgscreen(uchar*) { return OK; }
STATUS show_alarmguide_first(uchar*) { return OK; }
STATUS draw_linegraph_forced(uchar*) { return OK; }
STATUS play_sound_data(uchar*) { return OK; }
STATUS set_keyboard_rect(uchar*) { return OK; }
STATUS check_data_log_smp_trig(uchar*) { return OK; }
STATUS check_data_log_smp_end(uchar*) { return OK; }

// PLACEHOLDERS of the history entries' handlers (0x1C-0x1F), as the alarm
// and line control devices and the history watchers need them, until the
// alarm-list and line-graph run time lands.
#include <cstring>

#include "logging/data_logging.h"
#include "parts/alarm_ctrl.h"
#include "parts/alarm_hist.h"
#include "parts/line_ctrl.h"
#include "parts/line_hist.h"
#include "plccom/device_value.h"
#include "plccom/hold_device.h"
#include "scan/scan_table.h"
#include "store/machine_config.h"
#include "store/watch_segment.h"

// The alarm control entry; its group's watch entry is the linked one. The
// cleared flag is one for both groups: it tells a restart whether the
// memory was cleared while recording was stopped.
STATUS check_alarm_ctrl_device(uchar* entry) {
    static int cleared = 0;
    ALARM_CONTROLL_DEVICE e;
    std::memcpy(&e, entry, sizeof e);
    const int g = e.No_Group;
    if (!is_changed_device_value_(&e.Reference_Device.device, e.Reference_Device.Byte_Device, FALSE, FALSE)) return OK;
    uchar* watch = get_link_entry(entry, offsetof(ALARM_CONTROLL_DEVICE, Address_Table));
    get_alarm_ctrl_device();
    if (is_stop_alarm_watch(g)) {
        cleared = 0;
        escape_alarm_values(g);
        clear_scan_active(watch);
    }
    if (is_start_alarm_watch(g)) {
        clear_alarm_values(g, cleared);
        refresh_alarm_info(g);
        set_alarm_device_changed(g);
        set_scan_active(watch);
    }
    if (is_power_on_saving_sd_alarm_history()) {
        escape_alarm_values(g);
        set_power_on_saving_sd_alarm_history(0);
    } else if (is_save_sd_alarm_history(g)) {
        request_save_sd_alarm_history(g);
        return OK;
    }
    bool answered = false;
    if (is_saved_sd_alarm_history(g)) {
        saved_sd_alarm_history(g);
        answered = true;
    }
    // No clear under an export of this group or while this group waits to
    // save.
    if (is_request_write_alarm_sd() && (get_alarm_sd_group_no() == g || is_waiting_save_sd_alarm_history(g)))
        return OK;
    if (is_clear_alarm_memory(g)) {
        cleared = 1;
        escape_alarm_values(g);
        clear_alarm_memory(g);
    } else if (is_cleared_alarm_memory(g)) {
        cleared_alarm_memory(g);
    } else if (!answered) {
        return OK;
    }
    update_alarm_ctrl_device(g);
    return OK;
}

STATUS check_alarm_hist_device(uchar* entry) {
    check_alarm_device(entry[offsetof(ALARM_REFERENCE_DEVICE, No_Group)]);
    return OK;
}

// The line control entry; a trigger group's trigger entry is the linked one.
STATUS check_line_ctrl_device(uchar* entry) {
    LINE_CTRL_DEV e;
    std::memcpy(&e, entry, sizeof e);
    const int g = e.No_Group;
    if (!is_changed_device_value_(&e.Controll_Device.device, e.Controll_Device.Byte_Device, FALSE, FALSE)) return OK;
    get_line_ctrl_device();
    if (g < LINE_GROUP_MAX && machine_config.line_history.group[g].trigger_joken != 0) {
        uchar* trigger = get_link_entry(entry, offsetof(LINE_CTRL_DEV, Address_Table));
        if (is_stop_line_watch(g)) clear_scan_active(trigger);
        if (is_start_line_watch(g)) {
            set_line_trig_changed(g);
            set_scan_active(trigger);
        }
    }
    if (is_clear_line_memory(g)) {
        clear_line_memory(g);
    } else if (is_cleared_line_memory(g)) {
        cleared_line_memory(g);
    } else {
        return OK;
    }
    update_line_ctrl_device(g);
    return OK;
}

STATUS check_line_trig_device(uchar* entry) {
    LINE_TRIG_REFDEV e;
    std::memcpy(&e, entry, sizeof e);
    if (is_changed_device_value_(&e.Trigger_Device.device, e.Trigger_Device.Byte_Device, FALSE, FALSE) &&
        is_occured_line_trig(e.No_Group))
        get_line_sampling_value(e.No_Group);
    return OK;
}
// PLACEHOLDERS of the keyboard screen binding: no keyboard screen has been
// opened for a data entry.
#include "scan/keyboard_screen.h"
BOOL is_board_scr() { return FALSE; }
uchar* get_addr_dataparts() { return nullptr; }
uint8_t get_bank_index_dataparts() { return 0; }
