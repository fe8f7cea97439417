/*
 * Checks the event queue by itself, then how check_event chooses between posted events, polled
 * sources, a waiting task table and a screen change. Each test starts from reset_mainloop_state,
 * sets globals and the flags of the shared `fake`, and calls check_event. It then looks at the
 * event returned, the rotation cursor next_event and the calls the fake has counted. State carries
 * over between calls within a test, so their order is part of what is checked. A count of 0 shows
 * that a source was not asked at all, which the returned event alone cannot tell.
 */
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/event_timer.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/task_table.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"
#include "logging/data_logging.h"
#include "mainloop/fakes.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "store/machine_config.h"

#include <gtest/gtest.h>

namespace {
// The queue is global, so without the reset events left by one test would be the first ones read
// by the next.
class EventQueueTest : public ::testing::Test {
protected:
    void SetUp() override { reset_mainloop_state(); }
};

TEST_F(EventQueueTest, FirstInFirstOut) {
    EXPECT_EQ(get_event(), EVENT_NOTHING);
    EXPECT_EQ(peek_event(), EVENT_NOTHING);
    post_event(16);
    post_event(18);
    post_event(12);
    // Peeking leaves the event in place: the get that follows still returns 16.
    EXPECT_EQ(peek_event(), 16);
    EXPECT_EQ(get_event(), 16);
    EXPECT_EQ(get_event(), 18);
    EXPECT_EQ(get_event(), 12);
    EXPECT_EQ(get_event(), EVENT_NOTHING);
}

// The queue holds 64 events. The one refused is reported by its number and pauses the PLC, and
// those already queued (100 to 163) must come out whole and in order.
TEST_F(EventQueueTest, SixtyFifthEventIsRefused) {
    for (int i = 0; i < 64; ++i) ASSERT_EQ(post_event(100 + i), 0);
    EXPECT_EQ(post_event(7), -1);
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0], "event queue full ! (ID=7)");
    EXPECT_EQ(fake.count("backlight_on"), 1);
    EXPECT_EQ(fake.count("pause_plc"), 1);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(get_event(), 100 + i);
    EXPECT_EQ(get_event(), EVENT_NOTHING);
}

// The renewed event overtakes those posted before it: 16, 17 and then a renewed 2 come out as 2,
// 16, 17.
TEST_F(EventQueueTest, RenewPutsAnEventAtTheHead) {
    post_event(16);
    post_event(17);
    renew_event(2);
    EXPECT_EQ(get_event_count(), 3);
    EXPECT_EQ(get_event(), 2);
    EXPECT_EQ(get_event(), 16);
    EXPECT_EQ(get_event(), 17);
}

// The search only answers whether the event is queued. Finding 12 in the middle must neither
// remove it nor turn the queue round.
TEST_F(EventQueueTest, SearchKeepsTheOrder) {
    post_event(19);
    post_event(12);
    post_event(1);
    EXPECT_EQ(search_event_queue(12), 1);
    EXPECT_EQ(search_event_queue(2), 0);
    EXPECT_EQ(get_event(), 19);
    EXPECT_EQ(get_event(), 12);
    EXPECT_EQ(get_event(), 1);
}

// Events with attribute 0x10 share that bit and differ only in their extended bit; the others have
// an attribute of their own and no extended bit.
TEST_F(EventQueueTest, AttributeAndExtendedBits) {
    struct Row {
        int event, attr, ext;
    } rows[] = {{11, 0x02, 0}, {12, 0x04, 0},    {10, 0x08, 0},    {16, 0x40, 0},    {17, 0x10, 0x40},
                {18, 0x10, 0x20}, {19, 0x10, 0x10}, {13, 0x10, 0x80}, {14, 0x20, 0}, {15, 0x10, 0x02},
                {20, 0x10, 0x08}, {21, 0x10, 0x04}};
    for (const Row& r : rows) {
        EXPECT_EQ(get_eventbit(r.event), r.attr) << r.event;
        EXPECT_EQ(get_extentbit(r.event), r.ext) << r.event;
    }
    EXPECT_TRUE(fake.messages.empty());
    // An unknown event gets no bits from either function, but only get_eventbit reports it: one
    // message after both calls.
    EXPECT_EQ(get_eventbit(22), 0);
    EXPECT_EQ(get_extentbit(22), 0);
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0], "get_eventbit() : id = 22 ?");
    EXPECT_EQ(fake.count("pause_plc"), 1);
}

