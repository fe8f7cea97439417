// End to end: a PLC program locked with a password goes to the PLC through
// the SD menu's download, as a card's automatic download starts it.
// panelapp with the ZB driver on the host board; the ZB PLC simulator runs
// as a program of its own, holding a program locked with a password of each
// kind (zbsim --plc-type --password --program). A card with "AUTO_DL.txt"
// and one program goes in while the panel runs. The test menu file holds the
// screens, each in its own colour:
//   0xE01B the automatic download's confirmation (cyan): its left half OK;
//   0xE01E, 0xE01F, 0xE02B PLC password (magenta, yellow, white): a text
//          entry of 8, 4 or 32 characters started by a touch, and a keyboard
//          with the keys "1", "2" and enter;
//   0xE01C the copy screen (red): the work message and the progress bar.
// A wrong password is refused with the error beep and the screen stays; the
// right one unlocks the PLC, the program arrives byte for byte, the PLC is
// locked again and back in RUN, and the panel restarts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_buzzer.h"
#include "board/board_card.h"
#include "board/board_fb.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "kernel/model.h"
#include "scansupport/bound_switch.h"
#include "scansupport/menu_file.h"
#include "scansupport/screen_file.h"
#include "scansupport/screen_parts.h"
#include "support/fb_golden.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "support/zb_program_file.h"
#include "support/touch_tap.h"

namespace {

namespace sf = screenfile;
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr sf::PixelForm kPixels = PANEL_RGB565 ? sf::PixelForm::rgb565 : sf::PixelForm::code64;
constexpr int WAIT_MS = 60000;

// Screen colours; a 64-colour model takes its 6-bit code (red 0x30, green
// 0x0C, blue 0x03) in the blue field.
constexpr sf::Rgb colour(int r, int g, int b) {
    return PANEL_RGB565 ? sf::Rgb{uint8_t(r * 31), uint8_t(g * 63), uint8_t(b * 31)}
                        : sf::Rgb{0, 0, uint8_t(r * 0x30 | g * 0x0C | b * 0x03)};
}
constexpr sf::Rgb kCyan = colour(0, 1, 1), kMagenta = colour(1, 0, 1), kYellow = colour(1, 1, 0),
                  kWhite = colour(1, 1, 1), kRed = colour(1, 0, 0);
constexpr uint16_t KEY_BLUE = PANEL_RGB565 ? 0x001F : 0x03;

// System-menu words (type 0xAF).
sf::Dev menu_word(uint32_t addr) {
    sf::Dev d;
    d.type = 0xAF;
    d.addr = addr;
    return d;
}
constexpr uint32_t W_MESSAGE = 92;
constexpr uint32_t W_PASSWORD = 400;

// ---- parts ----------------------------------------------------------------------------------

// A message part on word 92 in the top-left corner: the screens that wait
// for their message to be drawn go on once it has.
constexpr uint16_t MESSAGES = 16;
constexpr int MSG_W = 16, MSG_H = 8;
sf::Bytes message_lamp() {
    sf::Part p(32, kForm);
    p.u16(0).u8(4).text("MESG").u8(0).u8(0x03);
    p.u16(MESSAGES).dev(menu_word(W_MESSAGE)).u8(0);
    p.u8(0);
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);
    p.display_direct(0, sf::Box{0, MSG_H - 1, MSG_W - 1, MSG_H - 1}, std::vector<uint32_t>(MESSAGES, 0));
    return p.end();
}
std::vector<sf::DirectoryRow> message_pictures() {
    std::vector<sf::DirectoryRow> rows;
    for (uint16_t i = 0; i < MESSAGES; ++i) {
        sf::DirectoryRow r;
        r.code = 32;
        r.number = i;
        r.variants = {sf::Variant{0, sf::solid_bitmap(kPixels, model::canvas_margin, MSG_W, MSG_H, 0), {}}};
        rows.push_back(r);
    }
    return rows;
}

