// The fullest screen of graphs and lists: 4 line graphs of 8 lines, each
// line with an upper and a lower limit device, and a list of 512 alarms
// with a guidance window, all in one compile.
#include "graph_fixture.h"

TEST_F(GraphTest, FourFullLineGraphsAndAFullAlarmListFitTheScanTable) {
    std::vector<sf::Bytes> parts;
    for (int n = 0; n < 4; ++n) {
        Graph g;
        g.mode_dev = gr_dev(0x21, uint32_t(1000 + n));
        g.lines.assign(8, Line{});
        for (auto& l : g.lines) {
            l.max = Limit{1, 0, gr_dev(0x21, 50)};
            l.min = Limit{0, 0, gr_dev(0x21, 60)};
        }
        parts.push_back(line_graph(g));
    }
    AlarmList a;
    a.guidance = 1;
    a.alarms.assign(512, Alarm{});
    parts.push_back(alarm_list(a));
    ASSERT_EQ(compile(parts, 1, 4 + 3 * 512 + 512 + 3), 0);
    EXPECT_FALSE(is_full_scantable());

    // Per graph: the reload entry, per line the value block and the two
    // limits, the redraw pair; the list: guidance touch and close, the
    // redraw entry, the first drawing, the list touch and the selection.
    const long per_graph = (17 - kGrShort) + 8 * ((19 - kGrShort) + 2 * (18 - kGrShort)) + 19 + 9;
    const long list = 19 + 6 + 19 + 6 + 19 + 6;
    EXPECT_EQ(NexttableAddress - get_screen_scantable(), 4 * per_graph + list);
    EXPECT_EQ(No_Linepart, 4);
    EXPECT_EQ(counter_analysis_part, 4 + 3 * 512 + 512 + 3);
    // Every one of the 512 alarms holds its message of each shown event.
    for (int e = 0; e < 3; ++e) EXPECT_NE(alarm_point_info[511].mesg_bmp[e], nullptr) << e;
}
