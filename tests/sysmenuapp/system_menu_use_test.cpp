// The system menu's screens used as an operator uses them, on a root made
// by mkroot with the menu files the build generated: the clock screen sets
// the RTC, the brightness screen drives the backlight files and its level
// outlives a restart, the LCD adjustment steps the backlight and its OK
// stores the LCD settings files, the top screen shows the Ethernet version
// the PC tool reports, the touch test marks a touch, the SD menu lists the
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
#include "board/board_emmc.h"
#include "board/board_models.h"
#include "board/board_net.h"
#include "kernel/diag.h"
#include "kernel/endian.h"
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
        set = eventually([&] { return rtc().find("rtc 2024-04-05 06:0") != std::string::npos; }, PRESS_TAKEN_MS);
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
    press(SCREEN_TOP, "Exit");
    ASSERT_EQ(ended(), 0) << output();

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

// The user LCD file (28 bytes: the 14-byte head, contrast, VCOM, the
// backlight level, a reserved byte, the touch range as four little-endian
// words, byte 26, the menu language) as a panel that kept the user's level
// `bright` leaves it, with the default touch range of the model.
std::vector<uint8_t> user_lcd_file(uint8_t bright) {
    std::vector<uint8_t> f(28, 0);
    put_be32(f.data(), 24);
    put_be32(f.data() + 4, 20);
    f[8] = 1;
    f[9] = 0x61;
    f[14] = 40;
    f[15] = 100;
    f[16] = bright;
    const uint16_t range[4] = {PANEL_MODEL == MODEL_QV350 ? uint16_t(91) : uint16_t(3900),
                               PANEL_MODEL == MODEL_QV350 ? uint16_t(132) : uint16_t(560),
                               PANEL_MODEL == MODEL_QV350 ? uint16_t(4022) : uint16_t(190),
                               PANEL_MODEL == MODEL_QV350 ? uint16_t(3834) : uint16_t(3750)};
    for (int i = 0; i < 4; ++i) put_le16(f.data() + 18 + 2 * i, range[i]);
    f[26] = bright;
    return f;
}

// What the white LED string shows for backlight levels 14, 13 and 12: its
// table is built from 230 as 255 - (230 x 840 - 230 x step x level + 500) /
// 1000 with a step of 34 per mille (QV310: 60). QV350 has no table: its
// one channel takes the level 0-63 itself, and the LCD settings start it
// at 63.
constexpr int kWhiteTop = PANEL_MODEL == MODEL_QV350 ? 63 : PANEL_MODEL == MODEL_QV310 ? 255 : 171;
constexpr int kWhiteBelowTop = PANEL_MODEL == MODEL_QV350 ? 62 : PANEL_MODEL == MODEL_QV310 ? 241 : 163;
constexpr int kWhiteAt12 = PANEL_MODEL == MODEL_QV350 ? 55 : PANEL_MODEL == MODEL_QV310 ? 227 : 156;
// The user's level 12 as a settings file holds it (QV350: the LED level it
// lights, 4 x 12 + 7).
constexpr uint8_t kUserLevel12 = PANEL_MODEL == MODEL_QV350 ? 55 : 12;