// The copy screen's progress: a bar of word 90 up to word 91.
sf::Bytes progress_bar() {
    sf::Part p(37, kForm);
    p.u16(0).u8(2).text("BG").u8(0).u8(0).dev(menu_word(90)).u8(0x01);
    p.u8(0).dev(menu_word(91));
    p.u8(8).u16(0);
    p.u8(0).u8(3).rgb({1, 1, 1}).rgb({2, 2, 2}).rgb({3, 3, 3});
    p.reverse_normal(0).reverse_condition(0, sf::Condition{});
    p.u8(0);
    p.u8(0).u8(0).u8(0);
    p.box(sf::Box{0, model::lcd_height - 1, 40, 8});
    return p.end();
}

// The password entry: a text of `digits` characters of 8 x 16, bottom-left
// at LCD (20, 59), started by a touch, on keyboard 0.
constexpr int ENTRY_X = 20, ENTRY_BOTTOM = 59;
constexpr uint8_t PART_DATA = 33, PART_KEYBOARD = 48, TEXT_ASC = 0x05;
sf::Bytes password_entry(uint8_t digits) {
    sf::Part p(PART_DATA, kForm);
    p.u16(3).u8(0).u8(0).u8(digits).u8(0x41).u8(0x00).u8(0);
    p.font(0x01, 0).u8(0).u8(0x00).u8(TEXT_ASC);  // a text has no scaling byte
    p.dev(menu_word(W_PASSWORD));
    p.u8(0).rgb(colour(1, 1, 1)).u8(1).rgb({0, 0, 0});
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
    p.u16(ENTRY_X).u16(ENTRY_BOTTOM);
    return p.end();
}

// Keyboard 0 at LCD (20, 120), 300 x 100: keys of 60 x 50 at x 32, 104 and
// 176, y 130..179: "1", "2" and enter.
constexpr int KB_X = 20, KB_Y = 120, KEY_TOP = 130, KEY_W = 60, KEY_H = 50;
int key_left(int i) { return 32 + 72 * i; }
sf::Bytes key(int i, uint8_t code, uint32_t picture_bytes) {
    return sf::key_part(kForm, code, key_left(i) - KB_X, KEY_TOP - KB_Y, KEY_W, KEY_H, picture_bytes);
}
sf::Bytes keyboard(uint32_t picture_bytes) {
    return sf::keyboard_part(kForm, 0, false, KB_X, KB_Y, 300, 100,
                             {key(0, '1', picture_bytes), key(1, '2', picture_bytes), key(2, 13, picture_bytes)});
}

// ---- screens ----------------------------------------------------------------------------------

// A system screen as the menu file stores it (its number less 0xE000).
std::vector<uint8_t> system_screen(uint16_t number, const sf::Rgb& back, const std::string& bound,
                                   const std::vector<sf::Bytes>& parts,
                                   const std::vector<sf::DirectoryRow>& rows = {}) {
    sf::ScreenFile f(uint16_t(number - 0xE000), kForm);
    for (const sf::DirectoryRow& r : rows) f.add_row(r);
    f.location = 1;
    f.attribute.version = 1040;
    f.attribute.back_color = back;
    f.attribute.pattern = 10;
    if (!bound.empty()) f.attribute.name = binding(bound);
    for (const sf::Bytes& part : parts) f.add_part(part);
    return f.bytes();
}

std::vector<uint8_t> password_screen(uint16_t number, const sf::Rgb& back, uint8_t digits) {
    sf::DirectoryRow k;
    k.code = 34;
    k.variants = {sf::Variant{0, sf::solid_bitmap(kPixels, key_left(0) + model::canvas_margin, KEY_W, KEY_H, KEY_BLUE),
                              {}}};
    const uint32_t bytes = uint32_t(k.variants[0].bitmap.size());
    return system_screen(number, back, "", {password_entry(digits), keyboard(bytes)}, {k});
}

std::vector<uint8_t> menu_file() {
    const int width = model::lcd_width, half = width / 2;
    std::vector<uint8_t> menu = sf::minimal_menu_file();
    for (const auto& s :
         {system_screen(0xE01B, kCyan, "AURF1011",
                        {bound_switch(kForm, 0, "AUOK1155", 0, half - 1),
                         bound_switch(kForm, 1, "AUES1154", half, width - 1)}),
          password_screen(0xE01E, kMagenta, 8), password_screen(0xE01F, kYellow, 4),
          password_screen(0xE02B, kWhite, 32),
          system_screen(0xE01C, kRed, "AUCP1012 AF,90", {message_lamp(), progress_bar()}, message_pictures())})
        menu.insert(menu.end(), s.begin(), s.end());
    return menu;
}

