// The history area's layout: block places, sizes and type-170 references
// for configurations with groups enabled and disabled, and the fit checks
// at the area's end with their reports and the operator's pause.
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "board/board_stop.h"
#include "history/hist_fixture.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "store/machine_config.h"
#include "support/wait.h"

using namespace hist;

namespace {

constexpr int AREA = 93696;

struct LineCfg {
    bool on;
    int ch_cnt;
    uint8_t data_type;
    uint16_t rec_cnt;
};

// Offsets from the area's start; -1 for a group without block.
struct LayoutCase {
    const char* name;
    bool alarm_on[2];
    uint16_t alarm_rec[2];
    LineCfg line[5];
    int alarm_offset[2];
    int alarm_size[2];
    int line_offset[5];  // where the block starts (or would start)
    int line_size[5];
    int logging_offset;
};

const LayoutCase layout_cases[] = {
    {"nothing_enabled",
     {false, false}, {0, 0}, {},
     {-1, -1}, {0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0},
    // Group 1 alone starts at 0; the line part follows its 16 + 500 bytes.
    {"alarm_group1_only",
     {false, true}, {0, 50}, {},
     {-1, 0}, {0, 516}, {516, 516, 516, 516, 516}, {0, 0, 0, 0, 0}, 516},
    // 16 + 10 x 100 = 1016; 16 + 10 x 20 = 216; lines 16 + 30 x 2 x 2 = 136,
    // 16 + 10 x 3 x 4 = 136, 16 + 5 x 1 x 4 = 36.
    {"alarm_and_line_groups",
     {true, true}, {100, 20},
     {{true, 2, 1, 30}, {false, 2, 1, 30}, {true, 3, 129, 10}, {false, 0, 0, 0}, {true, 1, 16, 5}},
     {0, 1016}, {1016, 216}, {1232, 1368, 1368, 1504, 1504}, {136, 0, 136, 0, 36}, 1540},
    // Groups whose slot count is 0 or more than the header holds have no
    // block: 16 + 10 x 10 = 116, then 16 + 3 x 1 x 2 = 22.
    {"groups_without_slots",
     {true, true}, {0, 10},
     {{true, 2, 1, 0}, {true, 1, 17, 3}, {true, 1, 1, 40000}, {false, 0, 0, 0}, {false, 0, 0, 0}},
     {-1, 0}, {0, 116}, {116, 116, 138, 138, 138}, {0, 22, 0, 0, 0}, 138},
};

class Layout : public HistTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    void configure(const LayoutCase& c) {
        for (int g = 0; g < 2; ++g)
            if (c.alarm_on[g]) alarm_group(g, c.alarm_rec[g], 1, 0x03);
        for (int g = 0; g < 5; ++g)
            if (c.line[g].on) line_timer_group(g, c.line[g].rec_cnt, 1, c.line[g].data_type, c.line[g].ch_cnt);
    }
};

int offset_of(const uint8_t* p) { return p == nullptr ? -1 : get_hist_offset(p); }

}  // namespace

TEST_P(Layout, BlocksLieWhereTheConfigurationPutsThem) {
    const LayoutCase& c = GetParam();
    configure(c);
    boot();
    for (int g = 0; g < 2; ++g) {
        EXPECT_EQ(offset_of(get_alarm_hist_address(g)), c.alarm_offset[g]) << "alarm " << g;
        EXPECT_EQ(get_alarm_hist_size(g), c.alarm_size[g]) << "alarm " << g;
        const PLC_DEVICE* dev = get_alarm_hist_device(g);
        if (c.alarm_offset[g] < 0) {
            EXPECT_EQ(dev, nullptr);
            continue;
        }
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(dev->dev_type, 0xAA);
        EXPECT_EQ(get_dev_addr(dev), uint32_t(c.alarm_offset[g] / 2)) << "alarm " << g;
        EXPECT_EQ(get_dev_unit_no(dev), 0);
    }
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(offset_of(get_line_hist_address(g)), c.line_offset[g]) << "line " << g;
        EXPECT_EQ(get_line_hist_size(g), c.line_size[g]) << "line " << g;
        const PLC_DEVICE* dev = get_line_hist_device(g);
        if (c.line_size[g] == 0) {
            EXPECT_EQ(dev, nullptr);
            continue;
        }
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(dev->dev_type, 0xAA);
        EXPECT_EQ(get_dev_addr(dev), uint32_t(c.line_offset[g] / 2)) << "line " << g;
    }
    EXPECT_EQ(offset_of(get_data_logging_hist_area()), c.logging_offset);
    EXPECT_EQ(is_full_data_logging_hist(), FALSE);
}