// The LCD adjustment (the factory's screen, also in the system menu)
// starts from the factory settings (none yet: the defaults), steps the
// backlight at once, and its OK stores contrast and VCOM as the factory and
// the user LCD file and the brightness in the eMMC's LCD settings word;
// in the system menu the files keep the user's own backlight level (the
// brightness screen's), which the next start lights.
TEST_F(SystemMenuUse, LcdAdjustmentStepsTheBacklightAndItsOkKeepsTheUsersLevel) {
    root.write_file("/qv/data/system/01-61-00000000", user_lcd_file(kUserLevel12));
    start();
    EXPECT_TRUE(eventually([&] { return level(BOARD_BL_WHITE_BRIGHTNESS) == kWhiteAt12; }, 10000))
        << level(BOARD_BL_WHITE_BRIGHTNESS);
    ASSERT_TRUE(open_menu()) << output();
    // Shown, the screen loads the factory LCD settings (contrast 32 shown
    // halved, the top brightness, VCOM 210) and lights the backlight so.
    ASSERT_TRUE(press_to(SCREEN_TOP, "LCD", "lcd_adjust")) << output();
    EXPECT_TRUE(eventually([&] { return level(BOARD_BL_WHITE_BRIGHTNESS) == kWhiteTop; }, 4000))
        << level(BOARD_BL_WHITE_BRIGHTNESS);
    // The rows: contrast, brightness, VCOM; each with -10, -1, +1, +10.
    constexpr int CONTRAST = 0, BRIGHT = 1;
    Picture shown;
    ASSERT_TRUE(press_changes(sysmenu::SCREEN_LCD_ADJUST, "+1", &shown, CONTRAST)) << output();
    EXPECT_EQ(level(BOARD_BL_WHITE_BRIGHTNESS), kWhiteTop);
    // Bright -1: one level down at once; Bright +1: up again; -1 once more.
    const struct {
        const char* button;
        int white;
    } steps[] = {{"-1", kWhiteBelowTop}, {"+1", kWhiteTop}, {"-1", kWhiteBelowTop}};
    for (const auto& st : steps) {
        SCOPED_TRACE(st.button);
        ASSERT_TRUE(press_changes(sysmenu::SCREEN_LCD_ADJUST, st.button, &shown, BRIGHT)) << output();
        EXPECT_TRUE(eventually([&] { return level(BOARD_BL_WHITE_BRIGHTNESS) == st.white; }, 4000))
            << level(BOARD_BL_WHITE_BRIGHTNESS);
    }
    if (PANEL_MODEL == MODEL_QV350) {
        EXPECT_EQ(level(BOARD_BL_RED_BRIGHTNESS), kWhiteBelowTop);
    }

    // OK: the level in the eMMC's LCD settings word (bit 31: valid), the
    // factory and the user LCD file with contrast 2 x 17, VCOM 210 and the
    // user's level; then the top screen again.
    ASSERT_TRUE(press_to(sysmenu::SCREEN_LCD_ADJUST, "OK", "top")) << output();
    uint8_t word[4] = {};
    ASSERT_TRUE(board_emmc_read(0x41000, word, sizeof word));
    EXPECT_EQ(get_le32(word), 0x80000000u | uint32_t(PANEL_MODEL == MODEL_QV350 ? 62 : 13));
    for (const auto& [file, code] : {std::pair<const char*, uint8_t>{"/qv/data/system/01-60-00000000", 0x60},
                                     {"/qv/data/system/01-61-00000000", 0x61}}) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> rec = root.read_file(file);
        ASSERT_EQ(rec.size(), 28u);
        EXPECT_EQ(get_be32(rec.data()), 24u);
        EXPECT_EQ(get_be32(rec.data() + 4), 20u);
        EXPECT_EQ(rec[8], 1);
        EXPECT_EQ(rec[9], code);
        EXPECT_EQ(rec[14], 34);
        EXPECT_EQ(rec[15], 210);
        EXPECT_EQ(rec[16], kUserLevel12);
    }

    // Exit ends the run; the next start lights the user's level, and the
    // LCD adjustment shows the stored factory settings.
    press(SCREEN_TOP, "Exit");
    ASSERT_EQ(ended(), 0) << output();
    start();
    EXPECT_TRUE(eventually([&] { return level(BOARD_BL_WHITE_BRIGHTNESS) == kWhiteAt12; }, 10000))
        << level(BOARD_BL_WHITE_BRIGHTNESS);
    ASSERT_TRUE(open_menu()) << output();
    EXPECT_TRUE(press_to(SCREEN_TOP, "LCD", "lcd_adjust_kept")) << output();
}

TEST_F(SystemMenuUse, TouchTestMarksTheTouchedPoint) {
    start();
    ASSERT_TRUE(open_menu()) << output();
    ASSERT_TRUE(press_to(SCREEN_TOP, "Tests", "tests")) << output();
    ASSERT_TRUE(press_to(sysmenu::SCREEN_TESTS, "Touch test", "touch_test")) << output();
    Picture before, after;
    ASSERT_TRUE(dump_screen(&before));
    const int x = model::lcd_width / 2, y = model::lcd_height / 2;
    // The touched point is marked with a small inverted block; above it
    // nothing else changed (the reading goes to the message line at the
    // bottom).
    auto changed = [&](int px, int py) {
        const size_t i = 3 * (size_t(py) * size_t(after.width) + size_t(px));
        return !std::equal(&after.rgb[i], &after.rgb[i] + 3, &before.rgb[i]);
    };
    // The whole block, not just some pixel, is waited for.
    auto block_marked = [&] {
        if (after.rgb.size() != before.rgb.size()) return false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (!changed(x + dx, y + dy)) return false;
        return true;
    };
    bool marked = false;
    for (int attempt = 0; attempt < 3 && !marked; ++attempt) {
        tap(x, y);
        marked = eventually([&] { return dump_screen(&after) && block_marked(); }, 4000);
    }
    ASSERT_TRUE(marked) << output();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) EXPECT_TRUE(changed(x + dx, y + dy)) << x + dx << "," << y + dy;
    int elsewhere = 0;
    for (int py = 0; py <= y + 2; ++py)
        for (int px = 0; px < after.width; ++px)
            if ((std::abs(px - x) > 2 || std::abs(py - y) > 2) && changed(px, py)) ++elsewhere;
    EXPECT_EQ(elsewhere, 0);
    // The reading stands below the way back, which it leaves readable: the
    // Back button's pixels are as before, and the reading shows.
    int below = 0;
    for (int py = y + 3; py < after.height; ++py)
        for (int px = 0; px < after.width; ++px) below += changed(px, py) ? 1 : 0;
    EXPECT_GT(below, 0);
    const sysmenu::Element back = button(sysmenu::SCREEN_TOUCH_TEST, "Back");
    int on_back = 0;
    for (int py = back.y; py < back.y + back.h; ++py)
        for (int px = back.x; px < back.x + back.w; ++px) on_back += changed(px, py) ? 1 : 0;
    EXPECT_EQ(on_back, 0);
    if (HasFailure())
        std::filesystem::copy_file(root.path("/screen.png"),
                                   std::string(PANEL_BUILD_DIR) + "/sysmenu-actual/touch_mark_" + PANEL_MODEL_NAME + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
}

