#include "kernel/event_mng.h"
#include "kernel/event_timer.h"
#include "kernel/machine_info.h"
#include "kernel/main_loop.h"
#include "kernel/main_wake.h"
#include "kernel/task_table.h"
#include "kernel/timer_mng.h"
#include "logging/data_logging.h"
#include "mainloop/fakes.h"
#include "plccom/read_device.h"
#include "plccom/write_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {
class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override { reset_mainloop_state(); }
    void at(TIMER_COUNT now) { app_timer_cnt = now; }
};

TEST_F(MainLoopTest, PassOrder) {
    post_event(EVENT_INPUT_KEYBOARD);
    EXPECT_EQ(main_loop_pass(), EVENT_INPUT_KEYBOARD);
    std::vector<std::string> order;
    for (const auto& c : fake.calls) {
        if (c == "watch_machine_status" || c == "check_tool_com" || c == "scanning" || c == "check_startup_screen" ||
            c == "check_data_logging" || c == "draw_display" || c == "check_plcfile_start")
            order.push_back(c);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"watch_machine_status", "check_tool_com", "scanning",
                                                "check_startup_screen", "check_data_logging", "draw_display",
                                                "check_plcfile_start"}));
    ASSERT_EQ(fake.scans.size(), 1u);
    EXPECT_EQ(fake.scans[0], std::make_pair(0x40, 0));
}

TEST_F(MainLoopTest, DispatchByEvent) {
    struct Case {
        int event;
        const char* handler;  // called for the event, or null
        bool scans;
        bool runs_tasks;
    } cases[] = {
        {EVENT_CHANGE_SCREEN, "send_screen_number", false, false},
        {EVENT_CHANGE_SCREEN2, "change_screen", false, false},
        {EVENT_CHANGE_GROUP, nullptr, true, true},
        {EVENT_CANCEL_MOMENT, nullptr, true, true},
    };
    for (const Case& c : cases) {
        reset_mainloop_state();
        enq_tasktable(7, nullptr);
        post_event(c.event);
        EXPECT_EQ(main_loop_pass(), c.event);
        if (c.handler) {
            EXPECT_EQ(fake.count(c.handler), 1) << c.event;
        }
        EXPECT_EQ(fake.count("scanning"), c.scans ? 1 : 0) << c.event;
        EXPECT_EQ(fake.scanfuncs.size(), c.runs_tasks ? 1u : 0u) << c.event;
    }
}

TEST_F(MainLoopTest, TriggerEndRunsTheTaskTableButNoScan) {
    PLC_DEVICE dev{};
    at(0);
    set_trigger_device(&dev, 100, 1, 1);
    enq_tasktable(7, nullptr);
    at(100);
    EXPECT_EQ(main_loop_pass(), EVENT_TRIGGER_OFF);
    EXPECT_EQ(fake.count("scanning"), 0);
    EXPECT_EQ(fake.scanfuncs.size(), 1u);
    EXPECT_EQ(fake.writes.back().value, 0);
}

TEST_F(MainLoopTest, NothingToDoRunsNeitherScanNorTasks) {
    enq_tasktable(7, nullptr);
    EXPECT_EQ(main_loop_pass(), EVENT_NOTHING);
    EXPECT_EQ(fake.count("scanning"), 0);
    EXPECT_TRUE(fake.scanfuncs.empty());
    EXPECT_EQ(fake.count("draw_display"), 1);
}

TEST_F(MainLoopTest, ShowScreenRunsTheTasksUnlessTheScanFailed) {
    machine_info.screen_changing = TRUE;
    fake.read_rounded = true;
    enq_tasktable(7, nullptr);
    fake.scan_changed_result = -1;
    EXPECT_EQ(main_loop_pass(), EVENT_SHOW_SCREEN);
    EXPECT_TRUE(fake.scanfuncs.empty());
    fake.scan_changed_result = 0;
    EXPECT_EQ(main_loop_pass(), EVENT_SHOW_SCREEN);
    EXPECT_EQ(fake.scanfuncs.size(), 1u);
}

TEST_F(MainLoopTest, DeviceChangeClearsTheChangeFlagsAndTheInternalBitHold) {
    post_event(EVENT_CHANGE_DEVICE);
    is_internal_scanning = TRUE;
    main_loop_pass();
    EXPECT_EQ(fake.count("clear_device_changed"), 1);
    EXPECT_FALSE(is_internal_scanning);
    EXPECT_EQ(fake.count("stop_sd_write_bit_internal_timer"), 1);
    fake.calls.clear();
    hmx_updated = 2;  // screens still have to refresh
    post_event(EVENT_CHANGE_DEVICE);
    main_loop_pass();
    EXPECT_EQ(fake.count("clear_device_changed"), 0);
}

TEST_F(MainLoopTest, NoWriterSliceDuringAScreenChange) {
    sd_write_flag_status = WRITE_BIT_ON_COMPLETE;  // the writer would run at once
    machine_info.screen_changing = TRUE;
    main_loop_pass();
    EXPECT_EQ(fake.count("check_data_logging_write"), 0);
    machine_info.screen_changing = FALSE;
    main_loop_pass();
    EXPECT_EQ(fake.count("check_data_logging_write"), 1);
}

