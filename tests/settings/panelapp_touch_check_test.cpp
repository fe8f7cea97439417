// End to end: system screens of a test menu file on the host board.
// panelapp starts with the DIP switch on the touch check (QV320: value 13),
// which shows system screen 0xE013 in the shipment run mode; the test puts
// there the calibration (one switch over the whole LCD bound to the
// calibration handler, function 0x1109, step in system-menu word 110), a
// clock screen (minute step and clock set), the backlight and buzzer test,
// the shipment backlight test, the backup-memory clear, a settings screen
// or the shipment start. Screen 0xE023, where a completed
// calibration leads, is bound to the menu wake-up that saves the settings
// (0x1001). panelsim touches the LCD through the calibration the panel
// noted in the touch stand-in and reads the RTC stand-in; the buzzer
// stand-in logs the beeps, and the blank and LED string files show the
// backlight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/board_adc.h"
#include "board/board_backlight.h"
#include "board/board_buzzer.h"
#include "board/board_fb.h"
#include "board/board_gpio.h"
#include "board/board_models.h"
#include "kernel/model.h"
#include "scansupport/bound_switch.h"
#include "scansupport/menu_file.h"
#include "store/mram.h"
#include "scansupport/screen_file.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"

namespace {

namespace sf = screenfile;
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr int WAIT_MS = 60000;

// Stored numbers of system screens: 0xE013 and 0xE023 are kept 0x2000 lower.
constexpr uint16_t TOUCH_CHECK = 0x0013;
constexpr uint16_t SHIPMENT_NEXT = 0x0023;

// The touch check's screen, blue, with its switches and screen binding.
std::vector<uint8_t> check_screen(const std::vector<sf::Bytes>& switches, const std::string& screen_binding = {}) {
    sf::ScreenFile f(TOUCH_CHECK, kForm);
    f.location = 1;
    f.attribute.back_color = PANEL_RGB565 ? sf::Rgb{0, 0, 31} : sf::Rgb{0, 0, 3};
    f.attribute.pattern = 10;
    if (!screen_binding.empty()) f.attribute.name = binding(screen_binding);
    for (const sf::Bytes& sw : switches) f.add_part(sw);
    return f.bytes();
}

// The calibration screen: one switch over the whole LCD bound to
// set_touch_value.
std::vector<uint8_t> calibration_screen() {
    return check_screen({bound_switch(kForm, 0, "TCHV1109 AF,110", 0, model::lcd_width - 1)});
}

// The clock screen: the menu wake-up (0x1001) fills the clock words from
// the panel's time; the left half steps the minute (word 36, 0x111A), the
// right half sets the clock (0x1111).
std::vector<uint8_t> clock_screen() {
    const int half = model::lcd_width / 2;
    return check_screen({bound_switch(kForm, 0, "CLKU111A AF,36", 0, half - 1),
                         bound_switch(kForm, 1, "CLKS1111", half, model::lcd_width - 1)},
                        "WAKE1001");
}

// The screen after a completed calibration: its binding saves the settings.
std::vector<uint8_t> next_screen() {
    sf::ScreenFile f(SHIPMENT_NEXT, kForm);
    f.location = 1;
    f.attribute.name = binding("WAKE1001");
    return f.bytes();
}

// The backlight and buzzer test: one switch over the whole LCD bound to
// check_backlight_buzzer (0x1102), its lamp word 650.
std::vector<uint8_t> light_buzzer_screen() {
    return check_screen({bound_switch(kForm, 0, "BLBZ1102 AF,650", 0, model::lcd_width - 1)});
}

// The shipment backlight test's screen: its binding (0x101B) starts the
// test thread's steps.
std::vector<uint8_t> backlight_screen() { return check_screen({}, "BLTS101B"); }

// The memory-clear screen: its binding (0x1003) fills the menu words on
// its first run; one switch over the left half of the LCD bound to
// holding_data_clear (0x1130), its step in word 40.
std::vector<uint8_t> memory_clear_screen() {
    return check_screen({bound_switch(kForm, 0, "HDCL1130 AF,40", 0, model::lcd_width / 2 - 1)}, "WCLR1003");
}

// A settings screen: its binding (0x1001) fills the menu words; the left
// half of the LCD steps the serial speed (0x1132, word 50), the right half
// leaves the settings, saving them (0x1106).
std::vector<uint8_t> settings_screen() {
    const int half = model::lcd_width / 2;
    return check_screen({bound_switch(kForm, 0, "BAUD1132 AF,50", 0, half - 1),
                         bound_switch(kForm, 1, "ESCS1106", half, model::lcd_width - 1)},
                        "WAKE1001");
}

// The settings screen with a language switch instead of the serial speed:
// the left half is a language switch (action 0x70) setting language
// `lang`: no system-menu handler changes the language, a language switch on
// a menu screen changes the system-menu language (and word 220). The right
// half leaves the settings (0x1106).
std::vector<uint8_t> language_screen(uint8_t lang) {
    const int half = model::lcd_width / 2;
    return check_screen({bound_switch(kForm, 0, "LANG", 0, half - 1, sf::Bytes{0x70, lang}),
                         bound_switch(kForm, 1, "ESCS1106", half, model::lcd_width - 1)},
                        "WAKE1001");
}

// The shipment start: its binding (0x1001) fills the menu words (word 25,
// the shipment state, says whether the shipment LCD file exists); one
// switch over the whole LCD starts the shipment state (0x11AF).
std::vector<uint8_t> shipment_start_screen() {
    return check_screen({bound_switch(kForm, 0, "SHIP11AF", 0, model::lcd_width - 1)}, "WAKE1001");
}

class PanelTouchCheck : public ZbPanelapp {
protected:
    void SetUp() override {
        if constexpr (PANEL_MODEL == MODEL_QV350) GTEST_SKIP() << "QV350 has no DIP setting for the touch check";
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", machine_file());
        ASSERT_TRUE(board_dip_set_value(*board_model_of(PANEL_MODEL), 13));
    }
    static std::vector<uint8_t> machine_file() {
        ConfigFile f;
        zb_config_head(f);
        f.u32(0).u8(0);  // no alarm history
        f.u32(0).u8(0);  // no line history
        f.end();
        return f.finish();
    }
    // The menu file: the transfer screens, the check's screen and 0xE023.
    void install_menu(const std::vector<uint8_t>& check) {
        std::vector<uint8_t> menu = sf::minimal_menu_file();
        for (const auto& s : {check, next_screen()}) menu.insert(menu.end(), s.begin(), s.end());
        root.write_file("/qv/menu/horizontal.menu", menu);
    }
    // panelapp started and showing the check's screen (blue); the shipment
    // check runs without the first-start mark.
    bool start_check() {
        pid = run(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}));
        const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
        return pid > 0 && eventually([&] {
            const std::vector<uint8_t> fb = root.read_file("/dev/fb0");
            if (fb.size() < board_fb_bytes(m)) return false;
            const BOARD_RGB px = board_fb_pixel(m, fb.data(), 110, 30);
            return px.red == 0 && px.green == 0 && px.blue == 0xFF;
        }, WAIT_MS);
    }
    BOARD_TOUCH_CAL calibration() {
        BOARD_TOUCH_CAL c{};
        board_touch_get_calibration(&c);
        return c;
    }
    // The start (on time, repeats) and stop requests of the buzzer log.
    std::vector<std::pair<int, int>> buzzer() {
        std::vector<BOARD_BUZZER_ENTRY> log;
        board_buzzer_read_log(&log);
        std::vector<std::pair<int, int>> out;
        for (const BOARD_BUZZER_ENTRY& e : log) {
            if (e.request == BUZZER_START) out.emplace_back(e.a, e.c);
            if (e.request == BUZZER_STOP) out.emplace_back(0, 0);
        }
        return out;
    }
    // The start requests of the buzzer log: 1 repeat a touch beep, 2 the
    // error beep.
    std::vector<int> beeps() {
        std::vector<BOARD_BUZZER_ENTRY> log;
        board_buzzer_read_log(&log);
        std::vector<int> out;
        for (const BOARD_BUZZER_ENTRY& e : log)
            if (e.request == BUZZER_START) out.push_back(e.c);
        return out;
    }
    uint32_t conversions() {
        uint32_t n = 0, inits = 0;
        board_adc_get_counts(&n, &inits);
        return n;
    }
    // Presses the touch check's screen has taken: it reports each on its
    // message line.
    size_t presses_taken() {
        std::ifstream log(root.dir() + "/panel.log");
        size_t n = 0;
        for (std::string line; std::getline(log, line);) n += line.find("AD val(") != std::string::npos ? 1 : 0;
        return n;
    }
    // One touch at LCD (x, y), held until the panel has taken the press;
    // true once it has ended and the panel has read the released screen a
    // few times (so that the next touch is a new press).
    bool press(int x, int y) {
        const size_t taken = presses_taken();
        if (panelsim({"--model", PANEL_MODEL_NAME, "touch", std::to_string(x), std::to_string(y)}) != 0) return false;
        const bool ok = eventually([&] { return presses_taken() > taken; }, WAIT_MS);
        if (panelsim({"release"}) != 0 || !ok) return false;
        const uint32_t released = conversions();
        return eventually([&] { return conversions() >= released + 30; }, WAIT_MS);
    }
    // A touch the handler answers with a beep.
    bool touch(int x, int y) {
        const size_t before = beeps().size();
        return press(x, y) && eventually([&] { return beeps().size() > before; }, WAIT_MS);
    }
    // What `panelsim rtc show` prints.
    std::string rtc_show() {
        const std::string out = root.dir() + "/rtc.txt";
        std::filesystem::remove(out);
        if (wait_program(start_program(PANELSIM_PATH, {"--root", root.dir(), "rtc", "show"}, out)) != 0) return {};
        const std::vector<uint8_t> b = root.read_file("/rtc.txt");
        return std::string(b.begin(), b.end());
    }
};

