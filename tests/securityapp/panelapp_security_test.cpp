// Operator security end to end on the host board: panelapp with the ZB
// driver, its PLC line a pseudo-terminal served by the ZB PLC simulator
// (unit 1), security on with the level written to D200 and an automatic
// logout after 1 x 10 s. Screen 0 holds three set switches:
//   A  level 2, refused with the login screen of login number 3 (R5)
//   B  level 5, refused with the error beep (R6)
//   C  level 0, always allowed (R7)
// The system-menu file holds login screens 0xE400 (blue, a decoy) and
// 0xE403 (green) with an 8-character password input and a keyboard of the
// keys "4", "2" and enter, the message of a refused password, and the
// system menu's top screen 0xE0FF, whose data displays show the
// system-menu words. The operator password file holds user 1 (level 3,
// "42") and user 2 (level 7, "77").
//
// panelapp runs in its own process, whose clock a test cannot steer: the
// logout waits the smallest delay the setting gives, 1 x 10 s.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "board/board_buzzer.h"
#include "board/board_fb.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "firmware/emmc_image.h"
#include "kernel/model.h"
#include "scansupport/menu_file.h"
#include "scansupport/screen_file.h"
#include "support/password_file.h"
#include "support/fb_golden.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "support/touch_tap.h"

namespace {

namespace sf = screenfile;
using Clock = std::chrono::steady_clock;

constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr sf::PixelForm kPixels = PANEL_RGB565 ? sf::PixelForm::rgb565 : sf::PixelForm::code64;
constexpr int WAIT_MS = 60000;

// The mask the PC tool masks passwords with; the panel's password-mask
// setting has the same default.
constexpr std::array<uint8_t, 8> kToolMask = {0x5A, 0xC3, 0x96, 0x3C, 0xA5, 0x69, 0xF0, 0x0F};

constexpr uint8_t D_WORD = 0x26;
constexpr uint8_t R_BIT = 0x02;
constexpr uint32_t LEVEL_WORD = 200;               // level_dev: D200
constexpr uint32_t BIT_A = 5, BIT_B = 6, BIT_C = 7;  // R5, R6, R7
constexpr uint32_t STATUS_WORD = 22;               // basic-communication bit area R20, word +2
constexpr uint16_t STATUS_LOGIN = 1u << 3;         // the login screen is shown
constexpr int LOGIN_NUM = 3;

// Colours of screen records: the third byte is the colour code on the
// 64-colour models, RGB565 takes 5-6-5 components.
constexpr sf::Rgb kBlack{0, 0, 0};
constexpr sf::Rgb kWhite = PANEL_RGB565 ? sf::Rgb{31, 63, 31} : sf::Rgb{0, 0, 0x3F};
constexpr sf::Rgb kBlue = PANEL_RGB565 ? sf::Rgb{0, 0, 31} : sf::Rgb{0, 0, 0x03};
constexpr sf::Rgb kGreen = PANEL_RGB565 ? sf::Rgb{0, 63, 0} : sf::Rgb{0, 0, 0x0C};
constexpr uint16_t kRedPixel = PANEL_RGB565 ? 0xF800 : 0x30;
constexpr uint16_t kBluePixel = PANEL_RGB565 ? 0x001F : 0x03;

// The switches: 60 x 30 at LCD x 200, 280, 360, y 60-89.
constexpr int kSwTop = 60, kSwW = 60, kSwH = 30;
int switch_left(int i) { return 200 + 80 * i; }

FileDev unit1(uint8_t type, uint32_t addr) {
    return kOldForm ? FileDev{0, 1, 0, type, addr} : FileDev{0, 0, 1, type, addr};
}

// The ZB head of these suites, no histories, and security on: the level to
// D200, panel-wide denied action 2 with login screen 0, no logout screen,
// logout after 1 x 10 s, no cancel timers.
std::vector<uint8_t> configuration() {
    ConfigFile f;
    zb_config_head(f);
    f.u32(0).u8(0);  // no alarm history
    f.u32(0).u8(0);  // no line history
    ConfigFile sec;
    sec.u8(1).u8(1).dev(unit1(D_WORD, LEVEL_WORD)).u8(0x20).u8(0).u8(1).u8(0).u8(0);
    f.section(8, sec.bytes);
    f.end();
    return f.finish();
}

sf::Dev plc_dev(uint8_t type, uint32_t addr) {
    sf::Dev d;
    d.station = 1;
    d.type = type;
    d.addr = addr;
    return d;
}

sf::Dev internal(uint8_t type, uint32_t addr) {
    sf::Dev d;
    d.type = type;
    d.addr = addr;
    return d;
}

// Display area as the records give it: left x, bottom y, width - 1, height - 1.
sf::Box area(int x, int top, int w, int h) {
    return sf::Box{int16_t(x), int16_t(top + h - 1), int16_t(w - 1), int16_t(h - 1)};
}

// A set switch: its picture is directory row i; security byte: operation
// level in the high nibble; denial byte: denied action high, login number
// low.
sf::Bytes set_switch(int i, uint32_t bit, uint8_t level, uint8_t action, uint8_t login) {
    const int x = switch_left(i);
    sf::Part p(34, kForm);
    p.u16(unsigned(i)).u8(2).text("SW").u8(0);
    p.u8(0x00).dev(plc_dev(R_BIT, bit));                  // set
    p.u8(0);                                              // no interlock
    p.u8(1).u16(unsigned(x)).u16(kSwTop).u16(unsigned(x + kSwW - 1)).u16(kSwTop + kSwH - 1);
    p.u8(0).u8(0).u8(0);                                  // always shown, no reverse, beep
    p.reverse_normal(0).reverse_condition(0);
    p.u8(unsigned(level << 4)).u8(unsigned(action << 4 | login));
    p.display_not(0, area(x, kSwTop, kSwW, kSwH), 0);
    return p.end();
}

std::vector<uint8_t> switch_screen() {
    sf::ScreenFile f(0, kForm);
    f.attribute.back_color = kBlack;
    f.attribute.pattern = 10;
    for (int i = 0; i < 3; ++i) {
        sf::DirectoryRow r;
        r.code = 34;
        r.number = uint16_t(i);
        r.variants = {sf::Variant{0, sf::solid_bitmap(kPixels, switch_left(i) + model::canvas_margin, kSwW, kSwH,
                                                      kRedPixel),
                                  {}}};
        f.add_row(r);
    }
    f.add_part(set_switch(0, BIT_A, 2, 2, LOGIN_NUM));
    f.add_part(set_switch(1, BIT_B, 5, 1, 0));
    f.add_part(set_switch(2, BIT_C, 0, 0, 0));
    return f.bytes();
}

// ---- the login screen ---------------------------------------------------------------

constexpr uint8_t kPartData = 0x21;
constexpr uint8_t kPartKeyboard = 48;
constexpr uint8_t kInputOn = 0x01;
constexpr uint8_t kFieldLogin = '3';  // the login password field of a login screen
constexpr uint8_t kTypeAsc = 0x05;
constexpr uint8_t kTypeUs16 = 0x01;
constexpr uint8_t kKeyCharacter = 0x20;
constexpr uint8_t kKeyEnter = 13;

// The password field: 8 characters of 8 x 16 at LCD x 200-263, y 44-59.
constexpr int kFieldX = 200, kFieldBottom = 59;
// Keyboard 0: corner LCD (20, 80), 300 x 100; keys 60 x 50 at LCD x 32,
// 104 and 176, y 90-139.
constexpr int kKbX = 20, kKbY = 80, kKbW = 300, kKbH = 100;
constexpr int kKeyTop = 90, kKeyW = 60, kKeyH = 50;
int key_left(int i) { return 32 + 72 * i; }

// A data part of `digits` characters (or digits) in the 8 x 16 font, white
// on black, its bottom-left pixel at LCD (x, bottom).
sf::Bytes data_part(unsigned number, uint8_t type, unsigned digits, const sf::Dev& dev, int x, int bottom,
                    uint8_t input) {
    sf::Part p(kPartData, kForm);
    p.u16(number).u8(0).u8(0).u8(digits).u8(input).u8(0).u8(0);   // keyboard 0
    p.font(0x01, 0).u8(0).u8(0x80).u8(type);                        // no decimals, zero suppression
    if (type == kTypeUs16) p.u8(0);                                 // no scaling
    p.dev(dev);
    p.u8(0).rgb(kWhite).u8(1).rgb(kBlack);
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
    p.u16(unsigned(x)).u16(unsigned(bottom));
    return p.end();
}

sf::Bytes key(int i, uint8_t code, uint32_t picture_bytes) {
    const int x = key_left(i) - kKbX;
    const int top = kKeyTop - kKbY;
    sf::Part p(34, kForm);
    p.u16(0).u8(0).u8(0);
    p.u8(kKeyCharacter).u8(code);
    p.u8(0);
    p.u8(1).u16(unsigned(x)).u16(unsigned(top)).u16(unsigned(x + kKeyW - 1)).u16(unsigned(top + kKeyH - 1));
    p.u8(0).u8(0).u8(0);
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);
    p.display_not(0, area(x, top, kKeyW, kKeyH), picture_bytes);
    return p.end();
}

