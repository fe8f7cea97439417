// The screen-change pipeline driven pass by pass through the main loop.
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/main_loop.h"
#include "kernel/timer_mng.h"
#include "plccom/link_ctrl.h"
#include "scrchange/fakes.h"
#include "kernel/screen_links.h"
#include "store/countdown.h"
#include "store/machine_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Starts each test with screen 0 shown. A test posts a request, then steps main_loop_pass() and
// compares the returned events with what the fakes recorded.
class ChangeScreenTest : public ::testing::Test {
protected:
    // Table tests also call this inside their loops, so it has to bring back the full starting
    // state by itself.
    void SetUp() override {
        reset_scrchange_state();
        // A target outside this set counts as undefined; the tests use 9 for that. Tests that need
        // 0xE100 or 0xE101 insert them.
        fake.defined_screens = {0,      1,      2,      3,      4,      5,      6,      0xE0FF, 0xE01A, 0xE103,
                                0xE104, 0xE105, 0xE106, 0xE200, 0xE500, 0xF0FF, 0xF1FF, 0xE2FF};
        fake.driver_model_idx[0] = 0;  // a driver is current
        // Screen 0 is shown.
        fake.scan_last_screen = 0;
        curr_screen.screen_no = 0;
        curr_screen.real_screen_no = 0;
    }
    // Events the passes returned until one returned event 3 (that one
    // included); the read cycle completes at once.
    std::vector<int> run_until_shown(int max_passes = 12) {
        // The flag is not set back here, so a test that wants to see the wait for the read cycle
        // must step the passes itself.
        fake.read_rounded = true;
        std::vector<int> events;
        // The cap ends a change that never shows. The last event is then not EVENT_SHOW_SCREEN, so
        // a check on back() fails instead of the test hanging.
        for (int i = 0; i < max_passes; ++i) {
            events.push_back(main_loop_pass());
            if (events.back() == EVENT_SHOW_SCREEN) break;
        }
        return events;
    }
    // Takes every posted event out of the queue.
    static std::vector<int> drain_events() {
        std::vector<int> events;
        for (int e = get_event(); e != EVENT_NOTHING; e = get_event()) events.push_back(e);
        return events;
    }
    // Walks back with the same calls that the previous-screen request relies on. It overwrites
    // curr_screen.screen_no on the way, so call it after the other checks on the current screen.
    static std::vector<uint16_t> history_newest_first() {
        std::vector<uint16_t> out;
        curr_screen.screen_no = 0xFFFE;  // a number no history entry equals
        while (is_exist_last_screen()) {
            const uint16_t scr = get_last_screen();
            out.push_back(scr);
            curr_screen.screen_no = scr;  // so that the next call looks further back
        }
        return out;
    }
};

// Follows one change from screen 0 to 1 through every pass, as the reference for the shorter tests
// below.
TEST_F(ChangeScreenTest, RequestGivesEventOneThenTwoThenThreeAfterTheReadCycle) {
    EXPECT_EQ(set_change_screen(1), 0);
    EXPECT_TRUE(is_post_change_screen());
    // screen_no takes the target at once, while real_screen_no follows only when event 2 has run.
    EXPECT_EQ(curr_screen.screen_no, 1);

    // Leaving the shown user screen releases momentary switches first.
    EXPECT_EQ(main_loop_pass(), EVENT_CANCEL_MOMENT);
    EXPECT_EQ(main_loop_pass(), EVENT_CHANGE_SCREEN);
    EXPECT_EQ(fake.screen_numbers_sent, std::vector<uint16_t>{1});
    // The old screen is still flushed until event 2 (the first flush
    // switched the backlight on).
    EXPECT_EQ(fake.count("flush_canvas"), 2);
    // Two passes have flushed so far, but the backlight was switched on only once.
    EXPECT_EQ(fake.count("set_backlight_on"), 1);
    EXPECT_EQ(main_loop_pass(), EVENT_CHANGE_SCREEN2);
    EXPECT_TRUE(machine_info.screen_changing);
    EXPECT_FALSE(is_post_change_screen());
    EXPECT_EQ(curr_screen.real_screen_no, 1);
    EXPECT_EQ(fake.loaded, std::vector<uint16_t>{1});
    EXPECT_EQ(fake.count("clear_global2_scantable"), 1);

    // No event 3 while the read cycle is incomplete, and nothing flushed.
    EXPECT_EQ(main_loop_pass(), EVENT_NOTHING);
    EXPECT_EQ(main_loop_pass(), EVENT_NOTHING);
    // Still 2: neither the event 2 pass nor the two idle ones flushed, so the half-built screen
    // stays hidden.
    EXPECT_EQ(fake.count("flush_canvas"), 2);

    fake.read_rounded = true;
    EXPECT_EQ(main_loop_pass(), EVENT_SHOW_SCREEN);
    EXPECT_FALSE(machine_info.screen_changing);
    // The showing pass runs the scan table once for attribute 8 and once for attribute 32 before
    // the checks below see the third flush.
    EXPECT_EQ(fake.count("scanning 8"), 1);
    EXPECT_EQ(fake.count("scanning 32"), 1);
    EXPECT_EQ(fake.count("set_next_auto_paging"), 1);
    EXPECT_EQ(fake.count("flush_canvas"), 3);
    EXPECT_EQ(fake.count("set_backlight_on"), 1);
    EXPECT_EQ(history_newest_first(), std::vector<uint16_t>{1});
}

