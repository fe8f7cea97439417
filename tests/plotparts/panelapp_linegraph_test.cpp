// End to end: panelapp on the host board with the ZB driver, its PLC line a
// pseudo-terminal served by the ZB PLC simulator, starts on screen 0 with
// two line graphs: one plots the trigger-sampled line-history group 1, the
// other a block of D words (a bar line and a line) reloaded at the PLC's
// request. The line-graph thread draws them; the LCD frame memory shows the
// golden pictures, and the reload request bits get their completion bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history_config.h"
#include "plotparts/panelapp_graph.h"

namespace {

using namespace histcfg;
using namespace graphe2e;
constexpr uint32_t BAR_BLOCK = 500, LINE_BLOCK = 510, RELOAD = 600;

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

class PanelLineGraph : public PanelGraph {
protected:
    void SetUp() override {
        PanelGraph::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", history_config());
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
