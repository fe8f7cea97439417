// The backlight idle timer and the power-return check, automatic paging,
// and the language change with the language device (written forced).
#include <cstdio>
#include <vector>

#include "board/board_fb.h"
#include "graphics/screen_message.h"
#include "kernel/device_links.h"
#include "kernel/hardware.h"
#include "kernel/panel_main.h"
#include "recipe/plc_file.h"
#include "store/basic_com.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/toolcom.h"
#include "watch/watch_fixture.h"

namespace {

// The timer tests give their deadlines as offsets from this start in milliseconds, so T0 + 300000
// is five minutes after it.
constexpr TIMER_COUNT T0 = 1000;

// The backlight state is held in globals that a previous test may have left changed, so SetUp puts
// each one it needs at a known value: lit, supplied, no timer and no holder.
class Backlight : public WatchTest {
protected:
    void SetUp() override {
        WatchTest::SetUp();
        machine_config.basic_config.basic_com.bit_area = make_dev(0, 0, 0, 0x22, 0);
        init_basic_com_bit();
        // Timer id 0 stands for no timer, so the first start_backlight_timer() of a test creates
        // one instead of restarting an old one.
        backlight_tmid = 0;
        auto_off = 0;
        power_on = 1;
        backlight_testing = 0;
        is_sw_disable_show = 0;
        machine_info.backlight_on = 1;
    }
    void TearDown() override {
        // Some tests cut the supply by clearing this global. It is set again before the base
        // teardown so that the cut does not reach later code.
        power_on = 1;
        WatchTest::TearDown();
    }

public:
    // Sets or clears bit 13 (0x2000) of the control word. Filling the cache is not enough, because
    // the queries work on the copy that get_basic_com_bit_device() takes from it. The method is
    // public because the lambdas in the holder table call it through a plain Backlight pointer,
    // which protected access would not allow.
    void plc_controls(bool on) {
        cache_words(machine_config.basic_config.basic_com.bit_area, {static_cast<uint16_t>(on ? 0x2000 : 0), 0, 0});
        get_basic_com_bit_device();
    }

protected:
    // Runs the status step's backlight check at `now`; true when it switched
    // the backlight off.
    bool dark_at(TIMER_COUNT now) {
        at(now);
        // Calls from earlier steps are dropped, so the result covers this one pass. Only a single
        // switch-off gives true; no call, a switch-on or a second call gives false.
        wf.backlight_calls.clear();
        check_backlight_timer();
        return wf.backlight_calls == std::vector<uint8_t>{0};
    }
};

// Five minutes are 5 * 60000 = 300000 ms. The timer is still quiet one millisecond before that and
// acts exactly on it.
TEST_F(Backlight, GoesDarkFiveMinutesAfterTheLastTouch) {
    machine_config.various_config.backlight_min = 5;
    at(T0);
    start_backlight_timer();
    EXPECT_FALSE(dark_at(T0 + 299999));
    EXPECT_TRUE(dark_at(T0 + 300000));
    EXPECT_TRUE(is_backlight_auto_off());
    EXPECT_EQ(backlight_tmid, 0);
    EXPECT_FALSE(dark_at(T0 + 900000));  // no timer left

    // A touch lights it and starts the idle time again.
    at(T0 + 1000000);
    // The touch comes at T0 + 1000000, so the new idle time ends at 1000000 + 300000 = 1300000.
    // The last dark_at() emptied the call list, which is why it holds just the switch-on here.
    EXPECT_EQ(set_backlight_on(), 0);
    EXPECT_EQ(wf.backlight_calls, std::vector<uint8_t>{1});
    EXPECT_FALSE(is_backlight_auto_off());
    EXPECT_FALSE(dark_at(T0 + 1299999));
    EXPECT_TRUE(dark_at(T0 + 1300000));
}

// The restart at T0 + 200000 moves the end from T0 + 300000 to T0 + 500000. The old end is probed
// as well, since a second timer left running beside the first would switch off there.
TEST_F(Backlight, ATouchRestartsTheRunningIdleTime) {
    machine_config.various_config.backlight_min = 5;
    at(T0);
    start_backlight_timer();
    const TIMER_ID first = backlight_tmid;
    at(T0 + 200000);
    start_backlight_timer();
    EXPECT_EQ(backlight_tmid, first);  // the same timer, restarted
    EXPECT_FALSE(dark_at(T0 + 300000));
    EXPECT_FALSE(dark_at(T0 + 499999));
    EXPECT_TRUE(dark_at(T0 + 500000));
}

// Each row names one condition that must keep the backlight on past the idle time, with a function
// that sets and releases it. Every holder is released before the next round, so each is tested
// alone.
TEST_F(Backlight, StaysLitWhileSomethingHoldsIt) {
    machine_config.various_config.backlight_min = 5;
    const struct {
        const char* what;
        void (*hold)(Backlight*, bool);
    } holders[] = {
        {"PLC error shown", [](Backlight*, bool on) { machine_info.plc_error = on; }},
        {"retry pending", [](Backlight*, bool on) { machine_info.err_retry_cnt = on ? 1 : 0; }},
        {"PLC controls the backlight", [](Backlight* t, bool on) { t->plc_controls(on); }},
        {"switch-disabled pop-up", [](Backlight*, bool on) { is_sw_disable_show = on; }},
    };
    for (const auto& h : holders) {
        at(T0);
        // The clock goes back to T0 for each round, so the id is cleared to have the round begin
        // with a timer of its own.
        backlight_tmid = 0;
        start_backlight_timer();
        h.hold(this, true);
        // The idle time ended at T0 + 300000, so at T0 + 400000 only the holder keeps the light
        // on. Going dark one millisecond after the release shows that the hold neither uses up the
        // timer nor starts a new idle time.
        EXPECT_FALSE(dark_at(T0 + 400000)) << h.what;
        h.hold(this, false);
        EXPECT_TRUE(dark_at(T0 + 400001)) << h.what;  // once released, the expired timer acts
    }
}

// A setting of 0 turns the function off: starting the timer creates none and the id stays 0. The
// probe lies 100 minutes, or 6000000 ms, after the start.
TEST_F(Backlight, ZeroMinutesNeverGoesDark) {
    machine_config.various_config.backlight_min = 0;
    at(T0);
    start_backlight_timer();
    EXPECT_EQ(backlight_tmid, 0);
    EXPECT_FALSE(dark_at(T0 + 100u * 60000u));
}

// The two refusals differ in their result: without supply the call fails with -1, while during the
// backlight test it returns 0. Neither touches the backlight, so a result of 0 does not prove that
// it was lit.
TEST_F(Backlight, SwitchingOnNeedsTheSupplyAndIsLeftToTheBacklightTest) {
    machine_config.various_config.backlight_min = 1;
    power_on = 0;
    EXPECT_EQ(set_backlight_on(), -1);
    EXPECT_TRUE(wf.backlight_calls.empty());
    power_on = 1;
    backlight_testing = 1;
    EXPECT_EQ(set_backlight_on(), 0);
    EXPECT_TRUE(wf.backlight_calls.empty());
    EXPECT_EQ(backlight_tmid, 0);
}

// The backlight is lit again only if nothing else accounts for it being dark: the idle timer, the
// PLC, or the dark phase of a blinking screen. Each of these is set alone in one row, and the last
// row shows that blinking in its lit phase does not prevent it.
TEST_F(Backlight, PowerReturnLightsTheBacklightAgain) {
    struct Case {
        const char* what;
        bool auto_off, plc, blink;
        uint8_t phase;
        bool lit;
    };
    const Case cases[] = {
        {"after a dip", false, false, false, 0, true},
        {"idle timer had switched it off", true, false, false, 0, false},
        {"PLC controls it", false, true, false, 0, false},
        {"blinking screen, dark phase", false, false, true, 0, false},
        {"blinking screen, lit phase", false, false, true, 1, true},
    };
    for (const Case& c : cases) {
        // The board's request counters run on through the loop, so each round compares a snapshot
        // taken before the check with one taken after it.
        BOARD_FB_STATE before{}, after{};
        ASSERT_TRUE(board_fb_get_state(&before));
        wf.backlight_calls.clear();
        // The backlight is marked as off in each round, which is the state the check is meant to
        // find after a dip.
        machine_info.backlight_on = 0;
        auto_off = c.auto_off;
        plc_controls(c.plc);
        curr_screen.backlightblink = c.blink;
        curr_screen.blink_on = c.phase;
        check_backlight_power();
        ASSERT_TRUE(board_fb_get_state(&after));
        EXPECT_EQ(wf.backlight_calls, c.lit ? std::vector<uint8_t>{1} : std::vector<uint8_t>{}) << c.what;
        // The power-detect interrupt is held off around the switching and
        // released again.
        EXPECT_EQ(after.count[BOARD_FB_REQ_PWR_DET_IRQ_DISABLE] - before.count[BOARD_FB_REQ_PWR_DET_IRQ_DISABLE],
                  c.lit ? 2u : 0u)
            << c.what;
        // The interrupt must be enabled again whether or not the backlight was switched; leaving
        // it held off would hide the next power dip.
        EXPECT_EQ(after.irq_disabled, 0u) << c.what;
        EXPECT_EQ(power_on_recovery_flag, 0);
    }
    // Without supply nothing is tried.
    power_on = 0;
    // These values match the first row of the table, which did light the backlight. The missing
    // supply is then the only reason left for no call.
    auto_off = 0;
    plc_controls(false);
    curr_screen.backlightblink = 0;
    wf.backlight_calls.clear();
    check_backlight_power();
    EXPECT_TRUE(wf.backlight_calls.empty());
}

// The check needs the frame buffer device to hold off the power-detect interrupt. If it cannot be
// opened, the check reports that on stderr and gives up before switching anything.
TEST_F(Backlight, PowerReturnWithoutTheFrameBufferLeavesItDark) {
    std::remove(root.path("/dev/fb0").c_str());
    machine_info.backlight_on = 0;
    testing::internal::CaptureStderr();
    check_backlight_power();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(wf.backlight_calls.empty());
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the rest of the message open.
    EXPECT_EQ(err.rfind("open(FB_DEVICE) : ", 0), 0u) << err;
}

// ---- automatic paging -------------------------------------------------------

class Paging : public WatchTest {
protected:
    void SetUp() override {
        WatchTest::SetUp();
        init_auto_paging();
    }
    // A row reads as shown screen, seconds, next screen: {1, 3, 2} goes from screen 1 to screen 2
    // after three seconds.
    void rows(std::initializer_list<PAGING_GROUPS> r) {
        machine_config.auto_paging.group_cnt = static_cast<uint16_t>(r.size());
        int i = 0;
        for (const auto& g : r) machine_config.auto_paging.group[i++] = g;
    }
    // The screen shown is `scr`: the change is complete.
    void shown(uint16_t scr) {
        // The number has to be set first, because set_next_auto_paging() picks the row by the
        // current screen.
        curr_screen.screen_no = scr;
        set_next_auto_paging();
    }
};

// The check only requests the next screen. The following wait starts when that screen is reported
// as shown, so the second change is due at 3000 + 3000 = T0 + 6000.
TEST_F(Paging, TwoScreensAlternateEveryThreeSeconds) {
    rows({{1, 3, 2}, {2, 3, 1}});
    at(T0);
    shown(1);
    at(T0 + 2999);
    EXPECT_EQ(check_auto_paging(), 0);
    EXPECT_TRUE(wf.screen_requests.empty());
    at(T0 + 3000);
    check_auto_paging();
    EXPECT_EQ(wf.screen_requests, std::vector<uint16_t>{2});
    // Once the request is made nothing is pending: the timer id is back to 0 and the target is
    // 0xFFFF until the next screen is shown.
    EXPECT_EQ(auto_paging_tmid, 0);
    EXPECT_EQ(auto_paging_screen, 0xFFFF);
    shown(2);
    at(T0 + 5999);
    check_auto_paging();
    at(T0 + 6000);
    check_auto_paging();
    EXPECT_EQ(wf.screen_requests, (std::vector<uint16_t>{2, 1}));
}

// Two rows name screen 1. The earlier one gives screen 2 after three seconds, and the later one,
// screen 7 after five, is never used. The row for screen 4 is passed over although it stands
// first.
TEST_F(Paging, FirstMatchingRowWins) {
    rows({{4, 2, 9}, {1, 3, 2}, {1, 5, 7}});
    at(T0);
    shown(1);
    EXPECT_EQ(auto_paging_screen, 2);
    at(T0 + 3000);
    check_auto_paging();
    EXPECT_EQ(wf.screen_requests, std::vector<uint16_t>{2});
}

TEST_F(Paging, WaitsForARunningScreenChange) {
    rows({{1, 3, 2}});
    at(T0);
    shown(1);
    at(T0 + 4000);
    machine_info.screen_changing = 1;
    // The timer ran out at T0 + 3000, but a change in progress makes the check return -1 and keep
    // the paging pending. The next check succeeds without the clock moving on.
    EXPECT_EQ(check_auto_paging(), -1);
    EXPECT_TRUE(wf.screen_requests.empty());
    machine_info.screen_changing = 0;
    check_auto_paging();
    EXPECT_EQ(wf.screen_requests, std::vector<uint16_t>{2});
}

TEST_F(Paging, AScreenWithoutRowStopsThePreviousTimer) {
    rows({{1, 3, 2}});
    at(T0);
    shown(1);
    // The id is saved because stopping the timer clears the global. With it the test can see that
    // the table entry was released too, and not just forgotten.
    const TIMER_ID id = auto_paging_tmid;
    ASSERT_GT(id, 0);
    shown(5);
    EXPECT_EQ(auto_paging_tmid, 0);
    EXPECT_FALSE(timer_table[id].is_use);
    at(T0 + 10000);
    check_auto_paging();
    EXPECT_TRUE(wf.screen_requests.empty());
}

TEST_F(Paging, NoRowsNoPaging) {
    curr_screen.screen_no = 1;
    EXPECT_EQ(set_next_auto_paging(), 0);
    EXPECT_EQ(auto_paging_tmid, 0);
    machine_info.screen_changing = 1;
    // Without a paging timer the result is 0 even during a screen change; -1 is kept for a paging
    // that has to wait.
    EXPECT_EQ(check_auto_paging(), 0);
}

// ---- language -----------------------------------------------------------------

class Language : public WatchTest {
protected:
    // Word 0 of the language device carries the number the PLC asks for and word 1 the panel's own
    // number, as the last two tests show.
    void SetUp() override {
        WatchTest::SetUp();
        machine_config.various_config.flags = 0x08;
        machine_config.various_config.lang_device = make_dev(0, 0, 2, 0x26, 40);
        machine_info.lang_no = 0;
        machine_info.menu_lang_no = 0;
        machine_info.lang_changing = 0;
        machine_info.flow_lang_changing = 0;
        // Any number other than 0xFFFF will do here, so that the reset made by a language change
        // can be seen.
        linegraph_scr_num = 3;
        wf.draw_transferring = 0;
        prev_screen_login = 0;
        prev_screen_change_password = 0;
        prev_screen_plc_file = 0xFFFF;
    }
    const PLC_DEVICE& lang_dev() const { return machine_config.various_config.lang_device; }
};

// A user screen is redrawn where it is: the trace shows the redraw, and no change event is posted.
// The menu language and its device stay untouched.
TEST_F(Language, UserScreenChangesTheUserLanguageAndRedrawsInPlace) {
    curr_screen.screen_no = 12;
    EXPECT_EQ(set_change_lang(3), 0);
    EXPECT_EQ(machine_info.lang_no, 3);
    EXPECT_EQ(machine_info.menu_lang_no, 0);
    EXPECT_EQ(curr_lang_num, 3);
    EXPECT_TRUE(machine_info.lang_changing);
    EXPECT_TRUE(machine_info.flow_lang_changing);
    EXPECT_EQ(linegraph_scr_num.load(), 0xFFFF);
    EXPECT_EQ(wf.trace, std::vector<std::string>{"chgscr_for_redraw"});
    EXPECT_TRUE(wf.menu_writes.empty());
    EXPECT_TRUE(wf.posted.empty());
}

TEST_F(Language, MenuScreenChangesTheMenuLanguageAndItsDevice) {
    curr_screen.screen_no = 0xE010;
    EXPECT_EQ(set_change_lang(2), 0);
    EXPECT_EQ(machine_info.menu_lang_no, 2);
    EXPECT_EQ(machine_info.lang_no, 0);
    // Internal kind 0xAF, word 220, one word holding 2.
    ASSERT_EQ(wf.menu_writes.size(), 1u);
    EXPECT_EQ(wf.menu_writes[0][0], 0xAF);
    // The word number is stored low byte first, so 220 is 0xDC in byte 1 and 0x00 in byte 2. The
    // value in bytes 5 and 6 follows the same order.
    EXPECT_EQ(wf.menu_writes[0][1] | (wf.menu_writes[0][2] << 8), 220);
    EXPECT_EQ(wf.menu_writes[0][3], 2);
    EXPECT_EQ(wf.menu_writes[0][5] | (wf.menu_writes[0][6] << 8), 2);

    // A PLC-monitor screen changes the menu language without the device.
    wf.menu_writes.clear();
    curr_screen.screen_no = 0xE505;
    set_change_lang(4);
    EXPECT_EQ(machine_info.menu_lang_no, 4);
    EXPECT_EQ(machine_info.lang_no, 0);
    EXPECT_TRUE(wf.menu_writes.empty());
}

// With the linkage set, the kind of screen no longer matters. The two rounds use different
// numbers, 5 and 6, so the second cannot pass on what the first left behind.
TEST_F(Language, LinkageChangesBothWherever) {
    machine_config.sysmenu_lang_config.user_lang_linkage = 1;
    for (uint16_t scr : {uint16_t{7}, uint16_t{0xE0FF}}) {
        curr_screen.screen_no = scr;
        const int8_t n = scr == 7 ? 5 : 6;
        set_change_lang(n);
        EXPECT_EQ(machine_info.lang_no, n) << scr;
        EXPECT_EQ(machine_info.menu_lang_no, n) << scr;
    }
}

// Each kind of window has its own return screen, and the three numbers differ so that a mix-up
// shows. 0xE210 and 0xE212 lie between 0xE201 and 0xE30F but return to a different screen, so one
// plain range does not cover the group.
TEST_F(Language, WindowsGoBackToTheScreenTheyWereOpenedFrom) {
    struct Case {
        uint16_t window;
        uint16_t back;
    };
    prev_screen_login = 21;
    prev_screen_change_password = 22;
    prev_screen_plc_file = 23;
    const Case cases[] = {{0xE400, 21}, {0xE40F, 21}, {0xE200, 22}, {0xE201, 22}, {0xE30F, 22},
                          {0xE210, 23}, {0xE212, 23}};
    for (const Case& c : cases) {
        wf.posted.clear();
        curr_screen.screen_no = c.window;
        EXPECT_EQ(set_change_lang(1), 0) << std::hex << c.window;
        EXPECT_EQ(curr_screen.screen_no, c.back) << std::hex << c.window;
        EXPECT_EQ(wf.posted, std::vector<int>{EVENT_CHANGE_SCREEN}) << std::hex << c.window;
    }
    // The trace is not cleared inside the loop, so this holds for all the windows above.
    EXPECT_TRUE(wf.trace.empty());  // no in-place redraw
}

TEST_F(Language, KeyboardWindowGoesBackToItsScreen) {
    curr_screen.screen_no = 0xF1FF;
    wf.prev_keyboard = 8;
    EXPECT_EQ(set_change_lang(1), 0);
    EXPECT_EQ(curr_screen.screen_no, 8);
    EXPECT_EQ(wf.posted, std::vector<int>{EVENT_CHANGE_SCREEN});
    EXPECT_EQ(machine_info.lang_no, 1);  // a user keyboard: the user language

    // Without a screen behind it the change ends there.
    wf.posted.clear();
    curr_screen.screen_no = 0xFAFF;  // a system keyboard
    // The language is still taken and the result is still 0; only the return to another screen
    // drops out.
    EXPECT_EQ(set_change_lang(2), 0);
    EXPECT_EQ(curr_screen.screen_no, 0xFAFF);
    EXPECT_TRUE(wf.posted.empty());
    EXPECT_EQ(machine_info.menu_lang_no, 2);
}

TEST_F(Language, NoScreenChangeWhileTheToolDrawsATransfer) {
    wf.draw_transferring = 1;
    // There is a screen to go back to, so the drawing transfer alone causes the -1 and keeps the
    // window on display.
    prev_screen_login = 21;
    curr_screen.screen_no = 0xE401;
    EXPECT_EQ(set_change_lang(1), -1);
    EXPECT_EQ(curr_screen.screen_no, 0xE401);
    EXPECT_TRUE(wf.posted.empty());
}

// Only 0 to 15 are accepted, and anything else falls back to 0. The negative case reaches the
// cache as 0xFFFF and must not be taken as a large number. The 9 in word 1 shows that the panel's
// number is read separately and without regard to the PLC's.
TEST_F(Language, PlcLanguageNumber) {
    const struct {
        int16_t plc;
        int8_t taken;
    } cases[] = {{0, 0}, {7, 7}, {15, 15}, {16, 0}, {-1, 0}, {0x7FFF, 0}};
    for (const auto& c : cases) {
        cache_words(lang_dev(), {static_cast<uint16_t>(c.plc), 9});
        EXPECT_EQ(get_plc_lang_number(), c.taken) << c.plc;
        EXPECT_EQ(get_hmx_lang_number(), 9);
    }
}

TEST_F(Language, PanelLanguageIsWrittenForcedToWordOne) {
    set_hmx_lang_number(6);
    ASSERT_EQ(wf.writes.size(), 1u);
    const WordWrite& w = wf.writes[0];
    EXPECT_TRUE(same_device(w.dev, dev_plus(lang_dev(), 1)));
    EXPECT_EQ(w.ref_bytes, 2);
    EXPECT_EQ(w.data_type, 0);
    // The number goes out as one 16-bit word, low byte first, so 6 becomes the bytes 6 and 0.
    EXPECT_EQ(w.value, (std::vector<uint8_t>{6, 0}));
    EXPECT_TRUE(w.gen_output);
}

}  // namespace
