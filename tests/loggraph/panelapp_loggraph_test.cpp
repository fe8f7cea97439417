// End to end: panelapp on the host board with the ZB driver against the ZB
// PLC simulator, a data-logging area sampling D500 every second (its RTC
// held and stepped with panelsim), CSV files of the area on the card
// stand-in, and screen 0 with a logged-data line graph: one bar line of
// daily values from the start date in D700 (year) and D701 (month),
// reloaded through D600. The start-date words select the plotted month,
// the frame memory shows the golden pictures, and an invalid month shows
// the error box "**1080".
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "board/board_fb.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "graphics/font.h"
#include "kernel/model.h"
#include "logsample/sample_fixture.h"
#include "scansupport/menu_file.h"
#include "scansupport/screen_file.h"
#include "support/programs.h"
#include "support/fb_golden.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"

namespace {

namespace sf = screenfile;
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr int WAIT_MS = 60000;
constexpr int MRAM_HISTORY = 8645;
// The alarm and line blocks of the configuration take the first 120 bytes
// of the history area; area 0's ring header follows.
constexpr uint32_t LOG_PART = 120;

constexpr uint8_t D_WORD = 0x26;
constexpr uint32_t VALUE = 500, RELOAD = 600, YEAR = 700, MONTH = 701;

constexpr sf::Rgb kBlue = PANEL_RGB565 ? sf::Rgb{0, 0, 31} : sf::Rgb{0, 0, 3};
constexpr sf::Rgb kGreen = PANEL_RGB565 ? sf::Rgb{0, 63, 0} : sf::Rgb{0, 0, 0x0C};

sf::Dev sdev(uint32_t addr) {
    sf::Dev d;
    d.station = 1;
    d.type = D_WORD;
    d.addr = addr;
    return d;
}

// ZB unit 1 on the PLC port with the history suite's alarm group and line
// groups (the logging areas follow their blocks).
std::vector<uint8_t> machine_file() {
    ConfigFile f;
    zb_config_head(f);
    f.u32(0).u8(0x81).dev(zb_unit1(D_WORD, 300));
    f.name("alarms").dev(zb_unit1(D_WORD, 200)).u16(20).u8(1).u8(0x03).dev(zb_unit1(D_WORD, 0)).u16(4);
    f.u32(0).u8(0x83).dev(zb_unit1(D_WORD, 310));
    f.name("timer").u8(0).u8(2).dev(zb_unit1(D_WORD, 400)).u8(1).u8(0).u16(1).dev(zb_unit1(D_WORD, 0)).u16(5);
    f.name("trigger").u8(0).u8(1).dev(zb_unit1(D_WORD, 410)).u8(129).u8(1).dev(zb_unit1(0x02, 5));
    f.dev(zb_unit1(D_WORD, 0)).u16(3);
    f.end();
    return f.finish();
}

// Area 0 "AR": D500 (US16) every second, 20 records, saved to the card.
std::vector<uint8_t> logging_file() {
    logsample::LogArea a;
    a.trig_block = logsample::interval_block(0, 1);
    a.total = 20;
    a.devs = {logsample::LogDev{zb_unit1(D_WORD, VALUE)}};
    a.save.file_name = "AR";
    return logsample::setting_file({a});
}

// A logged-data graph of daily values: four points 10 pixels apart, the
// plotting area 101 x 101 pixels with its left-bottom corner at LCD
// (300, 150); one bar line, 4 wide, of area 0's column 0, 0-100.
sf::Bytes logged_graph() {
    sf::Part p(36, kForm);
    p.u16(0).u8(2).text("LG").u8(0).u8(1);
    p.u8(1).u8(0).dev(sdev(RELOAD));  // one line, up, the reload word
    p.u16(4).u16(9).rgb({1, 1, 1}).u8(1).u8(1).rgb({2, 2, 2}).rgb({3, 3, 3}).u8(0);
    p.u8(0).u8(0x01 | 0x02 | 0x04).u16(300).u16(150).u16(100).u16(100);  // bars, logged data, completion bits
    p.u8(1).u16(4).u16(0);  // one bar line, 4 wide, no margin
    p.u8(1);                // term type 1: daily points from year and month
    p.u8(1).text("c");
    p.u8(16).u8(10).rgb(kGreen).rgb(kGreen).u8(0);
    p.dev(sdev(YEAR)).u8(0).u8(0).u8(0).u8(0);  // start date, area 0, record 0, its first device, values
    p.u8(1);                                    // unsigned 16 bits
    p.u8(8).u16(100).u8(8).u16(0);
    p.reverse_normal(0).reverse_condition(0);
    return p.end();
}

std::vector<uint8_t> screen_zero() {
    sf::ScreenFile f(0, kForm);
    f.attribute.back_color = kBlue;
    f.attribute.pattern = 10;
    f.add_part(logged_graph());
    return f.bytes();
}

std::string rows(const std::vector<std::pair<std::string, int>>& days) {
    std::string s = "Date,Time,V\r\nUnit,,\r\nDevice,,D500\r\nName,,V\r\nFormat,,US16\r\nComment,,\r\n";
    for (const auto& [date, v] : days) s += date + ",00:00:00," + std::to_string(v) + "\r\n";
    return s;
}

class PanelLoggedGraph : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", machine_file());
        root.write_file("/qv/data/user/02-00-00000000", screen_zero());
        root.write_file("/qv/data/user/02-30-00000000", logging_file());
        for (const char* menu : {"/qv/menu/horizontal.menu", "/qv/menu/vertical.menu"})
            root.write_file(menu, sf::minimal_menu_file());
        ASSERT_TRUE(board_card_create(true));
        root.write_text("/mnt/card/qv_log/AR/AR(230201_000000_SET).csv",
                        rows({{"2023/ 2/ 1", 10}, {"2023/ 2/ 2", 20}, {"2023/ 2/ 3", 90}, {"2023/ 2/ 4", 60}}));
        root.write_text("/mnt/card/qv_log/AR/AR(230301_000000_SET).csv",
                        rows({{"2023/ 3/ 1", 30}, {"2023/ 3/ 2", 70}, {"2023/ 3/ 3", 50}}));
        sim.set_word(zbsim::DATA_D, VALUE, 40);
        sim.set_word(zbsim::DATA_D, YEAR, 0x0023);
        sim.set_word(zbsim::DATA_D, MONTH, 0x0003);
        ASSERT_EQ(rtc("08:00:00"), 0);
    }
    int rtc(const std::string& time) {
        return panelsim({"rtc", "set", "2023-03-04", time, "hold"});
    }
    // Records held in area 0's ring (its header in the MRAM stand-in).
    uint32_t ring_count() {
        const std::vector<uint8_t> m = backup_memory(MRAM_HISTORY + LOG_PART + 40);
        const size_t at = MRAM_HISTORY + LOG_PART + 20;
        return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24;
    }
    uint16_t reload_word() { return sim.get_word(zbsim::DATA_D, RELOAD); }
    // The PLC asks for the line and waits for its completion bit.
    ::testing::AssertionResult plotted() {
        sim.set_word(zbsim::DATA_D, RELOAD, 0x0001);
        if (!eventually([&] { return reload_word() == 0x0101; }, WAIT_MS))
            return ::testing::AssertionFailure() << "reload word " << reload_word();
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult withdrawn() {
        sim.set_word(zbsim::DATA_D, RELOAD, 0x0100);
        if (!eventually([&] { return reload_word() == 0x0000; }, WAIT_MS))
            return ::testing::AssertionFailure() << "reload word " << reload_word();
        return ::testing::AssertionSuccess();
    }
    std::vector<uint8_t> frame() {
        std::ifstream in(root.path("/dev/fb0"), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    uint32_t pixel(const std::vector<uint8_t>& fb, int x, int y) {
        const BOARD_RGB px = board_fb_pixel(*board_model_of(PANEL_MODEL), fb.data(), x, y);
        return uint32_t(px.red) << 16 | uint32_t(px.green) << 8 | px.blue;
    }
    // The golden region's left-top corner lies at LCD (298, 56).
    ::testing::AssertionResult shows(const std::string& name) {
        return fb_shows(root.path("/dev/fb0"), read_fb_golden("loggraph", name, 298, 56), name, WAIT_MS);
    }
    // The error box in the LCD's top-right corner, 96 x 32 pixels: six
    // glyphs of the 16 x 16 font doubled in height, white on black.
    bool error_box_shows(const char* text) {
        const std::vector<uint8_t> fb = frame();
        if (fb.size() < board_fb_bytes(*board_model_of(PANEL_MODEL))) return false;
        const int left = model::lcd_width - 96;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 96; ++x) {
                const uchar* glyph = font_16x16 + (text[x / 16] - 0x20) * 32;
                const int col = x % 16, row = y / 2;
                const bool on = (glyph[row * 2 + col / 8] & (0x80 >> (col % 8))) != 0;
                if (pixel(fb, left + x, y) != (on ? 0xFFFFFFu : 0u)) return false;
            }
        return true;
    }
};

}  // namespace