TEST_F(MainLoopTest, WatchersOfRegularOperation) {
    machine_info.run_mode = RUNMODE_REGULAR;
    curr_screen.screen_no = 5;
    main_loop_pass();
    EXPECT_EQ(fake.count("watch_line_sampling"), 1);
    EXPECT_EQ(fake.count("alarmlist_check_canceltimer"), 1);
    EXPECT_EQ(fake.count("check_auto_paging"), 1);
    fake.calls.clear();
    curr_screen.screen_no = 0xE0FF;  // no automatic paging off user screens
    main_loop_pass();
    EXPECT_EQ(fake.count("check_auto_paging"), 0);
    fake.calls.clear();
    machine_info.run_mode = RUNMODE_READ_INIT_DEVICE;
    main_loop_pass();
    EXPECT_EQ(fake.count("check_data_logging"), 1);
    EXPECT_EQ(fake.count("alarmlist_check_canceltimer"), 0);
}
TEST_F(MainLoopTest, IdleLoopNapsUntilTheNextTimerOnlyAfterIdlePasses) {
    at(5000);
    get_main_loop_idle_ms(EVENT_CHANGE_DEVICE);  // a pass with work: none idle so far
    EXPECT_EQ(get_main_loop_idle_ms(EVENT_CHANGE_DEVICE), 0);
    for (int i = 1; i < MAIN_NAP_AFTER_IDLE_PASSES; ++i) EXPECT_EQ(get_main_loop_idle_ms(EVENT_NOTHING), 1) << i;
    EXPECT_EQ(get_main_loop_idle_ms(EVENT_NOTHING), MAIN_NAP_MAX_MS);
    // A timer due sooner shortens the nap; one due now leaves the
    // millisecond pace.
    TIMER_ID t = start_expire_timer(TIMER_ONESHOT, 4);
    EXPECT_EQ(get_main_loop_idle_ms(EVENT_NOTHING), 4);
    at(5003);
    EXPECT_EQ(get_main_loop_idle_ms(EVENT_NOTHING), 1);
    kill_timer(t);
    // A running screen change or a waiting event keeps the pace too.
    machine_info.screen_changing = TRUE;
    EXPECT_EQ(get_main_loop_idle_ms(EVENT_NOTHING), 1);
    machine_info.screen_changing = FALSE;
    post_event(EVENT_INPUT_KEYBOARD);
    EXPECT_EQ(get_main_loop_idle_ms(EVENT_NOTHING), 1);
    get_event();
    EXPECT_EQ(get_main_loop_idle_ms(EVENT_NOTHING), MAIN_NAP_MAX_MS);
    // Work starts the count again.
    EXPECT_EQ(get_main_loop_idle_ms(EVENT_TIMER), 0);
    EXPECT_EQ(get_main_loop_idle_ms(EVENT_NOTHING), 1);
}

TEST_F(MainLoopTest, AWakeUpEndsTheNap) {
    // Long timers only: the loop would nap its longest.
    TIMER_ID t = start_expire_timer(TIMER_ONESHOT, 60000);
    main_loop_pass();
    for (int i = 1; i < MAIN_NAP_AFTER_IDLE_PASSES; ++i) main_loop_idle(EVENT_NOTHING);
    std::atomic<bool> woken{false};
    std::thread waker([&] {
        // Another thread hands the loop work while it naps.
        while (!main_napping.load()) std::this_thread::yield();
        wake_main_loop();
        woken = true;
    });
    // Naps again and again until the wake-up: each nap that has seen the
    // wake-up ends at once, and a nap never outlasts the longest nap.
    while (!woken.load()) {
        main_loop_pass();
        main_loop_idle(EVENT_NOTHING);
    }
    waker.join();
    EXPECT_FALSE(main_napping.load());
    kill_timer(t);
}

// Real time on purpose: what is checked is that an idle loop really sleeps.
// A nap cut short by a misread time-out leaves the loop spinning through its
// passes and a whole core busy (as the 32-bit board build did).
TEST_F(MainLoopTest, AnUnwokenNapLastsUntilItsDeadline) {
    TIMER_ID t = start_expire_timer(TIMER_ONESHOT, 60000);
    main_loop_pass();
    for (int i = 1; i < MAIN_NAP_AFTER_IDLE_PASSES; ++i) main_loop_idle(EVENT_NOTHING);
    // Five naps of the longest kind, each to a whole millisecond at least
    // MAIN_NAP_MAX_MS - 1 away, with no wake-up between them.
    constexpr int NAPS = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < NAPS; ++i) {
        main_loop_pass();
        ASSERT_EQ(get_main_loop_idle_ms(EVENT_NOTHING), MAIN_NAP_MAX_MS);
        main_loop_idle(EVENT_NOTHING);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(took.count(), NAPS * (MAIN_NAP_MAX_MS - 1));
    kill_timer(t);
}

TEST_F(MainLoopTest, WorkHandedOverByAnotherThreadKeepsTheMillisecondPace) {
    // A PLC line that answers wakes the loop again and again: it must not
    // nap between the steps of its exchanges.
    auto idle_pass = [] {
        main_loop_pass();
        return get_main_loop_idle_ms(EVENT_NOTHING);
    };
    for (int i = 0; i < MAIN_NAP_AFTER_IDLE_PASSES; ++i) idle_pass();
    EXPECT_EQ(idle_pass(), MAIN_NAP_MAX_MS);
    wake_main_loop();  // between two passes
    for (int i = 1; i < MAIN_NAP_AFTER_IDLE_PASSES; ++i) EXPECT_EQ(idle_pass(), 1) << i;
    EXPECT_EQ(idle_pass(), MAIN_NAP_MAX_MS);
}

}  // namespace
