// The system menu's screens used as an operator uses them, on a root made
// by mkroot with the menu files the build generated: the clock screen sets
// the RTC, the brightness screen drives the backlight files and its level
// outlives a restart, the touch test marks a touch, the SD menu lists the
// project folders of a card, and a transfer from the PC tool shows the
// transfer screen and leaves transfer mode. Each case starts its own
// panelapp on its own root.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "board/board_backlight.h"
#include "board/board_models.h"
#include "board/board_net.h"
#include "kernel/model.h"
#include "support/pctool_client.h"
#include "support/wait.h"
#include "system_menu_fixture.h"

namespace {

using sysmenu::SCREEN_TOP;

class SystemMenuUse : public SystemMenuRun {
protected:
    // The levels of the two backlight strings, "red/white" (QV350 drives
    // its one channel through both files).
    std::string backlight() {
        return std::to_string(level(BOARD_BL_RED_BRIGHTNESS)) + "/" + std::to_string(level(BOARD_BL_WHITE_BRIGHTNESS));
    }
    // The number a backlight file holds (-1 when it holds none).
    int level(std::string_view file) {
        const std::vector<uint8_t> bytes = root.read_file(file);
        int v = -1;
        for (uint8_t b : bytes) {
            if (b < '0' || b > '9') break;
            v = (v < 0 ? 0 : 10 * v) + (b - '0');
        }
        return v;
    }
    std::string rtc() { return panelsim({"rtc", "show"}).out; }
};

TEST_F(SystemMenuUse, ClockScreenSetsTheRtc) {
    ASSERT_EQ(panelsim({"rtc", "set", "2024-03-05", "06:07:08", "hold"}).status, 0);
    start();
    ASSERT_TRUE(open_menu()) << output();
    ASSERT_TRUE(press_to(SCREEN_TOP, "Clock", "clock")) << output();
    // The first "+" steps the month: March to April, on the screen only.
    Picture stepped;
    ASSERT_TRUE(press_changes(sysmenu::SCREEN_CLOCK, "+", &stepped)) << output();
    EXPECT_NE(rtc().find("rtc 2024-03-05 06:07:08"), std::string::npos) << rtc();
    // Set writes the shown time to the RTC.
    bool set = false;
    for (int attempt = 0; attempt < 3 && !set; ++attempt) {
        press(sysmenu::SCREEN_CLOCK, "Set");
        set = eventually([&] { return rtc().find("rtc 2024-04-05 06:0") != std::string::npos; }, 4000);
    }
    EXPECT_TRUE(set) << rtc() << output();
    // Back returns to the top screen.
    EXPECT_TRUE(press_to(sysmenu::SCREEN_CLOCK, "Back", "top")) << output();
}

TEST_F(SystemMenuUse, BrightnessDrivesTheBacklightAndTheLevelOutlivesARestart) {
    start();
    ASSERT_TRUE(open_menu()) << output();
    ASSERT_TRUE(press_to(SCREEN_TOP, "Brightness", "brightness")) << output();
    const std::string shipped = backlight();
    // Darker takes the level one step down (from the top level 14), and the
    // backlight with it.
    Picture darker;
    ASSERT_TRUE(press_changes(sysmenu::SCREEN_BRIGHTNESS, "Darker", &darker)) << output();
    ASSERT_TRUE(eventually([&] { return backlight() != shipped; }, 4000)) << "the backlight stayed at " << shipped;
    const std::string dimmed = backlight();
    // Back to the top screen, which saves the settings; Exit ends the run
    // as a restart does.
    ASSERT_TRUE(press_to(sysmenu::SCREEN_BRIGHTNESS, "Back", "top")) << output();
    // (A press that comes while the top screen is still being set up is
    // not taken: it is repeated until the run ends.)
    int status = -1;
    for (int attempt = 0; attempt < 3 && status < 0; ++attempt) {
        press(SCREEN_TOP, "Exit");
        status = ended(5000);
    }
    ASSERT_EQ(status, 0) << output();

    // The next start lights the backlight at the saved level, and the
    // brightness screen shows it.
    root.write_text(BOARD_BL_RED_BRIGHTNESS, "0");
    root.write_text(BOARD_BL_WHITE_BRIGHTNESS, "0");
    start();
    EXPECT_TRUE(eventually([&] { return backlight() == dimmed; }, 10000)) << backlight() << " instead of " << dimmed;
    ASSERT_TRUE(open_menu()) << output();
    Picture shown;
    ASSERT_TRUE(press_changes(SCREEN_TOP, "Brightness", &shown)) << output();
    EXPECT_TRUE(eventually([&] { return dump_screen(&shown) && shown.rgb == darker.rgb; }, 5000))
        << "the brightness screen does not show the saved level";
    EXPECT_EQ(backlight(), dimmed);
}

TEST_F(SystemMenuUse, TouchTestMarksTheTouchedPoint) {
    start();
    ASSERT_TRUE(open_menu()) << output();
    ASSERT_TRUE(press_to(SCREEN_TOP, "Tests", "tests")) << output();
    ASSERT_TRUE(press_to(sysmenu::SCREEN_TESTS, "Touch test", "touch_test")) << output();
    Picture before, after;
    ASSERT_TRUE(dump_screen(&before));
    const int x = model::lcd_width / 2, y = model::lcd_height / 2;
    bool marked = false;
    for (int attempt = 0; attempt < 3 && !marked; ++attempt) {
        tap(x, y);
        marked = eventually([&] { return dump_screen(&after) && after.rgb != before.rgb; }, 4000);
    }
    ASSERT_TRUE(marked) << output();
    // The touched point is marked with a small inverted block; above it
    // nothing else changed (the reading goes to the message line at the
    // bottom).
    auto changed = [&](int px, int py) {
        const size_t i = 3 * (size_t(py) * size_t(after.width) + size_t(px));
        return !std::equal(&after.rgb[i], &after.rgb[i] + 3, &before.rgb[i]);
    };
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) EXPECT_TRUE(changed(x + dx, y + dy)) << x + dx << "," << y + dy;
    int elsewhere = 0;
    for (int py = 0; py <= y + 2; ++py)
        for (int px = 0; px < after.width; ++px)
            if ((std::abs(px - x) > 2 || std::abs(py - y) > 2) && changed(px, py)) ++elsewhere;
    EXPECT_EQ(elsewhere, 0);
    if (HasFailure())
        std::filesystem::copy_file(root.path("/screen.png"),
                                   std::string(PANEL_BUILD_DIR) + "/sysmenu-actual/touch_mark_" + PANEL_MODEL_NAME + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST_F(SystemMenuUse, SdMenuListsTheProjectFoldersOfACard) {
    // A project folder as a copy to the card leaves it (this model's
    // configuration in it), and a folder without a project, which is not
    // offered. (One project only: the order of several is the card's
    // directory order.)
    place_zb_config();
    const std::vector<uint8_t> config = root.read_file("/qv/data/user/02-04-00000000");
    std::filesystem::remove(root.path("/qv/data/user/02-04-00000000"));
    std::filesystem::remove(root.path("/qv/data/system/01-51-00000000"));
    root.write_file("/mnt/card/qv_data/LINE1/02-04-00000000", config);
    root.write_text("/mnt/card/qv_data/NOTES/readme.txt", "not a project");
    ASSERT_EQ(panelsim({"card", "insert"}).status, 0);
    start();
    ASSERT_TRUE(open_menu()) << output();
    ASSERT_TRUE(press_to(SCREEN_TOP, "SD card", "sd_menu")) << output();
    ASSERT_TRUE(press_to(sysmenu::SCREEN_SD_MENU_PLAIN, "To panel", "sd_folders")) << output();
    // Its way back leaves the list.
    EXPECT_TRUE(press_to(sysmenu::SCREEN_FILE_LIST, "Back", "sd_menu")) << output();
}

TEST_F(SystemMenuUse, TransferFromThePcToolShowsItsScreenAndEnds) {
    const int usb_fd = board_pty_attach("/dev/g_vorn");
    ASSERT_GE(usb_fd, 0);
    start();
    pctool::Link usb(usb_fd, true);
    // A file write puts the panel into transfer mode; it is answered once
    // the transfer screen is up.
    auto first = usb.exchange(pctool::request(128, 0x0777, {0, 0, 0, 0, 0, 1}), 60000);
    ASSERT_TRUE(first) << output();
    EXPECT_EQ(first->cmd, 128);
    EXPECT_TRUE(shows("transfer_receive")) << output();
    // The end of the transfer leaves transfer mode with a restart.
    auto done = usb.exchange(pctool::request(32, 6));
    ASSERT_TRUE(done) << output();
    EXPECT_EQ(done->code, 0);
    EXPECT_EQ(ended(), 0) << output();
}

}  // namespace