// The touch points of these screens' switches and targets are laid out on
// QV320's 640 x 240 LCD; QV310 (480 x 192) runs the tests that need none.
#define SKIP_ON_QV310() \
    if constexpr (PANEL_MODEL == MODEL_QV310) GTEST_SKIP() << "touch points are laid out for QV320's LCD"

}  // namespace

TEST_F(PanelTouchCheck, TouchesAtTheTargetsCalibrateAndAWrongTouchStartsOver) {
    SKIP_ON_QV310();
    install_menu(calibration_screen());
    ASSERT_TRUE(start_check());
    // A touch outside the left-bottom target at step 2 returns to step 0
    // with the error beep.
    ASSERT_TRUE(touch(24, 24));
    ASSERT_TRUE(touch(615, 215));
    ASSERT_TRUE(touch(300, 120));
    EXPECT_EQ(beeps(), (std::vector<int>{1, 1, 2}));

    // Steps 0 and 1 four pixels outward of the points the range is worked
    // out from (24.5 pixels in from each edge): the new range is the old one
    // squeezed. Its raw corners: the readings there, moved out by the
    // readings per pixel times 24.5 (rounded), the width spanning 640 - 49
    // pixels and the height 240 - 49.
    const BOARD_TOUCH_CAL before = calibration();
    const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
    uint16_t tx = 0, ty = 0, bx = 0, by = 0;
    ASSERT_TRUE(board_touch_lcd_to_raw(m, before, 20, 20, &tx, &ty));
    ASSERT_TRUE(board_touch_lcd_to_raw(m, before, 619, 219, &bx, &by));
    const int rev_x = int(std::abs(bx - tx) / 591.0 * 24.5 + 0.5);
    const int rev_y = int(std::abs(by - ty) / 191.0 * 24.5 + 0.5);
    const int16_t expect[4] = {int16_t(bx < tx ? tx + rev_x : tx - rev_x), int16_t(ty < by ? ty - rev_y : ty + rev_y),
                               int16_t(bx < tx ? bx - rev_x : bx + rev_x), int16_t(ty < by ? by + rev_y : by - rev_y)};
    ASSERT_TRUE(touch(20, 20));
    ASSERT_TRUE(touch(619, 219));
    // The stand-in converts with the new range from now on.
    const BOARD_TOUCH_CAL after = calibration();
    EXPECT_EQ((std::vector<int>{after.top_x, after.top_y, after.bottom_x, after.bottom_y}),
              (std::vector<int>{expect[0], expect[1], expect[2], expect[3]}));
    EXPECT_NE(after.top_x, before.top_x);
    // Steps 2-4 at the left-bottom, centre and right-top targets (their
    // canvas squares less the 8-pixel margin).
    ASSERT_TRUE(touch(23, 215));
    ASSERT_TRUE(touch(319, 119));
    ASSERT_TRUE(touch(615, 23));
    EXPECT_EQ(beeps(), (std::vector<int>{1, 1, 2, 1, 1, 1, 1, 1}));

    // Screen 0xE023 saves the settings: the user LCD file (location 1,
    // code 0x61, 28 bytes) holds the range at bytes 18-25, little-endian.
    const std::string file = "/qv/data/system/01-61-00000000";
    ASSERT_TRUE(eventually([&] { return root.exists(file) && root.read_file(file).size() == 28; }, WAIT_MS));
    const std::vector<uint8_t> rec = root.read_file(file);
    EXPECT_EQ(rec[8], 1);
    EXPECT_EQ(rec[9], 0x61);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(int16_t(rec[size_t(18 + 2 * i)] | rec[size_t(19 + 2 * i)] << 8), expect[i]) << i;
}

