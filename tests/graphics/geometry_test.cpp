// Rectangle geometry: edge conventions, clipping, intersection, subtraction.
#include "graphics/rect_geometry.h"
#include "graphics_fakes.h"

#include <gtest/gtest.h>

namespace {

// Prints left, bottom, right and top. Rows count downward, so bottom is the larger y: rows 10 to
// 20 print 20 first.
std::string str(const RECT& r) {
    return "(" + std::to_string(r.leftbottom.x) + "," + std::to_string(r.leftbottom.y) + ")-(" +
           std::to_string(r.righttop.x) + "," + std::to_string(r.righttop.y) + ")";
}

// The drawing state and the fakes are globals, so they are reset on both sides of each test and no
// orientation or rectangle carries over.
class Geometry : public ::testing::Test {
protected:
    void SetUp() override { reset_graphics_state(); }
    void TearDown() override { reset_graphics_state(); }
};

// The canvas is the screen plus 8 pixels on each side. For MODEL_QV320, 656 x 256 less 16 each way
// leaves 640 x 240, and real_rect is display_rect moved by -8 in both axes.
TEST_F(Geometry, ModelRectanglesFollowTheCanvasMargin) {
#if PANEL_MODEL == MODEL_QV320
    EXPECT_EQ(str(vdisplay_rect), "(0,255)-(655,0)");
    EXPECT_EQ(str(display_rect), "(8,247)-(647,8)");
    EXPECT_EQ(str(real_rect), "(0,239)-(639,0)");
#elif PANEL_MODEL == MODEL_QV310
    EXPECT_EQ(str(vdisplay_rect), "(0,207)-(495,0)");
    EXPECT_EQ(str(display_rect), "(8,199)-(487,8)");
    EXPECT_EQ(str(real_rect), "(0,191)-(479,0)");
#else
    EXPECT_EQ(str(vdisplay_rect), "(0,495)-(815,0)");
    EXPECT_EQ(str(display_rect), "(8,487)-(807,8)");
    EXPECT_EQ(str(real_rect), "(0,479)-(799,0)");
#endif
}

TEST_F(Geometry, PointsizeCoversWidthPlusOneByHeightPlusOne) {
    POINTSIZE one{{10, 20}, {0, 0}};
    EXPECT_EQ(str(*pointsize_to_rect(&one)), "(10,20)-(10,20)");
    // The point is the bottom left pixel and the size is the distance to the opposite edge. Size
    // (5,3) from (10,20) covers columns 10 to 15 and rows 17 to 20, that is 6 x 4 pixels.
    POINTSIZE ps{{10, 20}, {5, 3}};
    RECT r = *pointsize_to_rect(&ps);
    EXPECT_EQ(str(r), "(10,20)-(15,17)");
    EXPECT_EQ(get_rect_byte(&r), 6u * 4u * sizeof(FBMEM));
}

TEST_F(Geometry, ByteSizes) {
    // 640 x 240 is 153600 pixels, which take two bytes each with PANEL_RGB565 and one byte
    // otherwise.
    RECT screen = make_rect(0, 239, 639, 0);
    EXPECT_EQ(get_bmp_width(&screen), 640 * int(sizeof(FBMEM)));
#if PANEL_RGB565
    EXPECT_EQ(get_rect_byte(&screen), 307200u);
#else
    EXPECT_EQ(get_rect_byte(&screen), 153600u);
#endif
}

TEST_F(Geometry, CoordinateConversionsMoveByTheMargin) {
    POINT p{3, 4}, q;
    revise_pos_outside__(&p, &q);
    EXPECT_EQ(q.x, 11);
    EXPECT_EQ(q.y, 12);
    RECT r = make_rect(0, 10, 20, 5), moved;
    revise_rect_outside__(&r, &moved);
    EXPECT_EQ(str(moved), "(8,18)-(28,13)");
    // Source and destination are the same object here, so the conversion must not read a
    // coordinate it has already overwritten.
    undo_rect_outside(&moved, &moved);  // in place
    EXPECT_EQ(str(moved), "(0,10)-(20,5)");
}

TEST_F(Geometry, ShiftRectAppliesOffsetsCrosswiseInPortrait) {
    RECT r = make_rect(0, 10, 20, 5), moved;
    SIZE offset{3, -2};
    shift_rect(&r, &offset, &moved);
    EXPECT_EQ(str(moved), "(3,8)-(23,3)");
    // is_vertical() now answers TRUE, and the offset's two parts swap axes: x moves by -2 and y by
    // 3, so (0,10) becomes (-2,13).
    fakes.vertical = true;
    shift_rect(&r, &offset, &moved);
    EXPECT_EQ(str(moved), "(-2,13)-(18,8)");
}

TEST_F(Geometry, MarginMaskIsZero) {
    RECT r = make_rect(0, 1, 1, 0);
    MARGINMASK* m = get_marginmask_rect(&r);
    EXPECT_EQ(m->leftmask, 0);
    EXPECT_EQ(m->rightmask, 0);
}

// Both edges belong to a rectangle, so two of them are apart only from a gap of one whole step:
// with a right edge at 30, a left edge of 31 is outside and 30 is not.
TEST_F(Geometry, OutsideTestCountsTouchingEdgesAsInside) {
    RECT base = make_rect(10, 20, 30, 10);
    struct Case { RECT r; BOOL outside; } cases[] = {
        {make_rect(31, 15, 40, 12), 1},  // right of it
        {make_rect(0, 15, 9, 12), 1},    // left of it
        {make_rect(12, 9, 14, 0), 1},    // above it
        {make_rect(12, 30, 14, 21), 1},  // below it
        {make_rect(30, 15, 40, 12), 0},  // shares the right column
        {make_rect(0, 10, 10, 0), 0},    // shares one corner pixel
        {make_rect(12, 18, 14, 12), 0},  // inside
    };
    for (const Case& c : cases) EXPECT_EQ(is_over_rect(&base, &c.r), c.outside) << str(c.r);
    RECT far = make_rect(-10, -1, -1, -5);
    EXPECT_EQ(is_over_vdisplay(&far), 1);
}

// The result tells whether the rectangles meet, and the output is written either way. A caller
// must check the result before taking the output as lying within the base.
TEST_F(Geometry, ReviseRectOverClipsOrLeavesTheCopyUnclipped) {
    RECT base = make_rect(10, 20, 30, 10), out;
    RECT r = make_rect(5, 25, 15, 0);
    EXPECT_EQ(revise_rect_over(&base, &r, &out), 1);
    EXPECT_EQ(str(out), "(10,20)-(15,10)");
    RECT outside = make_rect(40, 25, 50, 22);
    EXPECT_EQ(revise_rect_over(&base, &outside, &out), 0);
    EXPECT_EQ(str(out), str(outside));
}

// Despite its name, get_union_rect yields the common part, or null when there is none, so its
// result needs a null check before use. For the last pair the left edge is max(0,5) = 5 and the
// bottom is min(10,15) = 10.
TEST_F(Geometry, IntersectionIsTheOverlap) {
    RECT a = make_rect(0, 10, 10, 0);
    RECT touching = make_rect(10, 20, 20, 10);
    RECT* u = get_union_rect(&a, &touching);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(str(*u), "(10,10)-(10,10)");
    RECT apart = make_rect(11, 20, 20, 11);
    EXPECT_EQ(get_union_rect(&a, &apart), nullptr);
    RECT cross = make_rect(5, 15, 20, 3);
    EXPECT_EQ(str(*get_union_rect(&a, &cross)), "(5,10)-(10,3)");
}

// The bands above and below take main's full width, while the left and right pieces span only the
// rows shared with the subtracted rectangle, so no pixel lands in two pieces. The comparison is
// ordered: the same pieces in another sequence fail.
TEST_F(Geometry, SubtractionPiecesAndTheirOrder) {
    RECT main = make_rect(0, 10, 10, 0);
    REGION_RECTS out;
    struct Case {
        RECT sub;
        std::vector<std::string> pieces;
    } cases[] = {
        // In the middle: above, below, left, right.
        {make_rect(3, 6, 5, 4), {"(0,3)-(10,0)", "(0,10)-(10,7)", "(0,6)-(2,4)", "(6,6)-(10,4)"}},
        // Covering main: nothing left.
        {make_rect(-1, 11, 11, -1), {}},
        // Covering the left half top to bottom: the right part.
        {make_rect(-5, 12, 4, -2), {"(5,10)-(10,0)"}},
        // Missing main: main itself.
        {make_rect(20, 30, 25, 20), {"(0,10)-(10,0)"}},
        // Over the top right corner: the band below, then the left part.
        {make_rect(6, 3, 15, -4), {"(0,10)-(10,4)", "(0,3)-(5,0)"}},
        // Sharing only main's bottom row: the band above it.
        {make_rect(-3, 14, 13, 10), {"(0,9)-(10,0)"}},
    };
    for (const Case& c : cases) {
        // The same output object serves every case, so each call has to set rect_cnt anew, down to
        // 0 when main is fully covered.
        get_subtract_rects(&main, &c.sub, &out);
        std::vector<std::string> got;
        for (int i = 0; i < out.rect_cnt; ++i) got.push_back(str(out.rect[i]));
        EXPECT_EQ(got, c.pieces) << "minus " << str(c.sub);
    }
}

// Slides a 5 x 6 rectangle over 35 positions, from overhanging main's top left corner to lying
// wholly below it at t = 16, and checks each pixel of a 20 x 20 area that reaches past main on all
// sides.
TEST_F(Geometry, SubtractionPiecesCoverExactlyTheRest) {
    RECT main = make_rect(2, 14, 17, 3);
    for (int l = -1; l <= 19; l += 3)
        for (int t = 0; t <= 16; t += 4) {
            RECT sub = make_rect(l, t + 5, l + 4, t);
            REGION_RECTS out;
            get_subtract_rects(&main, &sub, &out);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) {
                    RECT px = make_rect(x, y, x, y);
                    int hits = 0;
                    // is_over_rect returns 1 for outside, so its negation adds one for each piece
                    // that holds this pixel.
                    for (int i = 0; i < out.rect_cnt; ++i) hits += !is_over_rect(&out.rect[i], &px);
                    bool in_main = !is_over_rect(&main, &px), in_sub = !is_over_rect(&sub, &px);
                    // Requiring exactly one hit catches overlapping pieces as well as gaps, and
                    // zero hits elsewhere catches pieces that spill into the subtracted part or
                    // out of main.
                    ASSERT_EQ(hits, in_main && !in_sub ? 1 : 0) << x << "," << y << " minus " << str(sub);
                }
        }
}

}  // namespace
