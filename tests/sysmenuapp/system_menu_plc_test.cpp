// The PLC monitor of the shipped system menu against the ZB PLC simulator
// (unit 1 on a pseudo-terminal, the selected target PLC): reached from the
// top screen through the PLC menu, its easy monitor shows the value of the
// simulator's D word, and a forced ON of the forced list's row reaches the
// simulator as forcing of that device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "kernel/endian.h"
#include "kernel/model.h"
#include "support/password_file.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "system_menu_fixture.h"
#include "zbsim.h"

namespace {

using sysmenu::SCREEN_TOP;

constexpr uint16_t SCREEN_SHARED_MEMORY = 0xE503;
constexpr uint16_t SCREEN_EASY_MONITOR = 0xE508;
constexpr uint16_t SCREEN_DEVICE_SETTING = 0xE509;
constexpr uint16_t SCREEN_ENTRY_MONITOR = 0xE50A;
constexpr uint16_t SCREEN_FORCED = 0xE50B;
constexpr uint32_t D_EASY = 300;
constexpr uint32_t LEVEL_WORD = 200;
// Rows the easy and entry monitors show at a time.
constexpr int MONITOR_ROWS = PANEL_MODEL == MODEL_QV310 ? 1 : 3;
// The mask the PC tool masks passwords with (the panel's default).
constexpr std::array<uint8_t, 8> kToolMask = {0x5A, 0xC3, 0x96, 0x3C, 0xA5, 0x69, 0xF0, 0x0F};

// An entry of the entry monitor's list: a D word and its display style.
struct Entry {
    uint32_t addr;
    uint32_t style;
};

// The monitor setting (system data file 0x62): register 0 in decimal,
// shared memory 0, the easy monitor on D300 style 0 (US1), the entry list
// `entries` (the rest unused: D100 with the unused style 11), and the
// forced list's one row Y0012 with its state not known; every device of
// unit 1 (8-byte form: slot 0, index 0, station 1; QV350's 7-byte form:
// port 0, unit 1), its address little-endian.
std::vector<uint8_t> monitor_setting(const std::vector<Entry>& entries = {}) {
    const size_t dev = kOldForm ? 7 : 8, item = dev + 4;
    const size_t forced_at = 30 + item + 1 + 32 * item;
    std::vector<uint8_t> f(forced_at + 1 + 16 * item, 0);
    put_be32(f.data(), uint32_t(f.size() - 4));
    put_be32(f.data() + 4, uint32_t(f.size() - 8));
    f[8] = 1;
    f[9] = 0x62;
    put_le32(f.data() + 16, 1);
    auto put_dev = [&](size_t at, uint8_t type, uint32_t addr) {
        f[at + dev - 6] = 1;
        f[at + dev - 5] = type;
        put_le32(f.data() + at + dev - 4, addr);
    };
    put_dev(30, 38, D_EASY);
    f[30 + item] = uint8_t(entries.size());
    for (size_t i = 0; i < 32; ++i) {
        const bool used = i < entries.size();
        put_dev(31 + item + i * item, 38, used ? entries[i].addr : 100);
        put_le32(f.data() + 31 + item + i * item + dev, used ? entries[i].style : 11);
    }
    f[forced_at] = 1;
    for (int i = 0; i < 16; ++i) {
        const size_t at = forced_at + 1 + size_t(i) * item;
        put_dev(at, i == 0 ? 1 : 2, i == 0 ? 0x0012 : 0x0100);
        put_le32(f.data() + at + dev, i == 0 ? 3 : 4);
    }
    return f;
}

// The panel model code of this build's portrait (vertical-mount) variant.
constexpr unsigned PORTRAIT_HMX = PANEL_MODEL == MODEL_QV350 ? 177 : PANEL_MODEL == MODEL_QV310 ? 186 : 201;

// The machine configuration (`type_hmx` the panel model code): ZB unit 1 on the PLC port (its communication
// errors kept out of the error box), no histories; with `security` the
// operator security on, the level written to D200, logout after 1 x 10 s.
std::vector<uint8_t> configuration(bool security, unsigned type_hmx = model::zef_code) {
    ConfigFile f;
    zb_config_head(f, type_hmx, 0);
    f.u32(0).u8(0);  // no alarm history
    f.u32(0).u8(0);  // no line history
    if (security) {
        ConfigFile sec;
        sec.u8(1).u8(1).dev(zb_unit1(0x26, LEVEL_WORD)).u8(0x20).u8(0).u8(1).u8(0).u8(0);
        f.section(8, sec.bytes);
    }
    f.end();
    return f.finish();
}

class SystemMenuPlc : public SystemMenuRun {
protected:
    zbsim::Simulator sim{1};

