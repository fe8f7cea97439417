// Communication-error part filter of line graphs and alarm lists, called
// by their own decoders on the decoded record.
#include "compiler/alarm_list.h"
#include "compiler/custom_linegraph.h"
#include "compiler/plc_com_error.h"

namespace {
// A scale limit kind that names a word or double-word device.
bool is_device_limit(uint8_t kind) { return kind == 0 || kind == 1; }
}  // namespace

// One failing device leaves out the whole graph part, not just the line that reads it.
int check_com_error_linegraph(const CUSTOM_LINEGRAPH* stdata) {
    if (!is_com_error_filter_on()) return 0;
    // Caps the record's line count at the size of attribute_graphfactor, which both loops below
    // index.
    const int graphs = stdata->mode_display.numberofgraph < LINE_LINE_MAX ? stdata->mode_display.numberofgraph
                                                                          : LINE_LINE_MAX;
    // The lines' own devices are checked only when dataforgraph is non-zero.
    if (stdata->dataforgraph != 0)
        for (int i = 0; i < graphs; ++i)
            if (check_com_error_device(&stdata->attribute_graphfactor[i].device_plc) != 0) return -1;
    // This device is shared by the whole graph. It is checked for either use, so with dataforgraph
    // 0 a non-zero stopreading is still enough.
    if ((stdata->dataforgraph != 0 || stdata->mode_display.stopreading != 0) &&
        check_com_error_device(&stdata->mode_display.device_plc) != 0)
        return -1;
    // Limits and reversal conditions are checked whatever dataforgraph holds, hence a second loop
    // outside that test.
    for (int i = 0; i < graphs; ++i) {
        const ATTRIBUTE_GRAPHFACTOR& g = stdata->attribute_graphfactor[i];
        if (is_device_limit(g.type_maxdata) && check_com_error_device(&g.maxvalue_fix_device.device_plc) != 0)
            return -1;
        if (is_device_limit(g.type_mindata) && check_com_error_device(&g.minvalue_fix_device.device_plc) != 0)
            return -1;
        if (check_com_error_reverse(&g.reversal_condition) != 0) return -1;
    }
    return 0;
}

int check_com_error_alarmlist(const ALARM_LIST* stdata) {
    if (!is_com_error_filter_on()) return 0;
    // display_mode decides which member of displaymode_alarm is read, so each case touches only
    // its own.
    switch (stdata->display_mode) {
    case ALARM_MODE_TIME: {
        const ALARM_ORDER_TIME& t = stdata->displaymode_alarm.alarm_order_time;
        // In this mode the device matters only when stop_reading is set; otherwise the list is
        // kept without a check.
        return t.stop_reading != 0 ? check_com_error_device(&t.device_plc) : 0;
    }
    case ALARM_MODE_OCCURRING:
        return check_com_error_device(&stdata->displaymode_alarm.alarm_during_generating.device_plc);
    // Other modes have no device checked here, so their lists are kept.
    default:
        return 0;
    }
}
