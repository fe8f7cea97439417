// Line graph geometry and drawing, with the line-graph check stepped in the
// test's thread: value to pixel, base line and top of the axis, points
// without value, the history scroll, newest-at-origin histories, the reload
// handshake and the stop and restart of the thread around an overlay.
#include "line_fixture.h"
#include "kernel/machine_info.h"
#include "kernel/panel_main.h"
#include "parts/line_hist.h"
#include "plot_fixture.h"

using namespace hist;

namespace {

constexpr int kOffGraph = PANEL_MODEL == MODEL_QV350 ? 817 : PANEL_MODEL == MODEL_QV310 ? 497 : 657;

TEST(LineGraphGeometry, ValueToPixelRounding) {
    struct Case {
        const char* what;
        int size;
        uint32_t max, min, value;
        uint8_t type;
        int offset;
    } cases[] = {
        {"99.6 stays 99", 100, 1000, 0, 996, 1, 99},
        {"98.5 rounds to 99", 100, 1000, 0, 985, 1, 99},
        {"97.4 rounds down", 100, 1000, 0, 974, 1, 97},
        {"99.9 stays 99", 100, 1000, 0, 999, 1, 99},
        {"the maximum is the whole size", 100, 1000, 0, 1000, 1, 100},
        {"a sliver is raised to one", 100, 1000, 0, 1, 1, 1},
        {"the minimum is the base line", 100, 1000, 0, 0, 1, 0},
        {"maximum equal to minimum", 100, 50, 50, 50, 1, 0},
        {"signed 16-bit around zero", 100, 100, 0xFFFFFF9C, 0, 17, 50},
        {"signed 16-bit takes the low word", 100, 100, 0x0000FF9C, 0xABCD0000, 17, 50},
        {"signed 32-bit", 100, 100, 0xFFFFFF9C, 0xFFFFFFCE, 145, 25},
        {"one pixel: nothing raised", 1, 1000, 0, 1, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get_point_val(c.size, c.max, c.min, c.value, c.type), c.offset) << c.what;
}

TEST(LineGraphGeometry, RangeCheck) {
    uint32_t max = 100, min = 0, v = 150;
    EXPECT_EQ(check_line_data(&max, &min, &v, 1), 0);
    EXPECT_EQ(v, 100u);  // above the maximum: the maximum
    max = 100, min = 10, v = 10;
    EXPECT_EQ(check_line_data(&max, &min, &v, 1), -1);
    EXPECT_EQ(max | min | v, 0u);
    max = 10, min = 100, v = 50;
    EXPECT_EQ(check_line_data(&max, &min, &v, 1), -1);
    max = 10, min = 0xFFF6, v = 0;  // -10 to 10 signed
    EXPECT_EQ(check_line_data(&max, &min, &v, 17), 0);
    EXPECT_EQ(LINE_OFF_GRAPH, kOffGraph);
}

TEST(LineGraphGeometry, BcdDecoding) {
    EXPECT_EQ(decode_graph_bcd(0x1234), 1234u);
    EXPECT_EQ(decode_graph_bcd(0x99999999), 99999999u);
    EXPECT_EQ(decode_graph_bcd(0x00A0), 100u);  // a nibble above 9 counts as its value
}

class LineGraph : public LineGraphTest {};

TEST_F(LineGraph, SetUpRefusesWhatDoesNotFit) {
    line_timer_group(0, 100, 1, 1, 2);
    start();
    const PLC_DEVICE none{};
    COLORTBL no_ctbl{};
    auto part = [&](int n, int lines, int points, uint8_t source) {
        return init_linegraph(n, nullptr, FALSE, 0, FALSE, &no_ctbl, POINT{20, 120}, SIZE{100, 100},
                              uint16_t(points), source, 0, 0, 0, 0, 0, uint8_t(lines), 0, &none, 0, 0, 0, FALSE,
                              FALSE, 0);
    };
    EXPECT_EQ(part(4, 1, 10, 1), -1);
    EXPECT_EQ(part(0, 9, 10, 1), -1);
    EXPECT_FALSE(linegraph[0].enabled);
    // 8 lines of 640 points take 10,240 bytes: two fit the 20,480-byte area.
    EXPECT_EQ(part(0, 8, 640, 1), 0);
    EXPECT_EQ(part(1, 8, 640, 1), 0);
    EXPECT_EQ(part(2, 8, 640, 1), -1);
    EXPECT_FALSE(linegraph[2].enabled);
    EXPECT_TRUE(is_exist_linegraph_part());
    // A history part keeps only the group's channels.
    init_linegraph_use();
    EXPECT_FALSE(is_exist_linegraph_part());
    EXPECT_EQ(part(0, 5, 10, 0), 0);
    EXPECT_EQ(linegraph[0].line_cnt, 2);
}

TEST_F(LineGraph, AGroupWithoutSlotsIsNeverFetched) {
    line_timer_group(0, 100, 1, 1, 1);
    line_timer_group(1, 0, 1, 1, 1);  // enabled without slots: no block
    start();
    EXPECT_EQ(get_linedata_tailidx(1), -1);
    EXPECT_EQ(get_linedata_hist(1, 0, 3, 5), 0u);
    hist_part(0, 1, 10, 0);
    set_linedata_changed_hist(1, 1);
    step();
    EXPECT_TRUE(linegraph[0].is_first_call);
    EXPECT_EQ(graph_plot_pos[0], 0);
}

TEST_F(LineGraph, BaseLineAndTopOfTheAxis) {
    start();
    lump_part(0, 4, 2, 0);
    line(0, 0);
    line(0, 1, false, 0, 100);  // maximum below the minimum
    block(0, {0, 50, 150, 100});
    block(100, {0, 50, 150, 100});
    set_linegraph_reloaded(0x0003, 0);
    step();
    // Points every 10 pixels from x 28; y = 128 - value.
    const int want[] = {lg::BOTTOM, 78, lg::TOP, lg::TOP};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entry(0, 0, i), want[i]) << i;
        EXPECT_EQ(entry(0, 1, i), lg::BOTTOM) << i;
        EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT + 10 * i, want[i]), line_px()) << i;
    }
    EXPECT_EQ(px(MMAP_WORK_CANVAS, 33, 103), line_px());  // halfway between points 0 and 1
    EXPECT_EQ(px(MMAP_WORK_CANVAS, 33, 90), 0);
}

