// Bar graphs: the bar length and percentage with their rounding, signed
// formats, the directions, and the drawn picture against the golden one.
#include <cstring>

#include "graphics/bitmap_core.h"
#include "graphics/mark.h"
#include "graphics/rect_geometry.h"
#include "parts/bargraph.h"
#include "plot_fixture.h"
#include "store/machine_config.h"

namespace {

class BarGraph : public PlotTest {
protected:
    PATTERN plain() const {
        PATTERN p{};
        p.ptrn_code = PATTERN_PLAIN;
        p.grph_clr = c_red;
        p.base_clr = c_white;
        return p;
    }
    // Pixels of the bar colour in row y from x0 to x1.
    int bar_pixels_in_row(int y, int x0, int x1) {
        int n = 0;
        const FBMEM red = rgb_to_fbmem(&c_red);
        for (int x = x0; x <= x1; ++x) n += at(work, x, y) == red ? 1 : 0;
        return n;
    }
    int bar_pixels_in_column(int x, int y0, int y1) {
        int n = 0;
        const FBMEM red = rgb_to_fbmem(&c_red);
        for (int y = y0; y <= y1; ++y) n += at(work, x, y) == red ? 1 : 0;
        return n;
    }
};

struct LengthCase {
    const char* what;
    uint32_t min, max, value;
    uint8_t format;
    int width;
    int bar;  // pixels drawn (0: no bar)
    int percent;
};

TEST_F(BarGraph, LengthAndPercentageFollowTheRounding) {
    const LengthCase cases[] = {
        {"99.5 stays 99", 0, 200, 199, 0x01, 100, 99, 99},
        {"98.5 rounds to 99", 0, 200, 197, 0x01, 200, 197, 99},
        {"a sliver is raised to one", 0, 1000, 1, 0x01, 50, 1, 1},
        {"almost full is lowered by one", 0, 1000, 999, 0x01, 50, 49, 99},
        {"value at the minimum", 5, 100, 5, 0x01, 40, 0, 0},
        {"value below the minimum", 5, 100, 4, 0x01, 40, 0, 0},
        {"value above the maximum", 0, 100, 150, 0x01, 40, 40, 100},
        {"value at the maximum", 0, 100, 100, 0x01, 40, 40, 100},
        {"minimum equal to the maximum", 10, 10, 11, 0x01, 40, 40, 100},
        {"inverted range", 100, 0, 50, 0x01, 40, 0, 0},
        {"signed 16-bit range around zero", 0xFFF0, 0x0010, 0, 0x11, 32, 16, 50},
        {"the same words unsigned are inverted", 0xFFF0, 0x0010, 0, 0x01, 32, 0, 0},
        {"signed 32-bit", 0xFFFFFF9C, 100, 0xFFFFFFCE, 0x91, 40, 10, 25},
        {"one pixel wide, nothing to adjust", 0, 100, 1, 0x01, 1, 1, 1},
        {"quarter", 0, 100, 25, 0x01, 40, 10, 25},
    };
    const PATTERN p = plain();
    const FRAME_ATTR no_frame{};
    for (const auto& c : cases) {
        std::fill(work.begin(), work.end(), 0);
        const RECT r = make_rect(8, 11, 8 + c.width - 1, 8);
        EXPECT_EQ(make_bargraph(c.max, c.min, c.value, 0, c.format, &p, &no_frame, &r, 1), c.percent) << c.what;
        EXPECT_EQ(bar_pixels_in_row(9, 8, 8 + c.width - 1), c.bar) << c.what;
        // Without the draw flag only the percentage is computed.
        std::fill(work.begin(), work.end(), 0);
        EXPECT_EQ(make_bargraph(c.max, c.min, c.value, 0, c.format, &p, &no_frame, &r, 0), c.percent) << c.what;
        EXPECT_EQ(bar_pixels_in_row(9, 8, 8 + c.width - 1), 0) << c.what;
    }
}

TEST_F(BarGraph, VerticalLengthUsesTheHeight) {
    // Height 50, 0-1000, value 999: l = R(49.95) = 50, lowered to 49;
    // from the bottom edge upward (direction 4).
    const PATTERN p = plain();
    const FRAME_ATTR no_frame{};
    const RECT r = make_rect(10, 59, 13, 10);
    EXPECT_EQ(make_bargraph(1000, 0, 999, 4 << 3, 0x01, &p, &no_frame, &r, 1), 99);
    EXPECT_EQ(bar_pixels_in_column(11, 10, 59), 49);
    EXPECT_NE(at(work, 11, 10), rgb_to_fbmem(&c_red));  // the top row stays base
    EXPECT_EQ(at(work, 11, 59), rgb_to_fbmem(&c_red));
}

TEST_F(BarGraph, PortraitDirectionsTurnWithTheScreen) {
    is_vertical_type = TRUE;
    const PATTERN p = plain();
    const FRAME_ATTR no_frame{};
    const FBMEM red = rgb_to_fbmem(&c_red);
    // 10 x 10 rectangle, 0-100, value 30: length 3.
    struct Dir {
        int d;
        int x, y;        // a pixel that must be bar
        int nx, ny;      // a pixel that must not
    } dirs[] = {
        {0, 14, 10, 14, 13},  // from the top downward
        {3, 14, 19, 14, 16},  // from the bottom upward
        {4, 10, 14, 13, 14},  // from the left rightward
        {5, 19, 14, 16, 14},  // from the right leftward
    };
    for (const auto& d : dirs) {
        std::fill(work.begin(), work.end(), 0);
        const RECT r = make_rect(10, 19, 19, 10);
        EXPECT_EQ(make_bargraph(100, 0, 30, uint8_t(d.d << 3), 0x01, &p, &no_frame, &r, 1), 30);
        EXPECT_EQ(at(work, d.x, d.y), red) << "direction " << d.d;
        EXPECT_NE(at(work, d.nx, d.ny), red) << "direction " << d.d;
    }
}

TEST_F(BarGraph, OutsideTheCanvasNothingIsDrawn) {
    const PATTERN p = plain();
    const FRAME_ATTR no_frame{};
    const RECT far = make_rect(2000, 2010, 2040, 2000);
    EXPECT_EQ(make_bargraph(100, 0, 50, 0, 0x01, &p, &no_frame, &far, 1), 50);
    const RECT inverted = make_rect(40, 8, 10, 20);
    EXPECT_EQ(make_bargraph(100, 0, 50, 0, 0x01, &p, &no_frame, &inverted, 1), 50);
    for (FBMEM v : work) ASSERT_EQ(v, 0);
}

TEST_F(BarGraph, TextAndFrameInset) {
    EXPECT_STREQ(get_bargraphstring(1, 7), "  7%");
    EXPECT_STREQ(get_bargraphstring(0, 100), "100");
    RECT r = make_rect(10, 30, 40, 20);
    revise_bargraph_rect(&r, 0);
    const RECT same = make_rect(10, 30, 40, 20);
    EXPECT_EQ(std::memcmp(&r, &same, sizeof r), 0);
    revise_bargraph_rect(&r, 1);
    const RECT in = make_rect(11, 29, 39, 21);
    EXPECT_EQ(std::memcmp(&r, &in, sizeof r), 0);
}

TEST_F(BarGraph, EveryDirectionMatchesTheGoldenPicture) {
    const PATTERN p = plain();
    FRAME_ATTR frame{};
    frame.enabled = 1;
    frame.color = c_blue;
    struct Bar {
        RECT r;
        int d;
        uint32_t min, max, value;
        int percent;
    } bars[] = {
        {make_rect(10, 13, 19, 10), 0, 0, 100, 35, 35}, {make_rect(22, 13, 31, 10), 3, 0, 100, 35, 35},
        {make_rect(10, 25, 13, 16), 4, 0, 100, 35, 35}, {make_rect(16, 25, 19, 16), 5, 0, 100, 35, 35},
        {make_rect(22, 19, 31, 16), 0, 0, 100, 0, 0},   {make_rect(22, 25, 31, 23), 0, 10, 10, 11, 100},
    };
    for (const auto& b : bars)
        EXPECT_EQ(make_bargraph(b.max, b.min, b.value, uint8_t(b.d << 3), 0x01, &p, &frame, &b.r, 1), b.percent);
    const Golden g = read_golden("bars");
    ASSERT_EQ(g.picture.size(), 24u);
    EXPECT_EQ(picture_of(work, g, 8, 8, 32, 24), g.picture);
}

}  // namespace
