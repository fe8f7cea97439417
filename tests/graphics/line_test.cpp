// Line rasteriser: the three line types, every direction, clipping, and
// sloped lines passing through both end points.
#include "graphics/make_line.h"
#include "graphics_fakes.h"

#include <gtest/gtest.h>

namespace {

class Lines : public ::testing::Test {
protected:
    void SetUp() override { reset_graphics_state(); }
    void TearDown() override { reset_graphics_state(); }

    // Draws on an 8 x 6 canvas whose rectangle is (0,5)-(7,0).
    std::string draw(POINT a, POINT b, uchar type) {
        // Every call starts from a blank canvas, so a picture shows one line only and nothing from
        // the previous case.
        SmallCanvas c(0, 0, 8, 6);
        make_line_core(&c.rect, &a, &b, type, &ink_rgb, c.bmp());
        return c.picture(ink);
    }
};

// In the picture the first string is row 0, the top of the canvas, and the first character is
// column 0.
struct LineCase {
    const char* name;
    POINT a, b;
    uchar type;
    std::string picture;
};

TEST_F(Lines, HorizontalVerticalAndDotsInEveryType) {
    // Type 1 adds the row above or the column to the left; type 2 adds one on both sides and one
    // pixel at the left or top end. A zero-length line follows the vertical pattern: (4,3) in type
    // 2 gives columns 3 to 5 and rows 2 to 3.
    const LineCase cases[] = {
        {"horizontal thin", {1, 2}, {5, 2}, 0,
         rows({"........", "........", ".#####..", "........", "........", "........"})},
        {"horizontal double widens upward", {1, 2}, {5, 2}, 1,
         rows({"........", ".#####..", ".#####..", "........", "........", "........"})},
        {"horizontal triple widens both ways, lengthens left", {1, 2}, {5, 2}, 2,
         rows({"........", "######..", "######..", "######..", "........", "........"})},
        {"vertical thin", {3, 1}, {3, 4}, 0,
         rows({"........", "...#....", "...#....", "...#....", "...#....", "........"})},
        {"vertical double widens left", {3, 1}, {3, 4}, 1,
         rows({"........", "..##....", "..##....", "..##....", "..##....", "........"})},
        {"vertical triple widens both ways, lengthens up", {3, 1}, {3, 4}, 2,
         rows({"..###...", "..###...", "..###...", "..###...", "..###...", "........"})},
        {"zero length thin", {4, 3}, {4, 3}, 0,
         rows({"........", "........", "........", "....#...", "........", "........"})},
        {"zero length double", {4, 3}, {4, 3}, 1,
         rows({"........", "........", "........", "...##...", "........", "........"})},
        {"zero length triple is 3 x 2", {4, 3}, {4, 3}, 2,
         rows({"........", "........", "...###..", "...###..", "........", "........"})},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(draw(c.a, c.b, c.type), c.picture) << c.name;
        // Swapping the ends must give the same pixels, so the uneven widening and lengthening
        // depend on screen direction and not on which point comes first.
        EXPECT_EQ(draw(c.b, c.a, c.type), c.picture) << c.name << " (reversed)";
    }
}

TEST_F(Lines, SlopedLinesInEveryOctantPassThroughBothEnds) {
    // The slope a is in 1/128 units and truncated: (1,0) to (2,4) gives 4 x 128 / 1 = 512, (0,1)
    // to (6,2) gives 128 / 6 = 21, and (0,3) to (7,2) gives -18. Truncation can move the computed
    // line off an end point, which is why that point shows up as a separate dot. In the double
    // diagonal each dot is a 2 x 2 block reaching right and up, so (1,2) fills columns 1 to 2 and
    // rows 1 to 2, unlike the vertical double line, which widens left.
    const LineCase cases[] = {
        {"falling 45 degrees", {0, 0}, {5, 5}, 0,
         rows({"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#.."})},
        {"rising 45 degrees", {0, 4}, {4, 0}, 0,
         rows({"....#...", "...#....", "..#.....", ".#......", "#.......", "........"})},
        // Steep: a = 512; column 1 gets its end point, column 2 the run.
        {"steep falling", {1, 0}, {2, 4}, 0,
         rows({".#......", "..#.....", "..#.....", "..#.....", "..#.....", "........"})},
        {"steep rising", {1, 4}, {2, 0}, 0,
         rows({"..#.....", "..#.....", "..#.....", "..#.....", ".#......", "........"})},
        // Shallow falling: a = 21, Y(x) = 2 for x >= 0; the start point
        // (off the line) is a dot of its own.
        {"shallow falling", {0, 1}, {6, 2}, 0,
         rows({"........", "#.......", ".######.", "........", "........", "........"})},
        // Shallow rising: a = -18, b = 3, Y(0) = 3 and Y(x) = 2 after.
        {"shallow rising", {0, 3}, {7, 2}, 0,
         rows({"........", "........", ".#######", "#.......", "........", "........"})},
        {"double diagonal", {1, 2}, {3, 4}, 1,
         rows({"........", ".##.....", ".###....", "..###...", "...##...", "........"})},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(draw(c.a, c.b, c.type), c.picture) << c.name;
        EXPECT_EQ(draw(c.b, c.a, c.type), c.picture) << c.name << " (reversed)";
    }
}

TEST_F(Lines, VeryShallowSlopeIsFlatAtTheEndRow) {
    // |dy| x 128 < dx gives a = 0: the start point, then row end.y.
    SmallCanvas c(0, 0, 210, 5);
    // The height difference is 1 and the width 200, so 128 / 200 truncates to 0. The canvas is 210
    // wide, leaving columns 201 to 209 to show any overrun past the end point.
    POINT a{0, 3}, b{200, 2};
    make_line_core(&c.rect, &a, &b, 0, &ink_rgb, c.bmp());
    for (int x = 0; x < 210; ++x)
        for (int y = 0; y < 5; ++y) {
            // The end row starts at column 1, because column 0 holds only the start point in row
            // 3.
            bool want = (x == 0 && y == 3) || (x >= 1 && x <= 200 && y == 2);
            ASSERT_EQ(c.get(x, y) == ink, want) << x << "," << y;
        }
}

TEST_F(Lines, ClippingIsPixelExact) {
    // Widening comes before clipping: the triple line at column 7 covers columns 6 to 8 and starts
    // one row early at row 1, and what is left on the canvas is columns 6 to 7, rows 1 to 5.
    // Sloped lines are clipped dot by dot: from (-2,2) to (3,-3) only (0,0) is on the canvas.
    const LineCase cases[] = {
        {"horizontal crossing the left edge", {-3, 0}, {3, 0}, 0,
         rows({"####....", "........", "........", "........", "........", "........"})},
        {"triple at the top row", {-3, 0}, {3, 0}, 2,
         rows({"####....", "####....", "........", "........", "........", "........"})},
        {"triple vertical at the right column", {7, 2}, {7, 9}, 2,
         rows({"........", "......##", "......##", "......##", "......##", "......##"})},
        // The dot at (-1,-1) lies outside and is skipped whole, although
        // its 3 x 3 block would reach (0,0).
        {"triple diagonal from outside", {-1, -1}, {2, 2}, 2,
         rows({"###.....", "####....", "####....", ".###....", "........", "........"})},
        {"wholly right of the canvas", {10, 1}, {12, 1}, 0,
         rows({"........", "........", "........", "........", "........", "........"})},
        {"wholly above the canvas", {0, -3}, {5, -1}, 0,
         rows({"........", "........", "........", "........", "........", "........"})},
        {"sloped, one pixel inside", {-2, 2}, {3, -3}, 0,
         rows({"#.......", "........", "........", "........", "........", "........"})},
    };
    // Drawn in the given direction only, unlike the cases above, which are repeated with the ends
    // swapped.
    for (const LineCase& c : cases) EXPECT_EQ(draw(c.a, c.b, c.type), c.picture) << c.name;
}

TEST_F(Lines, CanvasRectangleAwayFromTheOrigin) {
    // A bitmap whose rectangle is (10,25)-(13,20): pixel (x, y) lies at
    // row y - 20, column x - 10.
    SmallCanvas c(10, 20, 4, 6);
    // The second point lies 5 rows below the bitmap's last row, 25, so rows 21 to 25 are drawn,
    // which are rows 1 to 5 of the picture. Column 11 becomes column 1.
    POINT a{11, 21}, b{11, 30};
    make_line_core(&c.rect, &a, &b, 0, &ink_rgb, c.bmp());
    EXPECT_EQ(c.picture(ink), rows({"....", ".#..", ".#..", ".#..", ".#..", ".#.."}));
}

TEST_F(Lines, WritesTheModelsPixelValue) {
    // With a single row of four pixels, the blank ones on either side show a write of the wrong
    // width or a step of the wrong size, and the middle two check the converted colour.
    SmallCanvas c(0, 0, 4, 1);
    POINT a{1, 0}, b{2, 0};
    make_line_core(&c.rect, &a, &b, 0, &ink_rgb, c.bmp());
    EXPECT_EQ(c.px[0], 0);
    EXPECT_EQ(c.px[1], ink);
    EXPECT_EQ(c.px[2], ink);
    EXPECT_EQ(c.px[3], 0);
}

}  // namespace