sf::Bytes keyboard(uint32_t picture_bytes) {
    sf::Part p(kPartKeyboard, kForm);
    p.u16(0).u8(2).text("KB").u8(0).u8(0).u8(4).u8(3).u8(1);  // keyboard 0, shown for an entry only
    p.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u16(0).u8(0).u8(0);
    p.u16(kKbX).u16(kKbY).u16(kKbW).u16(kKbH).u8(1);
    sf::Writer keys(kForm);
    keys.raw(key(0, '4', picture_bytes)).raw(key(1, '2', picture_bytes)).raw(key(2, kKeyEnter, picture_bytes));
    p.u32(uint32_t(keys.bytes().size() + 5)).u8(3).raw(keys.bytes());
    return p.end();
}

// Login screen 0xE400 + n, stored in the menu file as 0x0400 + n.
sf::Bytes login_screen(int n, const sf::Rgb& back) {
    sf::ScreenFile f(uint16_t(0x0400 + n), kForm);
    f.location = 1;
    f.attribute.version = 1040;
    f.attribute.back_color = back;
    f.attribute.pattern = 10;
    sf::DirectoryRow k;
    k.code = 34;
    k.variants = {sf::Variant{
        0, sf::solid_bitmap(kPixels, key_left(0) + model::canvas_margin, kKeyW, kKeyH, kBluePixel), {}}};
    f.add_row(k);
    const uint32_t bytes = uint32_t(k.variants[0].bitmap.size());
    // The login field as the PC tool writes it: format '3', input on; the
    // compiler gives it system-menu word 161 and starts its input when the
    // login screen opens.
    f.add_part(data_part(0, kFieldLogin, 8, internal(0xA6, 900), kFieldX, kFieldBottom, kInputOn));
    f.add_part(keyboard(bytes));
    return f.bytes();
}

