// End to end: panelapp on the host board with the ZB driver, its PLC line a
// pseudo-terminal served by the ZB PLC simulator, starts on screen 0 with
// two line graphs: one plots the trigger-sampled line-history group 1, the
// other a block of D words (a bar line and a line) reloaded at the PLC's
// request. The line-graph thread draws them; the LCD frame memory shows the
// golden pictures, and the reload request bits get their completion bits.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "kernel/model.h"
#include "scansupport/screen_file.h"
#include "support/fb_golden.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"

namespace {

namespace sf = screenfile;
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr int WAIT_MS = 60000;
constexpr int MRAM_HISTORY = 8645;
// Line group 1's block follows alarm group 0 (16 + 4 x 10) and line group 0
// (16 + 5 x 2 x 2).
constexpr int LINE1 = 92;

constexpr uint8_t D_WORD = 0x26;
constexpr uint8_t R_BIT = 0x02;
constexpr uint32_t ALARM_BITS = 200, ALARM_CTRL = 300, LINE_CTRL = 310;
constexpr uint32_t LINE0_WORDS = 400, LINE1_WORDS = 410, LINE1_TRIGGER = 5;
constexpr uint32_t BAR_BLOCK = 500, LINE_BLOCK = 510, RELOAD = 600;

constexpr sf::Rgb kBlue = PANEL_RGB565 ? sf::Rgb{0, 0, 31} : sf::Rgb{0, 0, 3};
constexpr sf::Rgb kRed = PANEL_RGB565 ? sf::Rgb{31, 0, 0} : sf::Rgb{0, 0, 0x30};
constexpr sf::Rgb kGreen = PANEL_RGB565 ? sf::Rgb{0, 63, 0} : sf::Rgb{0, 0, 0x0C};

FileDev plc(uint8_t type, uint32_t addr) {
    return kOldForm ? FileDev{0, 1, 0, type, addr} : FileDev{0, 0, 1, type, addr};
}
sf::Dev sdev(uint32_t addr) {
    sf::Dev d;
    d.station = 1;
    d.type = D_WORD;
    d.addr = addr;
    return d;
}

// The history suite's configuration: line group 1 samples one unsigned
// 32-bit channel (D410-D411) when R5 turns on, 3 slots.
std::vector<uint8_t> configuration() {
    ConfigFile f;
    zb_config_head(f);
    f.u32(0).u8(0x81).dev(plc(D_WORD, ALARM_CTRL));
    f.name("alarms").dev(plc(D_WORD, ALARM_BITS)).u16(20).u8(1).u8(0x03).dev(plc(D_WORD, 0)).u16(4);
    f.u32(0).u8(0x83).dev(plc(D_WORD, LINE_CTRL));
    f.name("timer").u8(0).u8(2).dev(plc(D_WORD, LINE0_WORDS)).u8(1).u8(0).u16(1).dev(plc(D_WORD, 0)).u16(5);
    f.name("trigger").u8(0).u8(1).dev(plc(D_WORD, LINE1_WORDS)).u8(129).u8(1).dev(plc(R_BIT, LINE1_TRIGGER));
    f.dev(plc(D_WORD, 0)).u16(3);
    f.end();
    return f.finish();
}

// A line of a graph: a thin line or a bar, 0-100.
void line_record(sf::Part& p, bool lump, bool bar, sf::Rgb colour, uint32_t block, uint8_t format) {
    p.u8(1).text("c");
    if (bar) {
        p.u8(16).u8(10).rgb(colour).rgb(colour).u8(0);
    } else {
        p.u8(0).rgb(colour).u8(0);
    }
    if (lump) p.dev(sdev(block));
    p.u8(format);
    if (format == 129) {
        p.u8(9).u32(100).u8(9).u32(0);
    } else {
        p.u8(8).u16(100).u8(8).u16(0);
    }
    p.reverse_normal(0).reverse_condition(0);
}

// Plotting areas 101 x 101 pixels with the left-bottom corner at LCD
// (100, 150) and (300, 150); points 10 pixels apart.
sf::Bytes history_graph() {
    sf::Part p(36, kForm);
    p.u16(0).u8(2).text("LG").u8(0).u8(0);
    p.u8(1).u8(1).u8(0).u8(1).u8(0).u8(0);  // group 1, one line, block scroll of 1, up, no pause bit
    p.u16(10).u16(9).rgb({1, 1, 1}).u8(1).u8(1).rgb({2, 2, 2}).rgb({3, 3, 3}).u8(0);
    p.u8(0).u8(0).u16(100).u16(150).u16(100).u16(100);
    line_record(p, false, false, kRed, 0, 129);
    return p.end();
}

sf::Bytes lump_graph() {
    sf::Part p(36, kForm);
    p.u16(1).u8(2).text("LG").u8(0).u8(1);
    p.u8(2).u8(0).dev(sdev(RELOAD));  // two lines, up, the reload word
    p.u16(3).u16(9).rgb({1, 1, 1}).u8(1).u8(1).rgb({2, 2, 2}).rgb({3, 3, 3}).u8(0);
    p.u8(0).u8(0x01 | 0x04).u16(300).u16(150).u16(100).u16(100);  // bars, completion bits
    p.u8(1).u16(4).u16(0);                                         // one bar line, 4 wide, no margin
    line_record(p, true, true, kGreen, BAR_BLOCK, 1);
    line_record(p, true, false, kRed, LINE_BLOCK, 1);
    return p.end();
}

std::vector<uint8_t> screen_zero() {
    sf::ScreenFile f(0, kForm);
    f.attribute.back_color = kBlue;
    f.attribute.pattern = 10;
    f.add_part(history_graph());
    f.add_part(lump_graph());
    return f.bytes();
}

class PanelLineGraph : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", configuration());
        root.write_file("/qv/data/user/02-00-00000000", screen_zero());
        for (uint32_t i = 0; i < 3; ++i) {
            sim.set_word(zbsim::DATA_D, BAR_BLOCK + i, uint16_t(i == 0 ? 30 : i == 1 ? 70 : 50));
            sim.set_word(zbsim::DATA_D, LINE_BLOCK + i, 60);
        }
        sim.set_word(zbsim::DATA_D, LINE1_WORDS, 40);
        sim.set_word(zbsim::DATA_D, LINE1_WORDS + 1, 0);
    }

    int history_count() {
        const std::vector<uint8_t> m = backup_memory(MRAM_HISTORY + LINE1 + 16);
        return int16_t(m[MRAM_HISTORY + LINE1 + 12] | m[MRAM_HISTORY + LINE1 + 13] << 8);
    }
    bool reads_of(uint32_t addr, int n) {
        const std::string text = "RDD00" + std::to_string(addr);
        auto count = [&] {
            auto r = sim.requests();
            return std::count_if(r.begin(), r.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
        };
        const auto from = count();
        return eventually([&] { return count() >= from + n; }, WAIT_MS);
    }
    ::testing::AssertionResult shows(const std::string& name, int left, int top) {
        return fb_shows(root.path("/dev/fb0"), read_fb_golden("plotparts", name, left, top), name,
                        WAIT_MS);
    }
    uint16_t reload_word() { return sim.get_word(zbsim::DATA_D, RELOAD); }
};

