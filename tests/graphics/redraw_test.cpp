// Redraw regions: one EVENT_REDRAW_PARTS per region, refused while a
// screen change is pending.
#include "graphics/redraw.h"
#include "graphics_fakes.h"
#include "kernel/change_screen.h"

#include <gtest/gtest.h>

namespace {

class Redraw : public ::testing::Test {
protected:
    void SetUp() override { reset_graphics_state(); }
    void TearDown() override { reset_graphics_state(); }
};

TEST_F(Redraw, TwoReportsPostOneEventAndKeepTheirBoundingBox) {
    RECT a = make_rect(10, 30, 20, 25), b = make_rect(40, 60, 50, 50);
    EXPECT_EQ(add_redraw_rect(&a), OK);
    EXPECT_EQ(add_redraw_rect(&b), OK);
    EXPECT_EQ(fakes.posted_events, std::vector<int>{EVENT_REDRAW_PARTS});
    EXPECT_EQ(redraw_area_num, 2);
    EXPECT_EQ(redraw_rect.leftbottom.x, 10);
    EXPECT_EQ(redraw_rect.leftbottom.y, 60);
    EXPECT_EQ(redraw_rect.righttop.x, 50);
    EXPECT_EQ(redraw_rect.righttop.y, 25);
    // After the region is emptied the next report posts again.
    init_redraw_control();
    EXPECT_EQ(add_redraw_rect(&a), OK);
    EXPECT_EQ(fakes.posted_events.size(), 2u);
}

TEST_F(Redraw, ReportsDuringAPendingScreenChangeAreRefused) {
    RECT a = make_rect(10, 30, 20, 25);
    fakes.post_change_screen = 1;
    EXPECT_EQ(add_redraw_rect(&a), NG);
    EXPECT_EQ(redraw_area_num, 0);
    fakes.post_change_screen = 0;
    is_chgscr_for_redraw = 1;
    EXPECT_EQ(add_redraw_rect(&a), NG);
    EXPECT_EQ(redraw_area_num, 0);
    EXPECT_TRUE(fakes.posted_events.empty());
    EXPECT_EQ(post_redraw_event(), NG);
}

TEST_F(Redraw, RectanglesOutsideTheCanvasDoNotStartARegion) {
    RECT far = make_rect(-40, -2, -10, -20);
    EXPECT_EQ(add_redraw_rect(&far), NG);
    EXPECT_EQ(redraw_area_num, 0);
    EXPECT_TRUE(fakes.posted_events.empty());
}

TEST_F(Redraw, OverlapTestIncludesSharedEdges) {
    RECT whole = vdisplay_rect;
    EXPECT_EQ(is_redraw_rect(&whole), 0);  // empty region
    RECT region = make_rect(100, 80, 150, 50);
    add_redraw_rect(&region);
    struct Case { RECT r; BOOL hit; } cases[] = {
        {make_rect(150, 90, 160, 80), 1},  // shares the corner pixel
        {make_rect(151, 90, 160, 50), 0},  // one column right of it
        {make_rect(60, 49, 200, 10), 0},   // one row above it
        {make_rect(60, 50, 200, 10), 1},   // shares the top row
        {whole, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(is_redraw_rect(&c.r), c.hit);
}

}  // namespace