// The clock screen sets the RTC stand-in: the minute stepped twice from the
// held 08:05:10, then set; `panelsim rtc show` reads the new time.
TEST_F(PanelTouchCheck, TheClockScreenSetsTheRtc) {
    SKIP_ON_QV310();
    install_menu(clock_screen());
    ASSERT_EQ(panelsim({"rtc", "set", "2024-01-31", "08:05:10", "hold"}), 0);
    ASSERT_TRUE(start_check());
    ASSERT_TRUE(press(100, 100));
    ASSERT_TRUE(press(100, 100));
    EXPECT_EQ(rtc_show(), "rtc 2024-01-31 08:05:10\n");
    // The set is answered with the touch beep.
    ASSERT_TRUE(touch(500, 100));
    EXPECT_EQ(rtc_show(), "rtc 2024-01-31 08:07:10\n");
    EXPECT_EQ(beeps(), std::vector<int>{1});
}

// The backlight and buzzer test in the Part's order: the buzzer on
// (continuous), the LCD shown, blanked a second later, shown again a
// second after that, and a second later the buzzer off.
TEST_F(PanelTouchCheck, TheBacklightAndBuzzerTestRunsInItsOrder) {
    install_menu(light_buzzer_screen());
    ASSERT_TRUE(start_check());
    const size_t before = buzzer().size();
    // Held until the panel has taken it.
    const size_t taken = presses_taken();
    ASSERT_EQ(panelsim({"--model", PANEL_MODEL_NAME, "touch", "100", "100"}), 0);
    bool released = false;
    // Each change of the blank file, with the buzzer requests made by then.
    struct Seen {
        int blank;
        std::vector<std::pair<int, int>> buzzer;
    };
    std::vector<Seen> seen;
    int last = 0;
    eventually([&] {
        if (!released && presses_taken() > taken) released = panelsim({"release"}) == 0;
        int blank = -1;
        if (board_sysfs_read_number(BOARD_FB_BLANK, &blank) && blank != last) {
            std::vector<std::pair<int, int>> b = buzzer();
            seen.push_back({blank, std::vector<std::pair<int, int>>(b.begin() + std::ptrdiff_t(before), b.end())});
            last = blank;
        }
        const std::vector<std::pair<int, int>> b = buzzer();
        return b.size() > before && b.back() == std::pair<int, int>{0, 0};
    }, WAIT_MS);
    using Requests = std::vector<std::pair<int, int>>;
    const Requests on = {{-1, 1}};
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].blank, 1);
    EXPECT_EQ(seen[0].buzzer, on);
    EXPECT_EQ(seen[1].blank, 0);
    EXPECT_EQ(seen[1].buzzer, on);
    const Requests all = buzzer();
    EXPECT_EQ(Requests(all.begin() + std::ptrdiff_t(before), all.end()), (Requests{{-1, 1}, {0, 0}}));
}