TEST_F(LineGraph, LumpBarNotAboveTheMinimumIsOffGraph) {
    start();
    lump_part(0, 3, 1, 1);
    line(0, 0, true, 100, 10);
    block(0, {10, 60, 5});
    set_linegraph_reloaded(0x0001, 0);
    step();
    // Bars start at x 29 (one past the corner), 10 pixels apart, 4 wide.
    EXPECT_EQ(entry(0, 0, 0), kOffGraph);
    EXPECT_EQ(entry(0, 0, 1), lg::BOTTOM - 56);  // (60 - 10) x 100 / 90 = 55.6
    EXPECT_EQ(entry(0, 0, 2), kOffGraph);
    for (int x = 29; x <= 32; ++x) EXPECT_EQ(px(MMAP_WORK_CANVAS, x, 127), 0) << x;
    for (int x = 39; x <= 42; ++x) {
        EXPECT_EQ(px(MMAP_WORK_CANVAS, x, 127), bar_px()) << x;
        EXPECT_EQ(px(MMAP_WORK_CANVAS, x, lg::BOTTOM - 56), bar_px()) << x;
        EXPECT_EQ(px(MMAP_WORK_CANVAS, x, lg::BOTTOM - 57), 0) << x;
    }
    EXPECT_EQ(px(MMAP_WORK_CANVAS, 43, 127), 0);
    // Drawn again from the stored positions (a blink pass), the point
    // without value stays without a bar.
    set_linegraph_blink(0, 0, 0);
    step();
    for (int x = 29; x <= 32; ++x) EXPECT_EQ(px(MMAP_WORK_CANVAS, x, 127), 0) << x;
    EXPECT_EQ(px(MMAP_WORK_CANVAS, 40, 127), bar_px());
}

TEST_F(LineGraph, HistoryWithoutSamplesShowsOnlyTheBackground) {
    line_timer_group(0, 100, 1, 1, 1);
    start();
    hist_part(0, 0, 60, 0);
    step();
    EXPECT_TRUE(linegraph[0].is_first_call);
    for (int x = lg::LEFT; x <= lg::RIGHT; ++x) ASSERT_EQ(px(MMAP_WORK_CANVAS, x, lg::BOTTOM), 0) << x;
}

