// Touch-on and touch-off events, the presses that do not count, touch
// areas, the system-menu gesture and the touch-test marks.
#include "fakes.h"
#include "kernel/device_links.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/touch.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Canvas positions run 8 higher than LCD positions on both axes, so the visible canvas spans 8 to
// W + 7 and 8 to H + 7. A test that presses at x = W is therefore still on the screen, 7 pixels
// short of the right edge.
constexpr short W = model::lcd_width;
constexpr short H = model::lcd_height;

// Tests here play both sides of the touch path. They publish a reading in the shared touch
// variables, then call is_touch_on or is_touch_off to take it as the main loop would, and
// is_input_menu_command where the gesture matters. Time comes from the fake clock, so a wait takes
// effect when the code is next polled.
class TouchEvent : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        fresh();
    }
    // Start state, with raw readings that are canvas positions less 8 and
    // the backlight on.
    static void fresh() {
        // The table-driven tests call this once per case as well as through SetUp. The reset has
        // to come first, since it also clears the fake's call counts, which those tests expect to
        // start at zero, and the settings below build on it.
        reset_device_state();
        TOUCH_RANGE direct{0, 0, W, H};
        set_touch_default(&direct);
        machine_info.backlight_on = 1;
    }
    // Publishes a press at a canvas point, as the sampling thread does.
    static void press(short x, short y) {
        // With the direct calibration the conversion only adds the 8 back: canvas x = 100 is
        // stored as 92 and comes out as 100 in curr_touch_pos.
        touch_x_val = static_cast<int16_t>(x - 8);
        touch_y_val = static_cast<int16_t>(y - 8);
        touch_status = 1;
        // This flag is what makes the reading an event. The poll that takes it clears it, so a
        // second poll without a new publication reports nothing.
        touch_changed = 1;
    }
    static void release() {
        touch_status = 0;
        touch_changed = 1;
    }
    // A press and its release through the main loop's polls and the
    // gesture's step after each.
    static BOOL gesture_press(short x, short y) {
        press(x, y);
        // The result is dropped on purpose: once the gesture is past level 1 this poll answers 0,
        // yet it must still run so that the gesture step sees the new press.
        is_touch_on();
        return is_input_menu_command();
    }
    static BOOL gesture_release() {
        release();
        is_touch_off();
        return is_input_menu_command();
    }
    static void advance(TIMER_COUNT ms) { fake.now += ms; }
};

}  // namespace

TEST_F(TouchEvent, APressAndItsReleaseBecomeOneEventEach) {
    EXPECT_EQ(is_touch_on(), 0);  // nothing published yet
    press(100, 50);
    // Polling for the wrong kind of event must leave the flag set, or the press would be lost
    // before is_touch_on could see it. The release below is checked the same way round.
    EXPECT_EQ(is_touch_off(), 0);  // a press is no release
    EXPECT_EQ(touch_changed, 1);
    EXPECT_EQ(is_touch_on(), 1);
    EXPECT_EQ(touch_changed, 0);
    EXPECT_EQ(curr_touch_pos.x, 100);
    EXPECT_EQ(curr_touch_pos.y, 50);
    EXPECT_EQ(touch_detection, 1);
    EXPECT_EQ(is_touch_on(), 0);  // taken once
    // A press stops the idle timers and its release starts them again, so they cannot run out
    // while a finger is down.
    EXPECT_EQ(fake.count("kill_security_timers"), 1);
    EXPECT_EQ(fake.count("stop_plc_file_screen_timer"), 1);

    release();
    EXPECT_EQ(is_touch_on(), 0);
    EXPECT_EQ(is_touch_off(), 1);
    EXPECT_EQ(touch_detection, 0);
    EXPECT_EQ(is_touch_off(), 0);
    EXPECT_EQ(fake.count("start_touch_occupied"), 1);
    EXPECT_EQ(fake.count("restart_security_timer"), 1);
    EXPECT_EQ(fake.count("start_plc_file_screen_timer(2)"), 1);
}

TEST_F(TouchEvent, AReleaseAfterAScreenChangeDoesNotRestartTheIdleTimers) {
    press(100, 50);
    ASSERT_EQ(is_touch_on(), 1);
    screen_changed_touch = 1;  // the press started a screen change
    release();
    EXPECT_EQ(is_touch_off(), 1);
    EXPECT_EQ(fake.count("start_touch_occupied"), 0);
    EXPECT_EQ(fake.count("restart_security_timer"), 0);
    // The next accepted press clears the mark.
    press(100, 50);
    EXPECT_EQ(is_touch_on(), 1);
    EXPECT_EQ(screen_changed_touch, 0);
}

