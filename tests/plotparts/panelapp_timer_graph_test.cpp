// End to end: a line graph fed by the timer line-history group. panelapp
// with the ZB driver against the ZB PLC simulator starts on screen 0, whose
// one line graph plots both channels of line group 0 ("timer": D400 and
// D401 sampled every second into 5 slots). Once the ring is full the graph
// shows five points of each channel; a value changed in the simulator
// moves through the ring until all five points show it.
#include <string>
#include <vector>

#include "history/history_config.h"
#include "plotparts/panelapp_graph.h"

namespace {

using namespace histcfg;
using namespace graphe2e;

// The plotting area 101 x 101 pixels with its left-bottom corner at LCD
// (100, 150), points 10 pixels apart, 10 points, block scroll of 1: both
// channels of group 0 as unsigned 16-bit values of 0-100, channel 0 red,
// channel 1 green.
std::vector<uint8_t> timer_graph_screen() {
    sf::Part p(36, kForm);
    p.u16(0).u8(2).text("LG").u8(0).u8(0);
    p.u8(0).u8(2).u8(0).u8(1).u8(0).u8(0);  // group 0, two lines, block scroll of 1, up, no pause bit
    p.u16(10).u16(9).rgb({1, 1, 1}).u8(1).u8(1).rgb({2, 2, 2}).rgb({3, 3, 3}).u8(0);
    p.u8(0).u8(0).u16(100).u16(150).u16(100).u16(100);
    line_record(p, false, false, kRed, 0, 1);
    line_record(p, false, false, kGreen, 0, 1);
    sf::ScreenFile f(0, kForm);
    f.attribute.back_color = kBlue;
    f.attribute.pattern = 10;
    f.add_part(p.end());
    return f.bytes();
}

class PanelTimerGraph : public PanelGraph {
protected:
    void SetUp() override {
        PanelGraph::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", history_config());
        root.write_file("/qv/data/user/02-00-00000000", timer_graph_screen());
        sim.set_word(zbsim::DATA_D, LINE0_WORDS, 40);
        sim.set_word(zbsim::DATA_D, LINE0_WORDS + 1, 70);
    }
};

}  // namespace

TEST_F(PanelTimerGraph, ATimerGroupGraphFollowsTheSamplesOfBothChannels) {
    ASSERT_TRUE(start_panel());
    // Five samples of 40 and 70: two lines from x 100 to 140.
    EXPECT_TRUE(shows("e2e_timer", 96, 76));
    // Channel 0 falls to 20: the ring fills with it, one sample a second,
    // until all five points of the red line lie at y 130.
    sim.set_word(zbsim::DATA_D, LINE0_WORDS, 20);
    EXPECT_TRUE(shows("e2e_timer_changed", 96, 76));
}
