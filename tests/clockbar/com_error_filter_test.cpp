// The communication-error part filter on decoded part records: which
// devices of each part kind are checked, by station state and by the
// configuration's switch.
#include <functional>

#include "clockbar_fixture.h"
#include "compiler/plc_com_error.h"

namespace {
constexpr uint8_t kSlot = 1;
constexpr uint8_t kBad = 3;   // the station that fails
// This station is never put into an error state here, so a device on it cannot make a check fail.
constexpr uint8_t kGood = 4;

// Only the station matters to most cases, so slot and device type are fixed and the address has a
// default.
PLC_DEVICE dev_on(uint8_t station, uint32_t addr = 100) { return make_test_device(TEST_WORD_TYPE, addr, station, kSlot); }

// Records whose every device is on the good station.
CUSTOM_DATA good_data() {
    // Every device reference is filled in, also the ones the record does not use yet. A case then
    // moves a single device to the bad station, and a result of -1 can only come from that device.
    CUSTOM_DATA d{};
    d.device_plc = dev_on(kGood);
    d.index_refdev_plc = dev_on(kGood);
    d.show_condition.device_origin_compare.dev_plc = dev_on(kGood);
    d.reversal_condition.common_condition.device_origin_compare.dev_plc = dev_on(kGood);
    return d;
}
CUSTOM_SWITCH good_switch() {
    CUSTOM_SWITCH s{};
    s.replace_condition.device_plc = dev_on(kGood);
    // Two actions are in use, but the loop below fills the whole array. The case that puts a bad
    // device in the third action relies on this count of 2 to have it ignored.
    s.num_multi_function = 2;
    for (auto& m : s.mode_movement) {
        m.outputdevice_plc = dev_on(kGood);
        m.originadddevice_plc = dev_on(kGood);
    }
    s.switch_permission_term.common_condition.device_origin_compare.dev_plc = dev_on(kGood);
    s.show_condition.device_origin_compare.dev_plc = dev_on(kGood);
    s.reversal_condition.common_condition.device_origin_compare.dev_plc = dev_on(kGood);
    return s;
}
CUSTOM_LAMP_MESSAGE good_lamp() {
    CUSTOM_LAMP_MESSAGE l{};
    // The replace device needs no mode or flag to be checked on a lamp, unlike the one on a
    // switch, so it has to start on the good station.
    l.replace_condition.device_plc = dev_on(kGood);
    l.common_condition.device_origin_compare.dev_plc = dev_on(kGood);
    l.reversal_condition.common_condition.device_origin_compare.dev_plc = dev_on(kGood);
    return l;
}
CUSTOM_BARGRAPH good_bar() {
    CUSTOM_BARGRAPH b{};
    b.device_plc = dev_on(kGood);
    b.maxdevice_plc = dev_on(kGood);
    b.mindevice_plc = dev_on(kGood);
    // Both limits start as 16-bit constants (kind 8), first the maximum and then the minimum. The
    // limit devices set above are therefore present but unused until a case changes a kind to 0 or
    // 1.
    b.maxmin_value = {8, 8};
    b.reversal_condition.common_condition.device_origin_compare.dev_plc = dev_on(kGood);
    return b;
}
CUSTOM_CLOCK good_clock() {
    // A clock has no value device of its own, so the condition of its reverse is the one reference
    // to fill in.
    CUSTOM_CLOCK c{};
    c.reversal_condition.common_condition.device_origin_compare.dev_plc = dev_on(kGood);
    return c;
}

// One row of the table. The record is built and checked through a callable, because the checks
// depend on the configuration and the station states, which the test body sets only after the
// table has been created.
struct FilterCase {
    const char* name;
    bool ignore;                     // is_ignore_error_unit
    COM_ERROR_STATUS state;          // of the bad station
    std::function<int()> check;      // builds the record and checks it
    // 0 keeps the part and -1 leaves it out.
    int expect;
};

class ComErrorFilter : public ClockBarTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ComErrorFilter, LeavesOutPartsReadingAStationInError) {
    const FilterCase& c = GetParam();
    // Both the switch and the station state have to be in place before c.check() runs, since that
    // call does the whole check. Setting the switch in every case, to false as well, keeps a case
    // independent of the default configuration.
    machine_config.com_1n_config.is_ignore_error_unit = c.ignore;
    set_station_state(kSlot, kBad, c.state);
    EXPECT_EQ(c.check(), c.expect);
}

