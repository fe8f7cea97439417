// Communication-error part filter (module Analysis_plc_com_error).
#include "compiler/plc_com_error.h"

#include "plccom/device_ref.h"
#include "plccom/station_error.h"
#include "scan/compare_condition.h"
#include "store/machine_config.h"

namespace {
// Switch action codes whose output device is read back (bit set, reset,
// invert) and whose add operation starts from a device of its own.
bool is_output_read_action(uint8_t code) { return code == 3 || code == 48 || code == 49; }
bool is_add_origin_action(uint8_t code) {
    switch (code) {
    case 5:
    case 14:
    case 21:
    case 30:
    case 142:
    case 158:
    case 165:
    case 174:
    case 181:
    case 190:
        return true;
    default:
        return false;
    }
}

// A limit kind of a bar graph that names a word or double-word device.
bool is_device_limit(uint8_t kind) { return kind == 0 || kind == 1; }
}  // namespace

// The part checks ask this first and keep every part when it is off. The device and condition
// helpers below do not ask, so a caller using them directly has to.
bool is_com_error_filter_on() { return machine_config.com_1n_config.is_ignore_error_unit; }

// Turns the station's error state into the filter's answer. The station is found by model and PLC
// index, or by unit number alone when PLC_IFACE_OLD is defined.
int check_com_error_device(const PLC_DEVICE* dev) {
#ifndef PLC_IFACE_OLD
    const BOOL error = is_occured_com_error(get_dev_model_index(dev), get_dev_plc_index(dev));
#else
    const BOOL error = is_occured_com_error(get_dev_unit_no(dev));
#endif
    return error ? -1 : 0;
}

// The origin device is always checked. The two comparison values count only when their bit in
// code_compare marks them as devices; otherwise their device fields are not looked at.
int check_com_error_condition(const COMMON_CONDITION* condition) {
    if (check_com_error_device(&condition->device_origin_compare.dev_plc) != 0) return -1;
    if ((condition->code_compare & COMPARE_VAL1_DEVICE) != 0 &&
        check_com_error_device(&condition->device_point_compare.dev_plc) != 0)
        return -1;
    if ((condition->code_compare & COMPARE_VAL2_DEVICE) != 0 &&
        check_com_error_device(&condition->device_point_compare2.dev_plc) != 0)
        return -1;
    return 0;
}

int check_com_error_reverse(const COMMON_REVERSAL_CONDITION* reversal_condition) {
    // Code 0 means there is no reversal, so the condition behind it is not examined.
    if (reversal_condition->code == 0) return 0;
    return check_com_error_condition(&reversal_condition->common_condition);
}

int check_com_error_display(const COMMON_CONDITION* condition) { return check_com_error_condition(condition); }

int check_com_error_replace(const REPLACE_CONDITION* replace_condition) {
    return check_com_error_device(&replace_condition->device_plc);
}

// Only actions that read a device matter here. Code 3 checks the output device, code 5 the add
// origin, and a code in neither list checks nothing, so it cannot remove the switch.
int check_com_error_srce_device(const CUSTOM_SWITCH* stdata) {
    // The count comes from the decoded record; the cap keeps the loop inside mode_movement.
    const int n = stdata->num_multi_function < SWITCH_ACTION_MAX ? stdata->num_multi_function : SWITCH_ACTION_MAX;
    for (int i = 0; i < n; ++i) {
        const MODE_MOVEMENT& m = stdata->mode_movement[i];
        if (is_output_read_action(m.mode_movement_code) && check_com_error_device(&m.outputdevice_plc) != 0)
            return -1;
        if (is_add_origin_action(m.mode_movement_code) && check_com_error_device(&m.originadddevice_plc) != 0)
            return -1;
    }
    return 0;
}

// On -1, build_composite skips the builder but still steps the directory counter past the lamp's
// bitmaps, so later parts keep their rows. The replace device is checked here without looking at a
// mode, unlike for switches.
int check_com_error_lamp(const CUSTOM_LAMP_MESSAGE* stdata) {
    if (!is_com_error_filter_on()) return 0;
    if (check_com_error_replace(&stdata->replace_condition) != 0) return -1;
    if (check_com_error_reverse(&stdata->reversal_condition) != 0) return -1;
    // The show condition counts only when shownoshow is exactly 1; with other values its device is
    // ignored.
    if (stdata->shownoshow == 1 && check_com_error_display(&stdata->common_condition) != 0) return -1;
    return 0;
}

int check_com_error_switch(const CUSTOM_SWITCH* stdata) {
    if (!is_com_error_filter_on()) return 0;
    const uint8_t mode = stdata->replace_mode;
    // Selector modes 0x18 without the value or digit bits read no replace
    // device.
    if (mode != 0 && ((mode & 0x06) != 0 || (mode & 0x18) != 0x18) &&
        check_com_error_replace(&stdata->replace_condition) != 0)
        return -1;
    if (check_com_error_srce_device(stdata) != 0) return -1;
    // The permission condition is examined only when a permission is configured, so a leftover
    // device in an unused one cannot remove the switch.
    if (stdata->switch_permission_term.switch_permission != 0 &&
        check_com_error_condition(&stdata->switch_permission_term.common_condition) != 0)
        return -1;
    if (check_com_error_reverse(&stdata->reversal_condition) != 0) return -1;
    if (stdata->shownoshow == 1 && check_com_error_display(&stdata->show_condition) != 0) return -1;
    return 0;
}

// Used for ordinary data parts and, through build_entered_data_part, for the part being entered on
// a keyboard screen; there -1 means the entry part is not built.
int check_com_error_data(const CUSTOM_DATA* stdata) {
    if (!is_com_error_filter_on()) return 0;
    if (check_com_error_device(&stdata->device_plc) != 0) return -1;
    // The index device is read besides the main one, so an error at either station leaves the part
    // out.
    if (stdata->is_index && check_com_error_device(&stdata->index_refdev_plc) != 0) return -1;
    if (check_com_error_reverse(&stdata->reversal_condition) != 0) return -1;
    if (stdata->shownoshow == 1 && check_com_error_display(&stdata->show_condition) != 0) return -1;
    return 0;
}

int check_com_error_bargraph(const CUSTOM_BARGRAPH* stdata) {
    if (!is_com_error_filter_on()) return 0;
    if (check_com_error_device(&stdata->device_plc) != 0) return -1;
    // Each limit is judged by its own type. With kind 0 for the maximum and kind 2 for the
    // minimum, only maxdevice_plc is checked.
    if (is_device_limit(stdata->maxmin_value.maxdata_type) && check_com_error_device(&stdata->maxdevice_plc) != 0)
        return -1;
    if (is_device_limit(stdata->maxmin_value.mindata_type) && check_com_error_device(&stdata->mindevice_plc) != 0)
        return -1;
    if (check_com_error_reverse(&stdata->reversal_condition) != 0) return -1;
    return 0;
}

// The reversal condition is the only device source checked for a clock.
int check_com_error_clock(const CUSTOM_CLOCK* stdata) {
    if (!is_com_error_filter_on()) return 0;
    return check_com_error_reverse(&stdata->reversal_condition);
}

// The filter keeps no state of its own, so there is nothing to set up.
int init_Analysis_plc_com_error() { return 0; }
