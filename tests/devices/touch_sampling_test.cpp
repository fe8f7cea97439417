// Touch sampling (the press filter on the ADC stand-in, one millisecond of
// the sampling thread per step) and the conversion and calibration of
// touch ranges.
#include "board/board_adc.h"
#include "fakes.h"
#include "kernel/device_links.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/touch.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class TouchSampling : public DeviceTest {
protected:
    uint32_t conversions() {
        uint32_t c = 0, i = 0;
        EXPECT_TRUE(board_adc_get_counts(&c, &i));
        return c;
    }
    // One millisecond of the sampler with the screen reading (x, y).
    void sample(uint16_t x, uint16_t y) {
        ASSERT_TRUE(board_touch_press_raw(x, y, 0));
        touch_screen_sample();
    }
    void samples(const std::vector<std::pair<uint16_t, uint16_t>>& readings) {
        for (auto [x, y] : readings) sample(x, y);
    }
};

}  // namespace

TEST_F(TouchSampling, FiveReadingsWithinTheWindowPublishTheirAverage) {
    samples({{1000, 2000}, {1010, 2005}, {1020, 2010}, {1005, 1995}});
    EXPECT_EQ(touch_changed, 0);
    sample(1015, 2000);
    EXPECT_EQ(touch_changed, 1);
    EXPECT_EQ(touch_status, 1);
    EXPECT_EQ(touch_x_val, 1010);
    EXPECT_EQ(touch_y_val, 2002);
}

TEST_F(TouchSampling, AReadingPastTheWindowRestartsTheRunAtIt) {
    // The third reading spreads X over 40 counts; the second does not fit
    // with it either, so the new run holds the third alone.
    samples({{1000, 2000}, {1000, 2000}, {1040, 2000}, {1040, 2000}, {1040, 2000}, {1040, 2000}});
    EXPECT_EQ(touch_changed, 0);
    sample(1040, 2000);
    EXPECT_EQ(touch_changed, 1);
    EXPECT_EQ(touch_x_val, 1040);
    EXPECT_EQ(touch_y_val, 2000);
}

TEST_F(TouchSampling, TheRestartedRunKeepsTheNewestReadingsThatFitWithIt) {
    // (1040) breaks the window of (1000, 1020); (1020) still fits with it,
    // (1000) does not: the run goes on with 1020 and 1040, three more make
    // five, averaged (1020 + 4 x 1040) / 5.
    samples({{1000, 2000}, {1020, 2000}, {1040, 2000}, {1040, 2000}, {1040, 2000}});
    EXPECT_EQ(touch_changed, 0);
    sample(1040, 2000);
    EXPECT_EQ(touch_changed, 1);
    EXPECT_EQ(touch_x_val, 1036);
    // The Y axis alone can break the window too.
    reset_device_state();
    samples({{1000, 2000}, {1000, 2031}, {1000, 2031}, {1000, 2031}, {1000, 2031}});
    EXPECT_EQ(touch_changed, 0);
    sample(1000, 2031);
    EXPECT_EQ(touch_changed, 1);
    EXPECT_EQ(touch_y_val, 2031);
}

TEST_F(TouchSampling, AZeroAxisIsIgnoredWhileWaitingAndReleasesAPress) {
    samples({{1000, 2000}, {1000, 2000}});
    sample(0, 1234);  // not touched: dropped without touching the run
    samples({{1000, 2000}, {1000, 2000}});
    EXPECT_EQ(touch_changed, 0);
    sample(1000, 2000);
    ASSERT_EQ(touch_changed, 1);
    touch_changed = 0;  // the main loop took the press

    sample(1000, 2000);
    EXPECT_EQ(touch_changed, 0);
    sample(0, 1234);  // while pressed: released
    EXPECT_EQ(touch_changed, 1);
    EXPECT_EQ(touch_status, 0);
    EXPECT_EQ(touch_x_val, 1000);  // the last press stays readable
}

TEST_F(TouchSampling, NothingPublishedIsOverwrittenBeforeTheMainLoopTookIt) {
    samples({{800, 900}, {800, 900}, {800, 900}, {800, 900}, {800, 900}});
    ASSERT_EQ(touch_changed, 1);
    uint32_t before = conversions();
    // The finger lifts; the press is not taken yet. The sampler reads on,
    // but the published press stays as it was.
    samples({{0, 0}, {0, 0}, {0, 0}});
    EXPECT_EQ(conversions(), before + 3);
    EXPECT_EQ(touch_changed, 1);
    EXPECT_EQ(touch_status, 1);
    EXPECT_EQ(touch_x_val, 800);
    touch_changed = 0;  // the main loop takes the press
    sample(0, 0);       // and gets the release found meanwhile
    EXPECT_EQ(touch_changed, 1);
    EXPECT_EQ(touch_status, 0);
    touch_changed = 0;
    sample(0, 0);
    EXPECT_EQ(touch_changed, 0);  // nothing else happened
}

