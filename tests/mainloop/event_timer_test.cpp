/*
 * Drives the pulse, blink and flow timers with a hand-set clock: a test stores a time in
 * app_timer_cnt and then asks the time-up functions what has fallen due. A pulse is started by
 * set_trigger_device, reported by is_trigger_timeup and ended by trigger_off, and its device
 * writes land in fake.writes. Pulses and the flow timer take their slots from the same table as
 * start_expire_timer, so some tests hand a released slot to another owner or fill the table first.
 * The reset before each test lets slot indexes and write counts be stated absolutely.
 */
#include "kernel/event_timer.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"
#include "mainloop/fakes.h"

#include <gtest/gtest.h>

namespace {
class EventTimerTest : public ::testing::Test {
protected:
    void SetUp() override { reset_mainloop_state(); }
    void at(TIMER_COUNT now) { app_timer_cnt = now; }
    static PLC_DEVICE bit(uint32_t addr) {
        PLC_DEVICE d{};
        d.dev_type = 0x01;
        d.dev_addr_org = addr;
        return d;
    }
};

TEST_F(EventTimerTest, PulseWritesOneThenZeroAfterItsTime) {
    PLC_DEVICE dev = bit(100);
    at(1000);
    // A length of 500 started at 1000 falls due at 1500; the due time itself already counts as
    // expired, 1499 does not.
    set_trigger_device(&dev, 5 * 100, 3, 7);
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.writes[0].value, 1);
    EXPECT_EQ(fake.writes[0].dev.dev_addr_org, 100u);
    EXPECT_TRUE(is_trigfunc_running);
    at(1499);
    EXPECT_FALSE(is_trigger_timeup());
    at(1500);
    EXPECT_TRUE(is_trigger_timeup());
    // The time-up check has to come first: it marks the pulse as expired, and trigger_off ends a
    // marked pulse while leaving running ones alone.
    trigger_off();
    ASSERT_EQ(fake.writes.size(), 2u);
    EXPECT_EQ(fake.writes[1].value, 0);
    EXPECT_EQ(fake.writes[1].dev.dev_addr_org, 100u);
    EXPECT_FALSE(is_trigfunc_running);
    EXPECT_FALSE(is_trigger_timeup());
}

TEST_F(EventTimerTest, PressingTheSamePartAgainRestartsItsPulse) {
    PLC_DEVICE dev = bit(1);
    at(0);
    set_trigger_device(&dev, 300, 1, 1);
    at(200);
    // The second press writes 1 again and moves the due time from 300 to 200 + 300 = 500.
    set_trigger_device(&dev, 300, 1, 1);
    EXPECT_EQ(fake.writes.size(), 2u);
    EXPECT_EQ(fake.writes[1].value, 1);
    at(300);
    EXPECT_FALSE(is_trigger_timeup());
    at(500);
    EXPECT_TRUE(is_trigger_timeup());
    EXPECT_EQ(trigger[0].is_expired, TRUE);
    EXPECT_EQ(trigger[1].tmid, -1);  // no second slot was taken
}

TEST_F(EventTimerTest, SixthSimultaneousPulseIsRefused) {
    at(0);
    for (uint16_t part = 0; part < 5; ++part) {
        PLC_DEVICE dev = bit(part);
        set_trigger_device(&dev, 1000, 1, part);
    }
    PLC_DEVICE dev = bit(99);
    // Parts 0 to 4 hold all five slots. Part 5 is new, so it cannot restart an existing pulse, and
    // its refusal leaves the device unwritten.
    set_trigger_device(&dev, 1000, 1, 5);
    EXPECT_EQ(fake.writes.size(), 5u);
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0], "trig_cnt is full!!");
    EXPECT_EQ(fake.count("backlight_on"), 1);
    EXPECT_EQ(fake.count("pause_plc"), 1);
}

TEST_F(EventTimerTest, EndedPulseDoesNotStopATimerReusedByAnotherOwner) {
    PLC_DEVICE dev = bit(5);
    at(0);
    set_trigger_device(&dev, 100, 1, 1);
    TIMER_ID pulse = trigger[0].tmid;
    at(100);
    ASSERT_TRUE(is_trigger_timeup());
    // The released slot goes to someone else before the pulse is ended.
    TIMER_ID other = start_expire_timer(TIMER_ONESHOT, 1000);
    // Without this equality the test would prove nothing: the new timer must sit in the very slot
    // whose id the pulse used.
    ASSERT_EQ(other, pulse);
    // Ending the pulse must not kill by the old id, or the new owner's timer, due at 100 + 1000 =
    // 1100, would vanish.
    trigger_off();
    EXPECT_TRUE(timer_table[other].is_use);
    at(1099);
    EXPECT_FALSE(is_expired_timer(other));
    at(1100);
    EXPECT_TRUE(is_expired_timer(other));
}

