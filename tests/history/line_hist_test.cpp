// The line-graph history on the host board: timer and trigger sampling,
// the sample's byte order, the control device, and the MRAM image.
#include <array>
#include <cstring>
#include <vector>

#include "history/hist_fixture.h"
#include "kernel/machine_info.h"
#include "parts/line_ctrl.h"
#include "parts/line_hist.h"
#include "plccom/device_value.h"
#include "plccom/station_error.h"
#include "support/fake_drivers.h"

using namespace hist;

namespace {

constexpr uint64_t T0 = 1000000;
// Word 0: stop g, full 8 + g; word 1: clear g, cleared 8 + g.
constexpr int LINE_STOP = 0, LINE_FULL = 8, LINE_CLEAR = 0, LINE_CLEARED = 8;

class LineHist : public HistTest {
protected:
    // The samples of group g, oldest first, as bytes.
    std::vector<std::vector<uint8_t>> samples(int g) {
        std::vector<std::vector<uint8_t>> out;
        const LINE_HIST_HEADER* h = get_line_hist_header(g);
        const uint8_t* r = get_line_hist_record(g);
        const int len = get_line_record_length(g);
        if (h == nullptr || r == nullptr) return out;
        int slot = ((h->curr_idx - h->curr_rec + 1) % h->total_rec + h->total_rec) % h->total_rec;
        for (int i = 0; i < h->curr_rec; ++i) {
            out.emplace_back(r + slot * len, r + (slot + 1) * len);
            slot = (slot + 1) % h->total_rec;
        }
        return out;
    }
    void set_channels(int g, uint16_t a, uint16_t b) {
        set_word(LINE_WATCH + 20 * static_cast<uint32_t>(g), a);
        set_word(LINE_WATCH + 20 * static_cast<uint32_t>(g) + 1, b);
    }
    void set_trigger(int g, bool on) { set_relay(LINE_TRIGGER_BIT + static_cast<uint32_t>(g), on); }
    using Bytes = std::vector<uint8_t>;
    // A PLC word device of station 1 read with the others (the serial
    // port's station, for the models that file devices under it).
    PLC_DEVICE plc_device() {
        machine_config.com_config.com_port.dst_unit = 1;
        PLC_DEVICE d = fakedrv::device(0x26, 400, 0, 1);
        read_devices.push_back({d, 4});
        return d;
    }
};

}  // namespace

