// The communication-error filter of line graphs and alarm lists on their
// decoded records: which devices are checked, by the graph source, the
// display-stop switch, the limit kinds and the list's display mode.
#include <functional>

#include "compiler/plc_com_error.h"
#include "graph_fixture.h"

namespace {
// The test puts the pair of kSlot and a station into the error state, so the devices built for the
// records carry the same slot and differ only in their station.
constexpr uint8_t kSlot = 1;
constexpr uint8_t kBad = 3;  // the station that fails
constexpr uint8_t kGood = 4;

// With the default address, two devices differ in nothing but the station, so a changed result of
// the check comes from the station alone.
PLC_DEVICE dev_on(uint8_t station, uint32_t addr = 100) { return make_test_device(TEST_WORD_TYPE, addr, station, kSlot); }

// A PLC-array graph of two lines with device limits, every device on the
// good station.
CUSTOM_LINEGRAPH good_graph() {
    // Value initialisation clears what is not set below, such as stopreading and the code of the
    // reversal condition. A case therefore has to switch on the option it tests.
    CUSTOM_LINEGRAPH g{};
    g.dataforgraph = 1;
    g.mode_display.numberofgraph = 2;
    g.lines = 2;
    g.mode_display.device_plc = dev_on(kGood);
    // The loop covers every element of the array, not only the two lines in use, so a case can put
    // one element on the bad station and be sure that no other device is there.
    for (auto& l : g.attribute_graphfactor) {
        l.device_plc = dev_on(kGood);
        // The two device kinds are split over the limits, 0 for the upper and 1 for the lower. The
        // upper and lower limit cases thus cover one kind each without setting a type themselves.
        l.type_maxdata = 0;
        l.maxvalue_fix_device.device_plc = dev_on(kGood);
        l.type_mindata = 1;
        l.minvalue_fix_device.device_plc = dev_on(kGood);
        l.reversal_condition.common_condition.device_origin_compare.dev_plc = dev_on(kGood);
    }
    return g;
}
// Each call starts from a fresh good graph, lets f change it and returns what the filter answers:
// 0 when the graph stays, -1 when it is left out. No change carries over to another case.
int graph_with(std::function<void(CUSTOM_LINEGRAPH&)> f) {
    CUSTOM_LINEGRAPH g = good_graph();
    f(g);
    return check_com_error_linegraph(&g);
}
// Unlike the graph, the list starts with no device on the good station. A case fills in the part
// of displaymode_alarm it is about, and stop_reading stays 0 unless f sets it.
int list_with(uint8_t mode, std::function<void(ALARM_LIST&)> f) {
    ALARM_LIST a{};
    a.display_mode = mode;
    f(a);
    return check_com_error_alarmlist(&a);
}

// One row of the table. The check is stored as a callable, so the record is built and checked
// inside the test body, after the switch and the station state are set, and not while the table is
// being built.
struct FilterCase {
    const char* name;
    bool ignore;                 // is_ignore_error_unit
    COM_ERROR_STATUS state;      // of the bad station
    std::function<int()> check;  // builds the record and checks it
    int expect;
};

class GraphComErrorFilter : public GraphTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(GraphComErrorFilter, LeavesOutGraphsAndListsReadingAStationInError) {
    const FilterCase& c = GetParam();
    // The fixture's SetUp has turned this switch off, so it must be set here for each case, and
    // before c.check() runs the filter.
    machine_config.com_1n_config.is_ignore_error_unit = c.ignore;
    set_station_state(kSlot, kBad, c.state);
    EXPECT_EQ(c.check(), c.expect);
}

// Index 1 is the last line within the graph count of 2. Four station states and the switched-off
// filter share this record, so their results differ only by state and switch.
const auto second_line_on_bad = [] {
    return graph_with([](CUSTOM_LINEGRAPH& g) { g.attribute_graphfactor[1].device_plc = dev_on(kBad); });
};
// The stop bit counts only while stop_reading is 1; time_list_without_stop sets the same device
// without it and expects 0.
const auto time_list_stop_on_bad = [] {
    return list_with(ALARM_MODE_TIME, [](ALARM_LIST& a) {
        a.displaymode_alarm.alarm_order_time.stop_reading = 1;
        a.displaymode_alarm.alarm_order_time.device_plc = dev_on(kBad);
    });
};

INSTANTIATE_TEST_SUITE_P(
    Parts, GraphComErrorFilter,
    ::testing::Values(
        FilterCase{"graph_all_good", true, COM_ERROR_WAIT, [] { return graph_with([](CUSTOM_LINEGRAPH&) {}); }, 0},
        FilterCase{"graph_filter_off", false, COM_ERROR_WAIT, second_line_on_bad, 0},
        FilterCase{"graph_retry", true, COM_ERROR_RETRY, second_line_on_bad, -1},
        FilterCase{"graph_wait", true, COM_ERROR_WAIT, second_line_on_bad, -1},
        FilterCase{"graph_resume", true, COM_ERROR_RESUME, second_line_on_bad, 0},
        FilterCase{"graph_temp", true, COM_ERROR_TEMP, second_line_on_bad, 0},
        // Lines beyond the graph count are not read.
        FilterCase{"graph_line_beyond_count", true, COM_ERROR_WAIT,
                   [] { return graph_with([](CUSTOM_LINEGRAPH& g) { g.attribute_graphfactor[2].device_plc = dev_on(kBad); }); },
                   0},
        // A history graph (dataforgraph 0) reads no line devices and, without
        // display stop, not its mode device either.
        FilterCase{"history_graph_line_device", true, COM_ERROR_WAIT,
                   [] { return graph_with([](CUSTOM_LINEGRAPH& g) {
                            // Both a line device and the mode device are on the bad station here,
                            // and 0 is still expected, because stopreading remains 0.
                            g.dataforgraph = 0;
                            g.attribute_graphfactor[0].device_plc = dev_on(kBad);
                            g.mode_display.device_plc = dev_on(kBad);
                        }); }, 0},
        FilterCase{"history_graph_stop_device", true, COM_ERROR_WAIT,
                   [] { return graph_with([](CUSTOM_LINEGRAPH& g) {
                            g.dataforgraph = 0;
                            // The line devices stay good, so the -1 can come only from the mode
                            // device, which the display stop brings into the check.
                            g.mode_display.stopreading = 1;
                            g.mode_display.device_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"array_graph_reload_device", true, COM_ERROR_WAIT,
                   [] { return graph_with([](CUSTOM_LINEGRAPH& g) { g.mode_display.device_plc = dev_on(kBad); }); }, -1},
        // Limits: device kinds 0 and 1 are checked, constants are not.
        FilterCase{"upper_limit_device", true, COM_ERROR_WAIT,
                   [] { return graph_with([](CUSTOM_LINEGRAPH& g) {
                            g.attribute_graphfactor[1].maxvalue_fix_device.device_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"lower_limit_device", true, COM_ERROR_WAIT,
                   [] { return graph_with([](CUSTOM_LINEGRAPH& g) {
                            g.attribute_graphfactor[0].minvalue_fix_device.device_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"constant_limits", true, COM_ERROR_WAIT,
                   [] { return graph_with([](CUSTOM_LINEGRAPH& g) {
                            // Every limit device is on the bad station, yet kinds 8 and 9 make the
                            // limits constants. The kind decides, not the device left in the
                            // record.
                            for (auto& l : g.attribute_graphfactor) {
                                l.type_maxdata = 8;
                                l.type_mindata = 9;
                                l.maxvalue_fix_device.device_plc = dev_on(kBad);
                                l.minvalue_fix_device.device_plc = dev_on(kBad);
                            }
                        }); }, 0},
        FilterCase{"line_reverse_condition", true, COM_ERROR_WAIT,
                   [] { return graph_with([](CUSTOM_LINEGRAPH& g) {
                            auto& r = g.attribute_graphfactor[1].reversal_condition;
                            // A non-zero code makes the condition's device count. The next case
                            // sets the same device, leaves the code at 0 and expects 0.
                            r.code = 1;
                            r.common_condition.device_origin_compare.dev_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"line_reverse_without_code", true, COM_ERROR_WAIT,
                   [] { return graph_with([](CUSTOM_LINEGRAPH& g) {
                            g.attribute_graphfactor[1].reversal_condition.common_condition.device_origin_compare.dev_plc =
                                dev_on(kBad);
                        }); }, 0},
        // Alarm lists by display mode.
        FilterCase{"time_list_stop_bit", true, COM_ERROR_RETRY, time_list_stop_on_bad, -1},
        FilterCase{"time_list_stop_bit_filter_off", false, COM_ERROR_RETRY, time_list_stop_on_bad, 0},
        FilterCase{"time_list_stop_bit_resume", true, COM_ERROR_RESUME, time_list_stop_on_bad, 0},
        FilterCase{"time_list_without_stop", true, COM_ERROR_WAIT,
                   [] { return list_with(ALARM_MODE_TIME, [](ALARM_LIST& a) {
                            a.displaymode_alarm.alarm_order_time.device_plc = dev_on(kBad);
                        }); }, 0},
        FilterCase{"frequency_list_never", true, COM_ERROR_WAIT,
                   [] { return list_with(ALARM_MODE_FREQUENCY, [](ALARM_LIST& a) {
                            // This is the member that the occurring list reads. With the same bad
                            // device the occurring mode gives -1 and the frequency mode 0, so the
                            // mode alone decides.
                            a.displaymode_alarm.alarm_during_generating.device_plc = dev_on(kBad);
                        }); }, 0},
        FilterCase{"occurring_list_watch_device", true, COM_ERROR_WAIT,
                   [] { return list_with(ALARM_MODE_OCCURRING, [](ALARM_LIST& a) {
                            a.displaymode_alarm.alarm_during_generating.device_plc = dev_on(kBad);
                        }); }, -1},
        FilterCase{"occurring_list_good", true, COM_ERROR_WAIT,
                   [] { return list_with(ALARM_MODE_OCCURRING, [](ALARM_LIST& a) {
                            a.displaymode_alarm.alarm_during_generating.device_plc = dev_on(kGood);
                        }); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
