// Flowing message: the strip after each tick of a message scrolling in,
// across and out, its partial last block, number changes and number -1.
// Every message pixel's colour tells its column (1 + column modulo 62 on
// the 64-colour models, 1 + column on QV350); the background is white.
#include <vector>

#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "parts/flowdisplay.h"
#include "plot_fixture.h"

namespace {

constexpr int H = 10;         // message height
constexpr int CW = model::canvas_width;
constexpr int LEAD0 = CW + 8;  // leading edge right after a restart
// The tick after a restart that brings the leading edge to canvas x 0 (83 on
// QV320).
constexpr int T0 = LEAD0 / 8;

FBMEM colour_of_column(int c) {
    if constexpr (PANEL_MODEL == MODEL_QV350) return FBMEM(1 + c);
    return FBMEM(1 + c % 62);
}

// The stored bitmap of a message `width` pixels wide: 16-pixel blocks of H
// rows, the last one padded.
std::vector<uchar> message_bitmap(int width) {
    std::vector<uchar> out;
    const int blocks = (width + 15) / 16;
    for (int b = 0; b < blocks; ++b)
        for (int row = 0; row < H; ++row) {
            if constexpr (PANEL_MODEL == MODEL_QV350) {
                for (int i = 0; i < 16; ++i) {
                    const FBMEM v = colour_of_column(16 * b + i);
                    out.push_back(uchar(v & 0xFF));
                    out.push_back(uchar(v >> 8));
                }
            } else {
                for (int g = 0; g < 4; ++g) {
                    uint32_t v = 0;
                    for (int i = 0; i < 4; ++i) v |= uint32_t(colour_of_column(16 * b + 4 * g + i)) << (6 * i);
                    out.push_back(uchar(v));
                    out.push_back(uchar(v >> 8));
                    out.push_back(uchar(v >> 16));
                }
            }
        }
    return out;
}

class FlowMessage : public PlotTest {
protected:
    void SetUp() override {
        PlotTest::SetUp();
        set_flow_draw_rect();
        init_flowdisplay_use();
        init_canvas_use();
        init_flowdisplay(2);
        init_flowdisplay_basecolor(&c_white);
    }
    void TearDown() override {
        for (auto& b : bitmaps) clear_bmp_data_area(b.data());
        init_flowdisplay_use();
        PlotTest::TearDown();
    }
    void message(int num, int width) {
        bitmaps.push_back(message_bitmap(width));
        ASSERT_EQ(set_bmp_data_area(bitmaps.back().data(), bitmaps.back().size()), OK);
        init_flowdisplay_mes(num, SIZE{short(width), short(H)}, bitmaps.back().data(), FALSE, FALSE, 0);
        init_flowdisplay_mes_detail(num, 0, RGB{});
    }
    FBMEM strip(int x, int row = 8) const { return flow[size_t(row) * CW + size_t(x)]; }
    // Strip columns [from, to] of the band's rows show message columns
    // starting at `col` (or the background with col -1).
    ::testing::AssertionResult shows(int from, int to, int col) const {
        const FBMEM bg = rgb_to_fbmem(&c_white);
        for (int row = 8; row < 8 + H; ++row)
            for (int x = from; x <= to; ++x) {
                const FBMEM want = col < 0 ? bg : colour_of_column(col + x - from);
                if (strip(x, row) != want)
                    return ::testing::AssertionFailure()
                           << "strip (" << x << "," << row << ") is " << strip(x, row) << ", want " << want;
            }
        return ::testing::AssertionSuccess();
    }
    std::vector<std::vector<uchar>> bitmaps;
};

TEST_F(FlowMessage, HundredPixelsScrollInAcrossAndOut) {
    message(0, 100);
    EXPECT_EQ(draw_flowdisplay_main(0, 1), NG);  // the restart tick draws nothing
    EXPECT_TRUE(shows(8, CW - 9, -1));
    EXPECT_TRUE(is_there_flowdisplay());
    for (int t = 1; t <= 2; ++t) {  // beyond the canvas, then only 8 columns in it
        EXPECT_EQ(draw_flowdisplay_main(0, 1), OK);
        EXPECT_TRUE(shows(8, CW - 9, -1)) << "tick " << t;
    }
    EXPECT_EQ(draw_flowdisplay_main(0, 1), OK);  // tick 3: the first block at 640-655 on QV320
    EXPECT_TRUE(shows(CW - 16, CW - 1, 0));
    EXPECT_TRUE(shows(8, CW - 17, -1));
    EXPECT_EQ(draw_flowdisplay_main(0, 1), OK);  // tick 4: one block; the next is half in
    EXPECT_TRUE(shows(CW - 24, CW - 9, 0));
    EXPECT_TRUE(shows(8, CW - 25, -1));
    int t = 4;
    while (t < T0 - 1) {
        ASSERT_EQ(draw_flowdisplay_main(0, 1), OK);
        ++t;
    }
    EXPECT_EQ(draw_flowdisplay_main(0, 1), OK);  // tick T0: the left edge at canvas x 0
    EXPECT_TRUE(shows(0, 99, 0));
    EXPECT_TRUE(shows(100, CW - 9, -1));  // the partial block's cell filled
    EXPECT_EQ(draw_flowdisplay_main(0, 1), OK);  // tick T0 + 1: blocks from the second, at x 8
    EXPECT_TRUE(shows(8, 91, 16));
    EXPECT_TRUE(shows(92, CW - 9, -1));
    EXPECT_EQ(draw_flowdisplay_main(0, 1), OK);  // tick T0 + 2: the second block at x 0
    EXPECT_TRUE(shows(0, 83, 16));
    EXPECT_TRUE(shows(84, CW - 9, -1));
    for (t = T0 + 3; t <= T0 + 10; ++t) ASSERT_EQ(draw_flowdisplay_main(0, 1), OK);
    EXPECT_EQ(draw_flowdisplay_main(0, 1), OK);  // tick T0 + 11: the last four columns at 8-11
    EXPECT_TRUE(shows(8, 11, 96));
    EXPECT_TRUE(shows(12, CW - 9, -1));
    EXPECT_EQ(draw_flowdisplay_main(0, 1), OK);  // tick T0 + 12: nothing right of x 8 any more
    EXPECT_TRUE(shows(8, CW - 9, -1));
    EXPECT_EQ(draw_flowdisplay_main(0, 1), NG);  // tick T0 + 13 (96 on QV320): restarted
    EXPECT_TRUE(shows(8, CW - 9, -1));
    for (t = 1; t <= 2; ++t) EXPECT_EQ(draw_flowdisplay_main(0, 1), OK);
    EXPECT_EQ(draw_flowdisplay_main(0, 1), OK);
    EXPECT_TRUE(shows(CW - 16, CW - 1, 0));
}

TEST_F(FlowMessage, WidthOfWholeBlocksDrawsNoPartialBlock) {
    message(0, 96);
    EXPECT_EQ(draw_flowdisplay_main(0, 1), NG);
    for (int t = 1; t <= T0; ++t) ASSERT_EQ(draw_flowdisplay_main(0, 1), OK);
    EXPECT_TRUE(shows(0, 95, 0));  // tick T0: six blocks from x 0
    EXPECT_TRUE(shows(96, CW - 9, -1));
    for (int t = T0 + 1; t <= T0 + 10; ++t) ASSERT_EQ(draw_flowdisplay_main(0, 1), OK);
    EXPECT_TRUE(shows(0, 15, 80));  // tick T0 + 10: the last block at x 0-15
    EXPECT_TRUE(shows(16, CW - 9, -1));
    EXPECT_EQ(draw_flowdisplay_main(0, 1), OK);  // tick T0 + 11: nothing right of x 8 any more
    EXPECT_TRUE(shows(8, CW - 9, -1));
    EXPECT_EQ(draw_flowdisplay_main(0, 1), NG);  // tick T0 + 12: the end has passed x 0
}

TEST_F(FlowMessage, NumberChangeRestartsAtTheRight) {
    message(0, 100);
    message(1, 64);
    EXPECT_EQ(draw_flowdisplay_main(0, 1), NG);
    for (int t = 1; t <= 10; ++t) ASSERT_EQ(draw_flowdisplay_main(0, 1), OK);
    EXPECT_TRUE(shows(LEAD0 - 80, LEAD0 - 80 + 63, 0));
    EXPECT_EQ(draw_flowdisplay_main(1, 1), NG);  // the new number: restart, nothing drawn
    EXPECT_TRUE(shows(8, CW - 9, -1));
    for (int t = 1; t <= 2; ++t) EXPECT_EQ(draw_flowdisplay_main(1, 1), OK);
    EXPECT_TRUE(shows(8, CW - 9, -1));
    EXPECT_EQ(draw_flowdisplay_main(1, 1), OK);
    EXPECT_TRUE(shows(CW - 16, CW - 1, 0));
}

TEST_F(FlowMessage, NumberMinusOneForgetsAndNumbersPastTheTableAreRefused) {
    message(0, 100);
    EXPECT_EQ(draw_flowdisplay_main(2, 1), NG);  // two messages: number 2 does not exist
    EXPECT_FALSE(is_there_flowdisplay());
    EXPECT_EQ(draw_flowdisplay_main(0, 1), NG);
    for (int t = 1; t <= 3; ++t) ASSERT_EQ(draw_flowdisplay_main(0, 1), OK);
    EXPECT_EQ(draw_flowdisplay_main(-1, 1), OK);
    EXPECT_FALSE(is_there_flowdisplay());
    EXPECT_TRUE(shows(CW - 16, CW - 1, 0));  // the strip is left as it was
    EXPECT_EQ(is_there_flow, 1);
    EXPECT_EQ(dispose_flowdisplay_back(), NG);
    EXPECT_EQ(is_there_flow, 0);  // the band goes with the end
}

TEST_F(FlowMessage, RedrawInPlaceRepeatsTheLastTick) {
    message(0, 100);
    EXPECT_EQ(draw_flowdisplay_main(0, 1), NG);
    EXPECT_EQ(draw_flowdisplay_main(0, 0), NG);  // restarted on the last tick
    for (int t = 1; t <= T0 + 1; ++t) ASSERT_EQ(draw_flowdisplay_main(0, 1), OK);
    std::fill(flow.begin(), flow.end(), 0);
    EXPECT_EQ(draw_flowdisplay_main(0, 0), OK);
    EXPECT_TRUE(shows(8, 91, 16));
    EXPECT_TRUE(shows(92, CW - 9, -1));
    EXPECT_EQ(draw_flowdisplay_main(0, 1), OK);  // and scrolling goes on from there
    EXPECT_TRUE(shows(0, 83, 16));
}

}  // namespace
