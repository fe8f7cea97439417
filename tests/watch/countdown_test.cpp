// The one-second countdown channels: started, counted and ended through
// the control device (request and end bits) and the start and output
// words, all written forced; counted on the millisecond count without
// drift; resumed after a round trip through the system menu.
#include <vector>

#include "compiler/scantable_build.h"
#include "store/countdown.h"
#include "store/watch_segment.h"
#include "watch/watch_fixture.h"

namespace {

constexpr TIMER_COUNT COUNTDOWN_T0 = 5000;

class Countdown : public WatchTest {
protected:
    void SetUp() override {
        WatchTest::SetUp();
        machine_config.countdown_config.setting = 1;
        machine_config.countdown_config.ctrl_dev = make_dev(0, 0, 1, 0x26, 300);
        machine_config.countdown_config.start_out_dev = make_dev(0, 0, 1, 0x26, 400);
        for (int k = 0; k < COUNTDOWN_CHANNELS; ++k) {
            counter_1s_tmid[k] = -1;
            counter_1s[k] = 0;
            counter_1s_down[k] = 0;
        }
        counter_1s_down_system_menu_stop = 0;
        counter_1s_down_restart = 0;
        // The watch entry, as the segment builder makes it.
        assign_memory(&Analysis_data_work, get_mmap_address(MMAP_ID_REFER_QUEUE));
        ASSERT_EQ(Make_Scantable_Mainset_Countdown_Ctrl_Refdevice(), 0);
        restart_memory(&Analysis_data_work);
        entry = scan_top();
        cache_words(ctrl(), {0, 0});
        cache_words(out(), std::vector<uint16_t>(16, 0));
        at(COUNTDOWN_T0);
    }
    const PLC_DEVICE& ctrl() const { return machine_config.countdown_config.ctrl_dev; }
    const PLC_DEVICE& out() const { return machine_config.countdown_config.start_out_dev; }
    // The PLC sets the request word (and the start words) and the scan
    // runtime finds the control word changed.
    void plc_request(uint16_t request) {
        CachedRange& r = cache_words(ctrl(), {request, 0});
        r.changed = true;
        check_countdown_ctrl_device(entry);
        r.changed = false;
    }
    void plc_start_word(int k, uint16_t v) {
        for (auto& r : wf.cache)
            if (same_device(r.base, out())) r.words[k] = v;
    }
    // Control-bit writes as {word, bit, flag}; each forced on the control
    // device.
    std::vector<std::vector<int>> bits() {
        std::vector<std::vector<int>> v;
        for (const auto& w : wf.bit_writes) {
            EXPECT_TRUE(same_device(w.dev, ctrl()));
            EXPECT_TRUE(w.gen_output);
            v.push_back({w.word_idx, w.bit_idx, w.flag});
        }
        wf.bit_writes.clear();
        return v;
    }
    // Values written to channel k's word, forced, 2 bytes.
    std::vector<int> values(int k) {
        std::vector<int> v;
        for (const auto& w : wf.writes) {
            EXPECT_TRUE(w.gen_output);
            EXPECT_EQ(w.ref_bytes, 2);
            if (same_device(w.dev, dev_plus(out(), k))) v.push_back(w.value[0] | (w.value[1] << 8));
        }
        return v;
    }
    void tick(TIMER_COUNT now) {
        at(now);
        check_1s_timer();
    }
    uchar* entry = nullptr;
};

TEST_F(Countdown, ThreeSecondsCountDownAndEnd) {
    plc_start_word(0, 3);
    plc_request(0x0001);
    EXPECT_EQ(bits(), (std::vector<std::vector<int>>{{1, 0, 0}}));  // end bit cleared at the start
    EXPECT_GT(counter_1s_tmid[0], 0);
    tick(COUNTDOWN_T0 + 999);
    EXPECT_TRUE(values(0).empty());
    tick(COUNTDOWN_T0 + 1000);
    tick(COUNTDOWN_T0 + 2000);
    EXPECT_EQ(values(0), (std::vector<int>{2, 1}));
    EXPECT_TRUE(bits().empty());
    tick(COUNTDOWN_T0 + 3000);
    EXPECT_EQ(values(0), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(bits(), (std::vector<std::vector<int>>{{0, 0, 0}, {1, 0, 1}}));
    EXPECT_EQ(counter_1s_tmid[0], -1);
    EXPECT_EQ(counter_1s[0], 3);
    tick(COUNTDOWN_T0 + 9000);
    EXPECT_EQ(values(0).size(), 3u);
}

TEST_F(Countdown, LatePassesDoNotDelayTheFollowingSeconds) {
    plc_start_word(5, 4);
    plc_request(0x0020);
    tick(COUNTDOWN_T0 + 1400);   // a slow pass
    tick(COUNTDOWN_T0 + 2000);   // the second second is still due at +2000
    tick(COUNTDOWN_T0 + 2999);
    tick(COUNTDOWN_T0 + 3000);
    EXPECT_EQ(values(5), (std::vector<int>{3, 2, 1}));
}

TEST_F(Countdown, StartValueZeroRefusesTheRequest) {
    plc_start_word(2, 0);
    plc_request(0x0004);
    EXPECT_EQ(bits(), (std::vector<std::vector<int>>{{0, 2, 0}, {1, 2, 0}}));
    EXPECT_EQ(counter_1s_tmid[2], -1);
}

TEST_F(Countdown, ClearingTheRequestStopsWithoutEndBit) {
    plc_start_word(0, 10);
    plc_request(0x0001);
    bits();
    tick(COUNTDOWN_T0 + 1000);
    tick(COUNTDOWN_T0 + 2000);
    plc_request(0x0000);
    EXPECT_EQ(counter_1s_tmid[0], -1);
    tick(COUNTDOWN_T0 + 3000);
    tick(COUNTDOWN_T0 + 9000);
    EXPECT_EQ(values(0), (std::vector<int>{9, 8}));
    EXPECT_TRUE(bits().empty());
}

TEST_F(Countdown, RequestOfARunningChannelChangesNothing) {
    plc_start_word(0, 10);
    plc_request(0x0001);
    bits();
    tick(COUNTDOWN_T0 + 1000);
    plc_start_word(0, 50);
    plc_request(0x0001);
    EXPECT_TRUE(bits().empty());
    EXPECT_EQ(counter_1s_down[0], 9);
    tick(COUNTDOWN_T0 + 2000);
    EXPECT_EQ(values(0), (std::vector<int>{9, 8}));
}

TEST_F(Countdown, UnchangedControlWordIsNotLookedAt) {
    plc_start_word(0, 3);
    cache_words(ctrl(), {0x0001, 0});  // not flagged as changed
    check_countdown_ctrl_device(entry);
    EXPECT_EQ(counter_1s_tmid[0], -1);
    EXPECT_TRUE(bits().empty());
}

TEST_F(Countdown, ChannelsRunIndependently) {
    plc_start_word(0, 2);
    plc_start_word(15, 1);
    plc_request(0x8001);
    EXPECT_EQ(bits(), (std::vector<std::vector<int>>{{1, 0, 0}, {1, 15, 0}}));
    tick(COUNTDOWN_T0 + 1000);
    EXPECT_EQ(bits(), (std::vector<std::vector<int>>{{0, 15, 0}, {1, 15, 1}}));
    EXPECT_GT(counter_1s_tmid[0], 0);
    tick(COUNTDOWN_T0 + 2000);
    EXPECT_EQ(values(0), (std::vector<int>{1, 0}));
    EXPECT_EQ(values(15), (std::vector<int>{0}));
}

TEST_F(Countdown, SystemMenuRoundTripResumesFromTheRemainingValue) {
    plc_start_word(3, 10);
    plc_request(0x0008);
    bits();
    tick(COUNTDOWN_T0 + 1000);
    tick(COUNTDOWN_T0 + 2000);
    // Entering the system menu stops the running channels (screen change).
    for (int k = 0; k < COUNTDOWN_CHANNELS; ++k) {
        if (counter_1s_tmid[k] > 0) {
            kill_timer(counter_1s_tmid[k]);
            counter_1s_tmid[k] = -1;
            counter_1s_down_system_menu_stop = 1;
        }
    }
    tick(COUNTDOWN_T0 + 30000);
    EXPECT_EQ(values(3), (std::vector<int>{9, 8}));
    // The PLC's word holds the value written last; back on a user screen
    // the next scan restarts the channel although nothing changed.
    plc_start_word(3, 8);
    counter_1s_down_system_menu_stop = 0;
    counter_1s_down_restart = 1;
    at(COUNTDOWN_T0 + 40000);
    check_countdown_ctrl_device(entry);
    EXPECT_EQ(counter_1s_down_restart, 0);
    EXPECT_GT(counter_1s_tmid[3], 0);
    tick(COUNTDOWN_T0 + 41000);
    tick(COUNTDOWN_T0 + 42000);
    EXPECT_EQ(values(3), (std::vector<int>{9, 8, 7, 6}));
}

}  // namespace