TEST_F(LineGraph, HistoryScrollJumpsBackByTheScrollCount) {
    line_timer_group(0, 100, 1, 1, 1);
    start();
    hist_part(0, 0, 60, 0, 1, 10);
    for (int n = 1; n <= 59; ++n) {
        sample(0, {uint16_t(n)});
        step();
        ASSERT_EQ(graph_plot_pos[0], n - 1);
    }
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT + 58, lg::BOTTOM - 59), line_px());
    // The 60th sample reaches plot index 59: the picture jumps back to 49.
    sample(0, {60});
    step();
    EXPECT_EQ(graph_plot_pos[0], 49);
    EXPECT_EQ(linegraph[0].disp_plot_num, 50);
    EXPECT_EQ(entry(0, 0, 49), lg::BOTTOM - 60);
    EXPECT_EQ(entry(0, 0, 0), lg::BOTTOM - 11);
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT + 49, lg::BOTTOM - 60), line_px());
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT, lg::BOTTOM - 11), line_px());
    for (int y = lg::TOP; y <= lg::BOTTOM; ++y) ASSERT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT + 55, y), 0) << y;
    sample(0, {61});
    step();
    EXPECT_EQ(graph_plot_pos[0], 50);
    EXPECT_EQ(entry(0, 0, 50), lg::BOTTOM - 61);
}

TEST_F(LineGraph, HistoryTypeOneDrawsTheNewestAtTheOrigin) {
    line_timer_group(0, 100, 1, 1, 1);
    start();
    hist_part(0, 0, 10, 1, 1, 0, 9);
    for (uint16_t v : {10, 20, 30}) sample(0, {v});
    step();
    EXPECT_EQ(graph_plot_pos[0], 2);
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT, lg::BOTTOM - 30), line_px());       // newest
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT + 10, lg::BOTTOM - 20), line_px());
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT + 20, lg::BOTTOM - 10), line_px());  // oldest
    EXPECT_EQ(entry(0, 0, 0), lg::BOTTOM - 10);  // entries keep the ring's order
    EXPECT_EQ(entry(0, 0, 2), lg::BOTTOM - 30);
}

TEST_F(LineGraph, ReloadHandshakeWritesAndWithdrawsCompletionBits) {
    start();
    lump_part(0, 2, 2, 0);
    line(0, 0);
    line(0, 1);
    block(0, {10, 20});
    // Request of line 0: drawn, completion bit 8 written.
    set_word(lg::RELOAD, 0x0001);
    set_linegraph_reloaded(0x0001, 0);
    step();
    EXPECT_EQ(word(lg::RELOAD), 0x0101);
    EXPECT_EQ(linegraph[0].reloaded.load(), 0x0101);
    EXPECT_EQ(entry(0, 0, 1), lg::BOTTOM - 20);
    // The PLC withdraws the request: the completion bit goes.
    set_word(lg::RELOAD, 0x0100);
    set_linegraph_reloaded(0x0100, 0);
    EXPECT_EQ(word(lg::RELOAD), 0x0000);
    step();
    // A request outside the graph's two lines starts nothing; its
    // withdrawal still clears its completion bit.
    set_word(lg::RELOAD, 0x2020);
    set_linegraph_reloaded(0x2020, 0);
    EXPECT_FALSE(linegraph[0].do_draw);
    set_word(lg::RELOAD, 0x2000);
    set_linegraph_reloaded(0x2000, 0);
    EXPECT_EQ(word(lg::RELOAD), 0x0000);
    // Withdrawn before the draw: no completion bit for that draw.
    set_word(lg::RELOAD, 0x0002);
    set_linegraph_reloaded(0x0002, 0);
    set_word(lg::RELOAD, 0x0000);
    set_linegraph_reloaded(0x0000, 0);
    step();
    EXPECT_EQ(word(lg::RELOAD), 0x0000);
}

TEST_F(LineGraph, WithoutCompletionBitsOnlyWithdrawalsAreWritten) {
    start();
    lump_part(0, 2, 1, 0, false);
    line(0, 0);
    set_word(lg::RELOAD, 0x0101);
    set_linegraph_reloaded(0x0001, 0);
    step();
    EXPECT_EQ(word(lg::RELOAD), 0x0101);  // left as the PLC wrote it
    set_linegraph_reloaded(0x0000, 0);
    EXPECT_EQ(word(lg::RELOAD), 0x0001);
}

