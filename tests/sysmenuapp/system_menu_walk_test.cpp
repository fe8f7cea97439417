// The system menu of a prepared root, walked as an operator walks it: the
// gesture opens the top screen, every button of it reaches its screen and
// that screen's way back returns to the top. The clock is held still, so
// that the clock screen's picture stays the same.
#include <gtest/gtest.h>

#include <string>

#include "kernel/model.h"
#include "support/wait.h"
#include "system_menu_fixture.h"

using sysmenu::SCREEN_TOP;

class SystemMenuWalk : public SystemMenuRun {};

TEST_F(SystemMenuWalk, GestureOpensTheTopAndEveryButtonReachesItsScreenAndBack) {
    ASSERT_EQ(panelsim({"rtc", "set", "2024-03-05", "06:07:08", "hold"}).status, 0);
    start();
    ASSERT_TRUE(open_menu()) << output();
    // Each button of the top screen, the golden picture of the screen it
    // shows, and that screen's way back. (Passwords and Login act only
    // while the project turns security on; Exit ends the application.)
    const struct {
        const char* button;
        const char* picture;
        uint16_t screen;
        const char* back;
    } walk[] = {
        {"Settings", "settings", sysmenu::SCREEN_SETTINGS, "Back"},
        {"Clock", "clock", sysmenu::SCREEN_CLOCK, "Back"},
        {"Brightness", "brightness", sysmenu::SCREEN_BRIGHTNESS, "Back"},
        {"Touch", "calibration", sysmenu::SCREEN_CALIBRATION, "Back"},
        {"Tests", "tests", sysmenu::SCREEN_TESTS, "Back"},
        {"Clear", "memory_clear", sysmenu::SCREEN_MEMORY_CLEAR, "Back"},
        {"SD card", "sd_menu", sysmenu::SCREEN_SD_MENU_PLAIN, "Back"},
        {"PLC", "plc_menu", sysmenu::SCREEN_PLC_MENU, "Back"},
        {"LCD", "lcd_adjust", sysmenu::SCREEN_LCD_ADJUST, "Back"},
    };
    for (const auto& w : walk) {
        SCOPED_TRACE(w.button);
        ASSERT_TRUE(press_to(SCREEN_TOP, w.button, w.picture)) << output();
        ASSERT_TRUE(press_to(w.screen, w.back, "top")) << output();
    }
}