// ---- the system menu's top screen ----------------------------------------------------

// Rows of 8 x 16 text at x 16, bottoms 31, 55, ..., 151 (LCD).
constexpr int kTopX = 16;
int row_bottom(int r) { return 31 + 24 * r; }

// 0xE0FF, stored as 0x00FF, its name binding the menu's wake-up (0x1001).
// Its data parts name the user's internal types 0xA6 (words) and 0xA2,
// which the compiler turns into the system-menu areas 0xAF and 0xAE.
sf::Bytes top_screen() {
    sf::ScreenFile f(0x00FF, kForm);
    f.location = 1;
    f.attribute.back_color = kBlack;
    f.attribute.pattern = 10;
    const std::string name = "#SYSM1001";
    f.attribute.name = sf::Bytes(name.begin(), name.end());
    unsigned n = 0;
    auto text = [&](uint32_t word, unsigned chars, int x, int r) {
        f.add_part(data_part(n++, kTypeAsc, chars, internal(0xA6, word), x, row_bottom(r), 0));
    };
    auto number = [&](uint8_t type, uint32_t word, unsigned digits, int x, int r) {
        f.add_part(data_part(n++, kTypeUs16, digits, internal(type, word), x, row_bottom(r), 0));
    };
    text(0, 6, kTopX, 0);      // firmware version
    text(140, 13, kTopX, 1);   // driver name
    text(10, 4, kTopX, 2);     // driver version
    text(21, 4, kTopX, 3);     // unit number
    number(0xA6, 23, 1, kTopX + 40, 3);   // unit number does not apply
    for (int o = 0; o < 4; ++o) number(0xA6, uint32_t(60 + o), 3, kTopX + 32 * o, 4);  // IP address
    number(0xA2, 5, 5, kTopX, 5);         // bits 80-95: 94 in the menu, 95 the port bit
    return f.bytes();
}