// The main loop is busy and has not taken the release of one press when the
// next press comes and goes, lasting exactly the filter's five readings:
// once the loop gets round to it, it takes the release, then that press at
// its own point, then its release, one pass each.
TEST_F(TouchSampling, APressWhileTheMainLoopIsBusyWaitsForIt) {
    machine_info.backlight_on = 1;
    TOUCH_RANGE direct{0, 0, model::lcd_width, model::lcd_height};
    set_touch_default(&direct);
    samples({{100, 50}, {100, 50}, {100, 50}, {100, 50}, {100, 50}});
    ASSERT_EQ(is_touch_on(), 1);
    sample(0, 0);
    // Busy from here: the release is published, not taken.
    ASSERT_EQ(touch_changed, 1);
    samples({{300, 150}, {300, 150}, {300, 150}, {300, 150}, {300, 150}});
    samples({{0, 0}, {0, 0}, {0, 0}});
    EXPECT_EQ(touch_status, 0);
    EXPECT_EQ(touch_x_val, 100);

    EXPECT_EQ(is_touch_on(), 0);
    EXPECT_EQ(is_touch_off(), 1);
    sample(0, 0);
    EXPECT_EQ(is_touch_off(), 0);
    EXPECT_EQ(is_touch_on(), 1);
    EXPECT_EQ(curr_touch_pos.x, 308);
    EXPECT_EQ(curr_touch_pos.y, 158);
    sample(0, 0);
    EXPECT_EQ(is_touch_off(), 1);
    sample(0, 0);
    EXPECT_EQ(touch_changed, 0);
}

// Eight changes wait at most (four taps); then the sampler stops reading
// until the main loop takes one, and the taps kept come out in order.
TEST_F(TouchSampling, AFullRingOfChangesPausesTheSampler) {
    samples({{500, 500}, {500, 500}, {500, 500}, {500, 500}, {500, 500}});
    ASSERT_EQ(touch_changed, 1);  // the first press, published, not taken
    for (uint16_t tap = 1; tap <= 4; ++tap) {
        // Release of the tap before, then a press at 500 + 100 * tap.
        sample(0, 0);
        for (int i = 0; i < 5; ++i) sample(uint16_t(500 + 100 * tap), 500);
    }
    // Waiting now: release 0, press 1, release 1, ... release 3, press 4.
    const uint32_t before = conversions();
    samples({{0, 0}, {0, 0}});
    EXPECT_EQ(conversions(), before);
    std::vector<int> taken;
    for (int pass = 0; pass < 9; ++pass) {
        ASSERT_EQ(touch_changed, 1) << pass;
        taken.push_back(touch_status == 1 ? touch_x_val.load() : 0);
        touch_changed = 0;
        sample(0, 0);
    }
    EXPECT_EQ(taken, (std::vector<int>{500, 0, 600, 0, 700, 0, 800, 0, 900}));
    // The reading after the pause is the release of the last press.
    ASSERT_EQ(touch_changed, 1);
    EXPECT_EQ(touch_status, 0);
}

TEST_F(TouchSampling, AFailedConversionIsReportedAndDropped) {
    samples({{1000, 2000}, {1000, 2000}, {1000, 2000}, {1000, 2000}});
    ASSERT_TRUE(board_adc_set_fail(true));
    touch_screen_sample();
    EXPECT_TRUE(fake.has_message(
        "ioctl IMX_ADC_CONVERT func = [get_current_posision] Line = [191] errno = [Input/output error]"));
    ASSERT_TRUE(board_adc_set_fail(false));
    EXPECT_EQ(touch_changed, 0);
    sample(1000, 2000);
    EXPECT_EQ(touch_changed, 1);
}

TEST_F(TouchSampling, ConvertsWithTheActiveRangeAndTheHalfTurn) {
    constexpr int W = model::lcd_width, H = model::lcd_height;
    struct CASE {
        int16_t raw_x, raw_y;
        bool turned;
        short x, y;
    } cases[] = {
        {3900, 560, false, 8, 8},
        {190, 3750, false, W + 8, H + 8},
        {3900, 560, true, W + 7, H + 7},
        {190, 3750, true, 7, 7},
    };
    for (const CASE& c : cases) {
        touch_x_val = c.raw_x;
        touch_y_val = c.raw_y;
        is_lcd_halfturn = c.turned;
        EXPECT_EQ(calc_touched_point(), 0);
        EXPECT_EQ(curr_touch_pos.x, c.x) << c.raw_x << " turned " << c.turned;
        EXPECT_EQ(curr_touch_pos.y, c.y) << c.raw_y << " turned " << c.turned;
    }
    // A range without extent in one axis gives 0 in that axis.
    is_lcd_halfturn = 0;
    TOUCH_RANGE flat{2000, 560, 2000, 3750};
    set_touch_default(&flat);
    touch_x_val = 1234;
    touch_y_val = 560;
    calc_touched_point();
    EXPECT_EQ(curr_touch_pos.x, 0);
    EXPECT_EQ(curr_touch_pos.y, 8);
}