TEST_F(EventTimerTest, ExpiredPulseKeepsReportingUntilItIsEnded) {
    PLC_DEVICE dev = bit(5);
    at(0);
    set_trigger_device(&dev, 100, 1, 1);
    at(150);
    EXPECT_TRUE(is_trigger_timeup());
    // No event 22 is handled while a screen change runs: the slot waits.
    TIMER_ID other = start_expire_timer(TIMER_ONESHOT, 5000);
    // The expiry is remembered with the pulse, not read from its timer again, so it can be asked
    // repeatedly even after the timer slot is released.
    EXPECT_TRUE(is_trigger_timeup());
    EXPECT_TRUE(is_trigger_timeup());
    EXPECT_TRUE(timer_table[other].is_use);
    trigger_off();
    EXPECT_FALSE(is_trigger_timeup());
    EXPECT_EQ(fake.writes.back().value, 0);
}

TEST_F(EventTimerTest, RunningPulseSurvivesTheEndOfAnother) {
    PLC_DEVICE a = bit(1), b = bit(2);
    at(0);
    set_trigger_device(&a, 100, 1, 1);
    set_trigger_device(&b, 400, 1, 2);
    at(100);
    ASSERT_TRUE(is_trigger_timeup());
    trigger_off();
    EXPECT_TRUE(is_trigfunc_running);
    // Two ones from the starts and a single zero, for the first pulse only.
    EXPECT_EQ(fake.writes.size(), 3u);
    at(400);
    EXPECT_TRUE(is_trigger_timeup());
    trigger_off();
    EXPECT_FALSE(is_trigfunc_running);
    EXPECT_EQ(fake.writes.back().dev.dev_addr_org, 2u);
}

TEST_F(EventTimerTest, BlinkIsOn550AndOff450) {
    at(0);
    init_blink_timer();
    EXPECT_EQ(curr_screen.blink_on, 1);
    struct Step {
        TIMER_COUNT at;
        bool fires;
        uint8_t phase;
    } steps[] = {{549, false, 1}, {550, true, 0}, {999, false, 0}, {1000, true, 1},
                 {1549, false, 1}, {1550, true, 0}, {2000, true, 1}};
    for (const Step& s : steps) {
        at(s.at);
        // This call also flips the phase when it fires, so it must run before blink_on is read.
        // Each change sets the next due time: 550, 1000, 1550, 2000.
        EXPECT_EQ(is_blink_timeup(), s.fires ? TRUE : FALSE) << s.at;
        EXPECT_EQ(curr_screen.blink_on, s.phase) << s.at;
    }
}

TEST_F(EventTimerTest, StartBlinkRestartsTheOnPhase) {
    at(0);
    init_blink_timer();
    at(550);
    ASSERT_TRUE(is_blink_timeup());
    at(700);
    // Restarting in the middle of the off phase drops its end at 1000 and gives a full on phase,
    // 700 + 550 = 1250.
    start_blink_timer();
    EXPECT_EQ(curr_screen.blink_on, 1);
    at(1249);
    EXPECT_FALSE(is_blink_timeup());
    at(1250);
    EXPECT_TRUE(is_blink_timeup());
}

TEST_F(EventTimerTest, FlowingMessageStepClock) {
#if PANEL_MODEL == MODEL_QV350
    constexpr TIMER_COUNT step = 100;
#else
    constexpr TIMER_COUNT step = 125;
#endif
    at(0);
    EXPECT_FALSE(is_flow_timeup());  // not started yet
    ASSERT_EQ(start_flow_timer(), OK);
    TIMER_ID first = flow_tmid;
    // The timer repeats by itself: a report at one step is followed by the next exactly one step
    // later, with no restart in between.
    for (TIMER_COUNT t = step; t <= 4 * step; t += step) {
        at(t - 1);
        EXPECT_FALSE(is_flow_timeup());
        at(t);
        EXPECT_TRUE(is_flow_timeup());
    }
    ASSERT_EQ(start_flow_timer(), OK);  // restarted, not a second timer
    EXPECT_EQ(flow_tmid, first);
}

TEST_F(EventTimerTest, FlowTimerWithoutAFreeSlot) {
    for (int i = 0; i < 47; ++i) start_expire_timer(TIMER_ONESHOT, 1000);
    // Drops whatever was logged while filling the table, so both messages counted below come from
    // the failed start.
    fake.messages.clear();
    EXPECT_EQ(start_flow_timer(), NG);
    ASSERT_EQ(fake.messages.size(), 2u);
    EXPECT_EQ(fake.messages[1], "blink timer not started.");
    EXPECT_FALSE(is_flow_timeup());
}
}  // namespace