// Time, touches and PLC traffic stand still unless a test moves them, so each check_event call has
// one expected outcome.
class CheckEventTest : public ::testing::Test {
protected:
    void SetUp() override { reset_mainloop_state(); }
    void at(TIMER_COUNT now) { app_timer_cnt = now; }
    // Leaves the table stopped halfway: task 1 sets refer_pending as it runs, so run_tasktable
    // returns with task 2 still waiting and next_task_idx not 0.
    void pause_task_table() {
        enq_tasktable(1, nullptr);
        enq_tasktable(2, nullptr);
        fake.on_scanfunc = [](uint16_t code) { fake.refer_pending = code == 1; };
        run_tasktable();
        ASSERT_NE(next_task_idx, 0);
    }
    // A blink timer that has expired.
    void expire_blink() {
        // The timer takes its start from the current count, so the count must be 0 before the init
        // and moved on only afterwards.
        at(0);
        init_blink_timer();
        at(550);
    }
};

TEST_F(CheckEventTest, PostedDeviceChangeIsReturnedAtOnceWithoutServicingTheLine) {
    post_event(EVENT_CHANGE_DEVICE);
    EXPECT_EQ(check_event(), EVENT_CHANGE_DEVICE);
    EXPECT_EQ(machine_info.event_id, EVENT_CHANGE_DEVICE);
    EXPECT_EQ(get_event_count(), 0);
    // These zeros are the point: a device change leaves check_event before any of the line's
    // services is reached.
    EXPECT_EQ(fake.count("check_plc_send"), 0);
    EXPECT_EQ(fake.count("check_plc_com"), 0);
    EXPECT_EQ(fake.count("check_tool_com"), 0);
}

TEST_F(CheckEventTest, OtherPostedEventsAreTakenAndTheLineIsServiced) {
    post_event(EVENT_INPUT_KEYBOARD);
    EXPECT_EQ(check_event(), EVENT_INPUT_KEYBOARD);
    EXPECT_EQ(get_event_count(), 0);
    EXPECT_EQ(fake.count("check_plc_send"), 1);
    EXPECT_EQ(fake.count("check_tool_com"), 1);
    EXPECT_EQ(fake.count("is_touch_on"), 0);  // nothing polled
}

// A screen change is handed out only after the polled sources have had their turn. A touch found
// there is used up without being reported, so it cannot act on the next screen.
TEST_F(CheckEventTest, ScreenChangeTakesATouchAndDropsIt) {
    post_event(EVENT_CHANGE_SCREEN2);
    fake.touch_on = true;
    EXPECT_EQ(check_event(), EVENT_CHANGE_SCREEN2);
    EXPECT_EQ(get_event_count(), 0);
    EXPECT_FALSE(fake.touch_on);  // the touch was consumed and lost
    EXPECT_EQ(touched_cnt, 0);
}

// A timer event, unlike a touch, is not dropped: it is returned first and the screen change waits
// for the next call.
TEST_F(CheckEventTest, ScreenChangeStaysQueuedBehindATimerEvent) {
    expire_blink();
    post_event(EVENT_CHANGE_SCREEN2);
    EXPECT_EQ(check_event(), EVENT_TIMER);
    EXPECT_EQ(peek_event(), EVENT_CHANGE_SCREEN2);
    EXPECT_EQ(check_event(), EVENT_CHANGE_SCREEN2);
    EXPECT_EQ(get_event_count(), 0);
}

