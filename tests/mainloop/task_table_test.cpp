/*
 * Covers two things: the queue of scan tasks and the sharing of time between the main loop and the
 * SD writer. enq_tasktable appends rows and run_tasktable runs them in order through a fake scan
 * function, which records each code and can act through on_scanfunc; exec_task and next_task_idx
 * carry a paused run over to the next call. For the time sharing, task_dispatch_sd_logging is
 * called with the id of the side now running and returns 0 when the turn passes to the other side,
 * or -1 when it does not. Slice times follow app_timer_cnt, which the tests set by hand.
 */
#include "kernel/machine_info.h"
#include "kernel/task_table.h"
#include "kernel/timer_mng.h"
#include "kernel/change_screen.h"
#include "logging/data_logging.h"
#include "store/machine_config.h"
#include "mainloop/fakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
class TaskTableTest : public ::testing::Test {
protected:
    void SetUp() override { reset_mainloop_state(); }
};

TEST_F(TaskTableTest, HoldsFiveHundredFourteenRows) {
    for (int i = 0; i < 514; ++i) ASSERT_EQ(enq_tasktable(uint16_t(i), nullptr), 0);
    // The row after the 514th is refused with -1 and the queued rows stay intact; running them
    // then empties the table for new entries.
    EXPECT_EQ(enq_tasktable(0x1234, nullptr), -1);
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0], "Task table is full. 0x1234 not entried. (514 max)");
    EXPECT_EQ(is_exist_tasktable(), 514);
    run_tasktable();
    EXPECT_EQ(fake.scanfuncs.size(), 514u);
    EXPECT_EQ(is_exist_tasktable(), 0);
}

TEST_F(TaskTableTest, OneShotReadInTheLastRowDoesNotPause) {
    enq_tasktable(1, nullptr);
    enq_tasktable(2, nullptr);
    // Code 2 leaves a read pending, but no row follows it, so there is nothing to hold back: the
    // table is cleared and the index returns to 0 instead of staying at 2.
    fake.on_scanfunc = [](uint16_t code) { fake.refer_pending = code == 2; };
    run_tasktable();
    EXPECT_EQ(is_exist_tasktable(), 0);
    EXPECT_EQ(next_task_idx, 0);
    EXPECT_TRUE(exec_task);
}

TEST_F(TaskTableTest, OneShotReadInTheMiddlePausesUntilTheAnswer) {
    for (uint16_t code = 1; code <= 4; ++code) enq_tasktable(code, nullptr);
    fake.on_scanfunc = [](uint16_t code) { fake.refer_pending = code == 2; };
    run_tasktable();
    EXPECT_EQ(fake.scanfuncs, (std::vector<uint16_t>{1, 2}));
    EXPECT_FALSE(exec_task);
    // Index of the row to resume with: codes 1 and 2 sit at 0 and 1, so the run goes on with code
    // 3.
    EXPECT_EQ(next_task_idx, 2);
    run_tasktable();  // still waiting
    EXPECT_EQ(fake.scanfuncs.size(), 2u);
    // The device layer stores the answer and lets the table go on.
    fake.refer_pending = false;
    // This flag is what holds the run back. Once it is set, the table continues from next_task_idx
    // and does not repeat the rows already run.
    exec_task = TRUE;
    run_tasktable();
    EXPECT_EQ(fake.scanfuncs, (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(is_exist_tasktable(), 0);
    EXPECT_EQ(next_task_idx, 0);
}

TEST_F(TaskTableTest, RowsQueuedByARunningTaskRunInTheSamePass) {
    enq_tasktable(1, nullptr);
    // The row count has to be looked at again after each task. With a count taken at the start,
    // code 9 would be missed by this run.
    fake.on_scanfunc = [](uint16_t code) {
        if (code == 1) enq_tasktable(9, nullptr);
    };
    run_tasktable();
    EXPECT_EQ(fake.scanfuncs, (std::vector<uint16_t>{1, 9}));
}

TEST_F(TaskTableTest, FirstShowingIsMarkedForEventThree) {
    enq_tasktable(1, nullptr);
    bool seen = false;
    // Sampled from inside the task, because the mark is gone by the time run_tasktable returns.
    // The lambda refers to a local, so it must not be called after this test; the next reset
    // replaces it.
    fake.on_scanfunc = [&](uint16_t) { seen = is_1st_showing(); };
    machine_info.event_id = EVENT_SHOW_SCREEN;
    run_tasktable();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(is_1st_showing());  // cleared with the table
}

TEST_F(TaskTableTest, ClearEndsTheMomentaryOffHoldOnlyWhenConfigured) {

    // The first clear relies on the setting being off after the reset, so the hold survives; only
    // the second, with the setting at 1, releases it.
    is_touch_reserve_redrawing = TRUE;
    clear_tasktable();
    EXPECT_TRUE(is_touch_reserve_redrawing);
    machine_config.attribute_momentary_off_config.attribute_momentary_off = 1;
    clear_tasktable();
    EXPECT_FALSE(is_touch_reserve_redrawing);
}

class SliceTest : public TaskTableTest {
protected:
    void at(TIMER_COUNT now) { app_timer_cnt = now; }
};

TEST_F(SliceTest, MainLoopAndWriterAlternateInHalfSecondSlices) {
    at(0);
    // The half second counts from this first call, not from the reset. Each handover then starts
    // the next slice, giving 500, 1000 and 1500.
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), -1);  // starts the slice timer
    at(499);
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), -1);
    at(500);
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), 0);  // the writer's slice begins
    at(999);
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_SD), -1);  // writer goes on
    at(1000);
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_SD), 0);  // back to the main loop
    at(1499);
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), -1);
    at(1500);
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), 0);
}