    void SetUp() override {
        SystemMenuRun::SetUp();
        std::string slave;
        ASSERT_GE(sim.open_pty(&slave), 0);
        link_serial(slave);
        root.write_file("/qv/data/user/02-04-00000000", configuration(false));
        place_driver("plcdrv_zb.so.1.0.0");
        // The built-in ZB driver, which the PLC menu's ZB monitor makes
        // current, is the one mkroot installed.
        ASSERT_TRUE(root.exists("/qv/plc_driver/plcdrv_zb.so.1.0.0"));
        // Station 1 of the PLC port (driver slot 0) is the target PLC.
        root.write_file("/usr/local/bin/selectplc.dat", std::vector<uint8_t>{'0', '\n', '1', '\n'});
        root.write_file("/qv/data/system/01-62-00000000", monitor_setting());
        sim.set_word(zbsim::DATA_D, D_EASY, 1234);
        sim.set_remote_mode(true);
    }
    void TearDown() override {
        SystemMenuRun::TearDown();
        sim.stop();
    }
    // Types the keys on the screen's keyboard, each shown as typed;
    // `last` the picture after the last key.
    bool type(uint16_t number, const std::vector<std::string>& keys, Picture* last = nullptr) {
        for (const std::string& k : keys) {
            Picture typed;
            if (!press_changes(number, k, &typed)) return false;
            if (last != nullptr) *last = typed;
        }
        return true;
    }
    // The pixels inside the field of a screen labelled `label`.
    std::vector<uint8_t> field_pixels(const Picture& p, uint16_t number, const std::string& label) {
        std::vector<uint8_t> out;
        for (const sysmenu::Element& f : screen(number).fields) {
            if (f.label != label) continue;
            for (int y = f.y; y < f.y + f.h; ++y) {
                const uint8_t* row = &p.rgb[3 * (size_t(y) * size_t(p.width) + size_t(f.x))];
                out.insert(out.end(), row, row + 3 * size_t(f.w));
            }
        }
        return out;
    }
    // Whether the field shows the input cursor: a mostly dark character
    // cell (an inverted one when it holds a digit; the glyphs' strokes
    // alone are one or two pixels wide) after its last digit, which on a
    // short field reaches past the frame.
    static bool has_cursor(const Picture& p, const sysmenu::Element& f) {
        auto dark = [&](int x, int y) {
            const uint8_t* c = &p.rgb[3 * (size_t(y) * size_t(p.width) + size_t(x))];
            return c[0] < 64 && c[1] < 64 && c[2] < 64;
        };
        for (int y = f.y + 2; y + 12 <= f.y + f.h - 2; ++y)
            for (int x = f.x + 2; x + 7 <= std::min(p.width, f.x + f.w + 8); ++x) {
                int n = 0;
                for (int dy = 0; dy < 12; ++dy)
                    for (int dx = 0; dx < 7; ++dx) n += dark(x + dx, y + dy) ? 1 : 0;
                if (n >= 60) return true;
            }
        return false;
    }
    // Starts the input of field `label` (a tap, unless the input moved
    // there by itself after the previous field), types `keys` and ENT (the
    // field's cursor goes), each step seen on the LCD.
    bool enter(uint16_t number, const std::string& label, const std::vector<std::string>& keys) {
        for (const sysmenu::Element& f : screen(number).fields) {
            if (f.label != label) continue;
            Picture now;
            bool open = eventually([&] { return dump_screen(&now) && has_cursor(now, f); }, 1000);
            for (int attempt = 0; attempt < 3 && !open; ++attempt) {
                tap(f.centre_x(), f.centre_y());
                open = eventually([&] { return dump_screen(&now) && has_cursor(now, f); }, PRESS_TAKEN_MS);
            }
            if (!open) {
                ADD_FAILURE() << "the input of " << label << " did not start";
                return false;
            }
            if (!type(number, keys)) {
                ADD_FAILURE() << "typing into " << label << " did not show";
                return false;
            }
            bool taken = false;
            for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
                press(number, "ENT");
                taken = eventually([&] { return dump_screen(&now) && !has_cursor(now, f); }, PRESS_TAKEN_MS);
            }
            if (!taken) ADD_FAILURE() << "ENT on " << label << " did not show";
            return taken;
        }
        ADD_FAILURE() << "no field " << label;
        return false;
    }
    // The menu's top, PLC, then the ZB monitor's menu once it shows the
    // PLC's status byte (RUN with mode changes allowed: 81).
    bool open_zb_monitor() {
        Picture menu;
        return open_menu("top_zb") && press_to(SCREEN_TOP, "PLC", "plc_menu") &&
               press_changes(sysmenu::SCREEN_PLC_MENU, "ZB monitor", &menu) && shows("monitor_menu");
    }
    bool press_until(uint16_t number, const std::string& label, const std::function<bool()>& done) {
        // Pressed again only while the LCD shows what it showed before
        // (the press was not taken): a second press on a screen the first
        // one changed would land on another button.
        Picture before, now;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!dump_screen(&before)) return false;
            press(number, label);
            if (eventually(done, PRESS_TAKEN_MS)) return true;
            if (!dump_screen(&now) || now.rgb != before.rgb) return eventually(done, PRESS_TAKEN_MS);
        }
        return false;
    }
};