TEST_F(CheckEventTest, ScreenChangeWithNothingElseIsTaken) {
    post_event(EVENT_CHANGE_SCREEN2);
    EXPECT_EQ(check_event(), EVENT_CHANGE_SCREEN2);
    EXPECT_EQ(get_event_count(), 0);
}

// The rotation of the polled sources, call by call.
TEST_F(CheckEventTest, RotationOfThePolledSources) {
    // The cursor says where the next call starts looking. In the first call device and touch are
    // both ready; the device wins and the cursor moves to 11, so the second call starts at the
    // touches. At 22 and 13 the device stage is passed over: the change offered in the fifth call
    // is seen only in the sixth, after the cursor has gone back to 10.
    struct Call {
        bool device, on, off, systime;
        int expect;
        int cursor_after;
    } calls[] = {
        {true, true, false, false, EVENT_CHANGE_DEVICE, 11},  // device stage first
        {false, true, false, false, EVENT_TOUCH_ON, 12},
        {false, false, true, false, EVENT_TOUCH_OFF, 22},
        {true, false, false, true, EVENT_CHANGE_SYSTIME, 13},  // device skipped: cursor at 22
        {true, false, false, false, EVENT_NOTHING, 10},         // clock group first, then reset
        {true, false, false, false, EVENT_CHANGE_DEVICE, 11},
        {false, false, false, false, EVENT_NOTHING, 10},
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        const Call& c = calls[i];
        // All four flags are set anew for each call, so nothing a call left unread can leak into
        // the next.
        fake.device_changed = c.device;
        fake.touch_on = c.on;
        fake.touch_off = c.off;
        fake.systime_changed = c.systime;
        EXPECT_EQ(check_event(), c.expect) << "call " << i;
        EXPECT_EQ(next_event, c.cursor_after) << "call " << i;
    }
}

// The cursor stays at 13 after a timer event, so a device change can wait two calls: one returns
// the next timer event, one finds nothing and resets the cursor, and the third reports the change.
TEST_F(CheckEventTest, AfterATimerEventTheClockGroupIsAskedFirst) {
    expire_blink();
    EXPECT_EQ(check_event(), EVENT_TIMER);
    EXPECT_EQ(next_event, 13);
    // Clears only the call record; the cursor and the timers go on from where they are.
    fake.calls.clear();
    fake.device_changed = true;
    at(1000);  // the blink timer fires again
    EXPECT_EQ(check_event(), EVENT_TIMER);
    EXPECT_EQ(fake.count("check_ev_change_device"), 0);
    EXPECT_EQ(fake.count("is_touch_on"), 0);
    EXPECT_EQ(check_event(), EVENT_NOTHING);  // none of the three fires
    EXPECT_EQ(check_event(), EVENT_CHANGE_DEVICE);
}

// With no device change and no touch, one call runs on through those stages to the trigger, set at
// 0 for 100 counts and so due at 100.
TEST_F(CheckEventTest, TriggerExpiryComesAfterTheTouchStages) {
    PLC_DEVICE dev{};
    at(0);
    set_trigger_device(&dev, 100, 1, 1);
    at(100);
    EXPECT_EQ(check_event(), EVENT_TRIGGER_OFF);
    EXPECT_EQ(next_event, 13);
}

