// Plot marks, icons, fill patterns and frames.
#include "graphics/bitmap_core.h"
#include "graphics/mark.h"
#include "graphics/redraw.h"
#include "graphics_fakes.h"
#include "parts/alarmlist.h"
#include "scan/keyboard_doc.h"

#include <gtest/gtest.h>

namespace {

// Checks what the drawing core writes, pixel by pixel, for marks, icons, fill patterns and frames,
// and where the wait and battery icons go. Expected pixels come from hand-drawn pictures or are
// worked out again from the icon tables and the cell rows below. Orientation, icon positions and
// the wait frame are globals, so this fixture resets them before and after each of its tests.
// Rectangles are given as left, bottom, right, top with y growing downwards, and canvas
// coordinates lie 8 pixels beyond LCD coordinates on both axes. Pattern tests split by colour
// format, because the tile's anchor differs between the two.
class Marks : public ::testing::Test {
protected:
    void SetUp() override { reset_graphics_state(); }
    void TearDown() override { reset_graphics_state(); }

    std::string draw(uchar type, POINT at = {3, 3}, FBMEM fill = 0) {
        SmallCanvas c(0, 0, 7, 7, fill);
        make_mark_core(&c.rect, &at, &ink_rgb, type, c.bmp());
        return c.picture(ink);
    }
};

TEST_F(Marks, FilledMarksAreDrawnOutlinesAreNot) {
    const std::string empty = rows({".......", ".......", ".......", ".......", ".......", ".......", "......."});
    struct Case { uchar type; std::string picture; } cases[] = {
        {0, empty},
        {1, empty},
        {2, rows({".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......."})},
        {3, empty},
        {4, rows({".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."})},
        {5, empty},
        {6, rows({".......", "...#...", "...#...", "..###..", "..###..", ".#####.", "......."})},
        {7, empty},
        {8, rows({".......", ".#####.", "..###..", "..###..", "...#...", "...#...", "......."})},
        {9, rows({".......", ".#...#.", "..#.#..", "...#...", "..#.#..", ".#...#.", "......."})},
        {10, empty},  // no such mark
    };
    // The number in the message is needed because one loop covers the whole table, and a bare
    // picture mismatch would not tell which mark failed.
    for (const auto& c : cases) EXPECT_EQ(draw(c.type), c.picture) << "mark " << int(c.type);
}

TEST_F(Marks, PortraitTrianglesPointSideways) {
    // The orientation is read while drawing, so it must be set before the first draw. The triangle
    // of mark 6 then turns a quarter clockwise, from apex up to apex right, and mark 8 goes from
    // apex down to apex left. The square looks the same either way.
    fakes.vertical = true;
    EXPECT_EQ(draw(6), rows({".......", ".#.....", ".###...", ".#####.", ".###...", ".#.....", "......."}));
    EXPECT_EQ(draw(8), rows({".......", ".....#.", "...###.", ".#####.", "...###.", ".....#.", "......."}));
    EXPECT_EQ(draw(4), rows({".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}));
}

TEST_F(Marks, MarksAreTransparent) {
    // A background of 9 rather than 0 tells an untouched pixel from one overwritten with zero.
    // Pixel (3, 2) lies between the arms of the cross, inside its 5 x 5 box, so it shows that the
    // box itself is not filled.
    SmallCanvas c(0, 0, 7, 7, 9);
    POINT at{3, 3};
    make_mark_core(&c.rect, &at, &ink_rgb, 9, c.bmp());
    EXPECT_EQ(c.get(2, 2), ink);
    EXPECT_EQ(c.get(3, 2), 9);
    EXPECT_EQ(c.get(0, 0), 9);
}

TEST_F(Marks, MarksNeedTheirCentreInsideAndAreClippedToTheCanvas) {
    // Centre on the left edge: drawn, but only the columns inside.
    EXPECT_EQ(draw(4, {0, 3}), rows({".......", "###....", "###....", "###....", "###....", "###....", "......."}));
    // Centre on the bottom-right corner pixel.
    EXPECT_EQ(draw(4, {6, 6}), rows({".......", ".......", ".......", ".......", "....###", "....###", "....###"}));
    // Centre one pixel outside: nothing, though part of it would fit.
    EXPECT_EQ(draw(4, {-1, 3}), rows({".......", ".......", ".......", ".......", ".......", ".......", "......."}));
    // Rows 5 and 6 of the square would still fit here, but the centre at y = 7 is below the last
    // row, 6.
    EXPECT_EQ(draw(4, {3, 7}), rows({".......", ".......", ".......", ".......", ".......", ".......", "......."}));
}

// ---------------------------------------------------------------- icons

// Cell (row, col) of an icon entry, as the table layout defines it.
bool cell(const uchar* entry, int r, int c) { return entry[r * 2 + c / 8] & (0x80 >> (c % 8)); }

TEST_F(Marks, IconTablesHoldSixteenRowsOfTwoBytes) {
    for (int i = 0; i < ICON_NUM; ++i)
        for (int b = 32; b < ICON_ENTRY_BYTES; ++b) {
            // Sixteen rows of two bytes fill bytes 0 to 31; whatever an entry holds beyond them
            // must stay zero in both tables.
            ASSERT_EQ(icon_ptrn_map[i][b], 0) << i;
            ASSERT_EQ(icon_ptrn_map_vertical[i][b], 0) << i;
        }
    // Battery: the terminal stands on top in landscape (cells in row 1 but
    // not at the sides) and points right in portrait.
    const uchar* bat = icon_ptrn_map[ICON_BATTERY];
    const uchar* vbat = icon_ptrn_map_vertical[ICON_BATTERY];
    int top = 0, right = 0;
    for (int c = 0; c < 16; ++c) top += cell(bat, 1, c);
    // Turning clockwise moves landscape row r to portrait column 15 - r, so the cells counted in
    // row 1 must turn up again in column 14.
    for (int r = 0; r < 16; ++r) right += cell(vbat, r, 14);
    EXPECT_GT(top, 0);
    EXPECT_EQ(top, right);
    EXPECT_FALSE(cell(bat, 1, 1));
    // The wait frames turn a quarter turn clockwise each; portrait is
    // every landscape design turned once.
    for (int i = 0; i < ICON_NUM; ++i)
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                // A clockwise quarter turn fills cell (r, c) from cell (15 - c, r) of the source:
                // the top right cell (0, 15) comes from the top left cell (0, 0).
                ASSERT_EQ(cell(icon_ptrn_map_vertical[i], r, c), cell(icon_ptrn_map[i], 15 - c, r));
                // Entry 0 is the battery and entry 1 the first wait frame, so entry 2 is the first
                // that has a frame before it to be compared with.
                if (i >= 2) {
                    ASSERT_EQ(cell(icon_ptrn_map[i], r, c), cell(icon_ptrn_map[i - 1], 15 - c, r));
                }
            }
    // Frame 1's hand points right: the cells right of the centre on rows
    // 7-8 are set, those left of it are not.
    const uchar* w1 = icon_ptrn_map[1];
    EXPECT_TRUE(cell(w1, 7, 12));
    EXPECT_TRUE(cell(w1, 8, 12));
    EXPECT_FALSE(cell(w1, 7, 3));
    // A clear cell above the centre rules out a hand pointing up. The turn check alone would also
    // pass if the whole cycle started at another frame.
    EXPECT_FALSE(cell(w1, 3, 7));
}

// Checks an icon of `type` at (x0, y0) against the table, cell by cell.
template <typename Get>
void expect_icon(const uchar* entry, int x0, int y0, FBMEM fg, FBMEM bg, Get get) {
    // A cell covers 2 x 2 pixels, hence the halved indices: pixel (31, 31) belongs to cell (15,
    // 15). Reading through `get` lets the same check serve a small canvas and the LCD memory. A
    // failing ASSERT leaves only this helper, and the calling test runs on.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(get(x0 + x, y0 + y), cell(entry, y / 2, x / 2) ? fg : bg) << x << "," << y;
}

TEST_F(Marks, IconsAreOpaqueTwoByTwoCells) {
    SmallCanvas c(0, 0, 40, 40, 7);
    POINT at{3, 5};
    RGB bg{0, 0, 9};
    make_icon_core(&c.rect, &at, &ink_rgb, &bg, 1, c.bmp());
    const FBMEM bgv = rgb_to_fbmem(&bg);
    expect_icon(icon_ptrn_map[1], 3, 5, ink, bgv, [&](int x, int y) { return c.get(x, y); });
    // Nothing outside the 32 x 32 square.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // The icon starts at (3, 5) and is 32 pixels wide and high, so its last column is 34
            // and its last row 36.
            if (x < 3 || x > 34 || y < 5 || y > 36) {
                ASSERT_EQ(c.get(x, y), 7) << x << "," << y;
            }
        }
}

TEST_F(Marks, IconsAreClippedToTheirRectangle) {
    SmallCanvas c(0, 0, 20, 20, 7);
    POINT at{-10, 4};
    RGB bg{0, 0, 9};
    make_icon_core(&c.rect, &at, &ink_rgb, &bg, ICON_BATTERY, c.bmp());
    const FBMEM bgv = rgb_to_fbmem(&bg);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            FBMEM want = 7;
            // Ten columns are cut off on the left, so canvas column 0 shows icon column 10, which
            // is cell 5. Clipping must not restart the icon at its first cell.
            if (y >= 4 && x <= 21) want = cell(icon_ptrn_map[0], (y - 4) / 2, (x + 10) / 2) ? ink : bgv;
            ASSERT_EQ(c.get(x, y), want) << x << "," << y;
        }
}

// ---------------------------------------------------------------- patterns

class Patterns : public CanvasTest {};

// Whether pattern `code` has its pattern colour at LCD pixel (X, Y) in a
// tile anchored to the LCD grid: cell (X mod 16) div 2 of cell row
// (Y mod 16) div 2, bit 7 the leftmost cell.
[[maybe_unused]] bool tile_bit(const uchar (&cells)[8], int X, int Y) {
    // The remainder of a negative number is negative in C++, so 16 is added before the second
    // remainder. X = -3 gives 13 and cell 6, which continues the tile to the left of the origin.
    int cx = ((X % 16) + 16) % 16 / 2, cy = ((Y % 16) + 16) % 16 / 2;
    return cells[cy] & (0x80 >> cx);
}

constexpr uchar diag_cells[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};  // pattern 4
// Pattern 4 turned a quarter clockwise: its diagonal rises to the right in landscape and falls to
// the right here.
constexpr uchar diag_cells_vertical[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
constexpr uchar lines_cells[8] = {0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00};  // pattern 3

PATTERN make_pattern(uchar code) {
    // Zeroing first leaves no field undefined. The graph colour must differ from the ink and from
    // 0, or the tests could not tell a background cell from a pattern cell or an unwritten pixel.
    PATTERN p{};
    p.ptrn_code = code;
    p.ptrn_clr = ink_rgb;
    p.grph_clr = {0, 0, 5};
    return p;
}

TEST_F(Patterns, Pattern3HasLinesOnCellRowsOneAndFive) {
    PATTERN p = make_pattern(3);
    // The bar starts at LCD (0, 0), where a tile anchored to the LCD grid and one anchored to the
    // bar's corner agree, so this test holds for both colour formats. Its 20 rows run past the
    // 16-row tile and show the repeat at rows 18 and 19.
    RECT bar = make_rect(8, 27, 27, 8);  // LCD (0..19, 0..19)
    make_bargraph_value_core(&p, &vdisplay_rect, &bar, area(work));
    const FBMEM g = rgb_to_fbmem(&p.grph_clr);
    for (int y = 8; y <= 27; ++y) {
        int Y = y - 8;
        // Cell rows are two pixels high, so cell row 1 covers rows 2 and 3 and cell row 5 covers
        // rows 10 and 11.
        bool line = (Y % 16) == 2 || (Y % 16) == 3 || (Y % 16) == 10 || (Y % 16) == 11;
        ASSERT_EQ(at(work, 8, y), line ? ink : g) << y;
        ASSERT_EQ(at(work, 27, y), line ? ink : g) << y;
    }
    EXPECT_EQ(at(work, 7, 8), 0);
    EXPECT_EQ(at(work, 28, 8), 0);
}

#if !PANEL_RGB565
TEST_F(Patterns, TileIsAnchoredToTheLcdGrid) {
    PATTERN p = make_pattern(4);
    const FBMEM g = rgb_to_fbmem(&p.grph_clr);
    // Two bars side by side, one taller than 16 rows, one starting at an
    // odd place: together they show one pattern.
    RECT left = make_rect(13, 60, 20, 23), right = make_rect(21, 30, 47, 17);
    make_bargraph_value_core(&p, &vdisplay_rect, &left, area(work));
    make_bargraph_value_core(&p, &vdisplay_rect, &right, area(work));
    for (int y = 17; y <= 60; ++y)
        for (int x = 13; x <= 47; ++x) {
            bool in_left = x <= 20 && y >= 23;
            bool in_right = x >= 21 && y <= 30;
            FBMEM want = 0;
            // Taking off 8 turns canvas into LCD coordinates. Pixel (21, 26) is LCD (13, 18),
            // which is cell column 6 of cell row 1; 0x02 has that bit set, so ink is expected.
            if (in_left || in_right) want = tile_bit(diag_cells, x - 8, y - 8) ? ink : g;
            ASSERT_EQ(at(work, x, y), want) << x << "," << y;
        }
    // In the margin (negative LCD coordinates) the grid goes on.
    RECT margin = make_rect(0, 5, 7, 0);
    make_bargraph_value_core(&p, &vdisplay_rect, &margin, area(work));
    for (int y = 0; y <= 5; ++y)
        for (int x = 0; x <= 7; ++x)
            ASSERT_EQ(at(work, x, y), tile_bit(diag_cells, x - 8, y - 8) ? ink : g) << x << "," << y;
}

TEST_F(Patterns, PortraitUsesTheTurnedTable) {
    fakes.vertical = true;
    PATTERN p = make_pattern(4);
    const FBMEM g = rgb_to_fbmem(&p.grph_clr);
    RECT bar = make_rect(8, 40, 40, 8);
    make_bargraph_value_core(&p, &vdisplay_rect, &bar, area(work));
    for (int y = 8; y <= 40; ++y)
        for (int x = 8; x <= 40; ++x)
            ASSERT_EQ(at(work, x, y), tile_bit(diag_cells_vertical, x - 8, y - 8) ? ink : g);
}

TEST_F(Patterns, FillIntoTheLcdMemoryUsesLcdCoordinates) {
    PATTERN p = make_pattern(3);
    const FBMEM g = rgb_to_fbmem(&p.grph_clr);
    RECT bar = make_rect(3, 12, 6, 1);
    make_bargraph_value_core(&p, &real_rect, &bar, lcd());
    for (int y = 0; y <= 13; ++y)
        for (int x = 2; x <= 7; ++x) {
            FBMEM want = lcd_initial;
            // LCD memory has no margin, so x and y go into the tile unshifted. The loops run one
            // pixel past the bar on every side to catch a fill that spills over.
            if (x >= 3 && x <= 6 && y >= 1 && y <= 12) want = tile_bit(lines_cells, x, y) ? ink : g;
            ASSERT_EQ(lcd_pixel(x, y), want) << x << "," << y;
        }
}
#else
TEST_F(Patterns, TileIsAnchoredToTheBarsCorner) {
    PATTERN p = make_pattern(4);
    const FBMEM g = rgb_to_fbmem(&p.grph_clr);
    RECT bar = make_rect(101, 70, 130, 51);
    make_bargraph_value_core(&p, &vdisplay_rect, &bar, area(work));
    for (int y = 51; y <= 70; ++y)
        for (int x = 101; x <= 130; ++x) {
            // Cells are counted from the bar's top left pixel (101, 51), so a bar shows the same
            // picture wherever it stands.
            int i = x - 101, j = y - 51;
            bool set = diag_cells[(j / 2) % 8] & (0x80 >> ((i / 2) % 8));
            ASSERT_EQ(at(work, x, y), set ? ink : g) << x << "," << y;
        }
}

TEST_F(Patterns, ClippedBarAdvancesCellsByTheCutPixels) {
    PATTERN p = make_pattern(4);
    const FBMEM g = rgb_to_fbmem(&p.grph_clr);
    RECT bar = make_rect(-3, 20, 10, -5);  // 3 columns and 5 rows cut off
    make_bargraph_value_core(&p, &vdisplay_rect, &bar, area(work));
    for (int y = 0; y <= 20; ++y)
        for (int x = 0; x <= 10; ++x) {
            // Each cut pixel moves the start by a whole cell, while each drawn pixel moves it by
            // half a cell. Pixel (0, 0) is therefore in cell column 3 and cell row 5, and pixel
            // (2, 0) in column 4.
            int cell_col = (3 + x / 2) % 8, cell_row = (5 + y / 2) % 8;
            bool set = diag_cells[cell_row] & (0x80 >> cell_col);
            ASSERT_EQ(at(work, x, y), set ? ink : g) << x << "," << y;
        }
}
#endif

TEST_F(Patterns, FillOutsideItsBaseDrawsNothing) {
    PATTERN p = make_pattern(4);
    RECT bar = make_rect(-20, -2, -3, -10);
    make_bargraph_value_core(&p, &vdisplay_rect, &bar, area(work));
    for (FBMEM v : work) ASSERT_EQ(v, 0);
    // Code 16 must leave the canvas alone even though its rectangle lies inside. The canvas is
    // still all zero from the first half, so the same scan serves again.
    PATTERN bad = make_pattern(16);
    RECT inside = make_rect(10, 20, 20, 10);
    make_bargraph_value_core(&bad, &vdisplay_rect, &inside, area(work));
    for (FBMEM v : work) ASSERT_EQ(v, 0);
}

TEST_F(Patterns, PlainPatternIsAllGraphColour) {
    PATTERN p = make_pattern(PATTERN_PLAIN);
    const FBMEM g = rgb_to_fbmem(&p.grph_clr);
    RECT bar = make_rect(10, 40, 50, 10);
    make_bargraph_value_core(&p, &vdisplay_rect, &bar, area(work));
    for (int y = 10; y <= 40; ++y)
        for (int x = 10; x <= 50; ++x) ASSERT_EQ(at(work, x, y), g);
}

// ---------------------------------------------------------------- frames

class Frames : public CanvasTest {};

TEST_F(Frames, FourSidesOrThreeForABarGraph) {
    RECT r = make_rect(20, 40, 30, 30);
    struct Case { int direction; bool top, bottom, left, right; } cases[] = {
        {-1, true, true, true, true},
        {DIRECTION_UP, false, true, true, true},
        {DIRECTION_DOWN, true, false, true, true},
        {DIRECTION_LEFT, true, true, false, true},
        {DIRECTION_RIGHT, true, true, true, false},
    };
    for (const Case& c : cases) {
        // The cases share one canvas, and pixels left from the case before would spoil both the
        // edge checks and the count.
        std::fill(work.begin(), work.end(), 0);
        if (c.direction < 0)
            make_frame_main(&vdisplay_rect, &r, &ink_rgb, MMAP_WORK_CANVAS);
        else
            make_frame_main_line_bargraph(&vdisplay_rect, &r, &ink_rgb, MMAP_WORK_CANVAS,
                                          DIRECTION(c.direction));
        // Inner pixels of each edge (the corners belong to two edges).
        EXPECT_EQ(at(work, 25, 30) == ink, c.top) << c.direction;
        EXPECT_EQ(at(work, 25, 40) == ink, c.bottom) << c.direction;
        EXPECT_EQ(at(work, 20, 35) == ink, c.left) << c.direction;
        EXPECT_EQ(at(work, 30, 35) == ink, c.right) << c.direction;
        EXPECT_EQ(at(work, 25, 35), 0);
        EXPECT_EQ(at(work, 19, 35), 0);
        EXPECT_EQ(at(work, 31, 35), 0);
        int set = 0;
        for (FBMEM v : work) set += v == ink;
        int sides = c.top + c.bottom + c.left + c.right;
        // The frame is 11 x 11 pixels, which makes a closed outline of 40. Leaving out one side
        // removes only its 9 inner pixels, because its corners belong to the neighbouring sides;
        // 31 remain.
        EXPECT_EQ(set, sides == 4 ? 40 : 40 - 9) << c.direction;
    }
}

TEST_F(Frames, FrameIsClippedToItsBase) {
    RECT r = make_rect(-5, 10, 5, 2);
    make_frame_main(&vdisplay_rect, &r, &ink_rgb, MMAP_WORK_CANVAS);
    for (int x = 0; x <= 5; ++x) {
        EXPECT_EQ(at(work, x, 2), ink);
        EXPECT_EQ(at(work, x, 10), ink);
    }
    for (int y = 2; y <= 10; ++y) EXPECT_EQ(at(work, 5, y), ink);
    // The left side lies at x = -5 and is lost. It must not be drawn along the canvas edge
    // instead.
    EXPECT_EQ(at(work, 0, 5), 0);
}

// ---------------------------------------------------------------- wait icon, battery place

class Icons : public CanvasTest {};

TEST_F(Icons, IconInTheLcdMemoryAtAnOddColumn) {
    // The icon covers columns 101 to 132. Two pixels share a word, so both its first and its last
    // column fall in the middle of one.
    POINT at{101, 20};
    RGB bg{0, 0, 9};
    make_icon_core(&real_rect, &at, &ink_rgb, &bg, 2, lcd());
    const FBMEM bgv = rgb_to_fbmem(&bg);
    expect_icon(icon_ptrn_map[2], 101, 20, ink, bgv, [&](int x, int y) { return lcd_pixel(x, y); });
    for (int y = 20; y < 52; ++y) {
        // The other pixel of the first and last word keeps its value.
        ASSERT_EQ(lcd_pixel(100, y), lcd_initial);
        ASSERT_EQ(lcd_pixel(133, y), lcd_initial);
    }
    EXPECT_EQ(lcd_pixel(101, 19), lcd_initial);
    EXPECT_EQ(lcd_pixel(101, 52), lcd_initial);
}

TEST_F(Icons, WaitAnimationCyclesAndRestarts) {
    POINT at{40, 30};
    set_wait_icon_pos(&at);
    const uchar frames[] = {1, 2, 3, 4, 1, 2};
    for (uchar f : frames) {
        draw_wait_icon();
        expect_icon(icon_ptrn_map[f], 40, 30, rgb_to_fbmem(&black), rgb_to_fbmem(&white),
                    [&](int x, int y) { return lcd_pixel(x, y); });
    }
    // Two frames into the second round, the next draw would show frame 3. Setting the position
    // again must bring the count back to 1, even at the same place.
    set_wait_icon_pos(&at);
    EXPECT_EQ(wait_image_num, 1);
    draw_wait_icon();
    expect_icon(icon_ptrn_map[1], 40, 30, rgb_to_fbmem(&black), rgb_to_fbmem(&white),
                [&](int x, int y) { return lcd_pixel(x, y); });
}

TEST_F(Icons, ErasingTheWaitIconRestoresItsAreaAndQueuesTheSwitchUnderIt) {
    POINT at{40, 30};
    set_wait_icon_pos(&at);
    // Only the address of this array is compared below, so its contents can stay unset.
    uchar sw[4];
    over_icon_key_table = sw;
    ASSERT_EQ(erase_wait_icon(), OK);
    EXPECT_EQ(canvas_partcnt, 1);
    // The icon position is in LCD coordinates and the queued area in canvas coordinates: 40 + 8 =
    // 48 up to 48 + 31 = 79, and 38 to 69 for the rows.
    EXPECT_EQ(canvas_partarea.leftbottom.x, 48);
    EXPECT_EQ(canvas_partarea.righttop.x, 79);
    EXPECT_EQ(canvas_partarea.righttop.y, 38);
    EXPECT_EQ(canvas_partarea.leftbottom.y, 69);
    EXPECT_EQ(key_table[0], sw);
    EXPECT_EQ(fakes.guide_draws, 0);
}

TEST_F(Icons, ErasingTheWaitIconRedrawsAGuideReachingTheIconCorner) {
    alarmlist_guide_state = 1;
    const int right = default_icon_frame.leftbottom.x, top = default_icon_frame.righttop.y;
    // The guide's bottom right pixel is the icon's top left pixel, the smallest overlap there can
    // be. The draw count is never reset, so it must stay at 1 once the guide is pulled back by a
    // row or a column.
    RECT guide = make_rect(100, top, right, 60);
    set_top_rect(&guide, AREA_ID_GUIDE);
    erase_wait_icon();
    EXPECT_EQ(fakes.guide_draws, 1);
    top_rects[0].rect = make_rect(100, top - 1, right, 60);  // ends above the icon
    erase_wait_icon();
    EXPECT_EQ(fakes.guide_draws, 1);
    top_rects[0].rect = make_rect(100, top, right - 1, 60);  // ends left of it
    erase_wait_icon();
    EXPECT_EQ(fakes.guide_draws, 1);
}

TEST_F(Icons, BatteryPlaceFollowsTheOrientation) {
    auto str = [](const RECT& r) {
        // The order is left, bottom, right, top, the same as the arguments of make_rect.
        return std::to_string(r.leftbottom.x) + "," + std::to_string(r.leftbottom.y) + "," +
               std::to_string(r.righttop.x) + "," + std::to_string(r.righttop.y);
    };
    set_default_icon_rect();
#if PANEL_MODEL == MODEL_QV320
    EXPECT_EQ(default_icon_pos.x, 608);
    EXPECT_EQ(default_icon_pos.y, 208);
    EXPECT_EQ(str(default_icon_frame), "616,247,647,216");
#elif PANEL_MODEL == MODEL_QV310
    EXPECT_EQ(default_icon_pos.x, 448);
    EXPECT_EQ(default_icon_pos.y, 160);
    EXPECT_EQ(str(default_icon_frame), "456,199,487,168");
#else
    EXPECT_EQ(default_icon_pos.x, 768);
    EXPECT_EQ(default_icon_pos.y, 448);
    // The frame is the 32 x 32 icon square in canvas coordinates: 768 + 8 = 776 to 776 + 31 = 807,
    // and 448 + 8 = 456 to 487.
    EXPECT_EQ(str(default_icon_frame), "776,487,807,456");
#endif
    fakes.vertical = true;
    // The place is worked out only when this is called, so it has to run again after the
    // orientation changes.
    set_default_icon_rect();
    EXPECT_EQ(default_icon_pos.x, 0);
    EXPECT_EQ(default_icon_pos.y, model::lcd_height - 32);
    EXPECT_EQ(str(default_icon_frame), "8," + std::to_string(model::lcd_height + 7) + ",39," +
                                           std::to_string(model::lcd_height - 24));
    RECT r;
    POINT p{5, 6};
    get_icon_rect(&p, &r);
    // Unlike the default frame, this rectangle has no canvas offset added: it runs from the point
    // itself to 31 pixels further on each axis.
    EXPECT_EQ(str(r), "5,37,36,6");
}

}  // namespace
