// End to end on the host board: panelapp with the MC-protocol plug-in, its
// PLC line a pseudo-terminal served by the MC-protocol simulator, starts on
// a screen holding one on/off lamp on M100. The LCD frame memory shows the
// lamp's off picture (red); the simulator sets M100 and, after the next
// read cycle, the on picture (green) is shown. A lamp with the blink code 2
// (normal / hidden) alternates between its picture and the background at
// the blink timer. A lamp shown by "D100 bit 3 ON" appears while bit 3 of
// the word D100 is on. A screen whose last part record runs past the end
// of its file still shows its lamp, which follows its bit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_fb.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "kernel/model.h"
#include "melqsim.h"
#include "scansupport/screen_file.h"
#include "support/emulated.h"
#include "support/programs.h"
#include "support/melq_panelapp.h"
#include "support/test_root.h"
#include "support/wait.h"

namespace {

namespace sf = screenfile;
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr sf::PixelForm kPixels = PANEL_RGB565 ? sf::PixelForm::rgb565 : sf::PixelForm::code64;
constexpr int WAIT_MS = 60000;

// The lamp: 40 x 20 pixels, its left-bottom corner at LCD (100, 99).
constexpr int kLeft = 100, kTop = 80, kWidth = 40, kHeight = 20;
constexpr uint16_t kRed = PANEL_RGB565 ? 0xF800 : 0x30;
constexpr uint16_t kGreen = PANEL_RGB565 ? 0x07E0 : 0x0C;
constexpr sf::Rgb kBlueBackground = PANEL_RGB565 ? sf::Rgb{0, 0, 31} : sf::Rgb{0, 0, 3};
// M100: M (kind 2) in bit access.
constexpr uint8_t M_BIT = 0x02;
constexpr uint32_t LAMP_BIT = 100;

sf::DirectoryRow picture(uint16_t number, uint16_t colour) {
    sf::DirectoryRow r;
    r.code = 32;
    r.number = number;
    r.variants = {sf::Variant{0, sf::solid_bitmap(kPixels, kLeft + model::canvas_margin, kWidth, kHeight, colour), {}}};
    return r;
}

// D100: D (kind 23) in word access.
constexpr uint8_t D_WORD = 0x37;
constexpr uint32_t SHOW_WORD = 100;

// Screen 1: a blue background and an on/off lamp on M100 (off red, on
// green) with the normal reversal code `blink`, shown while bit `show_bit`
// of D100 is on (no show condition when negative); `more` part records
// behind it.
sf::ScreenFile lamp_screen_file(uint8_t blink, int show_bit = -1, const std::vector<sf::Bytes>& more = {}) {
    sf::ScreenFile f(1, kForm);
    f.attribute.back_color = kBlueBackground;
    f.attribute.pattern = 10;
    f.add_row(picture(0, kRed));
    f.add_row(picture(1, kGreen));
    sf::Dev m;
    m.type = M_BIT;
    m.addr = LAMP_BIT;
    sf::Part p(32, kForm);
    p.u16(0).u8(4).text("LAMP").u8(0).u8(0x01);  // on/off by a device
    p.dev(m).u8(1);
    if (show_bit < 0) {
        p.u8(0);                                 // no show condition
    } else {
        sf::Condition c;
        c.code = 0x00;                           // bit on
        c.dev.type = D_WORD;
        c.dev.addr = SHOW_WORD;
        c.bit = uint8_t(show_bit);
        p.u8(0x80).condition(c);
    }
    p.reverse_normal(blink).reverse_condition(0);
    p.u8(0).u8(0);                               // security level, unused
    p.display_onoff(0, sf::Box{kLeft, kTop + kHeight - 1, kWidth - 1, kHeight - 1}, 0, 0);
    f.add_part(p.end());
    for (const sf::Bytes& r : more) f.add_part(r);
    return f;
}

std::vector<uint8_t> lamp_screen(uint8_t blink) { return lamp_screen_file(blink).bytes(); }

enum class Shown { none, red, green, background };

class PanelappLamp : public MelqPanelapp {
protected:
    void SetUp() override {
        MelqPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", mc_configuration());
    }
    void start() {
        const std::string app = std::string(PANEL_BUILD_DIR) + "/" + PANEL_MODEL_NAME + "/panelapp";
        const std::string log = root.path("/panelapp.log");
        std::vector<std::string> words = emulated_command(app, panelapp_args(root.dir(), {"-p", "0"}));
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
            std::vector<char*> argv = argv_of(words);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    // What the lamp's rectangle shows in the frame memory now: one colour
    // over every pixel of it, else none.
    Shown lamp() {
        const auto fb = melq_panelapp_read(root.path("/dev/fb0"));
        const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
        if (fb.size() < board_fb_bytes(m)) return Shown::none;
        const BOARD_RGB first = board_fb_pixel(m, fb.data(), kLeft, kTop);
        for (int y = kTop; y < kTop + kHeight; ++y)
            for (int x = kLeft; x < kLeft + kWidth; ++x) {
                const BOARD_RGB c = board_fb_pixel(m, fb.data(), x, y);
                if (c.red != first.red || c.green != first.green || c.blue != first.blue) return Shown::none;
            }
        if (first.red == 255 && first.green == 0 && first.blue == 0) return Shown::red;
        if (first.red == 0 && first.green == 255 && first.blue == 0) return Shown::green;
        if (first.red == 0 && first.green == 0 && first.blue == 255) return Shown::background;
        return Shown::none;
    }
    // Looks at the frame memory every 50 ms until it shows `want`.
    bool shows(Shown want) {
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        return eventually(
            [&] {
                if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(50)) return false;
                last = std::chrono::steady_clock::now();
                return lamp() == want;
            },
            WAIT_MS);
    }
};

TEST_F(PanelappLamp, TheLampFollowsItsBitAfterTheNextReadCycle) {
    root.write_file("/qv/data/user/02-00-00000001", lamp_screen(0));
    start();
    ASSERT_TRUE(shows(Shown::red)) << log();
    sim.set_bit("M*", LAMP_BIT, true);
    EXPECT_TRUE(shows(Shown::green)) << log();
    sim.set_bit("M*", LAMP_BIT, false);
    EXPECT_TRUE(shows(Shown::red)) << log();
}

TEST_F(PanelappLamp, ABlinkingLampAlternatesWithTheBackground) {
    sim.set_bit("M*", LAMP_BIT, true);
    root.write_file("/qv/data/user/02-00-00000001", lamp_screen(2));
    start();
    // Each phase lasts about half a second: both are seen again and again.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(shows(Shown::green)) << log();
        ASSERT_TRUE(shows(Shown::background)) << log();
    }
}