TEST_F(TouchEvent, APressOnADarkScreenOnlyLightsIt) {
    machine_info.backlight_on = 0;
    // A position that the press at (100, 50) could not produce, so an unchanged 1 proves that no
    // conversion took place.
    curr_touch_pos = POINT{1, 1};
    press(100, 50);
    EXPECT_EQ(is_touch_on(), 0);
    EXPECT_EQ(fake.count("set_backlight_on"), 1);
    EXPECT_EQ(machine_info.backlight_on, 1);
    EXPECT_EQ(curr_touch_pos.x, 1);  // no point computed
    // This mark ties the coming release to the waking press. That release is swallowed and clears
    // the mark, so the next press and release count normally.
    EXPECT_EQ(touch_relighted, 1);
    EXPECT_EQ(touch_changed, 0);
    release();
    EXPECT_EQ(is_touch_off(), 0);
    EXPECT_EQ(touch_relighted, 0);
    press(100, 50);
    EXPECT_EQ(is_touch_on(), 1);
    release();
    EXPECT_EQ(is_touch_off(), 1);
}

TEST_F(TouchEvent, TheBacklightRulesDecideWhetherAPressOnADarkScreenCounts) {
    struct CASE {
        const char* name;
        bool plc_controls, blinking, auto_off;
        BOOL reported;
        const char* call;  // the backlight service used, or null
    } cases[] = {
        {"PLC controls the backlight", true, false, false, 1, nullptr},
#if PANEL_RGB565
        // One backlight colour, no blinking screens.
        {"blinking screen", false, true, false, 0, "set_backlight_on"},
#else
        {"blinking screen", false, true, false, 1, "start_backlight_timer"},
        {"blinking screen, idle timer switched it off", false, true, true, 0, "set_backlight_on"},
#endif
        {"steady screen", false, false, false, 0, "set_backlight_on"},
    };
    for (const CASE& c : cases) {
        fresh();
        fake.backlight_basic_com = c.plc_controls;
        fake.backlight_auto_off = c.auto_off;
        curr_screen.backlightblink = c.blinking;
        machine_info.backlight_on = 0;
        press(100, 50);
        EXPECT_EQ(is_touch_on(), c.reported) << c.name;
        if (c.call != nullptr) {
            EXPECT_EQ(fake.count(c.call), 1) << c.name;
        }
        // The sum catches a call to the other service as well: a case naming one service allows
        // exactly one call in total, and a case with null allows none.
        EXPECT_EQ(fake.count("set_backlight_on") + fake.count("start_backlight_timer"), c.call ? 1 : 0) << c.name;
    }
}

TEST_F(TouchEvent, PopUpsSwallowPressesButTheSavingAndReadingMessages) {
    struct CASE {
        bool shown;
        uint16_t num;
        uint16_t sd_read;
        BOOL reported;
    } cases[] = {
        {false, 0, 0, 1},      {true, 0xE117, 0, 1}, {true, 0xE11B, 0, 1},
        {true, 0xE110, 0x8000, 1}, {true, 0xE110, 0, 0}, {true, 0xE113, 0, 0},
    };
    for (const CASE& c : cases) {
        fresh();
        is_show_screen_message = c.shown;
        screen_message_num = c.num;
        msg_sd_read_status = c.sd_read;
        machine_info.backlight_on = 1;
        press(200, 60);
        EXPECT_EQ(is_touch_on(), c.reported) << std::hex << c.num;
        EXPECT_EQ(curr_touch_pos.x, 200);  // the point is computed either way
        // The expected count is the reported value itself: one call for an accepted press, none
        // for a swallowed one.
        EXPECT_EQ(fake.count("kill_security_timers"), c.reported) << std::hex << c.num;
        release();
        EXPECT_EQ(is_touch_off(), c.reported) << std::hex << c.num;
    }
    // The pop-up state is put back by hand so that it does not stay behind after the last case,
    // which leaves a message showing.
    is_show_screen_message = 0;
    screen_message_num = 0;
    msg_sd_read_status = 0;
}