// The backlight test thread's steps, 500 ms apart: colour 1 (white string)
// at level 14 and 7, colour 2 (red string) at 14 and 7, then the touch beep
// and colour 1 at 14 again. Without LCD files the table is made from
// W = R = 230: white 255 - (230 x 840 - 230 x 34 x i + 500) / 1000 gives
// 171 and 117, red 255 - (230 x 560 - 230 x 14 x i + 500) / 1000 gives 171
// and 149 (QV310: steps 60 and 40 per mille, 255 and 158, 255 and 191).
TEST_F(PanelTouchCheck, TheBacklightTestStepsTheStringsInItsOrder) {
    install_menu(backlight_screen());
    ASSERT_TRUE(start_check());
    using Levels = std::pair<int, int>;  // red, white
    constexpr bool qv310 = PANEL_MODEL == MODEL_QV310;
    const Levels white14{0, qv310 ? 255 : 171}, white7{0, qv310 ? 158 : 117};
    const Levels red14{qv310 ? 255 : 171, 0}, red7{qv310 ? 191 : 149, 0};
    // A string switched off (bl_power "1") keeps its last brightness text.
    auto string_level = [](std::string_view power, std::string_view brightness) {
        int off = 1, level = 0;
        if (!board_sysfs_read_number(power, &off) || !board_sysfs_read_number(brightness, &level)) return -1;
        return off != 0 ? 0 : level;
    };
    auto levels = [&] {
        return Levels{string_level(BOARD_BL_RED_POWER, BOARD_BL_RED_BRIGHTNESS),
                      string_level(BOARD_BL_WHITE_POWER, BOARD_BL_WHITE_BRIGHTNESS)};
    };
    std::vector<Levels> seen;
    const bool beeped = eventually([&] {
        const Levels now = levels();
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        return !beeps().empty();
    }, WAIT_MS);
    std::string trail;
    for (const Levels& l : seen) trail += std::to_string(l.first) + "/" + std::to_string(l.second) + " ";
    ASSERT_TRUE(beeped) << trail;
    EXPECT_EQ(beeps(), std::vector<int>{1}) << trail;
    ASSERT_TRUE(eventually([&] { return levels() == white14; }, WAIT_MS)) << trail;
    // The steps in order (a colour change may show a mixed state between).
    size_t at = 0;
    for (const Levels& step : {white7, red14, red7}) {
        while (at < seen.size() && seen[at] != step) ++at;
        EXPECT_LT(at, seen.size()) << step.first << "/" << step.second;
    }
}