// The touch debug screen: its diagnostic lines (firmware version, the
// calibration files) stand in the LCD's first text rows, clear of the
// screen's title and of its way back (golden picture); Back returns to the
// tests.
TEST_F(SystemMenuUse, TouchDebugLinesLeaveTheTitleAndTheWayBackReadable) {
    start();
    ASSERT_TRUE(open_menu()) << output();
    ASSERT_TRUE(press_to(SCREEN_TOP, "Tests", "tests")) << output();
    ASSERT_TRUE(press_to(sysmenu::SCREEN_TESTS, "Touch debug", "touch_debug")) << output();
    EXPECT_TRUE(press_to(sysmenu::SCREEN_TOUCH_DEBUG, "Back", "tests")) << output();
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

// To card opens the name input: its screen (the name the copy gets, its
// keyboard) is drawn, and its Back returns to the SD menu.
TEST_F(SystemMenuUse, ToCardShowsTheNameInput) {
    ASSERT_EQ(panelsim({"card", "insert"}).status, 0);
    start();
    ASSERT_TRUE(open_menu()) << output();
    ASSERT_TRUE(press_to(SCREEN_TOP, "SD card", "sd_menu")) << output();
    constexpr uint16_t SCREEN_FILE_NAME = 0xE00B;
    ASSERT_TRUE(press_to(sysmenu::SCREEN_SD_MENU_PLAIN, "To card", "file_name")) << output();
    EXPECT_TRUE(press_to(SCREEN_FILE_NAME, "Back", "sd_menu")) << output();
}

// A project copied from the card into the panel from the SD menu: the
// folder taken from the list, the confirmation says what it is about to do,
// OK, and the copy screen shows its message in its own row above its
// progress bar, both readable, once the bar is full. Close ends with the
// restart into the new project.
TEST_F(SystemMenuUse, ACopyFromTheCardShowsItsMessageAboveItsBar) {
    place_zb_config();
    const std::vector<uint8_t> config = root.read_file("/qv/data/user/02-04-00000000");
    std::filesystem::remove(root.path("/qv/data/user/02-04-00000000"));
    std::filesystem::remove(root.path("/qv/data/system/01-51-00000000"));
    root.write_file("/mnt/card/qv_data/LINE1/02-04-00000000", config);
    ASSERT_EQ(panelsim({"card", "insert"}).status, 0);
    start();
    ASSERT_TRUE(open_menu()) << output();
    ASSERT_TRUE(press_to(SCREEN_TOP, "SD card", "sd_menu")) << output();
    ASSERT_TRUE(press_to(sysmenu::SCREEN_SD_MENU_PLAIN, "To panel", "sd_folders")) << output();
    constexpr uint16_t SCREEN_CONFIRM = 0xE008, SCREEN_COPYING = 0xE009;
    ASSERT_TRUE(press_to(sysmenu::SCREEN_FILE_LIST, "OK", "confirm_copy")) << output();
    Picture copying;
    ASSERT_TRUE(press_changes(SCREEN_CONFIRM, "OK", &copying)) << output();
    ASSERT_TRUE(shows("copy_bar_full", 40000)) << output();
    // The panel was updated: the board reboots into the new project.
    press(SCREEN_COPYING, "Close");
    EXPECT_EQ(ended(), RESTART_REBOOT_STATUS) << output();
    EXPECT_EQ(root.read_file("/qv/data/user/02-04-00000000"), config);
}

// The PC tool reports the Ethernet interface's version (command 112, its
// last two data bytes) while the top screen is shown: the screen's Ethernet
// field, stars until then, shows it as "2.105" (0x2105). QV350 has no
// Ethernet port: its field stays blank.
TEST_F(SystemMenuUse, TopScreenShowsTheEthernetVersionThePcToolReports) {
    const int usb_fd = board_pty_attach("/dev/g_vorn");
    ASSERT_GE(usb_fd, 0);
    start();
    ASSERT_TRUE(open_menu()) << output();
    pctool::Link usb(usb_fd, true);
    auto a = usb.exchange(pctool::request(112, 5, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x21, 0x05}), 60000);
    ASSERT_TRUE(a) << output();
    EXPECT_EQ(a->cmd, 112);
    EXPECT_EQ(a->code, 0);
    EXPECT_TRUE(shows(model::has_ethernet ? "top_ethernet" : "top")) << output();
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
