// Display step: when the canvas is flushed and when the backlight goes on.
#include "kernel/draw_display.h"
#include "kernel/change_screen.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/screen_links.h"
#include "graphics/redraw.h"
#include "scrchange/fakes.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs draw_display() pass by pass over fakes that log their calls, and works out from the log how
// many flushes and switch-ons each pass caused. Tests that depend on what one pass leaves for the
// next, such as a pending error request or the first lighting, go through pass(). The others ask
// is_need_flush_canvas() directly, so they see only its decision and what it changes in the shared
// globals. SetUp() restores those globals and makes screen 1 current; each test then sets the ones
// its rule reads.
class DrawDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_scrchange_state();
        curr_screen.screen_no = 1;
    }
    // Flushes and backlight switch-ons of one pass.
    struct Pass {
        int flushes;
        int lights;
    };
    // The log keeps growing through a test, so the counts from before the call are subtracted.
    // With three flushes logged before and four after, the pass reports 1.
    static Pass pass(int event) {
        const int f = fake.count("flush_canvas");
        const int l = fake.count("set_backlight_on");
        EXPECT_EQ(draw_display(event), 0);
        return {fake.count("flush_canvas") - f, fake.count("set_backlight_on") - l};
    }
};

// While screen_changing is set the pass neither flushes nor lights, which keeps the first lighting
// pending. The next pass flushes and uses it up, so later passes flush without lighting, whatever
// the event.
TEST_F(DrawDisplayTest, BacklightGoesOnOnceAfterTheFirstFlush) {
    machine_info.screen_changing = TRUE;
    Pass p = pass(EVENT_NOTHING);
    EXPECT_EQ(p.flushes, 0);
    EXPECT_EQ(p.lights, 0);  // nothing shown yet

    machine_info.screen_changing = FALSE;
    p = pass(EVENT_SHOW_SCREEN);
    EXPECT_EQ(p.flushes, 1);
    EXPECT_EQ(p.lights, 1);
    for (int event : {EVENT_NOTHING, EVENT_CHANGE_DEVICE, EVENT_SHOW_SCREEN}) {
        p = pass(event);
        EXPECT_EQ(p.flushes, 1);
        EXPECT_EQ(p.lights, 0);
    }
}

TEST_F(DrawDisplayTest, ErrorRequestAndTransferModeSwitchOnAgain) {
    // This pass uses up the first lighting; without it, the light counted below could come from
    // that instead of from the request.
    pass(EVENT_NOTHING);
    post_backlight_on(TRUE);
    EXPECT_EQ(pass(EVENT_NOTHING).lights, 1);
    EXPECT_EQ(pass(EVENT_NOTHING).lights, 0);  // the request is used once
    post_backlight_on(TRUE);
    post_backlight_on(FALSE);  // withdrawn
    EXPECT_EQ(pass(EVENT_NOTHING).lights, 0);

    // In transfer mode on screen 0xE100 the light is not a one-time latch: two passes in a row
    // each switch it on, with no request posted.
    machine_info.run_mode = RUNMODE_TRANSFER;
    curr_screen.screen_no = 0xE100;
    EXPECT_EQ(pass(EVENT_NOTHING).lights, 1);
    EXPECT_EQ(pass(EVENT_NOTHING).lights, 1);
}

// With backlight_basic_com set, even the first flush leaves the light alone. A posted error
// request overrides that, as the last check shows.
TEST_F(DrawDisplayTest, PlcControlledBacklightIsLeftToThePlc) {
    fake.backlight_basic_com = true;
    EXPECT_EQ(pass(EVENT_SHOW_SCREEN).lights, 0);
    EXPECT_EQ(pass(EVENT_NOTHING).lights, 0);
    curr_screen.screen_no = 0xE01A;
    machine_info.run_mode = RUNMODE_SD_MENU;
#if PANEL_RGB565
    EXPECT_EQ(pass(EVENT_SHOW_SCREEN).lights, 1);  // this model does not ask the PLC here
#else
    EXPECT_EQ(pass(EVENT_SHOW_SCREEN).lights, 0);
#endif
    post_backlight_on(TRUE);
    EXPECT_EQ(pass(EVENT_NOTHING).lights, 1);
}