// While the table waits, the first touch is not reported but remembered in reserve_touch, and that
// flag shuts off further polling until the table has finished.
TEST_F(CheckEventTest, TouchSetAsideWhileTheTaskTableWaits) {
    pause_task_table();
    fake.touch_on = true;
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    EXPECT_TRUE(reserve_touch);
    EXPECT_EQ(fake.count("check_sw_disable"), 1);  // link not held
    EXPECT_EQ(fake.count("start_touch_occupied"), 1);
    EXPECT_EQ(fake.count("restart_security_timer"), 1);
    EXPECT_TRUE(screen_changed_touch);
    // Touches, triggers and timers are not polled again until the table ends.
    fake.calls.clear();
    fake.touch_on = true;
    expire_blink();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(check_event(), EVENT_NOTHING);
    EXPECT_EQ(fake.count("is_touch_on"), 0);
    EXPECT_EQ(fake.count("is_touch_off"), 0);
    // The table finishes: the hold ends.
    fake.refer_pending = false;
    // With nothing pending and exec_task set, task 2 can run and the table empties.
    exec_task = TRUE;
    run_tasktable();
    // This call only lifts the hold. The touch offered during the wait was never read, so the next
    // call reports it.
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    EXPECT_FALSE(reserve_touch);
    EXPECT_EQ(check_event(), EVENT_TOUCH_ON);
}

// The touch is held back as before, but the switch check is skipped when the panel itself occupies
// the link.
TEST_F(CheckEventTest, TouchSetAsideSilentlyWhileThePanelHoldsTheLink) {
    pause_task_table();
    link_occupied = 1;
    fake.touch_on = true;
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    EXPECT_TRUE(reserve_touch);
    EXPECT_EQ(fake.count("check_sw_disable"), 0);
}

// A send result of -1 means the scheduler is busy, 0 that it is free. Once free, the waiting table
// goes before posted events, call after call, until it is run.
TEST_F(CheckEventTest, PausedTableGetsEventFiftyWhenTheSchedulerIsFree) {
    pause_task_table();
    fake.plc_send_result = -1;
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    fake.plc_send_result = 0;
    EXPECT_EQ(check_event(), EVENT_EXEC_TASK);
    post_event(EVENT_INPUT_KEYBOARD);
    EXPECT_EQ(check_event(), EVENT_EXEC_TASK);
    EXPECT_EQ(peek_event(), EVENT_INPUT_KEYBOARD);  // stays queued
}

// The two stages come in order: first the local table is done, then the read cycle has gone round.
// Until then each call returns nothing, even with an event posted.
TEST_F(CheckEventTest, ScreenChangeEndsWithThreeOrTwentyOne) {
    machine_info.screen_changing = TRUE;
    post_event(EVENT_INPUT_KEYBOARD);
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    fake.localtbl_done = true;
    EXPECT_EQ(check_event(), EVENT_FIX_REFDEVICE);
    fake.read_rounded = true;
    EXPECT_EQ(check_event(), EVENT_SHOW_SCREEN);
    EXPECT_EQ(peek_event(), EVENT_INPUT_KEYBOARD);  // posted events wait
}

// The touch and the timer are both ready, so only the screen change can be what holds them back.
TEST_F(CheckEventTest, ScreenChangeLetsNoTouchOrTimerThrough) {
    machine_info.screen_changing = TRUE;
    fake.touch_on = true;
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    expire_blink();
    EXPECT_EQ(check_event(), EVENT_NOTHING);  // clock group not asked while changing
    EXPECT_EQ(fake.count("is_changed_systime"), 0);
}

// In the menu mode, screen 0xE0FF needs no PLC data and is shown at once, before the line is
// serviced. Screen 0xE501 does wait, unless an error means the data would not come.
TEST_F(CheckEventTest, MenuScreenChangeEndsAtOnce) {
    machine_info.screen_changing = TRUE;
    machine_info.run_mode = RUNMODE_SYSMENU;
    curr_screen.screen_no = 0xE0FF;
    EXPECT_EQ(check_event(), EVENT_SHOW_SCREEN);
    EXPECT_EQ(fake.count("check_tool_com"), 0);
    curr_screen.screen_no = 0xE501;  // a monitor screen waits for its read cycle
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    machine_info.plc_error = TRUE;  // unless the line is in error
    EXPECT_EQ(check_event(), EVENT_SHOW_SCREEN);
}