TEST_F(SystemMenuPlc, MonitorShowsADeviceValueAndAForcedWriteReachesThePlc) {
    start();
    ASSERT_TRUE(open_zb_monitor()) << output();
    // The easy monitor's row 0 is D300, which holds 1234.
    ASSERT_TRUE(press_to(sysmenu::SCREEN_MONITOR_MENU, "Easy", "easy_monitor")) << output();
    // The rows' values follow the display style: four steps on, H1 shows
    // 1234 as the hexadecimal 4D2.
    for (int step = 0; step < 4; ++step) {
        Picture styled;
        ASSERT_TRUE(press_changes(SCREEN_EASY_MONITOR, "Style+", &styled)) << output();
    }
    ASSERT_TRUE(shows("easy_monitor_hex")) << output();
    ASSERT_TRUE(press_to(SCREEN_EASY_MONITOR, "Back", "monitor_menu")) << output();
    // The forced list's row 0 (Y0012: word 1, bit 2) forced on.
    Picture forced;
    ASSERT_TRUE(press_changes(sysmenu::SCREEN_MONITOR_MENU, "Forced I/O", &forced)) << output();
    ASSERT_TRUE(press_until(SCREEN_FORCED, "ON", [&] { return sim.forcing(); })) << output();
    EXPECT_EQ(sim.forced_list(), std::vector<std::string>{"Y0012"});
    EXPECT_TRUE(sim.get_bit(zbsim::RELAY_Y, 18));
}