// The pop-up of a refused login password, 0xE10A (stored as 0x010A):
// blank here.
sf::Bytes message_screen() {
    sf::ScreenFile f(0x010A, kForm);
    f.location = 1;
    return f.bytes();
}

std::vector<uint8_t> menu_file() {
    std::vector<uint8_t> menu = sf::minimal_menu_file();
    for (const sf::Bytes& r : {login_screen(0, kBlue), login_screen(LOGIN_NUM, kGreen), top_screen(), message_screen()})
        menu.insert(menu.end(), r.begin(), r.end());
    return menu;
}

class PanelappSecurity : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", configuration());
        root.write_file("/qv/data/user/02-00-00000000", switch_screen());
        root.write_file("/qv/menu/horizontal.menu", menu_file());
        root.write_file(kPasswordFilePath, password_file("Ops", {{1, "day shift", 3, "42"}, {2, "", 7, "77"}},
                                                         kToolMask));
        // Firmware 0x2104 installed on side A, the side the new board boots.
        std::fstream emmc(root.path("/dev/mmcblk0"), std::ios::in | std::ios::out | std::ios::binary);
        emmc.seekp(EMMC_FIRM_VERSION_A_OFFSET);
        const char record[4] = {0x04, 0x21, 0x00, 0x00};
        emmc.write(record, sizeof record);
        ASSERT_TRUE(emmc.good());
        sim.set_word(zbsim::DATA_D, LEVEL_WORD, 0xFFFF);
    }

    std::vector<uint8_t> frame() const { return root.read_file("/dev/fb0"); }
    BOARD_RGB pixel(const std::vector<uint8_t>& fb, int x, int y) const {
        return board_fb_pixel(*board_model_of(PANEL_MODEL), fb.data(), x, y);
    }
    // The LCD shows colour (r, g, b) at (x, y).
    bool shows_colour(int x, int y, uint8_t r, uint8_t g, uint8_t b, int wait_ms = WAIT_MS) {
        const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
        auto last = Clock::now() - std::chrono::seconds(1);
        return eventually(
            [&] {
                if (Clock::now() - last < std::chrono::milliseconds(50)) return false;
                last = Clock::now();
                const auto fb = frame();
                if (fb.size() < board_fb_bytes(m)) return false;
                const BOARD_RGB c = pixel(fb, x, y);
                return c.red == r && c.green == g && c.blue == b;
            },
            wait_ms);
    }
    bool shows_switches() { return shows_colour(switch_left(0) + 1, kSwTop + 1, 255, 0, 0); }
    // Login screen 0xE403 is green, 0xE400 blue.
    bool shows_login_screen(int wait_ms = WAIT_MS) { return shows_colour(5, 185, 0, 255, 0, wait_ms); }

    // panelsim on this test's root (which mkroot did not make: the model
    // is named).
    int touch(int x, int y, int ms = 0) {
        std::vector<std::string> args = {"--model", PANEL_MODEL_NAME, "touch", std::to_string(x), std::to_string(y)};
        if (ms > 0) args.push_back(std::to_string(ms));
        return panelsim(args);
    }
    int release() { return panelsim({"--model", PANEL_MODEL_NAME, "release"}); }
    void tap(int x, int y) { ASSERT_TRUE(tap_lcd(pid, x, y, 300)) << "the panel did not take the tap at " << x << ", " << y; }
    void tap_switch(int i) { tap(switch_left(i) + kSwW / 2, kSwTop + kSwH / 2); }
    void tap_key(int i) { tap(key_left(i) + kKeyW / 2, kKeyTop + kKeyH / 2); }
    static void hold_for(int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        eventually([&] { return Clock::now() >= until; }, ms + 5000);
    }

    uint16_t level() const { return sim.get_word(zbsim::DATA_D, LEVEL_WORD); }
    bool level_is(uint16_t v, int ms = WAIT_MS) {
        return eventually([&] { return level() == v; }, ms);
    }
    bool login_flag() const { return (sim.get_word(zbsim::RELAY_R, STATUS_WORD) & STATUS_LOGIN) != 0; }
    // The values the panel wrote to the level word, in order.
    std::vector<uint16_t> level_writes() const {
        std::vector<uint16_t> out;
        const std::string cmd = "WDD00" + std::to_string(LEVEL_WORD) + "00" + std::to_string(LEVEL_WORD);
        for (const std::string& r : sim.requests()) {
            const size_t at = r.find(cmd);
            if (at == std::string::npos || at + cmd.size() + 4 > r.size()) continue;
            // ZANTOCOL sends a word's low byte first.
            const unsigned low = unsigned(std::stoul(r.substr(at + cmd.size(), 2), nullptr, 16));
            const unsigned high = unsigned(std::stoul(r.substr(at + cmd.size() + 2, 2), nullptr, 16));
            out.push_back(uint16_t(high << 8 | low));
        }
        return out;
    }

    // Types a password of the keys "4" (0) and "2" (1) and enter on the
    // open login screen (its input opens with the screen).
    void type_password(std::initializer_list<int> keys) {
        ASSERT_TRUE(shows_login_screen()) << "login screen 0xE403";
        for (int k : keys) tap_key(k);
        tap_key(2);
    }
    void log_in() { type_password({0, 1}); }

    // The system-menu gesture through panelsim (landscape: the top-left
    // corner held 1 s, then the top-right and the bottom-right corner
    // within 2 s); a loaded machine may miss a step's time, so it is tried
    // again. True once the panel sounded its triple beep.
    bool open_system_menu() {
        const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
        const int w = m.lcd_width, h = m.lcd_height;
        auto triple_beep = [] {
            std::vector<BOARD_BUZZER_ENTRY> log;
            if (!board_buzzer_read_log(&log)) return false;
            for (const auto& e : log)
                if (e.request == BUZZER_START && e.c == 3) return true;
            return false;
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (touch(25, 25, 1400) != 0) return false;
            hold_for(1500);
            if (touch(w - 26, 25, 300) != 0) return false;
            hold_for(400);
            if (touch(w - 26, h - 26, 300) != 0) return false;
            if (eventually(triple_beep, 3000)) return true;
        }
        return false;
    }

    // Looks at the frame memory until the golden's region matches
    // (support/fb_golden.h).
    ::testing::AssertionResult shows_golden(const std::string& name, int left, int top) {
        return fb_shows(root.path("/dev/fb0"), read_fb_golden("securityapp", name, left, top), name, WAIT_MS);
    }
};