TEST_F(SliceTest, NoSliceInTheMenuRunModesExceptSettings) {
    struct Case {
        RUN_MODE mode;
        int expect;
    } cases[] = {{RUNMODE_SYSMENU, -1}, {RUNMODE_SD_MENU, -1}, {RUNMODE_SET_SHUKKA, -1},
                 {RUNMODE_SET_ENV, 0},  {RUNMODE_REGULAR, 0}};
    for (const Case& c : cases) {
        // Reset for each mode, so that no slice timer or turn carries over from the case before,
        // and done before run_mode is set because it clears the run-time records.
        reset_mainloop_state();
        machine_info.run_mode = c.mode;
        at(0);
        task_dispatch_sd_logging(TASK_ID_MAIN);
        at(500);
        EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), c.expect) << c.mode;
    }
}

TEST_F(SliceTest, NoSliceWhileTheWriterWaitsForItsBitOrAnInternalBitIsScanned) {
    sd_write_flag_status = WRITE_BIT_ON_TRY;
    at(0);
    task_dispatch_sd_logging(TASK_ID_MAIN);
    at(500);
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), -1);
    sd_write_flag_status = WRITE_BIT_ON_IDLE;
    is_internal_scanning = TRUE;
    // The slice has run out here, but the internal scan refuses the turn. A refusal costs a whole
    // new slice, so clearing the flag does not hand over before 1000 + 500 = 1500.
    at(1000);
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), -1);
    is_internal_scanning = FALSE;
    at(1499);  // the slice timer was started again at 1000
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), -1);
    at(1500);
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), 0);
}

TEST_F(SliceTest, CompletedBitHandshakeHandsOverOnEveryPass) {
    sd_write_flag_status = WRITE_BIT_ON_COMPLETE;
    at(0);
    for (int pass = 0; pass < 3; ++pass) {
        // The clock stays at 0 throughout: in this state the turn passes without waiting for a
        // slice, and the writer keeps it when asked. Back in the idle state, the slice time
        // applies again.
        EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), 0);
        EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_SD), -1);
    }
    sd_write_flag_status = WRITE_BIT_ON_IDLE;
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), -1);
}

TEST_F(SliceTest, ForcedMainGivesTheMainLoopAFullSlice) {
    at(0);
    task_dispatch_sd_logging(TASK_ID_MAIN);
    at(400);
    // Restarts the main loop's slice at 400, so the turn that was due at 500 moves to 900.
    task_dispatch_forced_main();
    at(500);
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), -1);
    at(900);
    EXPECT_EQ(task_dispatch_sd_logging(TASK_ID_MAIN), 0);
}

TEST_F(SliceTest, UnknownTaskIdStopsForTheOperator) {
    EXPECT_EQ(task_dispatch_sd_logging(7), -1);
    // An unknown id shows in the message, not in a common return value: this call gives 0 where
    // the one above gives -1. Both light the backlight and pause the PLC, hence the counts of two.
    EXPECT_EQ(task_wakeup(0), 0);
    ASSERT_EQ(fake.messages.size(), 2u);
    EXPECT_EQ(fake.messages[0], "task_dispatch : invalid task ID");
    EXPECT_EQ(fake.count("backlight_on"), 2);
    EXPECT_EQ(fake.count("pause_plc"), 2);
}

TEST_F(SliceTest, WakeupAndSuspendOnlyRecordTheState) {
    task_wakeup(TASK_ID_SD);
    EXPECT_EQ(search_dispatch_table(TASK_ID_SD)->stat, 2);
    task_suspend(TASK_ID_SD);
    EXPECT_EQ(search_dispatch_table(TASK_ID_SD)->stat, 0);
    // The line graph has no entry of its own in this lookup; its id leads to the main loop's
    // entry.
    EXPECT_EQ(search_dispatch_table(TASK_ID_LINEGRAPH)->id, TASK_CATEGORY_MAIN);
}

TEST_F(SliceTest, TerminateRunsTheWriterAtOnceOnlyWhenItHasWork) {
    terminate_sd_write_task();
    EXPECT_TRUE(is_terminate_sd_forced);
    EXPECT_EQ(fake.count("check_data_logging_write"), 0);
    // The first call only set the forced flag, as nothing was being written. With a write under
    // way the same call runs the writer immediately, and the writer's slice timer has an id above
    // 0 afterwards.
    is_now_sd_writing = TRUE;
    terminate_sd_write_task();
    EXPECT_EQ(fake.count("check_data_logging_write"), 1);
    EXPECT_GT(dispatch_timer_mng[TASK_CATEGORY_SD].id, 0);
}
}  // namespace
