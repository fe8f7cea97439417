// Attribute-change parts: the watcher that asks for the screen to be
// compiled again when the part's device selects another variant.
#include "scan/scan_custom_parts.h"

#include <array>
#include <cstring>

#include "compiler/custom_parts.h"
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/message.h"
#include "kernel/screen_links.h"
#include "plccom/device_value.h"
#include "scan/scan_common.h"
#include "scan/scan_switch.h"
#include "store/machine_config.h"

namespace {

// Posts the release of the held momentary switches: a touch-off first when
// a switch is held, then the momentary cancel.
void post_cancel() {
    if (switch_touch) {
        is_cancel_moment = TRUE;
        post_event(EVENT_TOUCH_OFF);
    }
    post_event(EVENT_CANCEL_MOMENT);
}

}  // namespace

BOOL post_cancel_momentary() {
    const int needed = switch_touch ? 2 : 1;
    if (get_event_count() + needed > EVENT_QUEUE_NUM) {
        put_message("check_customparts_device: event queue too full for the momentary cancel");
        return FALSE;
    }
    std::array<int, EVENT_QUEUE_NUM> queued{};
    int n = 0;
    for (int ev = get_event(); ev != EVENT_NOTHING && n < EVENT_QUEUE_NUM; ev = get_event()) queued[size_t(n++)] = ev;
    bool inserted = false;
    for (int i = 0; i < n; ++i) {
        if (!inserted && queued[size_t(i)] == EVENT_CHANGE_SCREEN) {
            post_cancel();
            inserted = true;
        }
        post_event(queued[size_t(i)]);
    }
    if (!inserted) post_cancel();
    return TRUE;
}

STATUS check_customparts_device(uchar* entry) {
    using E = GETVALUE_ATTRCHANGE;
    GETVALUE_ATTRCHANGE e;
    std::memcpy(&e, entry, sizeof e);
    if (!is_changed_device_value_(&e.device.device, e.device.Byte_Device, FALSE, FALSE)) return OK;
    const uint8_t variant = get_replace_num_(e.Type_Replace, e.Number_Of_Replace, &e.device.device,
                                             e.device.Byte_Device, e.Digit_Position, 0, e.part_index, 0);
    if (variant == e.replace_index) return OK;
    // The running redraw keeps its state for the one asked for below.
    if (is_chgscr_redrawing && !is_chgscr_for_redraw) is_reserve_chgscr_redraw = TRUE;
    custom_rep_num = variant;
    if (machine_config.attribute_momentary_off_config.attribute_momentary_off == 1 &&
        search_switch_com_on_flag(e.part_index) && !is_chgscr_redraw_cancel_momentary) {
        if (post_cancel_momentary()) is_chgscr_redraw_cancel_momentary = TRUE;
    }
    chgscr_for_redraw();
    static_assert(sizeof(E) == sizeof e);
    return OK;
}
