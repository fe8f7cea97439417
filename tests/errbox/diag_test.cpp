// Diagnostics: the message line, its rows, graph data sizes, beeps and the
// end of the process.
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/font.h"
#include "graphics/rect_geometry.h"
#include "kernel/buzzer.h"
#include "kernel/diag.h"
#include "store/machine_config.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks the diagnostics by their results: pixels in a canvas the fixture owns, the corners in
// put_rect, captured stdout, the buzzer time and the exit status of a child process. set_put_rect
// or put_locate_y places the line in put_rect, and put_message then prints the text and draws it
// there. Both placements depend on is_vertical_type, so a test sets that first. The flag declared
// here is the value get_updated_flag returns to the code under test.
extern int test_updated_flag;

namespace {

class Diag : public RootTest {
protected:
    void SetUp() override {
        is_vertical_type = FALSE;
        // 0x11 is neither the black (0) of the line nor its glyph colour, so a pixel still holding
        // it was not drawn on.
        work.assign(size_t(model::canvas_width) * model::canvas_height, FBMEM(0x11));
        lcd.assign(canvas_geometry::lcd_bytes / 2, 0);
        init_canvas_areas(reinterpret_cast<uchar*>(lcd.data()), reinterpret_cast<uchar*>(work.data()), nullptr,
                          nullptr, nullptr);
        // Must follow the reset of is_vertical_type, because the rectangle is computed from it; it
        // also undoes a put_locate_y from an earlier test.
        set_put_rect();
    }
    void TearDown() override {
        set_put_message_draw(nullptr);
        // Detaches the global canvas pointers before the vectors behind them are destroyed with
        // the fixture.
        init_canvas_areas(nullptr, nullptr, nullptr, nullptr, nullptr);
        is_vertical_type = FALSE;
    }
    // Takes canvas coordinates, row by row with canvas_width pixels to a row, and does no range
    // check.
    FBMEM& at(int x, int y) { return work[size_t(y) * model::canvas_width + size_t(x)]; }
    std::vector<FBMEM> work;
    std::vector<uint16_t> lcd;
};

TEST_F(Diag, MessageIsCutPrintedAndDrawnOnTheBottomLine) {
    std::string text(120, 'x');
    testing::internal::CaptureStdout();
    EXPECT_EQ(put_message("%s", text.c_str()), 0);
    std::string out = testing::internal::GetCapturedStdout();
#if PANEL_MODEL == MODEL_QV310
    // The cut is the number of whole 8-pixel glyphs from x 16 to the right edge: (480 - 16) / 8 =
    // 58 here.
    const size_t cut = 58;
#elif PANEL_MODEL == MODEL_QV320
    const size_t cut = 78;
#else
    const size_t cut = 98;
#endif
    EXPECT_EQ(out, std::string(cut, 'x') + "\n");
    // The line: 10 rows along the bottom (canvas y lcd_height - 4 to
    // lcd_height + 5) from x 16, black with the 8 x 8 glyphs one row in.
    const int top = model::lcd_height - 4, bottom = model::lcd_height + 5;
    EXPECT_EQ(put_rect.righttop.y, top);
    EXPECT_EQ(put_rect.leftbottom.y, bottom);
    EXPECT_EQ(put_rect.leftbottom.x, 16);
    EXPECT_EQ(put_rect.righttop.x, model::lcd_width - 1);
    const uchar* g = font_8x8 + ('x' - 0x20) * 8;
    const FBMEM white = rgb_to_fbmem(&put_color);
    for (int y = top; y <= bottom; ++y)
        for (int x = 16; x < model::lcd_width; ++x) {
            // The first row of the line gives row -1 and the tenth gives 8; both fall outside the
            // glyph and must be black. Bit 7 of a glyph byte is its leftmost pixel, hence 0x80 >>
            // col.
            int col = (x - 16) % 8, row = y - (top + 1);
            bool on = row >= 0 && row < 8 && (g[row] & (0x80 >> col));
            ASSERT_EQ(at(x, y), on ? white : FBMEM(0)) << x << "," << y;
        }
    // Left of the line and above it the canvas is untouched.
    EXPECT_EQ(at(15, top + 3), 0x11);
    EXPECT_EQ(at(100, top - 1), 0x11);
}

TEST_F(Diag, PortraitLineRunsDownTheLeftEdge) {
    is_vertical_type = TRUE;
    set_put_rect();
    EXPECT_EQ(put_rect.leftbottom.x, 10);
    EXPECT_EQ(put_rect.righttop.x, 19);
    EXPECT_EQ(put_rect.righttop.y, 16);
    EXPECT_EQ(put_rect.leftbottom.y, model::lcd_height - 1);
    testing::internal::CaptureStdout();
    put_message("%s", std::string(100, 'W').c_str());
    // The text is not compared, but the capture must be ended: googletest allows only one stdout
    // capture at a time.
    testing::internal::GetCapturedStdout();
    // Only the characters that fit the line are drawn; nothing below it.
    int inked = 0;
    // Counts only glyph pixels, leaving out the black background and the 0x11 fill.
    for (int y = 16; y < model::lcd_height; ++y)
        for (int x = 10; x <= 19; ++x) inked += at(x, y) != 0 && at(x, y) != 0x11;
    EXPECT_GT(inked, 0);
    for (int y = model::lcd_height; y < model::canvas_height; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(at(x, y), 0x11) << x << "," << y;
}

TEST_F(Diag, LocateRows) {
    // Landscape rows are 12 pixels apart and 10 high, from 12 * row - 4 to 12 * row + 5, so row 1
    // covers y 8 to 17.
    put_locate_y(1);
    EXPECT_EQ(put_rect.righttop.y, 8);
    EXPECT_EQ(put_rect.leftbottom.y, 17);
    EXPECT_EQ(put_rect.leftbottom.x, 16);
    const int last = get_max_y_put();
#if PANEL_MODEL == MODEL_QV310
    EXPECT_EQ(last, 15);
#elif PANEL_MODEL == MODEL_QV320
    EXPECT_EQ(last, 19);
#else
    EXPECT_EQ(last, 39);
#endif
    // Zero, negative and too large rows all land on the last row; with last = 15 that is y 176 to
    // 185.
    for (int row : {0, last + 1, -3}) {
        put_locate_y(row);
        EXPECT_EQ(put_rect.righttop.y, 12 * last - 4) << row;
        EXPECT_EQ(put_rect.leftbottom.y, 12 * last + 5) << row;
    }
    set_put_rect();
    EXPECT_EQ(put_rect.righttop.y, model::lcd_height - 4);
    is_vertical_type = TRUE;
    set_put_rect();
    put_locate_y(2);
    // In portrait the rows advance along x: row 2 takes x 20 to 29, right beside the default line
    // at 10 to 19.
    EXPECT_EQ(put_rect.leftbottom.x, 20);
    EXPECT_EQ(put_rect.righttop.x, 29);
    EXPECT_EQ(put_rect.righttop.y, 16);
}

TEST_F(Diag, GraphDataSizes) {
    const struct { int type, size; } cases[] = {
        {0x00, 2}, {0x01, 2}, {0x11, 2}, {0x10, 4}, {0x81, 4}, {0x91, 4}, {0x181, 4}, {0x02, 0}, {0x90, 0}};
    for (auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(get_graph_datasize(c.type), c.size) << c.type;
        std::string out = testing::internal::GetCapturedStdout();
        // An unknown type yields size 0 and one line with the type in decimal, so 0x90 is reported
        // as 144.
        if (c.size == 0) EXPECT_EQ(out, "invalid data type (graph) (" + std::to_string(c.type) + ")\n");
        else EXPECT_EQ(out, "");
    }
}

TEST_F(Diag, KeyBeepFollowsTheConfiguration) {
    init_buzzer();
    machine_config.various_config.flags = 0x00;
    buzzer_on_msec = 0;
    beep_touch();
    beep_on_error();
    // One check covers both calls: with bit 0 of the flags clear, neither the key beep nor the
    // error beep starts the buzzer.
    EXPECT_EQ(buzzer_on_msec, 0);
    machine_config.various_config.flags = 0x01;
    beep_touch();
    EXPECT_EQ(buzzer_on_msec, BEEP_KIND_CLICK);
    beep_on_error();
    EXPECT_EQ(buzzer_on_msec, BEEP_KIND_DOUBLE);
    // The configuration is global and TearDown does not restore it.
    machine_config.various_config.flags = 0;
}

TEST_F(Diag, AssertOnlyActsOnATrueCondition) {
    testing::internal::CaptureStdout();
    // Zero is the passing value here, the reverse of the standard assert: the call returns and
    // prints nothing.
    _assert(0, "C:\\src\\kernel\\x.c", 12);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

using DiagDeath = Diag;

TEST_F(DiagDeath, RestartEndsTheProcessWithStatusZero) {
    test_updated_flag = 0;
    // EXPECT_EXIT runs restart in a child process, so the test program survives; the empty pattern
    // accepts any stderr text.
    EXPECT_EXIT(restart(0), testing::ExitedWithCode(0), "");
}

TEST_F(DiagDeath, RestartAfterAnUpdateRebootsTheHostBoard) {
    // The host board cannot reboot: the process ends with the reboot status
    // and the supervisor starts the application again.
    test_updated_flag = 1;
    EXPECT_EXIT(restart(1), testing::ExitedWithCode(RESTART_REBOOT_STATUS), "");
    // The child's exit leaves the parent's flag at 1, so it is reset for later tests.
    test_updated_flag = 0;
}

}  // namespace
