// Line graphs and the line history on the scan table: the control-device
// handshake and trigger sampling of the watch segment, and the redraw,
// reload, display-stop, limit and blink entries of a graph part. The
// handlers only decide and sequence; the line-graph widget and the line
// history do the work and the line-graph thread draws.
#include "scan/scan_linegraph.h"

#include <cstring>

#include "compiler/custom_linegraph.h"
#include "parts/line_ctrl.h"
#include "parts/line_hist.h"
#include "parts/linegraph.h"
#include "plccom/device_value.h"
#include "plccom/read_cycle.h"
#include "scan/scan_reverse_blink.h"
#include "scan/scan_table.h"
#include "store/machine_config.h"
#include "store/watch_segment.h"

namespace {
template <class T>
T entry_as(const uchar* entry) {
    T e;
    std::memcpy(&e, entry, sizeof e);
    return e;
}

// Up to 8 bytes of a device as 16-bit words into a value starting at 0.
uint32_t read_words(const PLC_DEVICE* dev, int bytes) {
    uint32_t v = 0;
    const int n = (bytes + 1) / 2;
    if (n > 0) get_device_value(dev, &v, 2, n > 2 ? 2 : n, 0);
    return v;
}

// A scale limit of a line (lower 0 the upper one).
void get_linegraph_limit(const uchar* entry, bool lower) {
    const auto e = entry_as<LINE_GETVALUE>(entry);
    const int bytes = e.Reference_Device.Byte_Device;
    if (!is_changed_device_value_(&e.Reference_Device.device, bytes, TRUE, FALSE)) return;
    uint32_t value = 0;
    if (e.Data_Format == 0 || e.Data_Format == 18 || e.Data_Format == 34) {
        value = read_words(&e.Reference_Device.device, bytes);
    } else if (bytes > 0) {
        get_device_value(&e.Reference_Device.device, &value, 4, 1, 0);
    }
    if (lower) {
        set_linegraph_minval(e.Part_No, e.Line_No, value);
    } else {
        set_linegraph_maxval(e.Part_No, e.Line_No, value);
    }
    set_linegraph_do_draw(e.Part_No, 1);
}
}  // namespace

// The line control entry; a trigger group's trigger entry is the linked one.
STATUS check_line_ctrl_device(uchar* entry) {
    const auto e = entry_as<LINE_CTRL_DEV>(entry);
    const int g = e.No_Group;
    if (!is_changed_device_value_(&e.Controll_Device.device, e.Controll_Device.Byte_Device, FALSE, FALSE)) return OK;
    get_line_ctrl_device();
    // Groups sampled on a timer look at their stop bit themselves.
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
    const auto e = entry_as<LINE_TRIG_REFDEV>(entry);
    if (is_changed_device_value_(&e.Trigger_Device.device, e.Trigger_Device.Byte_Device, FALSE, FALSE) &&
        is_occured_line_trig(e.No_Group))
        get_line_sampling_value(e.No_Group);
    return OK;
}

STATUS draw_linegraph_forced(uchar* entry) {
    const auto e = entry_as<LINE_DRAW_FORCED>(entry);
    if (e.graph_data != 0) {
        set_linegraph_do_draw(e.part_num, 1);
    } else {
        set_linedata_changed_hist(e.group, 1);
    }
    return OK;
}

STATUS get_linegraph_lump_value(uchar* entry) {
    const auto e = entry_as<LINE_PACKREAD_REFDEV>(entry);
    const int bytes = e.View_Device.Byte_Device * int(e.Number_Of_Plot);
    if (is_changed_device_value_(&e.View_Device.device, bytes, TRUE, FALSE) && !is_linegraph_round_marking_num(e.Part_No))
        set_linegraph_do_draw(e.Part_No, 1);
    return OK;
}

STATUS check_linegraph_lump_update(uchar* entry) {
    const auto e = entry_as<LINE_PACKREAD_RENEW_REFDEV>(entry);
    const uint32_t value = read_words(&e.Disprenewal_Stop_Device.device, e.Disprenewal_Stop_Device.Byte_Device);
    set_linegraph_reloaded(uint16_t(value), e.Part_No);
    return OK;
}

STATUS check_linegraph_hist_pause(uchar* entry) {
    const auto e = entry_as<LINE_DISPRENEWSTOP_REFDEV>(entry);
    if (!is_changed_device_value_(&e.Disprenewal_Stop_Device.device, e.Disprenewal_Stop_Device.Byte_Device, TRUE,
                                  FALSE))
        return OK;
    uint8_t bit = 0;
    get_device_value(&e.Disprenewal_Stop_Device.device, &bit, 0, 1, 0);
    // The graph stops following the history while the bit is on and
    // catches up from the history when it goes off.
    if (bit != 1) set_linedata_changed_hist(e.History_Reference, 1);
    set_linegraph_do_draw(e.Part_No, bit != 1 ? 1 : 0);
    return OK;
}

STATUS get_linegraph_max_value(uchar* entry) {
    get_linegraph_limit(entry, false);
    return OK;
}

STATUS get_linegraph_min_value(uchar* entry) {
    get_linegraph_limit(entry, true);
    return OK;
}

STATUS set_linegraph_revblink(uchar* entry) {
    const auto e = entry_as<REVERSE_SET>(entry);
    set_linegraph_blink(e.No_Parts, e.No_Line, e.code_discernment);
    return OK;
}