// The entry monitor as the operator meets it: the stored entry D400 in the
// binary style shows all its 16 digits, the unused rows show no value,
// and a device set on an unused row (the device setting's default, D100 in
// US1) shows its value. On the shared-memory screen a value typed on its
// keyboard is written to the word that slot, bank and address name.
TEST_F(SystemMenuPlc, EntryMonitorRowsShowTheirValuesAndSharedMemoryTakesAValue) {
    root.write_file("/qv/data/system/01-62-00000000", monitor_setting({{400, 6}}));
    sim.set_word(zbsim::DATA_D, 400, 0xA5C3);
    sim.set_word(zbsim::DATA_D, 100, 7);
    // Slot 1, bank 0, address 0 of the shared memory.
    constexpr uint32_t SHARED_WORD = 1u << 20;
    sim.set_word(zbsim::AREA_37, SHARED_WORD, 55);
    start();
    ASSERT_TRUE(open_zb_monitor()) << output();
    // Row 0: "1010 0101 1100 0011"; rows 1 and 2: "--" and an empty value.
    ASSERT_TRUE(press_to(sysmenu::SCREEN_MONITOR_MENU, "Entry", "entry_monitor")) << output();
    // The first unused row; QV310 shows one row, the unused one on the
    // next page.
    int unused_row = 1;
    if (MONITOR_ROWS == 1) {
        ASSERT_TRUE(press_to(SCREEN_ENTRY_MONITOR, "Down", "entry_monitor_unused")) << output();
        unused_row = 0;
    }
    Picture setting;
    ASSERT_TRUE(press_changes(SCREEN_ENTRY_MONITOR, "Device", &setting, unused_row)) << output();
    ASSERT_TRUE(press_to(SCREEN_DEVICE_SETTING, "Set", "entry_monitor_set")) << output();
    ASSERT_TRUE(press_to(SCREEN_ENTRY_MONITOR, "Back", "monitor_menu")) << output();

    Picture shared;
    ASSERT_TRUE(press_changes(sysmenu::SCREEN_MONITOR_MENU, "Shared mem", &shared)) << output();
    ASSERT_TRUE(press_to(SCREEN_SHARED_MEMORY, "Slot+", "shared_memory")) << output();
    ASSERT_TRUE(enter(SCREEN_SHARED_MEMORY, "Value", {"4", "2"})) << output();
    EXPECT_TRUE(eventually([&] { return sim.get_word(zbsim::AREA_37, SHARED_WORD) == 42; }, 15000))
        << sim.get_word(zbsim::AREA_37, SHARED_WORD) << output();
    EXPECT_EQ(sim.get_word(zbsim::AREA_37, 0), 0);
    ASSERT_TRUE(press_to(SCREEN_SHARED_MEMORY, "Back", "monitor_menu")) << output();
}

// The device setting takes an address typed on its keyboard: the first
// entry row, D400, set to D120 by typing 120 and ENT, shows D120's value
// after Set. Back on the value keyboard that a row's Change opened returns
// to the entry monitor.
TEST_F(SystemMenuPlc, TheDeviceSettingTakesATypedAddressAndTheKeyboardGoesBackToItsRow) {
    root.write_file("/qv/data/system/01-62-00000000", monitor_setting({{400, 0}}));
    sim.set_word(zbsim::DATA_D, 400, 4);
    sim.set_word(zbsim::DATA_D, 120, 321);
    start();
    ASSERT_TRUE(open_zb_monitor()) << output();
    ASSERT_TRUE(press_to(sysmenu::SCREEN_MONITOR_MENU, "Entry", "entry_monitor_d400")) << output();
    Picture setting;
    ASSERT_TRUE(press_changes(SCREEN_ENTRY_MONITOR, "Device", &setting)) << output();
    ASSERT_TRUE(shows("device_setting_d400")) << output();
    ASSERT_TRUE(enter(SCREEN_DEVICE_SETTING, "Address", {"1", "2", "0"})) << output();
    ASSERT_TRUE(shows("device_setting_d120")) << output();
    ASSERT_TRUE(press_to(SCREEN_DEVICE_SETTING, "Set", "entry_monitor_d120")) << output();

    Picture keyboard;
    ASSERT_TRUE(press_changes(SCREEN_ENTRY_MONITOR, "Change", &keyboard)) << output();
    ASSERT_TRUE(press_to(0xE506, "Back", "entry_monitor_d120")) << output();
    EXPECT_EQ(sim.get_word(zbsim::DATA_D, 120), 321);
}

// A moment's silence of the PLC (its errors kept out of the error box)
// while the entry monitor shows: once the PLC answers again, a row's Change
// opens the value keyboard, as before the silence.
TEST_F(SystemMenuPlc, TheMonitorsKeyboardOpensAgainOnceTheSilentPlcAnswers) {
    root.write_file("/qv/data/system/01-62-00000000", monitor_setting({{400, 0}}));
    sim.set_word(zbsim::DATA_D, 400, 4);
    start();
    ASSERT_TRUE(open_zb_monitor()) << output();
    ASSERT_TRUE(press_to(sysmenu::SCREEN_MONITOR_MENU, "Entry", "entry_monitor_d400")) << output();
    // Every request of the next 6 s answered 3 s late: the panel gives
    // each up (1 s, 2 retries) and raises its time-out. The last late
    // answer goes 9 s from now; later requests are answered on time.
    sim.answer_late(3000, 6000);
    const auto on_time = std::chrono::steady_clock::now() + std::chrono::seconds(9);
    ASSERT_TRUE(eventually([&] { return std::chrono::steady_clock::now() >= on_time; }, 20000));
    const size_t late_ones = sim.requests().size();
    ASSERT_TRUE(eventually([&] { return sim.requests().size() >= late_ones + 3; }, 60000)) << output();
    ASSERT_TRUE(shows("entry_monitor_d400")) << output();
    Picture keyboard;
    ASSERT_TRUE(press_changes(SCREEN_ENTRY_MONITOR, "Change", &keyboard)) << output();
    ASSERT_TRUE(press_to(0xE506, "Back", "entry_monitor_d400")) << output();
}