TEST_F(PanelLineGraph, HistoryAndBlockGraphsFollowTheSimulator) {
    if (!ready()) return;
    ASSERT_TRUE(start_panel());

    // Three samples of 40, one on each turn of R5 on.
    for (int n = 1; n <= 3; ++n) {
        sim.set_bit(zbsim::RELAY_R, LINE1_TRIGGER, true);
        ASSERT_TRUE(eventually([&] { return history_count() == n; }, WAIT_MS)) << n;
        sim.set_bit(zbsim::RELAY_R, LINE1_TRIGGER, false);
        ASSERT_TRUE(reads_of(LINE_CTRL, 2));
    }
    EXPECT_TRUE(shows("e2e_history", 96, 106));

    // The PLC asks for both lines of the block graph: drawn from the block,
    // then both completion bits.
    sim.set_word(zbsim::DATA_D, RELOAD, 0x0003);
    ASSERT_TRUE(eventually([&] { return reload_word() == 0x0303; }, WAIT_MS)) << reload_word();
    EXPECT_TRUE(shows("e2e_lump", 298, 56));
    // The requests withdrawn: the completion bits go.
    sim.set_word(zbsim::DATA_D, RELOAD, 0x0300);
    ASSERT_TRUE(eventually([&] { return reload_word() == 0x0000; }, WAIT_MS)) << reload_word();

    // A value changes and only the bar line is reloaded: the line keeps
    // its stored points.
    sim.set_word(zbsim::DATA_D, BAR_BLOCK, 90);
    sim.set_word(zbsim::DATA_D, LINE_BLOCK, 10);
    ASSERT_TRUE(reads_of(BAR_BLOCK, 2));
    sim.set_word(zbsim::DATA_D, RELOAD, 0x0001);
    ASSERT_TRUE(eventually([&] { return reload_word() == 0x0101; }, WAIT_MS)) << reload_word();
    EXPECT_TRUE(shows("e2e_lump_changed", 298, 56));
    sim.set_word(zbsim::DATA_D, RELOAD, 0x0100);
    ASSERT_TRUE(eventually([&] { return reload_word() == 0x0000; }, WAIT_MS)) << reload_word();
}

}  // namespace