TEST_F(TouchSampling, ConvertsWithAStoredRange) {
    // Raw counts rising with x: one pixel per 5 counts from 100 on; the
    // half-pixel rounding takes 102 to pixel 0 and 103 to pixel 1.
    constexpr int W = model::lcd_width, H = model::lcd_height;
    machine_config.touch_range = TOUCH_RANGE{100, 200, static_cast<int16_t>(100 + 5 * W),
                                             static_cast<int16_t>(200 + 5 * H)};
    restore_touch_val();
    EXPECT_EQ(base_touch_val.bottom_x, 100 + 5 * W);
    const std::pair<int16_t, short> xs[] = {{100, 8}, {102, 8}, {103, 9}, {350, 58}};
    for (auto [raw, x] : xs) {
        touch_x_val = raw;
        touch_y_val = 200;
        calc_touched_point();
        EXPECT_EQ(curr_touch_pos.x, x) << raw;
        EXPECT_EQ(curr_touch_pos.y, 8);
    }
}

TEST_F(TouchSampling, CalibrationExtendsTheTargetsToTheScreenEdges) {
    // Targets read at (3800, 600) and (300, 3700). The margins in raw counts
    // per model: QV320 591/191 pixels apart, 24.5 inside; QV310 431/143,
    // 24.5; QV350 671/351, 64.5.
#if PANEL_MODEL == MODEL_QV320
    const TOUCH_RANGE expected{3945, 202, 155, 4098};  // margins 145, 398
#elif PANEL_MODEL == MODEL_QV310
    const TOUCH_RANGE expected{3999, 69, 101, 4231};  // margins 199, 531
#else
    const TOUCH_RANGE expected{4136, 30, -36, 4270};  // margins 336, 570
#endif
    touch_x_val = 3800;
    touch_y_val = 600;
    set_top_touch_work();
    touch_x_val = 300;
    touch_y_val = 3700;
    set_bottom_touch_work();
    EXPECT_EQ(set_touch_range(), 0);
    EXPECT_EQ(base_touch_val.top_x, expected.top_x);
    EXPECT_EQ(base_touch_val.top_y, expected.top_y);
    EXPECT_EQ(base_touch_val.bottom_x, expected.bottom_x);
    EXPECT_EQ(base_touch_val.bottom_y, expected.bottom_y);
    // Kept only when the calibration screen confirms it.
    EXPECT_EQ(machine_config.touch_range.top_x, 0);
    set_config_touch_val();
    EXPECT_EQ(machine_config.touch_range.top_x, expected.top_x);
    EXPECT_EQ(machine_config.touch_range.bottom_y, expected.bottom_y);
}

TEST_F(TouchSampling, CalibrationMovesEachEndOutwardWhateverItsDirection) {
    // Readings that rise with x and fall with y: the margins still widen.
    touch_x_val = 300;
    touch_y_val = 3700;
    set_top_touch_work();
    touch_x_val = 3800;
    touch_y_val = 600;
    set_bottom_touch_work();
    set_touch_range();
    EXPECT_LT(base_touch_val.top_x, 300);
    EXPECT_GT(base_touch_val.bottom_x, 3800);
    EXPECT_GT(base_touch_val.top_y, 3700);
    EXPECT_LT(base_touch_val.bottom_y, 600);
    EXPECT_EQ(300 - base_touch_val.top_x, base_touch_val.bottom_x - 3800);
}

TEST_F(TouchSampling, TheActiveRangeIsNotedForTheHostTools) {
    TOUCH_RANGE r{111, 222, 3333, 3444};
    set_touch_default(&r);
    BOARD_TOUCH_CAL cal{};
    ASSERT_TRUE(board_touch_get_calibration(&cal));
    EXPECT_TRUE(cal.noted);
    EXPECT_EQ(cal.top_x, 111);
    EXPECT_EQ(cal.top_y, 222);
    EXPECT_EQ(cal.bottom_x, 3333);
    EXPECT_EQ(cal.bottom_y, 3444);
}