// The backup-memory clear needs the confirm press; the second press clears
// (two scans later) by leaving the first-start marker 0xA55A at MRAM 8640,
// the held data untouched until then. The next start, a normal one, clears
// the held device values and marks the memory valid again (0x6996).
TEST_F(PanelTouchCheck, TheBackupMemoryClearLeavesTheMarkForTheNextStart) {
    SKIP_ON_QV310();
    install_menu(memory_clear_screen());
    constexpr size_t HELD = 100;  // a held device value
    std::vector<uint8_t> m = backup_memory(MRAM_FIRST_STARTUP_POS + 2);
    m[MRAM_FIRST_STARTUP_POS] = 0x96;
    m[MRAM_FIRST_STARTUP_POS + 1] = 0x69;
    m[HELD] = 0x5A;
    m[HELD + 1] = 0xA5;
    root.write_file("/dev/mtd0", m);
    auto mark = [&] {
        const std::vector<uint8_t> b = backup_memory(MRAM_FIRST_STARTUP_POS + 2);
        return b[MRAM_FIRST_STARTUP_POS] | b[MRAM_FIRST_STARTUP_POS + 1] << 8;
    };
    ASSERT_TRUE(start_check());
    // The first press only asks for the confirmation (a touch beside the
    // switch gives the screen more scans meanwhile).
    ASSERT_TRUE(press(100, 100));
    ASSERT_TRUE(press(500, 100));
    EXPECT_EQ(mark(), 0x6996);
    // The second press clears.
    ASSERT_TRUE(press(100, 100));
    EXPECT_TRUE(eventually([&] { return mark() == 0xA55A; }, WAIT_MS));
    EXPECT_EQ(backup_memory(HELD + 2)[HELD], 0x5A);
    stop_panel();

    ASSERT_TRUE(board_dip_set_value(*board_model_of(PANEL_MODEL), 0));
    ASSERT_TRUE(start_panel());
    EXPECT_EQ(mark(), 0x6996);
    const std::vector<uint8_t> after = backup_memory(HELD + 2);
    EXPECT_EQ(after[HELD], 0);
    EXPECT_EQ(after[HELD + 1], 0);
}

