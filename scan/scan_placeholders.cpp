// PLACEHOLDERS of the scan runtime; they do nothing (an empty scan table)
// and go away when the real code lands.
#include "kernel/screen_links.h"
#include "scan/scanning.h"

BOOL input_data_change_screen = FALSE;
STATUS init_keyboard_doc() { return OK; }
STATUS init_key_screen() { return OK; }
STATUS init_switch_data() { return OK; }
// PLACEHOLDERS: stand-ins for scan-runtime services that are not built yet.
// They do nothing visible; each is removed when the real service lands.
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_switch.h"

uint8_t always_keyboard_num = 255;
uint16_t inputting = 0;
uint16_t inputted_data_buff_num = 0;
uchar* over_icon_key_table = nullptr;
STATUS draw_switch(uchar* /*p*/) { return OK; }
STATUS clear_over_keyboard() { return OK; }

// PLACEHOLDERS of the scan runtime the screen change calls: no switch is
// held, no input runs, the scan table stays empty and never fills.
BOOL switch_touch = FALSE;
BOOL is_cancel_moment = FALSE;
BOOL is_first_device_reading = FALSE;
uchar* restore_data_addr = nullptr;
int act_mode = 0;
int board_part_num = 0;
int group_num = 0;
uint16_t get_scan_last_screen() { return 0xFFFF; }
STATUS clear_screen_scantable() { return OK; }
STATUS clear_global2_scantable() { return OK; }
BOOL is_full_scantable() { return FALSE; }
int load_scantable(uint16_t) { return 0; }
STATUS init_input_data_doc() { return OK; }
STATUS start_input_send_event() { return OK; }
uint8_t reverse_bit = 0;

// PLACEHOLDERS of the scan table: only its watch segment, built at start-up
// from the configuration, and a walk that runs its active entries of the
// event's class; only the history entries have handlers. Screens add no
// entries.
#include <algorithm>
#include <cstring>

#include "kernel/endian.h"
#include "kernel/mmap.h"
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

namespace {

constexpr int16_t SCAN_END_MARK = -1;

uchar* scan_top() { return static_cast<uchar*>(get_mmap_address(MMAP_ID_SCAN_TABLE)); }
uchar* scan_end() { return scan_top() + std::max<int32_t>(get_mmap_length(MMAP_ID_SCAN_TABLE), 0); }

STATUS put_end_mark(uchar* addr) {
    if (addr == nullptr || addr < scan_top() || addr + sizeof(int16_t) > scan_end()) return NG;
    put_le16(addr, static_cast<uint16_t>(SCAN_END_MARK));
    return OK;
}

// The entry that `Address_Table` links to, switched on or off.
void set_linked_active(int32_t link, bool on) {
    uchar* target = scantable_link_address(link);
    if (target < scan_top() || target + sizeof(SCAN_HEADER) > scan_end()) return;
    auto* h = reinterpret_cast<SCAN_HEADER*>(target);
    h->tbl_attr = static_cast<uint8_t>(on ? h->tbl_attr | SCAN_ATTR_ACTIVE : h->tbl_attr & ~SCAN_ATTR_ACTIVE);
}

}  // namespace

STATUS init_scanning() {
    put_end_mark(scan_top());
    return OK;
}

uchar* get_watch_scantable() { return scan_top(); }

STATUS set_watch_scantable_eot(uchar* addr) { return put_end_mark(addr); }

int scanning(int attr_bit, int) {
    uchar* p = scan_top();
    if (p == nullptr) return 0;
    for (;;) {
        if (p + sizeof(SCAN_HEADER) > scan_end()) return -1;
        SCAN_HEADER h;
        std::memcpy(&h, p, sizeof h);
        if (h.tbl_bytes == SCAN_END_MARK) return 0;
        if (h.tbl_bytes < static_cast<int16_t>(sizeof(SCAN_HEADER)) || p + h.tbl_bytes > scan_end()) return -1;
        if ((h.tbl_attr & SCAN_ATTR_ACTIVE) && (h.tbl_attr & attr_bit & ~SCAN_ATTR_ACTIVE)) run_scanfunc(h.func_code, p);
        p += h.tbl_bytes;
    }
}