// The scheduler is free and a device change is ready, so the zero counts come from the mode or
// screen and not from a lack of work.
TEST_F(CheckEventTest, NoPlcRequestInStartupModeOrOnFailureScreens) {
    struct Case {
        RUN_MODE mode;
        uint16_t screen;
    } cases[] = {{RUNMODE_SHOW_STARTUP, 5}, {RUNMODE_STOPPED, 0xE104}, {RUNMODE_STOPPED, 0xE105},
                 {RUNMODE_STOPPED, 0xE106}, {RUNMODE_STOPPED, 0xE108}};
    for (const Case& c : cases) {
        // Each case needs fresh call counts and a cursor back at its start, or the totals below
        // would add up over the cases.
        reset_mainloop_state();
        machine_info.run_mode = c.mode;
        curr_screen.screen_no = c.screen;
        fake.plc_send_result = 0;
        fake.device_changed = true;
        fake.touch_on = true;
        EXPECT_EQ(check_event(), EVENT_TOUCH_ON) << c.screen;
        // A second call, now without an early return for the touch; the tool line must be serviced
        // in both.
        check_event();
        EXPECT_EQ(fake.count("check_plc_send"), 0) << c.screen;
        EXPECT_EQ(fake.count("check_ev_change_device"), 0) << c.screen;
        EXPECT_EQ(fake.count("check_plc_com"), 0) << c.screen;
        EXPECT_EQ(fake.count("check_tool_com"), 2) << c.screen;
    }
}

// In this mode the screen change is returned before the polling stage, so the touch stays unread
// instead of being dropped.
TEST_F(CheckEventTest, StartupModeTakesAScreenChangeWithoutPolling) {
    machine_info.run_mode = RUNMODE_SHOW_STARTUP;
    post_event(EVENT_CHANGE_SCREEN2);
    fake.touch_on = true;
    EXPECT_EQ(check_event(), EVENT_CHANGE_SCREEN2);
    EXPECT_TRUE(fake.touch_on);  // not polled
}

// A free scheduler is not enough in this mode: the first call sends nothing, and only the queued
// write lets the second one through.
TEST_F(CheckEventTest, TransferModeServicesTheLineOnlyForQueuedWrites) {
    machine_info.run_mode = RUNMODE_TRANSFER;
    fake.plc_send_result = 0;
    check_event();
    EXPECT_EQ(fake.count("check_plc_send"), 0);
    fake.write_queued = true;
    check_event();
    EXPECT_EQ(fake.count("check_plc_send"), 1);
}

// The send scheduler still runs, but no source is asked: the touch stays unread and the cursor
// stays at 10.
TEST_F(CheckEventTest, DueTokenStopsThePolling) {
    token_mode = 10;
    fake.touch_on = true;
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    EXPECT_TRUE(fake.touch_on);
    EXPECT_EQ(next_event, 10);
    EXPECT_EQ(fake.count("check_plc_send"), 1);
}

// Here touches are held, not dropped: the fake still has the touch after every call.
// is_chgscr_redrawing holds it by itself, while is_touch_reserve_redrawing does so only with
// attribute_momentary_off set, so clearing that setting lets the touch through with the flag still
// on.
TEST_F(CheckEventTest, InPlaceRedrawHoldsTouches) {
    is_chgscr_redrawing = TRUE;
    fake.touch_on = true;
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    EXPECT_TRUE(fake.touch_on);
    is_chgscr_redrawing = FALSE;
    is_touch_reserve_redrawing = TRUE;
    machine_config.attribute_momentary_off_config.attribute_momentary_off = 1;
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    EXPECT_TRUE(fake.touch_on);
    machine_config.attribute_momentary_off_config.attribute_momentary_off = 0;
    EXPECT_EQ(check_event(), EVENT_TOUCH_ON);
}