TEST_F(TouchEvent, DuringStartUpTouchesAreComputedButNotReported) {
    machine_info.run_mode = RUNMODE_READ_INIT_DEVICE;
    press(300, 100);
    EXPECT_EQ(is_touch_on(), 0);
    EXPECT_EQ(curr_touch_pos.x, 300);
    EXPECT_EQ(curr_touch_pos.y, 100);
    // The event is used up although it was not reported, so a touch made during start-up does not
    // surface later, when the run mode becomes regular.
    EXPECT_EQ(touch_changed, 0);
    release();
    EXPECT_EQ(is_touch_off(), 0);
    EXPECT_EQ(touch_changed, 0);
    machine_info.run_mode = RUNMODE_REGULAR;
    press(300, 100);
    EXPECT_EQ(is_touch_on(), 1);
}

TEST_F(TouchEvent, AWakingPressWhoseReleaseAPopUpHeldBackSwallowsNoLaterRelease) {
    machine_info.backlight_on = 0;
    press(100, 50);
    ASSERT_EQ(is_touch_on(), 0);  // lit the screen
    is_show_screen_message = 1;
    screen_message_num = 0xE110;
    // The waking press left its mark to swallow one release, but the pop-up holds this one back.
    // If the mark outlived the next accepted press, that press would never be reported as
    // released.
    release();
    EXPECT_EQ(is_touch_off(), 0);
    is_show_screen_message = 0;
    press(100, 50);
    ASSERT_EQ(is_touch_on(), 1);
    release();
    EXPECT_EQ(is_touch_off(), 1);  // the switch pressed is let go again
}

TEST_F(TouchEvent, TouchAreasHoldBothEdgesAndConvertFromRectangles) {
    TOUCH_AREA area{{10, 20}, {100, 50}};
    const struct {
        POINT p;
        BOOL inside;
    } cases[] = {{{10, 20}, 1}, {{100, 50}, 1}, {{9, 20}, 0}, {{101, 50}, 0}, {{50, 19}, 0}, {{50, 51}, 0}};
    for (auto c : cases) {
        POINT p = c.p;
        EXPECT_EQ(is_touch_area(&area, &p), c.inside) << p.x << "," << p.y;
    }
    // A RECT is given by its left bottom and right top corners while a TOUCH_AREA starts at the
    // top left, and y grows downwards. The conversion therefore swaps the y values: (10, 50)-(100,
    // 20) becomes (10, 20)-(100, 50).
    RECT r{{10, 50}, {100, 20}};
    TOUCH_AREA* t = rect_to_touch_area(&r);
    EXPECT_EQ(t->start.x, 10);
    EXPECT_EQ(t->start.y, 20);
    EXPECT_EQ(t->end.x, 100);
    EXPECT_EQ(t->end.y, 50);
    RECT* back = touch_to_rect_area(t);
    EXPECT_EQ(back->leftbottom.x, 10);
    EXPECT_EQ(back->leftbottom.y, 50);
    EXPECT_EQ(back->righttop.x, 100);
    EXPECT_EQ(back->righttop.y, 20);
}

TEST_F(TouchEvent, GestureCornersFollowTheModelAndMounting) {
    struct AREA {
        short l, t, r, b;
    };
#if PANEL_MODEL == MODEL_QV320
    // Each box reaches 50 pixels in from the canvas edges, both ends included: on a 640 pixel wide
    // screen the right edge is 647 and the box starts at 597. The landscape order is top left, top
    // right, bottom right.
    const AREA land[3] = {{8, 8, 58, 58}, {597, 8, 647, 58}, {597, 197, 647, 247}};
    // Vertical mounting moves each step on by one corner in LCD terms: top right, bottom right,
    // bottom left.
    const AREA port[3] = {{597, 8, 647, 58}, {597, 197, 647, 247}, {8, 197, 58, 247}};
#elif PANEL_MODEL == MODEL_QV310
    const AREA land[3] = {{8, 8, 58, 58}, {437, 8, 487, 58}, {437, 149, 487, 199}};
    const AREA port[3] = {{437, 8, 487, 58}, {437, 149, 487, 199}, {8, 149, 58, 199}};
#else
    const AREA land[3] = {{8, 8, 58, 58}, {757, 8, 807, 58}, {757, 437, 807, 487}};
    const AREA port[3] = {{757, 8, 807, 58}, {757, 437, 807, 487}, {8, 437, 58, 487}};
#endif
    for (bool vertical : {false, true}) {
        fake.vertical = vertical;
        // The corners are worked out from the mounting at this call, so it has to follow the
        // change of fake.vertical.
        set_systemmenu_point();
        const AREA* want = vertical ? port : land;
        const TOUCH_AREA* got[3] = {&point_a, &point_b, &point_c};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i]->start.x, want[i].l) << vertical << i;
            EXPECT_EQ(got[i]->start.y, want[i].t) << vertical << i;
            EXPECT_EQ(got[i]->end.x, want[i].r) << vertical << i;
            EXPECT_EQ(got[i]->end.y, want[i].b) << vertical << i;
        }
    }
}

