// End to end: panelapp with the MC-protocol plug-in, its serial port a
// pseudo-terminal served by melqsim, a configuration whose clock reference
// is the PLC area D200-D203 in packed BCD (second, minute, hour, day,
// month, year, weekday, 0), and a start-up screen with two clock parts
// (year and day, 8x16 font, white on black). The panel takes the PLC's
// clock when it starts; setting the area in the simulator sets the host
// board's RTC again (panelsim rtc show), and the clock parts show the new
// date (the LCD read back with fbdump).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "graphics/font.h"
#include "hostrun_fixture.h"
#include "melqsim.h"
#include "scansupport/screen_file.h"
#include "support/wait.h"

namespace {

constexpr uint16_t CLOCK_SCREEN = 1;
constexpr uint8_t MELQ_D = 0x37;  // D, word access
constexpr uint32_t CLOCK_AREA = 200;
constexpr uint32_t CLOCK_BASIC_WORD = 0;  // the configuration's basic-communication word area
constexpr int YEAR_X = 100, DAY_X = 140, CLOCK_Y = 100;  // the texts' left-bottom points

// The MC-protocol PLC on the serial port; the panel clock is set from the
// PLC's BCD clock area D200 (clock setting 0); screen 1 at once.
std::vector<uint8_t> plc_clock_config() {
    ConfigFile f;
    f.start();
    head::plc(f, 42);
    f.raw({0, 0, 0, 0});
    f.dev(FileDev{0, 0, 0, MELQ_D, 0});
    f.dev(FileDev{0, 0, 0, MELQ_D, 10});
    f.raw({0, 0, 3, 0x81, 0, 1, 1, 2, 0});
    f.raw({0, 0, 3, 0x81, 0, 2, 1, 2, 0});
    head::ether(f);
    f.u16(CLOCK_SCREEN).u8(0);  // start-up screen, no delay
    f.u16(0);                   // no paging
    f.u8(0x01);                 // no language device
    f.u8(5).u8(0);              // backlight, reserved
    f.u8(0);                    // clock reference: PLC clock in BCD bytes
    for (int i = 0; i < 6; ++i) f.dev(FileDev{0, 0, 0, MELQ_D, CLOCK_AREA}).u8(0);
    f.u8(0);                    // no clock output
    f.u8(0).u8(0).u8(0);
    f.u32(0).u8(0);             // no alarm history
    f.u32(0).u8(0);             // no line history
    f.end();
    return f.finish();
}

std::vector<uint8_t> clock_part(uint8_t kind, uint16_t x) {
    namespace sf = screenfile;
    sf::Part p(39, sf::DevForm::eight);
    p.u16(0).u8(0).u8(0).u8(kind).u8(0);
    p.font(FONT_8X16, 0x00).rgb({255, 255, 255}).u8(1).rgb({0, 0, 0});
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0).u8(0).u8(0);  // security, unused, margin, no frame
    p.u16(x).u16(CLOCK_Y);
    return p.end();
}

std::vector<uint8_t> clock_screen() {
    namespace sf = screenfile;
    sf::ScreenFile f(CLOCK_SCREEN, sf::DevForm::eight);
    f.add_part(clock_part(0, YEAR_X));  // year, two digits
    f.add_part(clock_part(2, DAY_X));   // day of the month
    return f.bytes();
}

// The PLC clock area: BCD bytes, two to a word, the first in the low byte.
void set_plc_clock(melqsim::Simulator& sim, uint8_t sec, uint8_t min, uint8_t hour, uint8_t day, uint8_t mon,
                   uint8_t year, uint8_t wday) {
    sim.set_word("D*", CLOCK_AREA, uint16_t(sec | (min << 8)));
    sim.set_word("D*", CLOCK_AREA + 1, uint16_t(hour | (day << 8)));
    sim.set_word("D*", CLOCK_AREA + 2, uint16_t(mon | (year << 8)));
    sim.set_word("D*", CLOCK_AREA + 3, wday);
}

// Whether the picture shows `text` in 8x16 glyphs at its top-left cell
// (x, y), lit pixels bright and the others dark.
bool clock_text_at(const Picture& pic, const std::string& text, int x, int y) {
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

// The text near a clock part's point (the canvas margin may shift it).
bool clock_shows(const Picture& pic, const std::string& text, int x) {
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -12; dx <= 12; ++dx)
            if (clock_text_at(pic, text, x + dx, CLOCK_Y - 15 + dy)) return true;
    return false;
}

class PlcClockRun : public HostRun {};

TEST_F(PlcClockRun, PlcAreaSetsTheRtcAndTheClockPartsShowIt) {
    if (kOldForm) GTEST_SKIP() << "the MC-protocol plug-in is built for the QV310/QV320 interface";
    place_driver("plcdrv_melq.so.1.0.0");
    root.write_file("/qv/data/user/02-04-00000000", plc_clock_config());
    root.write_file("/qv/data/user/02-00-00000001", clock_screen());
    ASSERT_EQ(panelsim({"rtc", "set", "2014-03-09", "01:59:58"}).status, 0);
    melqsim::Simulator sim{0};
    // The area's first reading is a change from nothing: the panel takes
    // the PLC's clock when it starts (12:00:00 on 11 November 2022).
    set_plc_clock(sim, 0x00, 0x00, 0x12, 0x11, 0x11, 0x22, 0x05);
    // The basic-communication word (D0) asks for the screen shown: a PLC
    // left at 0 would send the panel to the screen-not-defined screen.
    sim.set_word("D*", CLOCK_BASIC_WORD, CLOCK_SCREEN);
    std::string slave;
    ASSERT_GE(sim.open_pty(&slave), 0);
    link_serial(slave);
    start_panel();
    ASSERT_TRUE(wait_step("run mode regular")) << output();
    std::string shown;
    EXPECT_TRUE(eventually(
        [&] {
            shown = panelsim({"rtc", "show"}).out;
            return shown.rfind("rtc 2022-11-11 12:00:", 0) == 0;
        },
        30000))
        << shown << "\n" << output();
    Picture pic;
    ASSERT_TRUE(eventually(
        [&] { return dump_screen(&pic) && clock_shows(pic, "22", YEAR_X) && clock_shows(pic, "11", DAY_X); }, 30000))
        << panelsim({"rtc", "show"}).out << pic.bright_box() << "\n" << output();

    // 13:30:00 on 25 July 2031, a Friday.
    set_plc_clock(sim, 0x00, 0x30, 0x13, 0x25, 0x07, 0x31, 0x05);
    EXPECT_TRUE(eventually(
        [&] {
            shown = panelsim({"rtc", "show"}).out;
            return shown.rfind("rtc 2031-07-25 13:30:", 0) == 0;
        },
        30000))
        << shown << "\n" << output();
    EXPECT_TRUE(eventually(
        [&] { return dump_screen(&pic) && clock_shows(pic, "31", YEAR_X) && clock_shows(pic, "25", DAY_X); }, 30000))
        << pic.bright_box() << "\n" << output();
    stop_panel(SIGTERM);
    sim.stop();
}

}  // namespace