TEST_F(PanelappLamp, ALampShownByABitOfAWordFollowsThatBit) {
    sim.set_word("D*", SHOW_WORD, 8);
    root.write_file("/qv/data/user/02-00-00000001", lamp_screen_file(0, 3).bytes());
    start();
    ASSERT_TRUE(shows(Shown::red)) << log();
    // 7 and 0xFFF7 have bit 3 off, 8 and 0x000F on.
    sim.set_word("D*", SHOW_WORD, 7);
    EXPECT_TRUE(shows(Shown::background)) << log();
    sim.set_word("D*", SHOW_WORD, 0x000F);
    EXPECT_TRUE(shows(Shown::red)) << log();
    sim.set_word("D*", SHOW_WORD, 0xFFF7);
    EXPECT_TRUE(shows(Shown::background)) << log();
    sim.set_word("D*", SHOW_WORD, 8);
    EXPECT_TRUE(shows(Shown::red)) << log();
}

TEST_F(PanelappLamp, ALampStaysHiddenWhileTheBitOfItsWordIsOff) {
    sim.set_word("D*", SHOW_WORD, 7);
    root.write_file("/qv/data/user/02-00-00000001", lamp_screen_file(0, 3).bytes());
    start();
    ASSERT_TRUE(shows(Shown::background)) << log();
    sim.set_word("D*", SHOW_WORD, 8);
    EXPECT_TRUE(shows(Shown::red)) << log();
}

TEST_F(PanelappLamp, APartRecordCutShortByTheEndOfItsFileLeavesTheRestOfTheScreenAndThePlcLine) {
    // An alarm-list record behind the lamp, its file ending 10 bytes before
    // the record's stated end (the end record and 5 bytes of the list).
    sf::Part list(50, kForm);
    list.fill(40);
    std::vector<uint8_t> file = lamp_screen_file(0, -1, {list.end()}).bytes();
    file.resize(file.size() - 10);
    sf::set_file_lengths(file);
    root.write_file("/qv/data/user/02-00-00000001", file);
    start();
    ASSERT_TRUE(shows(Shown::red)) << log();
    sim.set_bit("M*", LAMP_BIT, true);
    EXPECT_TRUE(shows(Shown::green)) << log();
    sim.set_bit("M*", LAMP_BIT, false);
    EXPECT_TRUE(shows(Shown::red)) << log();
}

}  // namespace