TEST_F(TouchEvent, HoldingTheFirstCornerASecondThenTheOtherTwoOpensTheMenu) {
    EXPECT_EQ(gesture_press(20, 20), 0);
    EXPECT_EQ(menu_command_level, 1);
    advance(1000);
    // The hold is noticed by polling: level 2 is reached at this step, after a full 1000 ms at
    // level 1, and not by the clock moving.
    EXPECT_EQ(is_input_menu_command(), 0);
    EXPECT_EQ(menu_command_level, 2);
    EXPECT_EQ(gesture_release(), 0);
    EXPECT_EQ(menu_command_level, 3);
    advance(500);
    // Past level 1 presses are not events: the corners operate no part.
    press(W, 20);
    EXPECT_EQ(is_touch_on(), 0);
    EXPECT_EQ(is_input_menu_command(), 0);
    EXPECT_EQ(menu_command_level, 4);
    EXPECT_EQ(gesture_release(), 0);
    EXPECT_EQ(menu_command_level, 4);
    // Together with the 500 ms above this makes 1999 ms since the release, the last millisecond
    // before the 2000 ms window closes.
    advance(1499);  // the window runs from the release of the first corner
    EXPECT_EQ(gesture_press(W, H), 1);
    EXPECT_EQ(menu_command_level, 0);
    EXPECT_EQ(sysmenu_tmid, -1);
}

// Each case is a script of presses, releases and waits that breaks the sequence at one point. The
// gesture must fall back to level 0 without having opened the menu on the way.
TEST_F(TouchEvent, TheGestureIsCancelledByAnyStepOutOfOrder) {
    struct STEP {
        char what;  // p press, r release, w wait
        short x, y;
        TIMER_COUNT ms;
    };
    const short bx = W, by = 20, cx = W, cy = H;
    struct CASE {
        const char* name;
        std::vector<STEP> steps;
    } cases[] = {
        {"first corner held 0.9 s", {{'p', 20, 20, 0}, {'w', 0, 0, 900}, {'r', 0, 0, 0}}},
        {"third corner before the second",
         {{'p', 20, 20, 0}, {'w', 0, 0, 1000}, {'r', 0, 0, 0}, {'p', cx, cy, 0}}},
        {"a press outside the corners", {{'p', 20, 20, 0}, {'w', 0, 0, 1000}, {'r', 0, 0, 0}, {'p', 300, 100, 0}}},
        {"the window of 2 s has passed", {{'p', 20, 20, 0}, {'w', 0, 0, 1000}, {'r', 0, 0, 0}, {'w', 0, 0, 2000},
                                          {'p', bx, by, 0}}},
        {"the window passed on the second corner",
         {{'p', 20, 20, 0}, {'w', 0, 0, 1000}, {'r', 0, 0, 0}, {'p', bx, by, 0}, {'w', 0, 0, 2000}, {'p', cx, cy, 0}}},
        {"the first corner let go at once", {{'p', 20, 20, 0}, {'r', 0, 0, 0}}},
    };
    for (const CASE& c : cases) {
        fresh();
        BOOL opened = 0;
        for (const STEP& s : c.steps) {
            // Results are gathered with |= so that a menu opened at any step fails the case, even
            // if the level is back at 0 by the end.
            if (s.what == 'p') opened |= gesture_press(s.x, s.y);
            if (s.what == 'r') opened |= gesture_release();
            if (s.what == 'w') {
                advance(s.ms);
                // A wait needs its own gesture step; otherwise a 1000 ms hold would go straight to
                // the release without passing through level 2.
                opened |= is_input_menu_command();
            }
        }
        // A final step sees the state settle.
        opened |= is_input_menu_command();
        EXPECT_EQ(opened, 0) << c.name;
        EXPECT_EQ(menu_command_level, 0) << c.name;
    }
}

