// panelsim's touch commands against the panel's own sampling and
// conversion: a point pressed on the LCD comes back as that point.
#include "board/board_adc.h"
#include "board/board_path.h"
#include "fakes.h"
#include "kernel/device_links.h"
#include "kernel/machine_info.h"
#include "kernel/lcd.h"
#include "kernel/model.h"
#include "kernel/touch.h"
#include "support/programs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>


namespace {

constexpr int SCREEN_W = model::lcd_width;
constexpr int SCREEN_H = model::lcd_height;

// Runs panelsim on the test's root (no shell; under the emulator in a cross
// build) and answers its exit status.
int panelsim(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--root", get_board_root(), "--model", model::name};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(PANELSIM_PATH, all).exit_code();
}

class PanelsimTouch : public DeviceTest {
protected:
    // Five milliseconds of the sampler and the main loop's take.
    static BOOL take_press() {
        for (int i = 0; i < 5; ++i) touch_screen_sample();
        return is_touch_on();
    }
    static void expect_point(int x, int y) {
        ASSERT_EQ(panelsim({"touch", std::to_string(x), std::to_string(y)}), 0) << x << "," << y;
        reset_touch_sampler();
        touch_changed = 0;
        ASSERT_EQ(take_press(), 1) << x << "," << y;
        EXPECT_EQ(curr_touch_pos.x, x + 8) << x << "," << y;
        EXPECT_EQ(curr_touch_pos.y, y + 8) << x << "," << y;
    }
    void SetUp() override {
        DeviceTest::SetUp();
        machine_info.backlight_on = 1;
    }
};

const int points[][2] = {{0, 0}, {SCREEN_W - 1, SCREEN_H - 1}, {SCREEN_W / 2, SCREEN_H / 3}, {17, 5}, {SCREEN_W - 1, 0}, {0, SCREEN_H - 1}};

}  // namespace

TEST_F(PanelsimTouch, APressedPointComesBackWithTheDefaultCalibration) {
    for (auto p : points) expect_point(p[0], p[1]);
}

TEST_F(PanelsimTouch, APressedPointComesBackWithACalibrationOfThePanel) {
    TOUCH_RANGE calibrated{250, 3800, 3850, 300};  // both axes the other way round
    set_touch_default(&calibrated);
    for (auto p : points) expect_point(p[0], p[1]);
}

TEST_F(PanelsimTouch, APressedPointComesBackOnATurnedPicture) {
    is_lcd_halfturn = 1;
    lcd_halfturn_setting(1, 0);
    for (auto p : points) expect_point(p[0], p[1]);
    is_lcd_halfturn = 0;
}

TEST_F(PanelsimTouch, ReleaseAndTimedPressesEndThePress) {
    ASSERT_EQ(panelsim({"touch", "10", "10"}), 0);
    ASSERT_EQ(take_press(), 1);
    ASSERT_EQ(panelsim({"release"}), 0);
    touch_screen_sample();
    EXPECT_EQ(is_touch_off(), 1);

    // A timed press lasts its time and until the panel has read it often
    // enough to take it, however late its sampling runs.
    ASSERT_EQ(panelsim({"touch", "10", "10", "1"}), 0);
    const auto over = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    eventually([&] { return std::chrono::steady_clock::now() >= over; });
    uint16_t x = 0, y = 0;
    ASSERT_TRUE(board_touch_get(&x, &y));
    EXPECT_NE(x, 0);  // its time is up, but it was not read yet
    for (int i = 0; i < 4; ++i) touch_screen_sample();
    ASSERT_TRUE(board_touch_get(&x, &y));
    EXPECT_NE(x, 0);  // four readings: not yet
    touch_screen_sample();
    ASSERT_EQ(is_touch_on(), 1);
    ASSERT_TRUE(board_touch_get(&x, &y));
    EXPECT_EQ(x, 0);  // read five times: over
    touch_screen_sample();
    EXPECT_EQ(is_touch_off(), 1);

    // A press held until released is not ended by its readings.
    ASSERT_EQ(panelsim({"touch", "10", "10"}), 0);
    ASSERT_EQ(take_press(), 1);
    for (int i = 0; i < 5; ++i) touch_screen_sample();
    EXPECT_EQ(touch_changed, 0);
    ASSERT_TRUE(board_touch_get(&x, &y));
    EXPECT_NE(x, 0);
}

TEST_F(PanelsimTouch, PointsOffTheScreenAreRefused) {
    EXPECT_NE(panelsim({"touch", std::to_string(SCREEN_W), "0"}), 0);
    EXPECT_NE(panelsim({"touch", "0", std::to_string(SCREEN_H)}), 0);
    EXPECT_NE(panelsim({"touch", "-1", "0"}), 0);
    TOUCH_RANGE flat{2000, 560, 2000, 3750};
    set_touch_default(&flat);  // no extent in X: nothing reaches a point
    EXPECT_EQ(panelsim({"touch", "5", "5"}), 1);
}