TEST_F(PanelappSecurity, RefusedSwitchOpensItsLoginScreenALoginLetsItWriteAndTheLogoutFollowsTenSecondsAfterTheLastRelease) {
    ASSERT_TRUE(start_panel_and_take_plc_screen());
    // Level 0 goes out with the start-up device values.
    ASSERT_TRUE(level_is(0)) << level();
    ASSERT_TRUE(shows_switches());

    // Level 0: A is refused and opens login screen 0xE400 + 3.
    tap_switch(0);
    ASSERT_TRUE(shows_login_screen());
    EXPECT_TRUE(eventually([&] { return login_flag(); }, WAIT_MS)) << "the PLC's login flag";
    EXPECT_FALSE(sim.get_bit(zbsim::RELAY_R, BIT_A));

    // "24" is nobody's password: refused, the login screen stays open with
    // its field cleared, nothing goes to D200.
    type_password({1, 0});
    EXPECT_TRUE(shows_login_screen());
    EXPECT_TRUE(login_flag());
    EXPECT_EQ(level_writes(), std::vector<uint16_t>{0});
    // The refusal's message (1500 ms) takes the touches while it shows.
    hold_for(2500);

    // "42" is user 1's password: level 3 goes to D200, the panel returns
    // to screen 0 and clears the login flag.
    log_in();
    ASSERT_TRUE(level_is(3)) << level();
    ASSERT_TRUE(shows_switches());
    EXPECT_TRUE(eventually([&] { return !login_flag(); }, WAIT_MS));

    // Level 3: A writes its bit; B (level 5) is still refused, C always
    // allowed (its write comes after whatever B would have written).
    tap_switch(0);
    EXPECT_TRUE(eventually([&] { return sim.get_bit(zbsim::RELAY_R, BIT_A); }, WAIT_MS));
    tap_switch(1);
    ASSERT_EQ(touch(switch_left(2) + kSwW / 2, kSwTop + kSwH / 2), 0);
    hold_for(300);
    const auto last_release = Clock::now();
    ASSERT_EQ(release(), 0);
    EXPECT_TRUE(eventually([&] { return sim.get_bit(zbsim::RELAY_R, BIT_C); }, WAIT_MS));
    EXPECT_FALSE(sim.get_bit(zbsim::RELAY_R, BIT_B));
    EXPECT_EQ(level(), 3);

    // The automatic logout writes 0, 1 x 10 s after the last release.
    ASSERT_TRUE(level_is(0, 40000)) << level();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_release).count();
    EXPECT_GE(waited, 10000);
    EXPECT_LT(waited, 25000);
    EXPECT_EQ(level_writes(), (std::vector<uint16_t>{0, 3, 0}));

    // Back at level 0 the screen is rebuilt: A opens the login screen again.
    // The rebuild follows the level write, and a tap that a loaded panel
    // takes before it is lost with the old screen: tap until the login
    // screen shows.
    ASSERT_TRUE(shows_switches());
    sim.set_bit(zbsim::RELAY_R, BIT_A, false);
    bool login_shown = false;
    for (int attempt = 0; attempt < 5 && !login_shown; ++attempt) {
        tap_switch(0);
        login_shown = shows_login_screen(3000);
    }
    EXPECT_TRUE(login_shown);
    EXPECT_TRUE(eventually([&] { return login_flag(); }, WAIT_MS));
    EXPECT_FALSE(sim.get_bit(zbsim::RELAY_R, BIT_A));
}

