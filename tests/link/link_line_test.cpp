// End to end: two panelapp processes and the ZB PLC simulator on one line.
// They pass the token and both read the PLC; when one stops, the other marks
// it as not running in the link area and goes on alone.
#include "link_line_fixture.h"

using namespace linktest;

namespace {

TEST_F(LinkLine, TwoPanelsPassTheTokenAndGoOnAloneWhenOneStops) {
    sim.set_word(zbsim::DATA_D, LINK_AREA, 0x0006);  // members: units 1 and 2
    std::string sim_path;
    ASSERT_GE(sim.open_pty(&sim_path), 0);
    prepare(panels[0], 1);
    prepare(panels[1], 2);
    const int plc_end = hub.attach(sim_path);
    ASSERT_GE(plc_end, 0);
    hub.start();
    start(panels[0]);
    start(panels[1]);

    const int a = panels[0].end, b = panels[1].end;
    // Each reads the link area and passes the token to the other.
    const std::string area_read = "#RDD0050000507";
    ASSERT_TRUE(wait_for({{a, "?EETCP0201F"}, {b, "?EETCP0102F"}, {a, area_read}, {b, area_read}})) << logs();
    // Each answers the other's token, addressed back to its sender.
    const std::string from_a = "?EETCP020100", from_b = "?EETCP010200";
    ASSERT_TRUE(wait_for({{a, from_a + bcc(from_a) + "\n"}, {b, from_b + bcc(from_b) + "\n"}}))
        << logs();
    // Both running.
    EXPECT_EQ(members_once(0x0006, 0x0006), 0x0006) << logs();

    stop(panels[1]);
    hub.forget();
    // Unit 1 finds unit 2 silent, clears its running bit and goes on alone.
    EXPECT_EQ(members_once(0x0006, 0x0002), 0x0002) << logs();
    hub.forget();
    EXPECT_TRUE(wait_for({{a, area_read}, {a, "?EETCP0201F"}})) << logs();
    EXPECT_EQ(hub.written_by(b), "");
}

}  // namespace