TEST_F(CheckEventTest, HeldSwitchIsReleasedOnceOnAPlcErrorAndPressedAgainAfter) {
    fake.touch_on = true;
    // Keeps the switch down for the whole test, so the release below is forced by the error and
    // not by a finger lifted.
    touch_status = 1;
    ASSERT_EQ(check_event(), EVENT_TOUCH_ON);
    machine_info.plc_error = TRUE;
    EXPECT_EQ(check_event(), EVENT_TOUCH_OFF);
    // Remembers the forced release: it stops a second one while the error lasts and is cleared
    // when the press is reported again.
    EXPECT_TRUE(touch_off);
    EXPECT_EQ(check_event(), EVENT_NOTHING);  // only once
    fake.touch_on = true;
    EXPECT_EQ(check_event(), EVENT_NOTHING);  // touches are dropped meanwhile
    machine_info.plc_error = FALSE;
    EXPECT_EQ(check_event(), EVENT_TOUCH_ON);  // still pressed: pressed again
    EXPECT_FALSE(touch_off);
    EXPECT_EQ(touched_cnt, 1);
}

// The same PLC error that makes touches disappear in normal running has no effect here, so the
// menu stays usable with the line down.
TEST_F(CheckEventTest, TouchFilterIsOffInMenuModes) {
    machine_info.run_mode = RUNMODE_SYSMENU;
    machine_info.plc_error = TRUE;
    fake.touch_on = true;
    EXPECT_EQ(check_event(), EVENT_TOUCH_ON);
}

// The touch is left unread and the free scheduler is not called, but the tool line is still
// serviced.
TEST_F(CheckEventTest, PassThroughOwnsTheLine) {
    fake.through = true;
    fake.plc_send_result = 0;
    fake.touch_on = true;
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    EXPECT_TRUE(fake.touch_on);
    // Only the send scheduler and the slave replies are skipped.
    EXPECT_EQ(fake.count("check_plc_send"), 0);
    EXPECT_EQ(fake.count("check_plc_com"), PANEL_HAS_ETHERNET ? 1 : 0);
    EXPECT_EQ(fake.count("check_tool_com"), 1);
}

// A received request of kind 6 or 7 is processed and its reply sent in place of the normal send.
// Kind 6 also depends on the run mode: in RUNMODE_START_NETWORK it is passed over and the send
// scheduler runs, while kind 7 is answered even then.
TEST_F(CheckEventTest, SlaveRequestGetsItsReplyInsteadOfASend) {
    plc_received = 6;
    machine_info.run_mode = RUNMODE_READ_INIT_DEVICE;
    check_event();
    EXPECT_EQ(fake.count("process_qvmem_com"), 1);
    EXPECT_EQ(fake.count("check_memcom_send"), 1);
    EXPECT_EQ(fake.count("check_plc_send"), 0);
    fake.calls.clear();
    plc_received = 6;
    machine_info.run_mode = RUNMODE_START_NETWORK;  // too early for the panel-memory protocol
    check_event();
    EXPECT_EQ(fake.count("process_qvmem_com"), 0);
    EXPECT_EQ(fake.count("check_plc_send"), 1);
    fake.calls.clear();
    plc_received = 7;
    check_event();
    EXPECT_EQ(fake.count("process_modbus_rtu_com"), 1);
    EXPECT_EQ(fake.count("check_memcom_send"), 1);
}

// While high-speed logging waits for its scan, the call does only the logging step: it moves the
// status on to sampling and returns, leaving the tool line unserviced and the posted event queued.
TEST_F(CheckEventTest, HighSpeedLoggingOwnsTheCall) {
    data_logging_high_mode_status = HIGH_MODE_WAITING_SCAN;
    post_event(EVENT_INPUT_KEYBOARD);
    EXPECT_EQ(check_event(), EVENT_NOTHING);
    EXPECT_EQ(data_logging_high_mode_status, HIGH_MODE_SAMPLING);
    EXPECT_EQ(fake.count("log_high_denbun_send_res"), 1);
    EXPECT_EQ(fake.count("check_tool_com"), 0);
    EXPECT_EQ(get_event_count(), 1);
}
}  // namespace