// Leaving the settings without an edit writes nothing: the configuration
// file and the user LCD file (made at start-up) keep their bytes and
// times. After a change of the serial speed alone, leaving rewrites both.
TEST_F(PanelTouchCheck, LeavingTheSettingsWritesOnlyWhatChanged) {
    SKIP_ON_QV310();
    install_menu(settings_screen());
    const std::string config = "/qv/data/user/02-04-00000000", user_lcd = "/qv/data/system/01-61-00000000";
    ASSERT_TRUE(start_check());
    ASSERT_TRUE(root.exists(user_lcd));
    const std::vector<uint8_t> config_bytes = root.read_file(config), lcd_bytes = root.read_file(user_lcd);
    const auto config_time = std::filesystem::last_write_time(root.path(config));
    const auto lcd_time = std::filesystem::last_write_time(root.path(user_lcd));
    ASSERT_TRUE(press(500, 100));
    // The save ran on the main loop before the release was read.
    EXPECT_EQ(root.read_file(config), config_bytes);
    EXPECT_EQ(std::filesystem::last_write_time(root.path(config)), config_time);
    EXPECT_EQ(root.read_file(user_lcd), lcd_bytes);
    EXPECT_EQ(std::filesystem::last_write_time(root.path(user_lcd)), lcd_time);

    ASSERT_TRUE(press(100, 100));
    ASSERT_TRUE(press(500, 100));
    EXPECT_TRUE(eventually([&] { return root.read_file(config) != config_bytes; }, WAIT_MS));
    EXPECT_TRUE(eventually([&] { return std::filesystem::last_write_time(root.path(user_lcd)) != lcd_time; }, WAIT_MS));
    EXPECT_EQ(root.read_file(user_lcd).size(), 28u);
}

// Changing only the system-menu language: leaving the settings rewrites
// the configuration file and the user LCD file, whose byte 27 (the default
// menu language) now holds the new language. The configuration file has no
// field for the menu language (its writer keeps every section that could
// carry one), so only its rewrite is seen there.
TEST_F(PanelTouchCheck, LeavingTheSettingsAfterALanguageChangeRewritesBothFiles) {
    SKIP_ON_QV310();
    constexpr uint8_t NEW_LANG = 2;
    install_menu(language_screen(NEW_LANG));
    const std::string config = "/qv/data/user/02-04-00000000", user_lcd = "/qv/data/system/01-61-00000000";
    ASSERT_TRUE(start_check());
    ASSERT_TRUE(root.exists(user_lcd));
    const std::vector<uint8_t> lcd_bytes = root.read_file(user_lcd);
    ASSERT_EQ(lcd_bytes.size(), 28u);
    ASSERT_NE(lcd_bytes[27], NEW_LANG);
    const auto config_time = std::filesystem::last_write_time(root.path(config));
    const auto lcd_time = std::filesystem::last_write_time(root.path(user_lcd));

    ASSERT_TRUE(press(100, 100));
    ASSERT_TRUE(press(500, 100));
    EXPECT_TRUE(eventually([&] { return std::filesystem::last_write_time(root.path(config)) != config_time; },
                           WAIT_MS));
    EXPECT_TRUE(eventually([&] { return std::filesystem::last_write_time(root.path(user_lcd)) != lcd_time; }, WAIT_MS));
    const std::vector<uint8_t> now = root.read_file(user_lcd);
    ASSERT_EQ(now.size(), 28u);
    EXPECT_EQ(now[27], NEW_LANG);
    // Nothing else of the record changed: the LCD values and the touch range.
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + 27, lcd_bytes.begin()));
}

// The shipment start without a shipment LCD file: the error beep, every
// time (the state stays "file missing").
TEST_F(PanelTouchCheck, TheShipmentStartWithoutItsLcdFileSoundsTheErrorBeep) {
    install_menu(shipment_start_screen());
    ASSERT_TRUE(start_check());
    ASSERT_FALSE(root.exists("/qv/data/system/01-60-00000000"));
    ASSERT_TRUE(touch(100, 100));
    ASSERT_TRUE(touch(100, 100));
    EXPECT_EQ(beeps(), (std::vector<int>{2, 2}));
}