INSTANTIATE_TEST_SUITE_P(History, Layout, ::testing::ValuesIn(layout_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistTest, BlockHeaderReadsBackThroughItsTypeDevice) {
    alarm_group(0, 10, 1, 0x03);
    alarm_group(1, 7, 1, 0x03);
    boot();
    started();
    ASSERT_EQ(add_alarm_hist(1, 4, 1), 0);
    ASSERT_EQ(add_alarm_hist(1, 5, 1), 0);
    PLC_DEVICE dev = *get_alarm_hist_device(1);
    uint16_t words[8] = {};
    ASSERT_EQ(get_device_value(&dev, words, 2, 8, 0), OK);
    // "alarmdat", group 1, 7 slots, 2 records, newest slot 1.
    const uint16_t expect[8] = {0x6C61, 0x7261, 0x646D, 0x7461, 1, 7, 2, 1};
    EXPECT_EQ(0, std::memcmp(words, expect, sizeof words));
    EXPECT_EQ(0, std::memcmp(mram_history().data() + 116, expect, sizeof expect));
}

namespace {

// What a refused block does: the report, the backlight, and a wait for the
// operator that ends here with the host board's stop request.
struct Refusal {
    std::string message;
    bool backlight = false;
    bool waited = false;
    const void* result = nullptr;
};

Refusal refused(const std::function<const void*()>& call) {
    Refusal r;
    board_clear_stop_request();
    machine_info.backlight_on = 0;
    ::testing::internal::CaptureStdout();
    std::atomic<bool> done{false};
    std::thread t([&] {
        r.result = call();
        done = true;
    });
    r.backlight = eventually([] { return machine_info.backlight_on == 1; });
    r.waited = !done;
    board_request_stop();
    t.join();
    board_clear_stop_request();
    r.message = ::testing::internal::GetCapturedStdout();
    return r;
}

class Fit : public HistTest {
protected:
    void expect_refused(const std::function<const void*()>& call, const std::string& message) {
        Refusal r = refused(call);
        EXPECT_EQ(r.message, message + "\n");
        EXPECT_TRUE(r.backlight);
        EXPECT_TRUE(r.waited);
        EXPECT_EQ(r.result, nullptr);
    }
};

}  // namespace

TEST_F(Fit, AnAlarmBlockMayEndAtTheAreasEndButNotAfterIt) {
    alarm_group(0, 9368, 1, 0x03);  // 16 + 93,680 bytes: the whole area
    boot();
    EXPECT_EQ(offset_of(get_alarm_hist_address(0)), 0);
    EXPECT_EQ(offset_of(get_line_hist_area()), AREA);
    EXPECT_EQ(offset_of(get_data_logging_hist_area()), AREA);
    EXPECT_EQ(is_full_data_logging_hist(), FALSE);

    // One slot more; then a second group behind a full area also pushes the
    // line and data-logging parts out.
    machine_config.alarm_history.group[0].rec_cnt = 9369;
    set_alarm_hist_count(0, 9369);
    expect_refused([] { return get_alarm_hist_address(0); }, "alarm history area (0) is not enough.");
    machine_config.alarm_history.group[0].rec_cnt = 9368;
    set_alarm_hist_count(0, 9368);
    alarm_group(1, 1, 1, 0x03);
    set_alarm_hist_count(1, 1);
    expect_refused([] { return get_alarm_hist_address(1); }, "alarm history area (1) is not enough.");
    expect_refused([] { return get_line_hist_area(); }, "linegraph history area is not enough.");
    expect_refused([] { return get_data_logging_hist_area(); }, "DataLogging hist area is not enough.");
}

TEST_F(Fit, ALineBlockMayEndAtTheAreasEndButNotAfterIt) {
    alarm_group(0, 9000, 1, 0x03);              // 90,016 bytes
    line_timer_group(0, 1832, 1, 1, 1);         // 16 + 3,664: the rest exactly
    boot();
    EXPECT_EQ(offset_of(get_line_hist_address(0)), 90016);
    EXPECT_EQ(offset_of(get_line_hist_address(1)), AREA);
    machine_config.line_history.group[0].rec_cnt = 1833;
    set_line_hist_count(0, 1, 1, 1833);
    expect_refused([] { return get_line_hist_address(0); }, "linegraph area (0) is not enough.");
}

TEST_F(Fit, ADataLoggingBlockMayEndAtTheAreasEndButOneByteMoreLatchesFull) {
    alarm_group(0, 9000, 1, 0x03);  // 90,016 bytes; 3,680 remain
    boot();
    EXPECT_EQ(get_data_logging_hist_address(0), nullptr);  // no block: no report
    set_data_logging_hist_byte(0, 3000);
    set_data_logging_hist_byte(3, 680);
    EXPECT_EQ(offset_of(get_data_logging_hist_address(0)), 90016);
    EXPECT_EQ(offset_of(get_data_logging_hist_address(3)), 93016);
    EXPECT_EQ(is_full_data_logging_hist(), FALSE);

    set_data_logging_hist_byte(3, 681);
    expect_refused([] { return get_data_logging_hist_address(3); }, "DataLogging AREA (3) is not enough.");
    EXPECT_EQ(is_full_data_logging_hist(), TRUE);
    // Withdrawn, the area fits again, but the overflow stays reported until
    // the next start.
    set_data_logging_hist_byte(3, 0);
    EXPECT_EQ(is_full_data_logging_hist(), TRUE);
    init_hist_mng();
    EXPECT_EQ(is_full_data_logging_hist(), FALSE);
}