TEST_F(LineHist, TimerGroupSamplesEveryIntervalCountedFromTheExpiryNoticed) {
    at(T0);
    line_timer_group(0, 10, 5);
    boot();
    started();
    set_channels(0, 0x1234, 0xABCD);
    at(T0 + 4999);
    watch_line_sampling();
    EXPECT_TRUE(samples(0).empty());
    at(T0 + 5000);
    watch_line_sampling();
    watch_line_sampling();
    // Each channel as the panel holds it: little-endian words.
    EXPECT_EQ(samples(0), (std::vector<Bytes>{{0x34, 0x12, 0xCD, 0xAB}}));
    EXPECT_EQ(get_line_add_count(0), 1);

    set_channels(0, 2, 3);
    at(T0 + 12000);  // the next pass comes late
    watch_line_sampling();
    at(T0 + 16999);
    watch_line_sampling();
    EXPECT_EQ(samples(0).size(), 2u);
    at(T0 + 17000);
    watch_line_sampling();
    ASSERT_EQ(samples(0).size(), 3u);
    EXPECT_EQ(samples(0)[2], (Bytes{2, 0, 3, 0}));
    EXPECT_TRUE(mirrored());

    // The line-graph thread takes the count and zeroes it in one step.
    EXPECT_EQ(reset_line_add_count(0), 3);
    EXPECT_EQ(get_line_add_count(0), 0);
    int16_t n = 0;
    EXPECT_EQ(get_line_hist_curr_rec(0, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(get_line_hist_curr_rec(1, &n), -1);
}

TEST_F(LineHist, AnIntervalBelowOneSecondGivesNoTimerSampling) {
    at(T0);
    line_timer_group(0, 5, 0);
    line_timer_group(1, 5, -3);
    boot();
    started();
    for (uint64_t t = 0; t <= 70000000; t += 7000000) {
        at(T0 + t);
        watch_line_sampling();
    }
    EXPECT_TRUE(samples(0).empty());
    EXPECT_TRUE(samples(1).empty());
    // A sample asked for directly is still taken.
    EXPECT_EQ(get_line_sampling_value(1), 0);
    EXPECT_EQ(samples(1).size(), 1u);
}

TEST_F(LineHist, TriggerGroupsSampleOnTheEdgeTheirConditionNames) {
    line_trigger_group(1, 10, 0x11);  // on the bit turning OFF
    line_trigger_group(2, 10, 0x01);  // on the bit turning ON
    boot();
    scan();  // both bits OFF: group 2 is armed, group 1 is not
    started();
    set_channels(1, 11, 12);
    set_channels(2, 21, 22);
    const bool steps[] = {true, true, false, false, true, false, true};
    // After each step: samples of group 1 (taken when OFF follows ON) and of
    // group 2 (ON after OFF).
    const size_t want1[] = {0, 0, 1, 1, 1, 2, 2};
    const size_t want2[] = {1, 1, 1, 1, 2, 2, 3};
    for (size_t i = 0; i < std::size(steps); ++i) {
        set_trigger(1, steps[i]);
        set_trigger(2, steps[i]);
        scan();
        EXPECT_EQ(samples(1).size(), want1[i]) << "step " << i;
        EXPECT_EQ(samples(2).size(), want2[i]) << "step " << i;
    }
    ASSERT_FALSE(samples(1).empty());
    ASSERT_FALSE(samples(2).empty());
    EXPECT_EQ(samples(1)[0], (Bytes{11, 0, 12, 0}));
    EXPECT_EQ(samples(2)[0], (Bytes{21, 0, 22, 0}));
    EXPECT_TRUE(mirrored());
}

TEST_F(LineHist, FullAnswerFromTheLastFreeSlotUntilAClear) {
    line_trigger_group(3, 2, 0x01);
    line_ctrl_on();
    boot();
    started();
    get_line_sampling_value(3);
    EXPECT_FALSE(line_ctrl(0, LINE_FULL + 3));
    get_line_sampling_value(3);
    EXPECT_TRUE(line_ctrl(0, LINE_FULL + 3));
    set_channels(3, 7, 8);
    get_line_sampling_value(3);  // overwrites the oldest
    EXPECT_TRUE(line_ctrl(0, LINE_FULL + 3));
    ASSERT_EQ(samples(3).size(), 2u);
    EXPECT_EQ(samples(3)[1], (Bytes{7, 0, 8, 0}));

    set_line_ctrl(1, LINE_CLEAR + 3, true);
    scan();
    EXPECT_TRUE(samples(3).empty());
    EXPECT_EQ(get_line_hist_curridx(3), -1);
    EXPECT_TRUE(line_ctrl(1, LINE_CLEARED + 3));
    EXPECT_FALSE(line_ctrl(0, LINE_FULL + 3));
    EXPECT_TRUE(mirrored());
    set_line_ctrl(1, LINE_CLEAR + 3, false);
    scan();
    EXPECT_FALSE(line_ctrl(1, LINE_CLEARED + 3));

    // Full again, and answered again at the next start when the PLC side
    // lost the answer.
    get_line_sampling_value(3);
    get_line_sampling_value(3);
    ASSERT_TRUE(line_ctrl(0, LINE_FULL + 3));
    set_line_ctrl(0, LINE_FULL + 3, false);
    restart();
    EXPECT_TRUE(line_ctrl(0, LINE_FULL + 3));
    EXPECT_EQ(samples(3).size(), 2u);
}

TEST_F(LineHist, AStoppedTimerGroupTakesNoSamplesAndGoesOnAfterTheStop) {
    at(T0);
    line_timer_group(0, 20, 5);
    line_ctrl_on();
    boot();
    started();
    at(T0 + 5000);
    watch_line_sampling();
    ASSERT_EQ(samples(0).size(), 1u);
    at(T0 + 6000);
    set_line_ctrl(0, LINE_STOP + 0, true);
    scan();
    for (uint64_t t = 10000; t <= 25000; t += 5000) {
        at(T0 + t);
        watch_line_sampling();
    }
    EXPECT_EQ(samples(0).size(), 1u);
    at(T0 + 26000);
    set_line_ctrl(0, LINE_STOP + 0, false);
    scan();
    watch_line_sampling();
    EXPECT_EQ(samples(0).size(), 2u);
    at(T0 + 30999);
    watch_line_sampling();
    at(T0 + 31000);
    watch_line_sampling();
    EXPECT_EQ(samples(0).size(), 3u);
}

TEST_F(LineHist, AStoppedTriggerGroupIgnoresEdgesAndLooksAtItsBitAgainAtTheStart) {
    line_trigger_group(1, 10, 0x01);
    line_ctrl_on();
    boot();
    scan();
    started();
    set_line_ctrl(0, LINE_STOP + 1, true);
    scan();
    set_trigger(1, true);
    scan();
    set_trigger(1, false);
    scan();
    set_trigger(1, true);
    scan();
    EXPECT_TRUE(samples(1).empty());
    // The bit is ON when sampling starts again: the armed trigger fires.
    set_line_ctrl(0, LINE_STOP + 1, false);
    scan();
    EXPECT_EQ(samples(1).size(), 1u);
    // A clear with the stop request on still clears and answers.
    set_line_ctrl(0, LINE_STOP + 1, true);
    set_line_ctrl(1, LINE_CLEAR + 1, true);
    scan();
    EXPECT_TRUE(samples(1).empty());
    EXPECT_TRUE(line_ctrl(1, LINE_CLEARED + 1));
}

TEST_F(LineHist, ASampleDuringACommunicationErrorIsAllZero) {
    fakedrv::DriverTable drivers;
    drivers.install(8, {[](int, const fakedrv::Given&, uint8_t* out) {
                            out[0] = 'R';
                            return 1;
                        },
                        nullptr, false});
    PLC_DEVICE d = plc_device();
    line_trigger_group(0, 5, 0x01);
    machine_config.line_history.group[0].watch_device = d;
    boot();
    started();
    const uint8_t raw[4] = {1, 2, 3, 4};
    ASSERT_TRUE(set_device_value(&d, raw, 4, 0));
    get_line_sampling_value(0);
#ifndef PLC_IFACE_OLD
    set_send_unit_num(0, 1);
#else
    set_send_unit_num(1);
#endif
    set_com_error_status_wait();
    get_line_sampling_value(0);
    init_plc_com_error();
    EXPECT_EQ(samples(0), (std::vector<Bytes>{{1, 2, 3, 4}, {0, 0, 0, 0}}));
    EXPECT_TRUE(mirrored());
    drivers.restore();
}

namespace {

// A PLC device's sample: the cache holds 11 22 33 44; what the ring holds
// for the driver's order flags (or without a driver).
struct OrderCase {
    const char* name;
    bool driver;
    uint8_t byte_order, word_order;
    uint8_t data_type;  // 1: two 2-byte values; 129: one 4-byte value
    std::array<uint8_t, 4> stored;
};

const OrderCase order_cases[] = {
    {"panel_order_2_byte", true, 0, 0, 1, {0x11, 0x22, 0x33, 0x44}},
    {"byte_order_2_byte", true, 1, 0, 1, {0x22, 0x11, 0x44, 0x33}},
    {"word_order_2_byte_unchanged", true, 0, 1, 1, {0x11, 0x22, 0x33, 0x44}},
    {"word_order_4_byte", true, 0, 1, 129, {0x33, 0x44, 0x11, 0x22}},
    {"both_orders_4_byte", true, 1, 1, 129, {0x44, 0x33, 0x22, 0x11}},
    {"no_driver_2_byte", false, 0, 0, 1, {0x22, 0x11, 0x44, 0x33}},
    {"no_driver_4_byte", false, 0, 0, 129, {0x44, 0x33, 0x22, 0x11}},
};

class Order : public LineHist, public ::testing::WithParamInterface<OrderCase> {};

}  // namespace

TEST_P(Order, APlcSampleIsStoredInThePanelsByteOrder) {
    const OrderCase& c = GetParam();
    fakedrv::DriverTable drivers;
    const fakedrv::Writers w{[](int, const fakedrv::Given&, uint8_t* out) {
                                 out[0] = 'R';
                                 return 1;
                             },
                             nullptr, false};
    drivers.install(8, w);
    fakedrv::caps[0].byte_order = c.byte_order;
    fakedrv::caps[0].word_order = c.word_order;
    fakedrv::load_fake_driver(0, w);
    PLC_DEVICE d = plc_device();
    line_trigger_group(0, 5, 0x01, c.data_type, c.data_type == 1 ? 2 : 1);
    machine_config.line_history.group[0].watch_device = d;
    boot();
    started();
    const uint8_t raw[4] = {0x11, 0x22, 0x33, 0x44};
    ASSERT_TRUE(set_device_value(&d, raw, 4, 0));
    if (!c.driver) plc_driver_info[0] = nullptr;
    get_line_sampling_value(0);
    drivers.restore();
    ASSERT_EQ(samples(0).size(), 1u);
    EXPECT_EQ(samples(0)[0], Bytes(c.stored.begin(), c.stored.end()));
    EXPECT_TRUE(mirrored());
}

INSTANTIATE_TEST_SUITE_P(History, Order, ::testing::ValuesIn(order_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineHist, OnlyABlockThatIsTheGroupsOwnIsKeptAtStart) {
    line_trigger_group(0, 4, 0x01);
    line_trigger_group(1, 4, 0x01);
    boot();
    started();
    get_line_sampling_value(0);
    get_line_sampling_value(1);
    // Group 0 gets another channel: group 1's block moves, and what lies at
    // its new place is not taken for its samples.
    machine_config.line_history.group[0].ch_cnt = 3;
    restart();
    EXPECT_EQ(samples(0).size(), 1u);
    EXPECT_TRUE(samples(1).empty());
    EXPECT_EQ(std::string(get_line_hist_header(1)->id, 8), "linegrap");
    EXPECT_EQ(get_line_hist_header(1)->group_num, 1);
    EXPECT_EQ(get_line_hist_header(1)->total_rec, 4);
    EXPECT_TRUE(mirrored());
}