// The helpers for the five part kinds share one pattern: start from a record with all devices
// good, let the case change it, and run the check for that kind. The record is local, so no change
// carries over to another case.
int data_with(std::function<void(CUSTOM_DATA&)> f) {
    CUSTOM_DATA d = good_data();
    f(d);
    return check_com_error_data(&d);
}
int switch_with(std::function<void(CUSTOM_SWITCH&)> f) {
    CUSTOM_SWITCH s = good_switch();
    f(s);
    return check_com_error_switch(&s);
}
int lamp_with(std::function<void(CUSTOM_LAMP_MESSAGE&)> f) {
    CUSTOM_LAMP_MESSAGE l = good_lamp();
    f(l);
    return check_com_error_lamp(&l);
}
int bar_with(std::function<void(CUSTOM_BARGRAPH&)> f) {
    CUSTOM_BARGRAPH b = good_bar();
    f(b);
    return check_com_error_bargraph(&b);
}
int clock_with(std::function<void(CUSTOM_CLOCK&)> f) {
    CUSTOM_CLOCK k = good_clock();
    f(k);
    return check_com_error_clock(&k);
}

// Shared by the first six rows, which differ only in the switch and the station state. With the
// switch on, RETRY and WAIT give -1, while RESUME, TEMP and NONE give 0; with the switch off, even
// WAIT gives 0.
const auto data_on_bad = [] { return data_with([](CUSTOM_DATA& d) { d.device_plc = dev_on(kBad); }); };