// The configuration: ZB unit 1, key and error beeps on.
std::vector<uint8_t> configuration() {
    ConfigFile f;
    zb_config_head(f, model::zef_code, 2, 0x01);
    f.u32(0).u8(0);  // no alarm history
    f.u32(0).u8(0);  // no line history
    f.end();
    return f.finish();
}

struct Kind {
    const char* what;
    const char* plc_type;  // --plc-type
    const char* password;  // --password: the right one is "1" as typed
    sf::Rgb screen;        // the colour of its password screen
    uint8_t program_code;  // the program file's PLC type
};

class PanelappPlcPassword : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        // The PLC is the simulator program, not the one in this process.
        sim.stop();
        root.write_file("/qv/data/user/02-04-00000000", configuration());
        root.write_file("/qv/data/user/02-00-00000000", sf::ScreenFile(0, kForm).bytes());
        root.write_file("/qv/menu/horizontal.menu", menu_file());
        ASSERT_TRUE(board_card_create(false));
    }
    void TearDown() override {
        stop_panel();
        if (plc > 0) {
            kill(plc, SIGTERM);
            waitpid(plc, nullptr, 0);
        }
        if (HasFailure()) std::cerr << plc_log() << std::endl;
        ZbPanelapp::TearDown();
    }
    std::string plc_log() {
        std::ifstream in(root.dir() + "/zbsim.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The simulator program on a pseudo-terminal linked as the PLC port.
    void start_plc(const Kind& k) {
        plc = start_program(ZBSIM_PATH, {"--pty", "--plc-type", k.plc_type, "--password", k.password, "--program",
                                         root.dir() + "/plc_program.bin"},
                            root.dir() + "/zbsim.log");
        ASSERT_GT(plc, 0);
        std::string pty;
        ASSERT_TRUE(eventually([&] { return !(pty = simulator_pty(plc_log())).empty(); }, WAIT_MS)) << plc_log();
        const std::filesystem::path node = root.path("/dev/ttymxc0");
        std::filesystem::remove(node);
        std::filesystem::create_symlink(pty, node);
    }
    BOARD_RGB lcd(int x, int y) {
        const std::vector<uint8_t> fb = read_fb_file(root.path("/dev/fb0"));
        const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
        if (fb.size() < board_fb_bytes(m)) return BOARD_RGB{1, 2, 3};
        return board_fb_pixel(m, fb.data(), x, y);
    }
    // The screen shown, by its colour in the middle of the right half.
    bool shows(const sf::Rgb& c) {
        const BOARD_RGB p = lcd(model::lcd_width * 3 / 4, model::lcd_height / 2);
        const int r = PANEL_RGB565 ? c.red : (c.blue & 0x30) != 0;
        const int g = PANEL_RGB565 ? c.green : (c.blue & 0x0C) != 0;
        const int b = PANEL_RGB565 ? c.blue : (c.blue & 0x03) != 0;
        return (p.red != 0) == (r != 0) && (p.green != 0) == (g != 0) && (p.blue != 0) == (b != 0);
    }
    void tap(int x, int y) { ASSERT_TRUE(tap_lcd(pid, x, y, 300)) << "the panel did not take the tap at " << x << ", " << y; }
    // Types `key` (0 "1", 1 "2") into the entry and enters it.
    void enter_password(int key_index) {
        tap(ENTRY_X + 4, ENTRY_BOTTOM - 8);
        tap(key_left(key_index) + 10, KEY_TOP + 10);
        tap(key_left(2) + 10, KEY_TOP + 10);
    }
    size_t error_beeps() {
        std::vector<BOARD_BUZZER_ENTRY> log;
        size_t n = 0;
        if (!board_buzzer_read_log(&log)) return 0;
        for (const BOARD_BUZZER_ENTRY& e : log) n += e.request == BUZZER_START && e.a == 48 && e.b == 48 && e.c == 2;
        return n;
    }
    // The PLC's program memory holds the file's image: a 32-byte head, the
    // 992 bytes of system registers, then the program.
    bool plc_holds(const zbfile::ZbProgram& p) {
        const std::vector<uint8_t> image = root.read_file("/plc_program.bin");
        if (image.size() != 32 + p.sysreg.size() + p.programs[0].size()) return false;
        return std::equal(p.sysreg.begin(), p.sysreg.end(), image.begin() + 32) &&
               std::equal(p.programs[0].begin(), p.programs[0].end(), image.begin() + 32 + long(p.sysreg.size()));
    }
    // The lock lines the simulator printed: the last one says how it ends.
    std::vector<std::string> lock_lines() {
        std::vector<std::string> out;
        std::istringstream in(plc_log());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("password ", 0) == 0) out.push_back(line);
        return out;
    }

    // The program on the card and the simulator ready; the panel started.
    zbfile::ZbProgram prepare(const Kind& k) {
        zbfile::ZbProgram prog;
        prog.code = k.program_code;
        prog.programs = {zbfile::pattern(3000, 2)};
        [&] {
            ASSERT_NO_FATAL_FAILURE(start_plc(k));
            root.write_file("/mnt/card/plc_data/PROG.zb", prog.bytes());
            root.write_text("/mnt/card/AUTO_DL.txt", ";AUTO_DL=1\n");
            ASSERT_TRUE(start_panel());
        }();
        return prog;
    }
    // On the password screen: a wrong password, then the right one.
    void type_passwords(const zbfile::ZbProgram& prog, const sf::Rgb& screen) {
        EXPECT_EQ(lock_lines(), std::vector<std::string>{});
        // A wrong password: the error beep, the screen stays, nothing sent.
        const size_t beeps = error_beeps();
        ASSERT_NO_FATAL_FAILURE(enter_password(1));
        EXPECT_TRUE(eventually([&] { return error_beeps() > beeps; }, WAIT_MS));
        EXPECT_TRUE(shows(screen));
        EXPECT_FALSE(root.exists("/plc_program.bin"));
        EXPECT_EQ(lock_lines(), std::vector<std::string>{});
        // The right one: unlocked, the program goes in, locked again.
        ASSERT_NO_FATAL_FAILURE(enter_password(0));
        ASSERT_TRUE(eventually([&] { return plc_holds(prog); }, WAIT_MS)) << plc_log();
        EXPECT_TRUE(eventually([&] { return lock_lines().size() == 2; }, WAIT_MS)) << plc_log();
        EXPECT_EQ(lock_lines(), (std::vector<std::string>{"password unlocked", "password locked"}));
    }

    void download_automatically(const Kind& k) {
        const zbfile::ZbProgram prog = prepare(k);
        if (HasFatalFailure()) return;
        // The card goes in: the download is offered.
        ASSERT_EQ(panelsim({"card", "insert"}), 0);
        ASSERT_TRUE(eventually([&] { return shows(kCyan); }, WAIT_MS));
        // OK: the PLC goes to PROG and the program's password is asked for.
        tap(10, model::lcd_height / 2);
        ASSERT_TRUE(eventually([&] { return shows(k.screen); }, WAIT_MS));
        type_passwords(prog, k.screen);
        // Back to RUN; the sequence ends with a restart.
        EXPECT_TRUE(eventually([&] { return restarted(); }, WAIT_MS));
    }
    // The panel process ended by itself with status 0 (a restart).
    bool restarted() {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid) return false;
        pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    pid_t plc = -1;
};

const Kind kEight{"eight characters", "47", "8:1", kMagenta, 0x47};
const Kind kFour{"four digits", "47", "4:0001", kYellow, 0x47};
const Kind kThirtyTwo{"32 characters", "B0", "32:1", kWhite, 0xB0};

TEST_F(PanelappPlcPassword, AnEightCharacterPassword) {
    if (!ready()) return;
    download_automatically(kEight);
}

TEST_F(PanelappPlcPassword, AFourDigitPassword) {
    if (!ready()) return;
    download_automatically(kFour);
}

TEST_F(PanelappPlcPassword, AThirtyTwoCharacterPassword) {
    if (!ready()) return;
    download_automatically(kThirtyTwo);
}

}  // namespace