// Here the light depends on three things together: run mode, event and screen number. Showing the
// top screen lights on every EVENT_SHOW_SCREEN pass, not just the first, while EVENT_NOTHING on
// the same screen does not. Which number counts as the top screen follows from the loaded driver.
TEST_F(DrawDisplayTest, SdMenuTopScreenSwitchesOnWhenShown) {
    pass(EVENT_NOTHING);
    machine_info.run_mode = RUNMODE_SD_MENU;
    curr_screen.screen_no = 0xE01A;  // no ZB-family driver loaded
    EXPECT_EQ(pass(EVENT_SHOW_SCREEN).lights, 1);
    EXPECT_EQ(pass(EVENT_SHOW_SCREEN).lights, 1);
    EXPECT_EQ(pass(EVENT_NOTHING).lights, 0);
    curr_screen.screen_no = 0xE006;
    EXPECT_EQ(pass(EVENT_SHOW_SCREEN).lights, 0);  // not the top screen of these drivers

    // Driver index 6 moves the top screen from 0xE01A to 0xE006, so the screen that was refused
    // just above now lights.
    fake.driver_model_idx[0] = 6;
#if !PANEL_RGB565
    machine_config.plc_model_config[0].model = 3;
#endif
    EXPECT_EQ(pass(EVENT_SHOW_SCREEN).lights, 1);
#if !PANEL_RGB565
    // A ZB-family driver for a configured panel-link model 24-26 keeps the
    // other top screen.
    machine_config.plc_model_config[0].model = 25;
    EXPECT_EQ(pass(EVENT_SHOW_SCREEN).lights, 0);
    curr_screen.screen_no = 0xE01A;
    EXPECT_EQ(pass(EVENT_SHOW_SCREEN).lights, 1);
#endif
}

// The log is filtered to three names because the order matters: white fill, half turn, then flush.
// The second pass adds only its own flush, which shows that the turn is not applied again.
TEST_F(DrawDisplayTest, HalfTurnIsAppliedOnceBeforeTheFirstFlush) {
    machine_config.halfturn_config.setting = 1;
    pass(EVENT_NOTHING);
    pass(EVENT_NOTHING);
    std::vector<std::string> lcd;
    for (const auto& c : fake.calls)
        if (c == "lcd_mem_full_white_int" || c == "lcd_halfturn_setting" || c == "flush_canvas") lcd.push_back(c);
    EXPECT_EQ(lcd, (std::vector<std::string>{"lcd_mem_full_white_int", "lcd_halfturn_setting", "flush_canvas",
                                             "flush_canvas"}));
    EXPECT_TRUE(is_lcd_halfturn);
}

// The posted request makes the first switch-on come by the error path. The half turn must still
// count as done afterwards, or the second pass would apply it again.
TEST_F(DrawDisplayTest, HalfTurnIsNotRepeatedWhenTheFirstLightWasAnErrorRequest) {
    machine_config.halfturn_config.setting = 1;
    post_backlight_on(TRUE);
    pass(EVENT_NOTHING);
    pass(EVENT_NOTHING);
    EXPECT_EQ(fake.count("lcd_halfturn_setting"), 1);
}