TEST_F(LineGraph, StopsAtTheNextPointAndRedrawsAfterTheRestart) {
    start();
    lump_part(0, 10, 1, 0);
    line(0, 0);
    block(0, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
    set_linegraph_reloaded(0x0001, 0);
    // The main loop raises the stop while the thread is drawing: the draw
    // ends before its next point and nothing reaches the work canvas.
    stop_draw_linegraph();
    EXPECT_EQ(draw_linegraph(0, TRUE, FALSE), -1);
    for (int x = lg::LEFT; x <= lg::RIGHT; ++x) ASSERT_EQ(px(MMAP_WORK_CANVAS, x, lg::BOTTOM - 20), 0) << x;
    // A keyboard over the graph in the overlay canvas: the thread's steps
    // leave it alone until the restart.
    FBMEM* over = reinterpret_cast<FBMEM*>(get_canvas_address(MMAP_OVERLAY_CANVAS));
    const FBMEM key = rgb_to_fbmem(&c_green);
    for (int y = 60; y <= 120; ++y)
        for (int x = 40; x <= 120; ++x) over[size_t(y) * model::canvas_width + size_t(x)] = key;
    linegraph[0].do_draw = TRUE;
    step();
    step();
    for (int y = 60; y <= 120; ++y)
        for (int x = 40; x <= 120; ++x) ASSERT_EQ(px(MMAP_OVERLAY_CANVAS, x, y), key) << x << "," << y;
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT + 90, lg::TOP), 0);
    // The keyboard closes: the restart request, then the next step draws.
    restart_draw_line_request();
    step();
    EXPECT_FALSE(is_stop_linegraph);
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT + 90, lg::TOP), line_px());
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT, lg::BOTTOM - 10), line_px());
}

TEST_F(LineGraph, AStoppedHistoryPartIsDrawnAgainAfterTheRestart) {
    line_timer_group(0, 100, 1, 1, 1);
    start();
    hist_part(0, 0, 10, 0, 1, 2, 9);
    sample(0, {40});
    sample(0, {50});
    // The stop comes after the check has begun drawing the group: the part
    // is recorded and its group drawn again after the restart.
    is_linedata_changed_hist(0);
    stop_line_part_num = 0;
    stop_draw_linegraph();
    step();
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT, lg::BOTTOM - 40), 0);
    restart_draw_line_request();
    step();
    EXPECT_EQ(stop_line_part_num.load(), STOP_PART_NONE);
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT, lg::BOTTOM - 40), line_px());
}

TEST_F(LineGraph, StopDuringALoggedDataReadHasNoEffect) {
    start();
    is_csv_file_reading = TRUE;
    stop_draw_linegraph();
    EXPECT_FALSE(is_stop_linegraph);
    is_csv_file_reading = FALSE;
    // A restart without a stop clears nothing.
    restart_draw_line_request();
    step();
    EXPECT_FALSE(is_stop_linegraph);
    EXPECT_EQ(stop_line_part_num.load(), STOP_PART_NONE);
}

TEST_F(LineGraph, ClearedHistoryStartsThePlotAgain) {
    line_timer_group(0, 100, 1, 1, 1);
    start();
    hist_part(0, 0, 10, 0, 1, 2, 9);
    for (uint16_t v : {10, 20, 30}) sample(0, {v});
    step();
    EXPECT_EQ(graph_plot_pos[0], 2);
    clear_line_hist(0);
    refresh_cur_plotpos(0);
    EXPECT_TRUE(linegraph[0].pos_changed);
    EXPECT_EQ(check_abort_linegraph(0), -1);
    sample(0, {70});
    sample(0, {80});
    step();
    EXPECT_FALSE(linegraph[0].pos_changed);
    EXPECT_EQ(graph_plot_pos[0], 1);
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT, lg::BOTTOM - 70), line_px());
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT + 10, lg::BOTTOM - 80), line_px());
    EXPECT_EQ(px(MMAP_WORK_CANVAS, lg::LEFT + 20, lg::BOTTOM - 30), 0);
}

}  // namespace
