// End to end: panelapp with the ZB plug-in, its serial port a
// pseudo-terminal served by zbsim, and a start-up screen holding one data
// display of D200 (US16, 5 digits, zero suppression, 8x16 font, white on
// black). The LCD, read back with fbdump, shows the value's glyphs from the
// 8x16 font table at the part's place, and follows the simulator's value.
// (The configuration's basic-communication word area is D100, so the part
// watches D200.)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "graphics/font.h"
#include "hostrun_fixture.h"
#include "kernel/model.h"
#include "zbsim.h"
#include "scansupport/screen_file.h"
#include "support/wait.h"

namespace {

// The start-up screen of the configuration place_zb_config writes.
constexpr uint16_t START_SCREEN = 12;
constexpr int PART_X = 100;
constexpr int PART_Y = 100;  // the text's bottom row
constexpr uint8_t ZB_D = 0x26;
constexpr uint32_t VALUE_ADDR = 200;
constexpr uint32_t BASIC_WORD_ADDR = 100;  // the configuration's basic-communication word area

std::vector<uint8_t> data_display_screen(screenfile::Dev value = {0, 0, 0, ZB_D, VALUE_ADDR}) {
    namespace sf = screenfile;
    sf::Part p(33, sf::DevForm::eight);
    p.u16(2).u8(0).u8(0).u8(5).u8(0x00).u8(0).u8(0);       // name none, 5 digits, display only
    p.font(FONT_8X16, 0x00).u8(0).u8(0x80).u8(0x01).u8(0);  // no point, suppressed, US16, no scaling
    p.dev(value).u8(0).rgb({255, 255, 255}).u8(1).rgb({0, 0, 0});
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
    p.u16(PART_X).u16(PART_Y);
    sf::ScreenFile f(START_SCREEN, sf::DevForm::eight);
    f.add_part(p.end());
    return f.bytes();
}

// Whether the picture shows `text` in 8x16 glyphs, lit pixels bright and
// the others dark, with its top-left cell at (x, y).
bool shows_at(const Picture& pic, const std::string& text, int x, int y) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uchar* glyph = FONT_ADDRESS(font_8x16, uchar(text[i]), 16);
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 8; ++col) {
                const int px = x + int(i) * 8 + col, py = y + row;
                if (px < 0 || py < 0 || px >= pic.width || py >= pic.height) return false;
                if (pic.bright(px, py) != ((glyph[row] & (0x80 >> col)) != 0)) return false;
            }
    }
    return true;
}

// The text near the part's place (the canvas margin and the frame memory's
// origin may shift it by a few pixels).
bool shows_near_part(const Picture& pic, const std::string& text) {
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -12; dx <= 12; ++dx)
            if (shows_at(pic, text, PART_X + dx, PART_Y - 15 + dy)) return true;
    return false;
}

bool panel_exited_ok(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

class DataDisplayRun : public HostRun {};

TEST_F(DataDisplayRun, LcdShowsTheValueOfItsDeviceAndFollowsIt) {
    if (kOldForm) GTEST_SKIP() << "the screen is built with 8-byte device references";
    place_zb_config();
    root.write_file("/qv/data/user/02-00-0000000C", data_display_screen());  // screen 12
    zbsim::Simulator sim{kZbUnit};
    // The basic-communication word (D100) asks for the screen the panel
    // shows: a PLC left at 0 would send it to the screen-not-defined screen.
    sim.set_word(zbsim::DATA_D, BASIC_WORD_ADDR, START_SCREEN);
    sim.set_word(zbsim::DATA_D, VALUE_ADDR, 1234);
    std::string slave;
    ASSERT_GE(sim.open_pty(&slave), 0);
    link_serial(slave);
    start_panel();
    ASSERT_TRUE(wait_step("run mode regular")) << output();
    Picture pic;
    EXPECT_TRUE(eventually([&] { return dump_screen(&pic) && shows_near_part(pic, " 1234"); }, 30000))
        << pic.bright_box() << "\n" << output();
    sim.set_word(zbsim::DATA_D, VALUE_ADDR, 42);
    EXPECT_TRUE(eventually([&] { return dump_screen(&pic) && shows_near_part(pic, "   42"); }, 30000))
        << pic.bright_box() << "\n" << output();
    EXPECT_TRUE(panel_exited_ok(stop_panel(SIGTERM)));
    sim.stop();
}

// The same screen with the PLC on the Ethernet port: station 1 at the
// loopback address, where zbsim listens, over TCP and over UDP. The panel's
// Ethernet thread carries the reads, beside its other threads (the
// ThreadSanitizer stage runs this suite).
class EtherDataDisplayRun : public HostRun, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(EtherDataDisplayRun, LcdShowsTheValueReadOverEthernetAndFollowsIt) {
    if (!PANEL_HAS_ETHERNET) GTEST_SKIP() << "this model has no Ethernet port";
    const uint8_t method = GetParam();
    zbsim::Simulator sim{1};
    sim.set_word(zbsim::DATA_D, BASIC_WORD_ADDR, START_SCREEN);
    sim.set_word(zbsim::DATA_D, VALUE_ADDR, 4321);
    uint16_t port = 0;
    ASSERT_GE(method == 0 ? sim.listen_tcp(&port) : sim.listen_udp(&port), 0);
    place_zb_ether_config(method, port);
    root.write_file("/qv/data/user/02-00-0000000C", data_display_screen({1, 0, 1, ZB_D, VALUE_ADDR}));
    start_panel();
    ASSERT_TRUE(wait_step("run mode regular")) << output();
    Picture pic;
    EXPECT_TRUE(eventually([&] { return dump_screen(&pic) && shows_near_part(pic, " 4321"); }, 30000))
        << pic.bright_box() << "\n" << output();
    sim.set_word(zbsim::DATA_D, VALUE_ADDR, 7);
    EXPECT_TRUE(eventually([&] { return dump_screen(&pic) && shows_near_part(pic, "    7"); }, 30000))
        << pic.bright_box() << "\n" << output();
    EXPECT_TRUE(panel_exited_ok(stop_panel(SIGTERM)));
    sim.stop();
}

INSTANTIATE_TEST_SUITE_P(Methods, EtherDataDisplayRun, ::testing::Values(uint8_t{0}, uint8_t{1}),
                         [](const ::testing::TestParamInfo<uint8_t>& i) { return i.param == 0 ? "Tcp" : "Udp"; });

}  // namespace