int run_scanfunc(uint16_t func_code, void* param) {
    auto* entry = static_cast<uchar*>(param);
    switch (func_code) {
    case FUNC_ALARM_CTRL:
        return check_alarm_ctrl_device(entry);
    case FUNC_ALARM_REF:
        return check_alarm_hist_device(entry);
    case FUNC_LINE_CTRL:
        return check_line_ctrl_device(entry);
    case FUNC_LINE_TRIG:
        return check_line_trig_device(entry);
    default:
        return 0;
    }
}

// The alarm control entry (its group's watch entry follows it). The
// cleared flag is one for both groups: it tells the restart whether the
// memory was cleared while recording was stopped.
int check_alarm_ctrl_device(uchar* entry) {
    static int cleared = 0;
    ALARM_CONTROLL_DEVICE e;
    std::memcpy(&e, entry, sizeof e);
    const int g = e.No_Group;
    if (!is_changed_device_value_(&e.Reference_Device.device, e.Reference_Device.Byte_Device, FALSE, FALSE)) return 0;
    get_alarm_ctrl_device();
    if (is_stop_alarm_watch(g)) {
        cleared = 0;
        escape_alarm_values(g);
        set_linked_active(e.Address_Table, false);
    }
    if (is_start_alarm_watch(g)) {
        clear_alarm_values(g, cleared);
        refresh_alarm_info(g);
        set_alarm_device_changed(g);
        set_linked_active(e.Address_Table, true);
    }
    if (is_power_on_saving_sd_alarm_history()) {
        escape_alarm_values(g);
        set_power_on_saving_sd_alarm_history(0);
    } else if (is_save_sd_alarm_history(g)) {
        request_save_sd_alarm_history(g);
        return 0;
    }
    bool answered = false;
    if (is_saved_sd_alarm_history(g)) {
        saved_sd_alarm_history(g);
        answered = true;
    }
    // No clear under an export of this group or while this group waits
    // to save.
    if (is_request_write_alarm_sd() && (get_alarm_sd_group_no() == g || is_waiting_save_sd_alarm_history(g)))
        return 0;
    if (is_clear_alarm_memory(g)) {
        cleared = 1;
        escape_alarm_values(g);
        clear_alarm_memory(g);
    } else if (is_cleared_alarm_memory(g)) {
        cleared_alarm_memory(g);
    } else if (!answered) {
        return 0;
    }
    update_alarm_ctrl_device(g);
    return 0;
}

int check_alarm_hist_device(uchar* entry) {
    ALARM_REFERENCE_DEVICE e;
    std::memcpy(&e, entry, sizeof e);
    check_alarm_device(e.No_Group);
    return 0;
}

// The line control entry; for a trigger group its trigger entry follows.
int check_line_ctrl_device(uchar* entry) {
    LINE_CTRL_DEV e;
    std::memcpy(&e, entry, sizeof e);
    const int g = e.No_Group;
    if (!is_changed_device_value_(&e.Controll_Device.device, e.Controll_Device.Byte_Device, FALSE, FALSE)) return 0;
    get_line_ctrl_device();
    if (g < LINE_GROUP_MAX && machine_config.line_history.group[g].trigger_joken != 0) {
        if (is_stop_line_watch(g)) set_linked_active(e.Address_Table, false);
        if (is_start_line_watch(g)) {
            set_line_trig_changed(g);
            set_linked_active(e.Address_Table, true);
        }
    }
    if (is_clear_line_memory(g)) {
        clear_line_memory(g);
    } else if (is_cleared_line_memory(g)) {
        cleared_line_memory(g);
    } else {
        return 0;
    }
    update_line_ctrl_device(g);
    return 0;
}

int check_line_trig_device(uchar* entry) {
    LINE_TRIG_REFDEV e;
    std::memcpy(&e, entry, sizeof e);
    if (is_changed_device_value_(&e.Trigger_Device.device, e.Trigger_Device.Byte_Device, FALSE, FALSE) &&
        is_occured_line_trig(e.No_Group))
        get_line_sampling_value(e.No_Group);
    return 0;
}