TEST_F(PanelLoggedGraph, StartDateWordsSelectThePlottedMonth) {
    if (!ready()) return;
    ASSERT_TRUE(start_panel());
    // Logging runs: a second passes and D500's 40 lands in the ring, dated
    // 4 March 2023.
    ASSERT_EQ(rtc("08:00:01"), 0);
    ASSERT_TRUE(eventually([&] { return ring_count() >= 1; }, WAIT_MS));

    ASSERT_TRUE(plotted());
    EXPECT_TRUE(shows("e2e_logged_march"));
    ASSERT_TRUE(withdrawn());

    sim.set_word(zbsim::DATA_D, MONTH, 0x0002);
    ASSERT_TRUE(plotted());
    EXPECT_TRUE(shows("e2e_logged_feb"));
    ASSERT_TRUE(withdrawn());

    // Month 13: nothing is plotted, the error box shows 0x1080.
    sim.set_word(zbsim::DATA_D, MONTH, 0x0013);
    sim.set_word(zbsim::DATA_D, RELOAD, 0x0001);
    EXPECT_TRUE(eventually([&] { return error_box_shows("**1080"); }, WAIT_MS));
    EXPECT_EQ(reload_word(), 0x0001);
    EXPECT_TRUE(shows("e2e_logged_feb"));
    ASSERT_TRUE(withdrawn());
    // Valid again: March is plotted and the error goes.
    sim.set_word(zbsim::DATA_D, MONTH, 0x0003);
    ASSERT_TRUE(plotted());
    EXPECT_TRUE(shows("e2e_logged_march"));
    EXPECT_TRUE(eventually([&] { return !error_box_shows("**1080"); }, WAIT_MS));
    ASSERT_TRUE(withdrawn());
    // A year written with four digits (0x2023) is no year of two digits.
    sim.set_word(zbsim::DATA_D, YEAR, 0x2023);
    sim.set_word(zbsim::DATA_D, RELOAD, 0x0001);
    EXPECT_TRUE(eventually([&] { return error_box_shows("**1080"); }, WAIT_MS));
    EXPECT_TRUE(shows("e2e_logged_march"));
}