TEST_F(SystemMenuPlc, ALoginWithAStoredPasswordRaisesTheLevel) {
    root.write_file("/qv/data/user/02-04-00000000", configuration(true));
    root.write_file(kPasswordFilePath, password_file("Ops", {{1, "day shift", 3, "42"}, {2, "", 7, "77"}}, kToolMask));
    sim.set_word(zbsim::DATA_D, LEVEL_WORD, 0xFFFF);
    start();
    // Logged out at the start: level 0.
    ASSERT_TRUE(eventually([&] { return sim.get_word(zbsim::DATA_D, LEVEL_WORD) == 0; }, 30000)) << output();
    ASSERT_TRUE(open_menu("top_zb")) << output();
    ASSERT_TRUE(press_to(SCREEN_TOP, "Login", "login")) << output();
    // User 2's password: level 7.
    for (const char* k : {"7", "7"}) {
        Picture typed;
        ASSERT_TRUE(press_changes(sysmenu::SCREEN_LOGIN, k, &typed)) << k << output();
    }
    EXPECT_TRUE(press_until(sysmenu::SCREEN_LOGIN, "ENT",
                            [&] { return sim.get_word(zbsim::DATA_D, LEVEL_WORD) == 7; }))
        << sim.get_word(zbsim::DATA_D, LEVEL_WORD) << output();
}

// User administration from the menu's Passwords button, typed on the
// screens' own keyboards as an operator types. The button asks for the top
// level: logged out, it opens the login screen, where the supervisor's
// password (user 9, level 15) logs in. Then user 2's password 77 becomes
// 56 in the password file (the other users and the comments as they were),
// and a login with 77 is refused while 56 gives user 2's level.
TEST_F(SystemMenuPlc, AChangedPasswordIsStoredAndOnlyTheNewOneLogsIn) {
    root.write_file("/qv/data/user/02-04-00000000", configuration(true));
    const std::vector<TestUser> users = {{1, "day shift", 3, "42"}, {2, "", 7, "77"}, {9, "admin", 15, "99"}};
    root.write_file(kPasswordFilePath, password_file("Ops", users, kToolMask));
    sim.set_word(zbsim::DATA_D, LEVEL_WORD, 0xFFFF);
    start();
    auto level_is = [&](uint16_t v) { return [this, v] { return sim.get_word(zbsim::DATA_D, LEVEL_WORD) == v; }; };
    ASSERT_TRUE(eventually(level_is(0), 30000)) << output();
    ASSERT_TRUE(open_menu("top_zb")) << output();
    ASSERT_TRUE(press_to(SCREEN_TOP, "Passwords", "login")) << output();
    ASSERT_TRUE(type(sysmenu::SCREEN_LOGIN, {"9", "9"})) << output();
    ASSERT_TRUE(press_until(sysmenu::SCREEN_LOGIN, "ENT", level_is(15))) << output();
    ASSERT_TRUE(shows("top_zb")) << output();

    ASSERT_TRUE(press_to(SCREEN_TOP, "Passwords", "users")) << output();
    // User 2 chosen: its level fills the form (the stored password is not
    // shown).
    ASSERT_TRUE(enter(sysmenu::SCREEN_USER_ADMIN, "User", {"2"})) << output();
    ASSERT_TRUE(enter(sysmenu::SCREEN_USER_ADMIN, "New", {"5", "6"})) << output();
    // The new password shows as two asterisks, not as its digits.
    EXPECT_TRUE(shows("users_new_masked")) << output();
    ASSERT_TRUE(enter(sysmenu::SCREEN_USER_ADMIN, "Again", {"5", "6"})) << output();
    std::vector<TestUser> changed = users;
    changed[1].pass = "56";
    const std::vector<uint8_t> file = password_file("Ops", changed, kToolMask);
    EXPECT_TRUE(press_until(sysmenu::SCREEN_USER_ADMIN, "Update", [&] { return root.read_file(kPasswordFilePath) == file; }))
        << output();
    // Once its message has gone, the form shows user 2 with the password
    // fields cleared.
    EXPECT_TRUE(shows("users_2")) << output();
    ASSERT_TRUE(press_to(sysmenu::SCREEN_USER_ADMIN, "Back", "top_zb")) << output();

    // The old password: refused (the login screen stays, the level too).
    ASSERT_TRUE(press_to(SCREEN_TOP, "Login", "login")) << output();
    Picture typed_old, empty, typed_new;
    ASSERT_TRUE(type(sysmenu::SCREEN_LOGIN, {"7", "7"}, &typed_old)) << output();
    Picture refused;
    ASSERT_TRUE(press_changes(sysmenu::SCREEN_LOGIN, "ENT", &refused)) << output();
    EXPECT_TRUE(shows("login")) << output();
    ASSERT_TRUE(dump_screen(&empty));
    EXPECT_EQ(sim.get_word(zbsim::DATA_D, LEVEL_WORD), 15);
    // The new one: user 2's level 7.
    ASSERT_TRUE(type(sysmenu::SCREEN_LOGIN, {"5", "6"}, &typed_new)) << output();
    // Masked: two typed digits show the same whatever they are (seen in the
    // same phase of the blinking cursor), and not as the empty field.
    const std::vector<uint8_t> shown_old = field_pixels(typed_old, sysmenu::SCREEN_LOGIN, "Password");
    ASSERT_FALSE(shown_old.empty());
    Picture now;
    EXPECT_TRUE(eventually(
        [&] { return dump_screen(&now) && field_pixels(now, sysmenu::SCREEN_LOGIN, "Password") == shown_old; }, 5000));
    EXPECT_FALSE(field_pixels(empty, sysmenu::SCREEN_LOGIN, "Password") ==
                 field_pixels(typed_new, sysmenu::SCREEN_LOGIN, "Password"));
    EXPECT_TRUE(press_until(sysmenu::SCREEN_LOGIN, "ENT", level_is(7)))
        << sim.get_word(zbsim::DATA_D, LEVEL_WORD) << output();
}