// Requests made while screen_changing is set are queued and leave the change in hand alone.
TEST_F(ChangeScreenTest, RequestsDuringAChangeRunAfterItInOrder) {
    set_change_screen(1);
    main_loop_pass();
    main_loop_pass();
    main_loop_pass();  // event 2: the change runs
    ASSERT_TRUE(machine_info.screen_changing);

    EXPECT_EQ(set_change_screen(2), 0);
    EXPECT_EQ(set_change_screen(3), 0);
    EXPECT_EQ(curr_screen.screen_no, 1);  // the change in hand keeps its target

    EXPECT_EQ(run_until_shown().back(), EVENT_SHOW_SCREEN);
    // The pass that shows screen 1 also takes up the next request, so screen_no is already 2 when
    // the helper returns.
    EXPECT_EQ(curr_screen.screen_no, 2);
    EXPECT_TRUE(is_post_change_screen());
    EXPECT_EQ(run_until_shown().back(), EVENT_SHOW_SCREEN);
    EXPECT_EQ(run_until_shown().back(), EVENT_SHOW_SCREEN);
    EXPECT_EQ(fake.loaded, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_FALSE(is_post_change_screen());
}

// Screen 1 is in hand and takes no place in the queue, so 2 to 5 fill its four places and 6 is
// refused.
TEST_F(ChangeScreenTest, FullRequestQueueRefusesTheFifthRequest) {
    set_change_screen(1);
    for (int i = 0; i < 3; ++i) main_loop_pass();
    ASSERT_TRUE(machine_info.screen_changing);
    for (uint16_t scr = 2; scr <= 5; ++scr) EXPECT_EQ(set_change_screen(scr), 0) << scr;
    EXPECT_EQ(set_change_screen_forced(6), -1);
    EXPECT_EQ(set_change_screen(6), 0);  // the plain request reports only a forced showing

    // Five changes need five rounds. The sixth would load screen 6 if it had been queued after
    // all.
    for (int i = 0; i < 6; ++i) run_until_shown();
    EXPECT_EQ(fake.loaded, (std::vector<uint16_t>{1, 2, 3, 4, 5}));
}

// Each row scripts one fault and names the screen and run mode it must end in. Only the undefined
// target leaves the panel in RUNMODE_REGULAR; the other faults stop it.
TEST_F(ChangeScreenTest, FailuresGoToTheirScreensWithTheirRunModes) {
    struct Case {
        const char* name;
        uint16_t target;
        int load_result;
        bool scantable_full;
        bool device_work_full;
        int create_denbun_result;
        uint16_t failure_screen;
        RUN_MODE run_mode;
    };
    const Case cases[] = {
        {"undefined", 9, 0, false, false, 0, 0xE103, RUNMODE_REGULAR},
        {"load error", 1, -1, false, false, 0, 0xE106, RUNMODE_STOPPED},
        {"scan table full", 1, 0, true, false, 0, 0xE104, RUNMODE_STOPPED},
        {"device work full", 1, 0, false, true, 0, 0xE104, RUNMODE_STOPPED},
        {"read telegrams", 1, 0, false, false, -1, 0xE104, RUNMODE_STOPPED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left its failure screen and possibly RUNMODE_STOPPED behind, so each one
        // starts over from screen 0.
        SetUp();
        fake.load_result = c.load_result;
        fake.scantable_full = c.scantable_full;
        fake.device_work_full = c.device_work_full;
        fake.create_denbun_result = c.create_denbun_result;
        set_change_screen(c.target);
        // The failed target never reaches event 3, so the first showing is already that of the
        // failure screen.
        run_until_shown();
        EXPECT_EQ(curr_screen.screen_no, c.failure_screen);
        EXPECT_EQ(curr_screen.real_screen_no, c.failure_screen);
        EXPECT_EQ(machine_info.run_mode, c.run_mode);
        EXPECT_FALSE(machine_info.screen_changing);
        // The number goes out before loading is tried, so target 1 is reported even though it
        // fails. Target 9 is undefined and never reported, and the failure screens add nothing.
        EXPECT_EQ(fake.screen_numbers_sent.size(), c.target == 9 ? 0u : 1u);
    }
}

// With 0xE103 itself undefined, a failure that requested its screen again would loop forever. Ten
// passes leave room for such a loop to show up as a pending event.
TEST_F(ChangeScreenTest, UndefinedFailureScreenIsNotRequestedAgain) {
    fake.defined_screens.erase(0xE103);
    set_change_screen(9);
    for (int i = 0; i < 10; ++i) main_loop_pass();
    EXPECT_FALSE(is_post_change_screen());
    EXPECT_EQ(get_event_count(), 0);
    // The number stays on the failure screen although that screen could not be loaded.
    EXPECT_EQ(curr_screen.screen_no, 0xE103);
}

// While the token is awaited, event 1 comes back on every pass and nothing is sent or loaded.
TEST_F(ChangeScreenTest, ChangeWaitsForTheLinkToken) {
    machine_config.network_config.link_type = 0x01;
    token_mode = 1;
    set_change_screen(1);
    EXPECT_EQ(main_loop_pass(), EVENT_CANCEL_MOMENT);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(main_loop_pass(), EVENT_CHANGE_SCREEN);
    EXPECT_TRUE(fake.screen_numbers_sent.empty());
    EXPECT_TRUE(fake.loaded.empty());

    token_mode = 0;
    // Event 1 is returned once more, this time doing its work, and event 2 can follow.
    EXPECT_EQ(main_loop_pass(), EVENT_CHANGE_SCREEN);
    EXPECT_EQ(main_loop_pass(), EVENT_CHANGE_SCREEN2);
    EXPECT_EQ(fake.loaded, std::vector<uint16_t>{1});
}

// Here the token exchange begins after event 1 has gone through, so it is event 2 that repeats and
// the failure screen that is held back.
TEST_F(ChangeScreenTest, FailureWhileTheTokenIsAwaitedIsRetriedNotShown) {
    machine_config.network_config.link_type = 0x01;
    set_change_screen(9);  // undefined
    main_loop_pass();
    main_loop_pass();  // event 1 sent while no token exchange runs
    token_mode = 1;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(main_loop_pass(), EVENT_CHANGE_SCREEN2);
    // The target is still 9, so the failure has not yet been turned into a change to 0xE103.
    EXPECT_EQ(curr_screen.screen_no, 9);

    // A link error ends the wait: the failure screen comes.
    fake.link_error = true;
    run_until_shown();
    EXPECT_EQ(curr_screen.screen_no, 0xE103);
    // Screen 9 does not appear, as an undefined screen is never loaded.
    EXPECT_EQ(fake.loaded, std::vector<uint16_t>{0xE103});
}

// Leaving a user screen for another user screen, a window, the monitor, 0xE105 or the menu top
// cancels momentary switches, with a touch-off first if one is held. Keyboards only release a held
// touch, and the remaining targets release nothing.
TEST_F(ChangeScreenTest, MomentarySwitchesAreReleasedByTarget) {
    struct Case {
        const char* name;
        RUN_MODE run_mode;
        uint16_t target;
        bool held;
        std::vector<int> events;
    };
    // In the event lists 12 is the touch-off, 19 the cancelling of momentary switches and 1 the
    // change itself. The order matters: the releases must be handled before the change starts.
    const Case cases[] = {
        {"other user screen, held", RUNMODE_REGULAR, 1, true, {12, 19, 1}},
        {"other user screen", RUNMODE_REGULAR, 1, false, {19, 1}},
        {"status screen", RUNMODE_REGULAR, 0xE105, false, {19, 1}},
        {"window", RUNMODE_REGULAR, 0xE200, true, {12, 19, 1}},
        {"monitor", RUNMODE_REGULAR, 0xE500, false, {19, 1}},
        {"system-menu top", RUNMODE_REGULAR, 0xE0FF, false, {19, 1}},
        {"same screen, held", RUNMODE_REGULAR, 0, true, {1}},
        {"other system screen, held", RUNMODE_REGULAR, 0xE010, true, {1}},
        {"keyboard, held", RUNMODE_REGULAR, 0xF0FF, true, {12, 1}},
        {"window keyboard, held", RUNMODE_REGULAR, 0xE2FF, true, {12, 1}},
        {"keyboard", RUNMODE_REGULAR, 0xF0FF, false, {1}},
        {"menu run mode", RUNMODE_SYSMENU, 1, true, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        machine_info.run_mode = c.run_mode;
        switch_touch = c.held;
        EXPECT_EQ(set_change_screen(c.target), 0);
        // Only the queue is read and no pass runs, so a target such as 0xE010 need not be a
        // defined screen.
        EXPECT_EQ(drain_events(), c.events);
        // The flag is expected in just those rows whose list starts with the touch-off.
        EXPECT_EQ(is_cancel_moment, c.events.front() == EVENT_TOUCH_OFF);
    }
}

// A forced showing blocks plain requests but not forced ones, while a transfer blocks forced ones
// as well.
TEST_F(ChangeScreenTest, RefusedRequests) {
    machine_info.showing_forced = TRUE;
    EXPECT_EQ(set_change_screen(1), -1);
    EXPECT_EQ(set_change_screen_forced(1), 0);
    // Empties the queue of the accepted request, so that the count of 0 below speaks for the
    // refused one alone.
    drain_events();
    fake.transferring = true;
    EXPECT_EQ(set_change_screen_forced(2), -1);
    EXPECT_EQ(get_event_count(), 0);
    EXPECT_EQ(curr_screen.screen_no, 1);
}

// Going from screen 0 to 0 and from 0 to the menu top 0xE0FF both keep the rest of the scan table,
// unlike the change from 0 to 1 in the first test.
TEST_F(ChangeScreenTest, SameScreenClearsOnlyTheScreenSegment) {
    set_change_screen(0);
    run_until_shown();
    EXPECT_EQ(fake.count("clear_screen_scantable"), 1);
    EXPECT_EQ(fake.count("clear_global2_scantable"), 0);
    set_change_screen(0xE0FF);
    run_until_shown();
    EXPECT_EQ(fake.count("clear_screen_scantable"), 2);
    EXPECT_EQ(fake.count("clear_global2_scantable"), 0);
}

// Of the eight screens shown, the status, window, monitor, keyboard and failure screens must be
// missing from the history.
TEST_F(ChangeScreenTest, HistoryHoldsOnlyScreensToGoBackTo) {
    for (uint16_t scr : {1, 0xE105, 2, 0xE200, 0xE500, 0xF0FF, 3, 0xE103}) {
        set_change_screen(scr);
        run_until_shown();
        // Proves that each screen really was shown; otherwise a failed change could pass for a
        // screen left out of the history.
        ASSERT_EQ(curr_screen.real_screen_no, scr);
    }
    EXPECT_EQ(history_newest_first(), (std::vector<uint16_t>{3, 2, 1}));
}

// With no history the answer is the current screen, so going back stays where it is.
TEST_F(ChangeScreenTest, PreviousScreenSkipsTheCurrentOneAndStaysWithoutHistory) {
    EXPECT_EQ(get_last_screen(), 0);  // empty history: the current screen
    EXPECT_FALSE(is_exist_last_screen());

    set_change_screen(1);
    run_until_shown();
    set_change_screen(2);
    run_until_shown();
    EXPECT_TRUE(is_exist_last_screen());
    // The newest entry is 2, the screen now shown, so it is skipped and the request goes to 1.
    EXPECT_EQ(set_change_prev_screen(), 0);
    run_until_shown();
    EXPECT_EQ(curr_screen.real_screen_no, 1);
}

// The first read returns the screen under the keyboard and uses it up; the second gets 0xFFFF.
TEST_F(ChangeScreenTest, KeyboardRemembersTheScreenUnderIt) {
    set_change_screen(2);
    run_until_shown();
    set_change_screen(0xF1FF);
    run_until_shown();
    EXPECT_EQ(get_prev_keyboard_screen(), 2);
    EXPECT_EQ(get_prev_keyboard_screen(), 0xFFFF);
}

// Entering a menu stops the countdown timers at the request, but the run mode changes only once
// the menu screen is loaded.
TEST_F(ChangeScreenTest, MenuRunModeAndBackToAUserScreen) {
    set_change_screen(2);
    run_until_shown();
    // A real timer in one countdown slot lets the test see that entering the menu both frees the
    // timer and sets the slot to -1.
    counter_1s_tmid[3] = start_expire_timer(TIMER_CYCLIC, 1000);
    ASSERT_GT(counter_1s_tmid[3], 0);
    // Keeps the ID, because the slot loses it and the timer table is checked by ID afterwards.
    const TIMER_ID running = counter_1s_tmid[3];

    EXPECT_EQ(set_change_menu(RUNMODE_SYSMENU, 0xE0FF), 0);
    EXPECT_EQ(set_change_menu(RUNMODE_SD_MENU, 0xE01A), -1);  // a run-mode change is pending
    EXPECT_EQ(fake.count("init_system_menu"), 1);
    EXPECT_EQ(fake.count("system_started"), 1);
    EXPECT_EQ(fake.count("kill_data_log_message"), 1);
    EXPECT_EQ(counter_1s_tmid[3], -1);
    EXPECT_FALSE(timer_table[running].is_use);
    EXPECT_EQ(counter_1s_down_system_menu_stop, 1);
    EXPECT_EQ(machine_info.run_mode, RUNMODE_REGULAR);  // until the menu screen is loaded

    run_until_shown();
    EXPECT_EQ(curr_screen.real_screen_no, 0xE0FF);
    EXPECT_EQ(machine_info.run_mode, RUNMODE_SYSMENU);

    // On the way back the run mode returns to RUNMODE_REGULAR at the request itself, before the
    // user screen is loaded, and the countdown restart is asked for at the same time.
    set_change_prev_screen();
    EXPECT_EQ(machine_info.run_mode, RUNMODE_REGULAR);
    EXPECT_EQ(counter_1s_down_restart, 1);
    run_until_shown();
    EXPECT_EQ(curr_screen.real_screen_no, 2);

    // With the first change done another menu can be entered.
    EXPECT_EQ(set_change_menu(RUNMODE_SET_ENV, 0xE0FF), 0);
    EXPECT_EQ(fake.count("kill_data_log_message"), 1);  // not for the environment settings
}

// Screen 0xE106 stops the panel when it follows a load error, yet a panel in transfer mode keeps
// its mode when that screen is shown.
TEST_F(ChangeScreenTest, TransferScreenSetsRunMode200) {
    fake.defined_screens.insert(0xE100);
    set_change_screen(0xE100);
    run_until_shown();
    EXPECT_EQ(machine_info.run_mode, RUNMODE_TRANSFER);
    EXPECT_EQ(fake.count("clear_error_code_forced"), 1);
    set_change_screen_forced(0xE106);
    run_until_shown();
    EXPECT_EQ(machine_info.run_mode, RUNMODE_TRANSFER);  // unchanged in run mode 200
}

// The PC tool asks for its transfer screen at any point of a change (it
// clears the change flag first) and then refuses every other request: the
// transfer screen must not wait for the change in hand to end.
TEST_F(ChangeScreenTest, TransferScreenTakesOverAChangeInHand) {
    // Two passes are the cancelling of momentary switches and event 1; the third is event 2, after
    // which screen 1 is already loaded.
    for (int passes : {2, 3}) {  // after event 1 (event 2 pending), after event 2
        SCOPED_TRACE(passes);
        SetUp();
        fake.defined_screens.insert(0xE101);
        set_change_screen(1);
        for (int i = 0; i < passes; ++i) main_loop_pass();
        machine_info.screen_changing = FALSE;
        EXPECT_EQ(set_change_screen_forced(0xE101), 0);
        // Set only after the request, because a running transfer makes even forced requests fail.
        fake.transferring = true;
        run_until_shown();
        EXPECT_EQ(curr_screen.real_screen_no, 0xE101);
        EXPECT_EQ(machine_info.run_mode, RUNMODE_TRANSFER);
    }
}

// A redraw loads the shown screen again through the normal passes, with two flags marking it until
// the screen is shown.
TEST_F(ChangeScreenTest, InPlaceRedrawKeepsHistoryAndShowsAgain) {
    set_change_screen(1);
    run_until_shown();
    EXPECT_EQ(chgscr_for_redraw(), 0);
    EXPECT_TRUE(is_chgscr_for_redraw);
    EXPECT_TRUE(is_chgscr_redrawing);
    EXPECT_EQ(chgscr_for_redraw(), 0);  // already requested: nothing more
    // Both calls returned 0, but only the first posted an event.
    EXPECT_EQ(get_event_count(), 1);
    run_until_shown();
    EXPECT_FALSE(is_chgscr_redrawing);
    EXPECT_FALSE(is_chgscr_for_redraw);
    EXPECT_EQ(fake.loaded, (std::vector<uint16_t>{1, 1}));
    EXPECT_EQ(history_newest_first(), std::vector<uint16_t>{1});  // the redraw is not recorded again
}

// If attributes were replaced while the screen was being read in, event 3 loads it again and does
// not end the change.
TEST_F(ChangeScreenTest, AttributeReplacementReloadsUntilTheNextReadCycle) {
    set_change_screen(1);
    for (int i = 0; i < 3; ++i) main_loop_pass();
    fake.change_replace = true;
    fake.read_rounded = true;
    // Event 3 alone does not prove that the change is over here, so screen_changing is checked as
    // well.
    EXPECT_EQ(main_loop_pass(), EVENT_SHOW_SCREEN);
    EXPECT_TRUE(machine_info.screen_changing);  // reloaded, still changing
    EXPECT_EQ(fake.loaded, (std::vector<uint16_t>{1, 1}));
    EXPECT_EQ(fake.count("clear_Flag_Attrchange"), 1);
    EXPECT_EQ(main_loop_pass(), EVENT_SHOW_SCREEN);
    EXPECT_FALSE(machine_info.screen_changing);

    // A reload that cannot build its telegrams goes to 0xE104.
    set_change_screen(2);
    // These passes go through event 2 with working telegrams, so that the fault set next hits the
    // reload and not the first load.
    for (int i = 0; i < 3; ++i) main_loop_pass();
    fake.error_change_screen = true;
    fake.create_denbun_result = -1;
    run_until_shown();
    EXPECT_EQ(curr_screen.screen_no, 0xE104);
}

// The panel's language is 3 and the other side holds 1, so 3 is written once and the changing flag
// is cleared.
TEST_F(ChangeScreenTest, LanguageChangeIsReportedWhenItDiffers) {
    machine_config.various_config.flags = 0x08;
    machine_info.lang_changing = TRUE;
    machine_info.lang_no = 3;
    fake.hmx_lang = 1;
    set_change_screen(1);
    run_until_shown();
    EXPECT_EQ(fake.lang_written, std::vector<int>{3});
    EXPECT_FALSE(machine_info.lang_changing);
    EXPECT_EQ(history_newest_first(), std::vector<uint16_t>{});  // not recorded during a language change
}

// The menu top lies between two user screens, so a number sent for it would appear between 1 and
// 2.
TEST_F(ChangeScreenTest, ScreenNumberIsReportedForDefinedUserScreensOnly) {
    for (uint16_t scr : {1, 0xE0FF, 2}) {
        set_change_screen(scr);
        run_until_shown();
    }
    EXPECT_EQ(fake.screen_numbers_sent, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(fake.count("cancel_occupying"), 1);
}

// The answer depends on the screen shown, the run mode and the number of screens. With no screens
// it is no, and the monitor 0xE500 allows a change only outside the menu run mode.
TEST_F(ChangeScreenTest, EnabledChangeFromBasicCommunication) {
    struct Case {
        uint16_t screen;
        RUN_MODE run_mode;
        int screen_cnt;
        BOOL expected;
    };
    const Case cases[] = {
        {1, RUNMODE_REGULAR, 3, TRUE},         {1, RUNMODE_SHOW_STARTUP, 3, FALSE},
        {1, RUNMODE_REGULAR, 0, FALSE},        {0xE500, RUNMODE_REGULAR, 3, TRUE},
        {0xE500, RUNMODE_SYSMENU, 3, FALSE},   {0xE0FF, RUNMODE_REGULAR, 3, FALSE},
        {0xF0FF, RUNMODE_REGULAR, 3, TRUE},    {0xF8FF, RUNMODE_REGULAR, 3, FALSE},
        {0xE400, RUNMODE_REGULAR, 3, TRUE},    {0xE200, RUNMODE_REGULAR, 3, FALSE},
    };
    // Each case sets all three inputs and no pass runs, so SetUp need not be repeated.
    for (const Case& c : cases) {
        curr_screen.screen_no = c.screen;
        machine_info.run_mode = c.run_mode;
        machine_info.screen_cnt = int16_t(c.screen_cnt);
        EXPECT_EQ(is_enabled_change_screen_basic(), c.expected) << std::hex << c.screen << " " << c.run_mode;
    }
}

}  // namespace