TEST_F(TouchEvent, APressThatBeganOnAPartNearTheCornerCannotStartTheGesture) {
    // A part whose touch area starts at (40, 30), inside the first corner.
    TOUCH_AREA part{{40, 30}, {120, 80}};
    press(45, 40);
    ASSERT_EQ(is_touch_on(), 1);
    // Asking whether the press is in the part has a side effect: because the part starts inside
    // the first corner's box, 8 to 58 on both axes, a hit sets menu_disable. This must precede the
    // gesture step, which then stays at level 0 even after twice the hold time.
    ASSERT_EQ(is_touch_area(&part, &curr_touch_pos), 1);
    EXPECT_EQ(menu_disable, 1);
    advance(2000);
    EXPECT_EQ(is_input_menu_command(), 0);
    EXPECT_EQ(menu_command_level, 0);
    release();
    is_touch_off();
    EXPECT_EQ(is_input_menu_command(), 0);
    EXPECT_EQ(menu_disable, 0);
    // The same point starts the gesture now, since no part has claimed this press and the release
    // lifted the block.
    EXPECT_EQ(gesture_press(45, 40), 0);
    EXPECT_EQ(menu_command_level, 1);
    // A part further away leaves the gesture alone.
    TOUCH_AREA far_part{{100, 30}, {200, 80}};
    POINT p{150, 40};
    is_touch_area(&far_part, &p);
    EXPECT_EQ(menu_disable, 0);
}

TEST_F(TouchEvent, TheTouchTestScreenMarksEachPressAndClearsTheMarksLater) {
    curr_screen.screen_no = 0xE013;
    // The mark is drawn directly into the LCD memory, so the fake needs a full frame of it before
    // the first press.
    fake.lcd.assign(LCD_FRAME_BYTES, 0);
    press(8, 8);
    ASSERT_EQ(is_touch_on(), 1);
    ASSERT_EQ(fake.inverted.size(), 1u);
    EXPECT_EQ(fake.inverted_in[0], fake.lcd.data());  // straight in the LCD memory
    RECT r = fake.inverted[0];
    // Canvas (8, 8)-(9, 9): LCD (0, 0)-(1, 1).
    EXPECT_EQ(r.leftbottom.x, 0);
    EXPECT_EQ(r.righttop.x, 1);
    EXPECT_EQ(r.righttop.y, 0);
    EXPECT_EQ(r.leftbottom.y, 1);
    EXPECT_TRUE(fake.has_message("AD val(  0,   0) --> point(  0,   0)"));

    release();
    is_touch_off();
    // A timer is running once the release has been taken. The next press comes with no time
    // passed, so it adds a second mark and nothing is copied from the canvas yet.
    EXPECT_NE(debug_touch_timer, -1);
    press(W + 7, H + 7);  // the last pixel: clamped on the right and bottom
    is_touch_on();
    ASSERT_EQ(fake.inverted.size(), 2u);
    r = fake.inverted[1];
    // A mark reaches one pixel to each side of the point and is cut off at the screen edge, so in
    // a corner only 2 by 2 pixels remain.
    EXPECT_EQ(r.leftbottom.x, W - 2);
    EXPECT_EQ(r.righttop.x, W - 1);
    EXPECT_EQ(r.righttop.y, H - 2);
    EXPECT_EQ(r.leftbottom.y, H - 1);
    EXPECT_TRUE(fake.canvas_copies.empty());
    char text[64];
    std::snprintf(text, sizeof text, "AD val(%3d, %3d) --> point(%3d, %3d)", W - 1, H - 1, W - 1, H - 1);
    EXPECT_TRUE(fake.has_message(text));

    release();
    is_touch_off();
    advance(3000);
    press(100, 100);
    is_touch_on();
    // With the 3000 ms over, this press clears the old marks by copying the whole visible canvas
    // back once, and the timer returns to -1.
    ASSERT_EQ(fake.canvas_copies.size(), 1u);
    RECT d = fake.canvas_copies[0];
    EXPECT_EQ(d.leftbottom.x, 8);
    EXPECT_EQ(d.righttop.y, 8);
    EXPECT_EQ(d.righttop.x, W + 7);
    EXPECT_EQ(d.leftbottom.y, H + 7);
    EXPECT_EQ(debug_touch_timer, -1);
    r = fake.inverted.back();
    // Away from the edges the mark is a full 3 by 3: canvas 100 is LCD 92, giving 91 to 93 on both
    // axes.
    EXPECT_EQ(r.leftbottom.x, 91);
    EXPECT_EQ(r.righttop.x, 93);
    EXPECT_EQ(r.righttop.y, 91);
    EXPECT_EQ(r.leftbottom.y, 93);
}