TEST_F(DrawDisplayTest, FlushRules) {
    // The table rows fill these fields by position. The four bools stand side by side, so swapping
    // two of them compiles and quietly tests another rule.
    struct Case {
        const char* name;
        uint16_t screen;
        RUN_MODE run_mode;
        bool changing;
        bool plc_error;
        bool ignore_unit;
        bool redrawing;
        int redraw_rects;
        int event;
        BOOL flush;
    };
    // Rows differ from the plain pass in as few fields as possible, to pin down one rule at a
    // time. A screen change holds the flush, a PLC error lifts that hold, and either the 1:N
    // ignore setting or a running redraw puts it back. Waiting redraw rectangles hold event 10 but
    // let event 20 through.
    const Case cases[] = {
        {"plain pass", 1, RUNMODE_REGULAR, false, false, false, false, 0, EVENT_NOTHING, TRUE},
        {"event 2", 1, RUNMODE_REGULAR, false, false, false, false, 0, EVENT_CHANGE_SCREEN2, FALSE},
        {"changing", 1, RUNMODE_REGULAR, true, false, false, false, 0, EVENT_NOTHING, FALSE},
        {"changing, PLC error", 1, RUNMODE_REGULAR, true, true, false, false, 0, EVENT_NOTHING, TRUE},
        {"changing, PLC error, 1:N ignore", 1, RUNMODE_REGULAR, true, true, true, false, 0, EVENT_NOTHING, FALSE},
        {"changing, PLC error, redraw", 1, RUNMODE_REGULAR, true, true, false, true, 0, EVENT_NOTHING, FALSE},
        {"redraw rects, event 10", 1, RUNMODE_REGULAR, false, false, false, false, 2, EVENT_CHANGE_DEVICE, FALSE},
        {"redraw rects, event 20", 1, RUNMODE_REGULAR, false, false, false, false, 2, EVENT_REDRAW_PARTS, TRUE},
        {"system menu, run mode 10", 0xE0FF, RUNMODE_REGULAR, false, false, false, false, 0, EVENT_NOTHING, FALSE},
        {"system menu, run mode 101", 0xE0FF, RUNMODE_SYSMENU, false, false, false, false, 0, EVENT_NOTHING, TRUE},
        {"window keyboard 0xE3FF", 0xE3FF, RUNMODE_REGULAR, false, false, false, false, 0, EVENT_NOTHING, FALSE},
        {"system keyboard", 0xF8FF, RUNMODE_REGULAR, false, false, false, false, 0, EVENT_NOTHING, FALSE},
        {"user keyboard", 0xF0FF, RUNMODE_REGULAR, false, false, false, false, 0, EVENT_NOTHING, TRUE},
        {"transfer screen", 0xE101, RUNMODE_REGULAR, false, false, false, false, 0, EVENT_NOTHING, FALSE},
        {"status screen", 0xE103, RUNMODE_REGULAR, false, false, false, false, 0, EVENT_NOTHING, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest calls SetUp() once per test, not once per row, so it is called by hand here.
        // Otherwise state left by one row could decide the next.
        SetUp();
        curr_screen.screen_no = c.screen;
        machine_info.run_mode = c.run_mode;
        machine_info.screen_changing = c.changing;
        machine_info.plc_error = c.plc_error;
        machine_config.com_1n_config.is_ignore_error_unit = c.ignore_unit;
        is_chgscr_redrawing = c.redrawing;
        redraw_area_num = c.redraw_rects;
        EXPECT_EQ(is_need_flush_canvas(c.event), c.flush);
    }
}

// With start_keyboard at 2 the check does more than refuse the flush: it also deletes the canvas
// area. At 4 the flush is allowed.
TEST_F(DrawDisplayTest, FileNameKeyboardScreenDropsItsRegionUntilShown) {
    curr_screen.screen_no = 0xE00B;
    machine_info.run_mode = RUNMODE_SD_MENU;
    start_keyboard = 2;
    EXPECT_FALSE(is_need_flush_canvas(EVENT_NOTHING));
    EXPECT_EQ(fake.count("delete_canvas_area"), 1);
    start_keyboard = 4;
    EXPECT_TRUE(is_need_flush_canvas(EVENT_NOTHING));
}

// The check writes is_start_plcfile_watch as well as reading the regions. The refused call clears
// the flag and the call that allows the flush sets it again, so the watch cannot start before the
// screen is drawn.
TEST_F(DrawDisplayTest, PlcFileStartIsHeldWhileRegionsWait) {
    is_entry_change_plcfile_screen = TRUE;
    is_start_plcfile_watch = TRUE;
    redraw_area_num = 1;
    EXPECT_FALSE(is_need_flush_canvas(EVENT_CHANGE_DEVICE));
    EXPECT_FALSE(is_start_plcfile_watch);
    EXPECT_TRUE(is_need_flush_canvas(EVENT_REDRAW_PARTS));
    EXPECT_TRUE(is_start_plcfile_watch);
}

TEST_F(DrawDisplayTest, MonitorScreenFlushesAfterItsReadCycle) {
    curr_screen.screen_no = 0xE501;
    moni_draw_stat = STAT_MONI_DENBUN_RESET;
    redraw_area_num = 3;
    EXPECT_FALSE(is_need_flush_canvas(EVENT_REDRAW_PARTS));
    // The refusal also drops the three waiting regions, so on this screen they do not hold back
    // the flush that follows the read cycle.
    EXPECT_EQ(redraw_area_num, 0);
    moni_draw_stat = STAT_MONI_SHOW_SCREEN;  // the monitor's read cycle is complete
    EXPECT_TRUE(is_need_flush_canvas(EVENT_NOTHING));
    EXPECT_EQ(moni_draw_stat, STAT_MONI_DRAW_NORMAL);
}

TEST_F(DrawDisplayTest, MonitorScreenWithPlcError) {
    curr_screen.screen_no = 0xE503;
    machine_info.plc_error = TRUE;
    moni_draw_stat = STAT_MONI_DRAW_NORMAL;
    EXPECT_TRUE(is_need_flush_canvas(EVENT_NOTHING));
    // From the waiting state the error takes two calls: the first only moves the state to
    // STAT_MONI_SHOW_SCREEN, the second flushes and returns it to normal.
    moni_draw_stat = STAT_MONI_DENBUN_WAIT;
    EXPECT_FALSE(is_need_flush_canvas(EVENT_TOUCH_OFF));
    EXPECT_EQ(moni_draw_stat, STAT_MONI_SHOW_SCREEN);
    EXPECT_TRUE(is_need_flush_canvas(EVENT_NOTHING));  // the error latch flushes once
    EXPECT_EQ(moni_draw_stat, STAT_MONI_DRAW_NORMAL);
}

#if !PANEL_RGB565
TEST_F(DrawDisplayTest, ScreenBacklightColourIsTakenWhenSwitchingOn) {
    // Only row 1 at brightness 3 is filled and the reset zeroes the rest, so the pair {11, 4} can
    // have come from nowhere else in the table.
    machine_info_backlight_led_brightness[1].led_white[3] = 11;
    machine_info_backlight_led_brightness[1].led_red[3] = 4;
    machine_info_brightness = 3;
    machine_info_backlightcolor = 1;
    machine_info.backlight_on = TRUE;
    curr_screen.backlightcolor = 2;
    curr_screen.backlightblink = TRUE;
    pass(EVENT_NOTHING);
    EXPECT_EQ(fake.led_levels, (std::vector<std::pair<int, int>>{{11, 4}}));
    EXPECT_EQ(machine_info_backlightcolor, 2);
    EXPECT_TRUE(machine_info_backlightblink);
    EXPECT_EQ(fake.count("backlight_on"), 1);

    // A later colour change waits for a pass that switches on.
    curr_screen.backlightcolor = 0;
    // The first lighting is already used up, so this pass does not switch on and led_levels keeps
    // its single entry.
    pass(EVENT_NOTHING);
    EXPECT_EQ(fake.led_levels.size(), 1u);
    post_backlight_on(TRUE);
    pass(EVENT_NOTHING);
    EXPECT_EQ(fake.led_levels, (std::vector<std::pair<int, int>>{{11, 4}, {0, 0}}));
}
#endif

}  // namespace