// The portrait panel: the gesture (its corners one on, clockwise) opens
// the top screen, drawn upright for the turned LCD, and each of its buttons
// reaches its screen, drawn so too (the touch calibration stays landscape),
// and that screen's way back returns, against golden pictures of the LCD.
TEST_F(SystemMenuPlc, PortraitPanelWalksEveryScreenOfTheTopAndBack) {
    root.write_file("/qv/data/user/02-04-00000000", configuration(false, PORTRAIT_HMX));
    use_portrait();
    ASSERT_EQ(panelsim({"rtc", "set", "2024-03-05", "06:07:08", "hold"}).status, 0);
    start();
    ASSERT_TRUE(open_menu("top_portrait")) << output();
    const struct {
        const char* button;
        const char* picture;
        uint16_t screen;
    } walk[] = {
        {"Settings", "settings_portrait", sysmenu::SCREEN_SETTINGS},
        {"Clock", "clock_portrait", sysmenu::SCREEN_CLOCK},
        {"Brightness", "brightness_portrait", sysmenu::SCREEN_BRIGHTNESS},
        {"Touch", "calibration_portrait", sysmenu::SCREEN_CALIBRATION},
        {"Tests", "tests_portrait", sysmenu::SCREEN_TESTS},
        {"Clear", "memory_clear_portrait", sysmenu::SCREEN_MEMORY_CLEAR},
        {"SD card", "sd_menu_portrait", sysmenu::SCREEN_SD_MENU_PLAIN},
        {"PLC", "plc_menu_portrait", sysmenu::SCREEN_PLC_MENU},
        {"LCD", "lcd_adjust_portrait", sysmenu::SCREEN_LCD_ADJUST},
    };
    for (const auto& w : walk) {
        SCOPED_TRACE(w.button);
        ASSERT_TRUE(press_to(SCREEN_TOP, w.button, w.picture)) << output();
        ASSERT_TRUE(press_to(w.screen, "Back", "top_portrait")) << output();
    }
}

}  // namespace