INSTANTIATE_TEST_SUITE_P(
    Parts, ComErrorFilter,
    ::testing::Values(
        // Stations and the switch.
        FilterCase{"data_filter_off_wait", false, COM_ERROR_WAIT, data_on_bad, 0},
        FilterCase{"data_retry", true, COM_ERROR_RETRY, data_on_bad, -1},
        FilterCase{"data_wait", true, COM_ERROR_WAIT, data_on_bad, -1},
        FilterCase{"data_resume", true, COM_ERROR_RESUME, data_on_bad, 0},
        FilterCase{"data_temp", true, COM_ERROR_TEMP, data_on_bad, 0},
        FilterCase{"data_none", true, COM_ERROR_NONE, data_on_bad, 0},
        // Data parts: index device, show condition, conditional reverse.
        FilterCase{"data_index_device_indexed", true, COM_ERROR_WAIT,
                   [] { return data_with([](CUSTOM_DATA& d) { d.is_index = 1; d.index_refdev_plc = dev_on(kBad); }); }, -1},
        FilterCase{"data_index_device_not_indexed", true, COM_ERROR_WAIT,
                   [] { return data_with([](CUSTOM_DATA& d) { d.index_refdev_plc = dev_on(kBad); }); }, 0},
        FilterCase{"data_show_condition", true, COM_ERROR_WAIT,
                   [] { return data_with([](CUSTOM_DATA& d) {
                            // This flag makes the show condition count. The row after this one has
                            // the same bad device without the flag and expects 0.
                            d.shownoshow = 1;
                            d.show_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"data_show_condition_unused", true, COM_ERROR_WAIT,
                   [] { return data_with([](CUSTOM_DATA& d) {
                            // The flag stays 0, so a device left in an unused condition must not
                            // hide the part.
                            d.show_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, 0},
        FilterCase{"data_reverse_condition", true, COM_ERROR_WAIT,
                   [] { return data_with([](CUSTOM_DATA& d) {
                            // A nonzero reverse code puts the condition to use; the next row
                            // leaves the code at 0 and expects the same bad device to be ignored.
                            d.reversal_condition.code = 1;
                            d.reversal_condition.common_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"data_reverse_without_code", true, COM_ERROR_WAIT,
                   [] { return data_with([](CUSTOM_DATA& d) {
                            // The code is still 0 from the cleared record, so the condition behind
                            // it is not looked at.
                            d.reversal_condition.common_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, 0},
        // Condition operands: checked only when the compare code names them devices.
        FilterCase{"condition_first_operand_device", true, COM_ERROR_WAIT,
                   [] { return data_with([](CUSTOM_DATA& d) {
                            d.shownoshow = 1;
                            // 0x43 makes the first operand a device, and 0x03 in the next row
                            // makes it a constant. The two codes differ only in bit 0x40. The
                            // origin device stays on the good station, so the operand alone
                            // decides the result.
                            d.show_condition.code_compare = 0x43;
                            d.show_condition.device_point_compare.dev_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"condition_first_operand_constant", true, COM_ERROR_WAIT,
                   [] { return data_with([](CUSTOM_DATA& d) {
                            d.shownoshow = 1;
                            // The operand is a constant here, so the device reference beside it is
                            // leftover data and the result is 0.
                            d.show_condition.code_compare = 0x03;
                            d.show_condition.device_point_compare.dev_plc = dev_on(kBad);
                        }); }, 0},
        FilterCase{"condition_second_operand_device", true, COM_ERROR_WAIT,
                   [] { return data_with([](CUSTOM_DATA& d) {
                            d.shownoshow = 1;
                            // With 0x29 the first operand is a constant and the second a device,
                            // so the bad station is put in device_point_compare2.
                            d.show_condition.code_compare = 0x29;
                            d.show_condition.device_point_compare2.dev_plc = dev_on(kBad);
                        }); }, -1},
        // Switches: replace modes, actions, interlock.
        FilterCase{"switch_replace_0x18", true, COM_ERROR_WAIT,
                   [] { return switch_with([](CUSTOM_SWITCH& s) {
                            // In this mode the replace device is not checked, although it is
                            // filled in and on the bad station. Modes 0x1A and 0x08 in the next
                            // two rows do check it, so a simple test for a nonzero mode would be
                            // wrong.
                            s.replace_mode = 0x18;
                            s.replace_condition.device_plc = dev_on(kBad);
                        }); }, 0},
        FilterCase{"switch_replace_0x1A", true, COM_ERROR_WAIT,
                   [] { return switch_with([](CUSTOM_SWITCH& s) {
                            // Compared with the row above only the mode changes, and the result
                            // goes from 0 to -1.
                            s.replace_mode = 0x1A;
                            s.replace_condition.device_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"switch_replace_0x08", true, COM_ERROR_WAIT,
                   [] { return switch_with([](CUSTOM_SWITCH& s) {
                            s.replace_mode = 0x08;
                            s.replace_condition.device_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"switch_no_replace", true, COM_ERROR_WAIT,
                   [] { return switch_with([](CUSTOM_SWITCH& s) { s.replace_condition.device_plc = dev_on(kBad); }); }, 0},
        FilterCase{"switch_code3_output", true, COM_ERROR_WAIT,
                   [] { return switch_with([](CUSTOM_SWITCH& s) {
                            // The first action has the same code but a good device. The check must
                            // go on past it and find the bad one in the second action.
                            s.mode_movement[0].mode_movement_code = 3;
                            s.mode_movement[1].mode_movement_code = 3;
                            s.mode_movement[1].outputdevice_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"switch_code1_output_not_checked", true, COM_ERROR_WAIT,
                   [] { return switch_with([](CUSTOM_SWITCH& s) {
                            // The action is within the count and its output device is on the bad
                            // station, yet code 1 does not bring that device into the check.
                            s.mode_movement[0].mode_movement_code = 1;
                            s.mode_movement[0].outputdevice_plc = dev_on(kBad);
                        }); }, 0},
        FilterCase{"switch_add_origin", true, COM_ERROR_WAIT,
                   [] { return switch_with([](CUSTOM_SWITCH& s) {
                            // For code 142 the device that counts is originadddevice_plc; the
                            // output device of this action stays good, so the -1 comes from the
                            // origin.
                            s.mode_movement[1].mode_movement_code = 142;
                            s.mode_movement[1].originadddevice_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"switch_action_beyond_count", true, COM_ERROR_WAIT,
                   [] { return switch_with([](CUSTOM_SWITCH& s) {
                            // Index 2 is the third action while num_multi_function is 2, so only
                            // indexes 0 and 1 are in use. A loop over the whole array would return
                            // -1 here.
                            s.mode_movement[2].mode_movement_code = 3;
                            s.mode_movement[2].outputdevice_plc = dev_on(kBad);
                        }); }, 0},
        FilterCase{"switch_interlock", true, COM_ERROR_WAIT,
                   [] { return switch_with([](CUSTOM_SWITCH& s) {
                            // The interlock's condition counts only when switch_permission is set,
                            // as the next row shows by leaving it 0.
                            s.switch_permission_term.switch_permission = 1;
                            s.switch_permission_term.common_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"switch_interlock_off", true, COM_ERROR_WAIT,
                   [] { return switch_with([](CUSTOM_SWITCH& s) {
                            // The permission flag is 0, so the bad device in the interlock's
                            // condition is ignored.
                            s.switch_permission_term.common_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, 0},
        FilterCase{"switch_show_condition", true, COM_ERROR_WAIT,
                   [] { return switch_with([](CUSTOM_SWITCH& s) {
                            // A switch follows the same rule as a data part: the show condition is
                            // checked only with this flag set.
                            s.shownoshow = 1;
                            s.show_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, -1},
        // Lamps: the replace device always; reverse and show only when used.
        FilterCase{"lamp_replace", true, COM_ERROR_WAIT,
                   [] { return lamp_with([](CUSTOM_LAMP_MESSAGE& l) { l.replace_condition.device_plc = dev_on(kBad); }); }, -1},
        FilterCase{"lamp_unused_reverse_and_show", true, COM_ERROR_WAIT,
                   [] { return lamp_with([](CUSTOM_LAMP_MESSAGE& l) {
                            // On a lamp common_condition is the show condition. Neither shownoshow
                            // nor the reverse code is set, so both bad devices are ignored at
                            // once.
                            l.common_condition.device_origin_compare.dev_plc = dev_on(kBad);
                            l.reversal_condition.common_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, 0},
        FilterCase{"lamp_show_condition", true, COM_ERROR_WAIT,
                   [] { return lamp_with([](CUSTOM_LAMP_MESSAGE& l) {
                            // The flag alone turns the same reference from ignored into checked.
                            l.shownoshow = 1;
                            l.common_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, -1},
        // Bar graphs: limits only when they are devices.
        FilterCase{"bar_value_device", true, COM_ERROR_WAIT,
                   [] { return bar_with([](CUSTOM_BARGRAPH& b) { b.device_plc = dev_on(kBad); }); }, -1},
        FilterCase{"bar_constant_limits", true, COM_ERROR_WAIT,
                   [] { return bar_with([](CUSTOM_BARGRAPH& b) {
                            // Kinds 8 and 9 are both constants, so the limit devices are leftovers
                            // and must not count, even with both on the bad station.
                            b.maxmin_value = {8, 9};
                            b.maxdevice_plc = dev_on(kBad);
                            b.mindevice_plc = dev_on(kBad);
                        }); }, 0},
        FilterCase{"bar_word_max_device", true, COM_ERROR_WAIT,
                   [] { return bar_with([](CUSTOM_BARGRAPH& b) {
                            // Kind 0 makes the maximum a device while the minimum stays a
                            // constant, so only maxdevice_plc can cause the -1.
                            b.maxmin_value = {0, 8};
                            b.maxdevice_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"bar_dword_min_device", true, COM_ERROR_WAIT,
                   [] { return bar_with([](CUSTOM_BARGRAPH& b) {
                            // Kind 1 is the other device kind, tried here on the minimum so that
                            // both kinds and both limits are covered between this row and the one
                            // above.
                            b.maxmin_value = {8, 1};
                            b.mindevice_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"bar_reverse_condition", true, COM_ERROR_WAIT,
                   [] { return bar_with([](CUSTOM_BARGRAPH& b) {
                            // The rows for data parts and clocks use code 1. Code 2 is used here
                            // to show that either code brings the condition into the check.
                            b.reversal_condition.code = 2;
                            b.reversal_condition.common_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, -1},
        // Clocks: the conditional reverse only.
        FilterCase{"clock_reverse_condition", true, COM_ERROR_RETRY,
                   [] { return clock_with([](CUSTOM_CLOCK& k) { k.reversal_condition.code = 1; }); }, 0},
        FilterCase{"clock_reverse_on_bad_station", true, COM_ERROR_RETRY,
                   [] { return clock_with([](CUSTOM_CLOCK& k) {
                            // The row above sets the same code with the device on the good station
                            // and expects 0, so the code by itself does not leave a clock out.
                            k.reversal_condition.code = 1;
                            k.reversal_condition.common_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"clock_filter_off", false, COM_ERROR_RETRY,
                   [] { return clock_with([](CUSTOM_CLOCK& k) {
                            // The same record as in the row above. Only the configuration switch
                            // differs, and it alone turns -1 into 0.
                            k.reversal_condition.code = 1;
                            k.reversal_condition.common_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, 0}),
    [](const ::testing::TestParamInfo<FilterCase>& i) { return std::string(i.param.name); });

// A panel-internal device is station (0, 0), whatever its station byte.
TEST_F(ClockBarTest, InternalDevicesCountAsStationZero) {
    machine_config.com_1n_config.is_ignore_error_unit = true;
    CUSTOM_DATA d = good_data();
    // Type 0xA1 is a panel-internal device. The other devices of the record stay on the good
    // station, so the results below depend on this one alone.
    d.device_plc = make_test_device(0xA1, 5, 0, 0);
    EXPECT_EQ(check_com_error_data(&d), 0);
    // The first check passed with no error set for station (0, 0). Putting that pair into WAIT
    // must now leave the part out, which shows that internal devices are looked up there and not
    // skipped.
    set_station_state(0, 0, COM_ERROR_WAIT);
    EXPECT_EQ(check_com_error_data(&d), -1);
    if constexpr (!kCbQV350) {
        // Slot and station bytes of an internal device do not name a station.
        d.device_plc = make_test_device(0xA1, 5, kBad, kSlot);
        // The error from the first half has to be taken back first; otherwise the device would
        // still be found in error through station (0, 0) and the result would say nothing about
        // its own bytes.
        set_station_state(0, 0, COM_ERROR_NONE);
        set_station_state(kSlot, kBad, COM_ERROR_WAIT);
        // The device's bytes spell the failing slot and station, but its lookup goes to (0, 0),
        // which is free of errors, so the part stays.
        EXPECT_EQ(check_com_error_data(&d), 0);
    }
}
}  // namespace