TEST_F(PanelappSecurity, InTheSystemMenuTheLogoutTimerStopsWithoutALogout) {
    ASSERT_TRUE(start_panel_and_take_plc_screen());
    ASSERT_TRUE(level_is(0)) << level();
    ASSERT_TRUE(shows_switches());
    tap_switch(0);
    log_in();
    ASSERT_TRUE(level_is(3)) << level();

    ASSERT_TRUE(open_system_menu());
    const auto in_menu = Clock::now();
    // The top screen's background is black where the switches were.
    ASSERT_TRUE(shows_colour(switch_left(0) + 1, kSwTop + 1, 0, 0, 0));
    // Twice the logout delay after the gesture's last release: no logout.
    hold_for(int(20000 - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - in_menu).count()));
    EXPECT_EQ(level(), 3);
    EXPECT_EQ(level_writes(), (std::vector<uint16_t>{0, 3}));
}

// The menu's top screen after the gesture, worked out from the fill of the
// system-menu words: firmware 0x2104 "2.104 "; with the ZB plug-in its
// name "Kestrim ZB" and version 0x1110 "1.11", without a driver "No PLC
// Driver" and no version; unit number four blanks with its "does not
// apply" word 1 (PLC model 6); the IP address 192.168.1.10 (the setting a
// board without an IP record has; QV350: the configuration's network
// setting, none here: 0.0.0.0); bits 80-95 with 95 (port bit) and 94 (in
// the system menu) on: 49152. NUL characters show as blanks.
struct TopScreenCase {
    const char* name;
    bool driver;
    const char* golden;
};

class PanelappSystemMenu : public PanelappSecurity, public ::testing::WithParamInterface<TopScreenCase> {};

TEST_P(PanelappSystemMenu, GestureOpensTheTopScreenWithTheSystemMenuValuesDrawn) {
    if (!GetParam().driver) {
        // Without a driver the panel starts on its no-driver screen and
        // never completes a read cycle: it is ready once its loop runs.
        std::filesystem::remove(root.path("/qv/data/system/01-51-00000000"));
        pid = run(panelapp_path(), panelapp_args(root.dir(), {"-p", "0", "--trace-startup"}));
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(eventually(
            [&] {
                const std::vector<uint8_t> log = root.read_file("/panel.log");
                return std::string(log.begin(), log.end()).find("startup: main_loop") != std::string::npos;
            },
            WAIT_MS));
    } else {
        ASSERT_TRUE(start_panel_and_take_plc_screen());
        ASSERT_TRUE(shows_switches());
    }
    ASSERT_TRUE(open_system_menu());
    EXPECT_TRUE(shows_golden(GetParam().golden, kTopX, row_bottom(0) - 15));
}

INSTANTIATE_TEST_SUITE_P(Drivers, PanelappSystemMenu,
                         ::testing::Values(TopScreenCase{"ZbDriver", true, "sysmenu_top"},
                                           TopScreenCase{"NoDriver", false, "sysmenu_top_nodriver"}),
                         [](const ::testing::TestParamInfo<TopScreenCase>& i) { return std::string(i.param.name); });

}  // namespace
