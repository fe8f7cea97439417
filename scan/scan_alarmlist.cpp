// Alarm lists and the alarm history on the scan table: the control-device
// handshake and the hand-over of a group's watched bits to the history
// (watch segment), and the drawing, touch, key, guidance, pause and
// occurring-alarm entries of a list part. The handlers only decide and
// sequence; the list widget and the alarm history do the work.
#include "scan/scan_alarmlist.h"

#include <cstring>

#include "compiler/alarm_list.h"
#include "graphics/canvas.h"
#include "graphics/screen_message.h"
#include "kernel/buzzer.h"
#include "kernel/diag.h"
#include "kernel/machine_info.h"
#include "kernel/task_table.h"
#include "kernel/touch.h"
#include "logging/data_logging.h"
#include "parts/alarm_ctrl.h"
#include "parts/alarm_hist.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "plccom/device_value.h"
#include "plccom/hold_device.h"
#include "plccom/link_ctrl.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_switch.h"
#include "scan/scan_table.h"
#include "store/watch_segment.h"

namespace {
template <class T>
T alarm_entry(const uchar* entry) {
    T e;
    std::memcpy(&e, entry, sizeof e);
    return e;
}

// The screen where the list widget lists files: its keys work on files.
constexpr uint16_t SCREEN_PLCFILE_SELECT = 0xE210;

bool in_touch(TOUCH_AREA area, POINT pos) { return is_touch_area(&area, &pos) != FALSE; }
bool in_canvas_rect(RECT rect, POINT pos) { return in_touch(*rect_to_touch_area(&rect), pos); }

// A press that lands on something laid over the list: a permanent
// keyboard, the flowing strip, the shown guidance window (unless the
// guidance window's own entry asks) or a shown message screen.
bool is_list_touch_covered(bool guide_counts) {
    const POINT pos = curr_touch_pos;
    if (always_keyboard_num != 255) {
        const int k = get_top_rect_index(AREA_ID_KEYBOARD);
        if (k >= 0 && k < TOP_RECT_MAX && in_canvas_rect(top_rects[k].rect, pos)) return true;
    }
    if (is_there_flow != 0 && in_canvas_rect(flow_frame_area, pos)) return true;
    if (guide_counts && alarmlist_guide_state != 0 && in_touch(alarmlist_guide.touch, pos)) return true;
    return is_show_screen_message != 0 && in_touch(screen_message_area, pos);
}

// The touch lies on the entry's area and the link lets it through: the
// linked entry runs.
void touch_linked(uchar* entry) {
    const auto e = alarm_entry<ALARM_SELECT_TOUCH>(entry);
    TOUCH_AREA area;
    area.start = {e.Coordinates_Real[0], e.Coordinates_Real[1]};
    area.end = {e.Coordinates_Real[2], e.Coordinates_Real[3]};
    if (!in_touch(area, curr_touch_pos)) return;
    if (set_touch_occupied_(FALSE) != 0) return;
    set_scan_active(get_link_entry(entry, offsetof(ALARM_SELECT_TOUCH, Address_Table)));
}

// The widget lists files and PLCs (system-menu run modes, the PLC-file
// select screen): rows it builds itself, not from an alarm history.
bool is_file_list() {
    return (machine_info.run_mode >= RUNMODE_SYSMENU && machine_info.run_mode <= RUNMODE_SET_SHUKKA) ||
           curr_screen.screen_no == SCREEN_PLCFILE_SELECT;
}

// Key codes of the list's key switches.
constexpr int KEY_ROW_UP = 10;
constexpr int KEY_PAGE_UP = 26;
constexpr int KEY_ROW_DOWN = 42;
constexpr int KEY_PAGE_DOWN = 58;
constexpr int KEY_ACKNOWLEDGE = 74;
constexpr int KEY_DELETE = 106;
}  // namespace

// ---- alarm history ----------------------------------------------------------------------

// The alarm control entry; its group's watch entry is the linked one. The
// cleared flag is one for both groups: it tells a restart whether the
// memory was cleared while recording was stopped.
STATUS check_alarm_ctrl_device(uchar* entry) {
    static int cleared = 0;
    const auto e = alarm_entry<ALARM_CONTROLL_DEVICE>(entry);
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

// ---- list part ----------------------------------------------------------------------------

STATUS draw_alarmlist_first(uchar*) {
    alarmlist_draw_frame();
    if (create_alarmdata(get_alarmdata_group()) != 0 && !is_file_list()) return OK;
    alarmlist_draw(1, 0);
    RECT frame{};
    get_alarmlist_frame(&frame);
    add_canvas_(&frame, FALSE);
    return OK;
}

STATUS touch_alarmlist(uchar* entry) {
    if (inputting != 0 || is_list_touch_covered(true)) return OK;
    touch_linked(entry);
    return OK;
}

STATUS touch_select_alarmlist(uchar*) {
    alarmlist_touch_list(curr_touch_pos);
    return OK;
}

STATUS reflect_key_alarmlist(uchar* entry) {
    if (is_1st_showing()) return OK;
    const int code = entry[offsetof(ALARM_EXEC, Code_Depend_Movemode)];
    int result = -1;
    switch (code) {
    case KEY_ROW_UP:
    case KEY_PAGE_UP:
    case KEY_ROW_DOWN:
    case KEY_PAGE_DOWN:
        result = move_alarmlist_cursor(code);
        break;
    case KEY_ACKNOWLEDGE:
    case KEY_DELETE:
        result = operate_alarmlist(code);
        // On the file list the cursor stays while the file is handled.
        if (curr_screen.screen_no == SCREEN_PLCFILE_SELECT) return OK;
        break;
    default:
        return OK;
    }
    if (result == 0) alarmlist_start_canceltimer();
    return OK;
}

STATUS show_alarmlist_guide(uchar*) {
    if (set_alarmlist_guide() == 0) alarmlist_kill_canceltimer();
    return OK;
}

STATUS show_alarmguide_first(uchar*) {
    set_alarmlist_guide();
    return OK;
}

STATUS touch_alarmlist_guide(uchar* entry) {
    if (inputting != 0 || is_list_touch_covered(false) || alarmlist_guide_state == 0) return OK;
    touch_linked(entry);
    return OK;
}

STATUS clear_alarmlist_guide(uchar*) {
    alarmlist_start_canceltimer();
    if (clear_alarmlist_guidemsg() != -1) {
        beep_touch();
        wait_beep_off();
    }
    return OK;
}

STATUS check_alarmlist_device(uchar* entry) {
    const auto e = alarm_entry<ALARM_REFERENCE_DEVICE_DURING_GENERATING>(entry);
    check_occur_alarm_device(&e.view_device, e.number_of_viewalarm, e.level_abnormal);
    return OK;
}

STATUS check_alarmlist_pause(uchar* entry) {
    const auto e = alarm_entry<ALARM_STOP_DISPLAYRENEWAL>(entry);
    if (!is_changed_device_value_(&e.device.device, e.device.Byte_Device, TRUE, FALSE)) return OK;
    uint8_t bit = 0;
    get_device_value(&e.device.device, &bit, 0, 1, 0);
    if (bit == 1) {
        set_alarmdata_pause(1);
    } else if (get_alarmdata_pause() != 0) {
        set_alarmdata_pause(0);
        cancel_stop_pause();
        refresh_alarmdata(get_alarmdata_group());
    }
    return OK;
}
