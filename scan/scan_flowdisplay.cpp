// Flowing display: the watcher of the start device selects the running
// message, the runner scrolls it on the flowing-message timer, and the
// redraw entry shows it again after a screen change.
#include "scan/scan_flowdisplay.h"

#include <algorithm>
#include <cstring>

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "parts/flowdisplay.h"
#include "plccom/device_value.h"

namespace {

bool is_menu_run_mode() {
    const RUN_MODE m = machine_info.run_mode;
    return m == RUNMODE_SYSMENU || m == RUNMODE_SD_MENU || m == RUNMODE_SET_ENV || m == RUNMODE_SET_SHUKKA;
}

// System screens that show no flowing message.
bool is_flowless_screen(uint16_t s) {
    return (s >= 0xE100 && s <= 0xE12F) || (s >= 0xE200 && s <= 0xE201) || (s >= 0xE300 && s <= 0xE30F) ||
           (s >= 0xE500 && s <= 0xE513);
}

}  // namespace

// Turns the start device's bits into one message number, stores it in the linked runner and wakes
// that runner. With no change reported, the earlier selection stands.
STATUS check_flowdisplay_device(uchar* entry) {
    FLOW_DISP_REFDEVICE e;
    std::memcpy(&e, entry, sizeof e);
    // Caps the read at 16 bytes, the size of the bits buffer.
    const int width = std::min<int>(e.Reference_Device.Byte_Device, FLOW_MESSAGE_MAX / 8);
    if (!is_changed_device_value_(&e.Reference_Device.device, width, FALSE, FALSE)) return OK;
    uint8_t bits[FLOW_MESSAGE_MAX / 8] = {};
    if (width > 0) get_device_value(&e.Reference_Device.device, bits, 1, width, 0);
    // Inverting also sets the unused bits past the last message, so the search below has to stop
    // at n.
    if (e.Starting_State != 0)
        for (uint8_t& b : bits) b = uint8_t(~b);
    uchar* exec = get_link_entry(entry, offsetof(FLOW_DISP_REFDEVICE, Address_Table));
    const uint16_t before = get_le16(exec + offsetof(FLOW_DISP_EXEC, No_Flow_Disp));
    uint16_t selected = FLOW_NO_MESSAGE;
    const int n = std::min<int>(e.number_of_flowdisp_data, FLOW_MESSAGE_MAX);
    // The lowest set bit wins: with bits[0] = 0 and bits[1] = 0x0C, j stops at 10 and message 11
    // is passed over.
    for (int j = 0; j < n; ++j) {
        if (bits[j / 8] & (1u << (j % 8))) {
            selected = uint16_t(j);
            break;
        }
    }
    put_le16(exec + offsetof(FLOW_DISP_EXEC, No_Flow_Disp), selected);
    // Selecting none does not end the runner here; it ends itself once it has seen the empty
    // selection.
    if (selected != FLOW_NO_MESSAGE) set_scan_active(exec);
    // The runner lies behind the watcher: this walk carries the change out.
    if (selected != before) exec[SCAN_TBL_ATTR_OFFSET] |= SCAN_CHANGE_DEVICE;
    return OK;
}

// Serves both a changed selection and a plain timer step, told apart by SCAN_CHANGE_DEVICE. Only
// the plain step is skipped while the screen is changing.
STATUS draw_flowdisplay_device(uchar* entry) {
    const bool changed = (entry[SCAN_TBL_ATTR_OFFSET] & SCAN_CHANGE_DEVICE) != 0;
    if (!changed && machine_info.screen_changing) return OK;
    // Returning before the flag is cleared leaves a new selection marked as changed while a menu
    // or flowless screen is up.
    if (is_menu_run_mode() || is_flowless_screen(curr_screen.screen_no)) return OK;
    if (changed) {
        entry[SCAN_TBL_ATTR_OFFSET] &= uint8_t(~SCAN_CHANGE_DEVICE);
        dispose_flowdisplay_back();
    } else {
        entry[offsetof(FLOW_DISP_EXEC, Flag_Exec)] = 1;
    }
    const uint16_t no = get_le16(entry + offsetof(FLOW_DISP_EXEC, No_Flow_Disp));
    if (no != FLOW_NO_MESSAGE) {
        draw_flowdisplay_main(no, 1);
    } else {
        clear_scan_active(entry);
        dispose_flowdisplay_back();
    }
    return OK;
}

STATUS draw_flowdisplay_chgscreen(uchar*) {
    if (is_menu_run_mode() || is_flowless_screen(curr_screen.screen_no)) return OK;
    draw_flowdisplay_main(0, 0);
    return OK;
}
