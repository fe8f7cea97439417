// The list widget over real alarm history rings: row and column geometry,
// the frame, rows and cursor drawn into a work canvas of the test's own,
// key and touch operation, the cancel timer, the redraw after a history
// change and the guidance window. Expected positions are worked out from
// the row pitch (36, the bottom row 35 below its neighbour), the 33-pixel
// row band and the 16 x 32 list font.
#include <cstring>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"
#include "history/hist_fixture.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/timer_mng.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "store/machine_config.h"

using namespace hist;

// Named: the suite is built as one unity source with the data model tests.
namespace list_widget {

constexpr uint8_t OVERWRITE = 0x07;
constexpr int ERR_CLASS_ALARM_HIST = 9;

// Colours that differ on every model.
constexpr RGB LIST_BACK{0x80, 0x80, 0x0C};
constexpr RGB FRAME{0x00, 0x00, 0x00};
constexpr RGB ROW_BACK{0xF8, 0xFC, 0x3F};
constexpr RGB TEXT{0x08, 0x10, 0x03};

// Lists stand at LCD (100, 180) (canvas left 108, bottom 188), 301 pixels
// wide; n rows are 36 n - 5 high, so that the separators fall between rows.
constexpr POINT LIST_POS{100, 180};
constexpr int LEFT = 108, BOTTOM = 188, RIGHT = 408;
SIZE list_size(int rows) { return SIZE{300, short(36 * rows - 5)}; }

std::string text(const RECT& r) {
    return "{" + std::to_string(r.leftbottom.x) + "," + std::to_string(r.leftbottom.y) + "," +
           std::to_string(r.righttop.x) + "," + std::to_string(r.righttop.y) + "}";
}

class ListWidget : public HistTest {
protected:
    void SetUp() override {
        HistTest::SetUp();
        own_canvases();
        is_vertical_type = FALSE;
        machine_info.run_mode = RUNMODE_REGULAR;
        machine_info.event_id = EVENT_NOTHING;
        curr_screen.screen_no = 1;
        clear_alarmdata();
        init_alarmlist_first();
        init_alarmlist_use();
    }
    void TearDown() override {
        alarmlist_kill_canceltimer();
        clear_alarmdata();
        init_canvas_areas(nullptr, nullptr, nullptr, nullptr, nullptr);
        is_vertical_type = FALSE;
        alarming_error = 0;
        HistTest::TearDown();
    }

    // A running panel with group 0 of `slots` records and a history list
    // of `rows` rows (date and time format 1: 8 characters each).
    void history_list(int rows, uint16_t slots = 16, uint8_t date = 1, uint8_t time = 1) {
        alarm_group(0, slots, 1, OVERWRITE);
        boot();
        started();
        list_part(rows, date, time);
    }
    // The screen compiler's set-up of the list part.
    void list_part(int rows, uint8_t date = 1, uint8_t time = 1, POINT pos = LIST_POS, SIZE size = {}) {
        clear_alarmdata();
        ASSERT_EQ(set_alarmdata_mode(0), 0);
        ASSERT_EQ(set_alarmdata_group(0), 0);
        set_alarmdata_watch_count(16);
        const uint8_t formats[2] = {date, time};
        set_alarmdata_formattype(formats);
        set_alarmdata_events(7);
        set_alarmdata_event_color(&TEXT, &TEXT, &TEXT, &ROW_BACK);
        init_alarmlist(uint8_t(rows), 2, &FRAME, &LIST_BACK, pos, size.width != 0 ? size : list_size(rows));
        init_alarmlist_time(date, time, 1);
        init_alarmlist_analysed();
    }
    // Alarms occur on the given bits, one record each, oldest first.
    void occur(std::initializer_list<int> bits) {
        for (int b : bits) ASSERT_EQ(add_alarm_hist(0, b, 1), 0);
    }
    // Work and overlay canvases of the test's own (the start-up takes the
    // memory map's).
    void own_canvases() {
        work.assign(canvas_geometry::canvas_bytes, 0);
        overlay.assign(canvas_geometry::canvas_bytes, 0);
        init_canvas_areas(nullptr, work.data(), nullptr, nullptr, overlay.data());
        init_canvas_use();
        delete_canvas_area();
    }
    // The list part is shown for the first time.
    void show() {
        own_canvases();
        ASSERT_EQ(create_alarmdata(0), 0);
        alarmlist_draw_frame();
        alarmlist_draw(1, 1);
    }

    FBMEM px(int x, int y) const {
        return reinterpret_cast<const FBMEM*>(work.data())[size_t(y) * model::canvas_width + size_t(x)];
    }
    FBMEM over(int x, int y) const {
        return reinterpret_cast<const FBMEM*>(overlay.data())[size_t(y) * model::canvas_width + size_t(x)];
    }
    static FBMEM code(RGB c) { return rgb_to_fbmem(&c); }
    // Pixels of r (clipped to nothing else) that hold colour c.
    int count(const RECT& r, RGB c) const {
        int n = 0;
        for (int y = r.righttop.y; y <= r.leftbottom.y; ++y)
            for (int x = r.leftbottom.x; x <= r.righttop.x; ++x) n += px(x, y) == code(c) ? 1 : 0;
        return n;
    }
    // A spot of row r's background, left of its texts: x = LEFT + 1 lies in
    // the date column's first character cell, its top line is blank.
    FBMEM row_spot(int row) const {
        const RECT b = get_list_pos(row);
        return px(b.leftbottom.x, b.righttop.y);
    }
    bool highlighted(int row) const {
        const RECT b = get_list_pos(row);
        return px(b.leftbottom.x, b.righttop.y) == FBMEM(~code(ROW_BACK) & inv_mask());
    }
    static FBMEM inv_mask() { return PANEL_RGB565 ? FBMEM(0xFFFF) : FBMEM(0xFF); }

    std::vector<uchar> work, overlay;
};

// ---- geometry -------------------------------------------------------------------------

struct RowCase {
    int rows;
    int list_top;                // canvas top edge of the list
    std::vector<RECT> bands;     // row 1 first
    std::vector<RECT> highlights;
};

class RowGeometry : public ListWidget, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RowGeometry, RowsStackUpFromTheBottomRow) {
    const RowCase& c = GetParam();
    init_alarmlist(uint8_t(c.rows), 2, &FRAME, &LIST_BACK, LIST_POS, list_size(c.rows));
    // One more pixel along the rows: 301 wide.
    EXPECT_EQ(text(alarmlist_common.rect), text(make_rect(LEFT, BOTTOM, RIGHT, c.list_top)));
    EXPECT_EQ(text(get_alarmlist_draw_rect()), text(make_rect(LEFT - 1, BOTTOM + 1, RIGHT + 1, c.list_top - 2)));
    RECT frame;
    get_alarmlist_frame(&frame);
    EXPECT_EQ(text(frame), text(make_rect(LEFT - 2, BOTTOM + 2, RIGHT + 2, c.list_top - 3)));
    EXPECT_EQ(alarmlist_partnum, 0);
    for (int r = 1; r <= c.rows; ++r) {
        EXPECT_EQ(text(get_list_pos(r)), text(c.bands[size_t(r - 1)])) << r;
        EXPECT_EQ(text(get_alarmlist_rect(r)), text(c.highlights[size_t(r - 1)])) << r;
    }
    EXPECT_EQ(text(get_lowest_list()), text(c.bands.back()));
}

INSTANTIATE_TEST_SUITE_P(
    Landscape, RowGeometry,
    ::testing::Values(
        // One row: the bottom row alone, its top not widened.
        RowCase{1, 158, {make_rect(108, 188, 408, 156)}, {make_rect(107, 189, 409, 156)}},
        // Two rows: 35 pixels apart.
        RowCase{2, 122,
                {make_rect(108, 153, 408, 121), make_rect(108, 188, 408, 156)},
                {make_rect(107, 154, 409, 120), make_rect(107, 189, 409, 156)}},
        // Three rows: pitches 36 and 35.
        RowCase{3, 86,
                {make_rect(108, 117, 408, 85), make_rect(108, 153, 408, 121), make_rect(108, 188, 408, 156)},
                {make_rect(107, 118, 409, 84), make_rect(107, 154, 409, 120), make_rect(107, 189, 409, 156)}}),
    [](const auto& info) { return std::to_string(info.param.rows) + "Rows"; });

TEST_F(ListWidget, PortraitRowsRunAlongCanvasXFromTheLeftEdge) {
    is_vertical_type = TRUE;
    // Turned by the compiler: 67 wide across the rows, 300 along them.
    init_alarmlist(2, 2, &FRAME, &LIST_BACK, POINT{100, 400}, SIZE{67, 300});
    // One more pixel along the rows (canvas y): 301 high.
    EXPECT_EQ(text(alarmlist_common.rect), text(make_rect(108, 408, 174, 108)));
    EXPECT_EQ(text(get_alarmlist_draw_rect()), text(make_rect(107, 409, 176, 107)));
    RECT frame;
    get_alarmlist_frame(&frame);
    EXPECT_EQ(text(frame), text(make_rect(106, 410, 177, 106)));
    // The bottom row at the left edge, row 1 35 pixels to its right.
    EXPECT_EQ(text(get_list_pos(2)), text(make_rect(108, 408, 140, 108)));
    EXPECT_EQ(text(get_list_pos(1)), text(make_rect(143, 408, 175, 108)));
    // The highlight widens left, top and bottom; right except the bottom row.
    EXPECT_EQ(text(get_alarmlist_rect(2)), text(make_rect(107, 409, 140, 107)));
    EXPECT_EQ(text(get_alarmlist_rect(1)), text(make_rect(142, 409, 176, 107)));
}

TEST_F(ListWidget, TimeColumnsFollowEachOtherOneCharacterApart) {
    history_list(3);
    const ALARMLIST_TIME_INIT& t = alarmlist_detail.time;
    // 8 date characters from the left edge, a 16-pixel gap, 8 time
    // characters, a gap; no event caption.
    EXPECT_EQ(text(t.rect_date), text(make_rect(108, 188, 235, 157)));
    EXPECT_EQ(text(t.rect_time), text(make_rect(252, 188, 379, 157)));
    EXPECT_EQ(t.pos_event.x, 396);
    EXPECT_EQ(t.pos_mes.x, 396);
    EXPECT_EQ(t.pos_mes.y, BOTTOM);

    // An event caption 40 wide pushes the message one gap past it.
    set_alarmdata_event_bmpsize(1, SIZE{40, 32});
    init_alarmlist_time(1, 1, 1);
    EXPECT_EQ(t.pos_event.x, 396);
    EXPECT_EQ(t.pos_mes.x, 396 + 40 + 16);

    // Formats 0: no columns, the caption starts at the left edge.
    init_alarmlist_time(0, 0, 1);
    EXPECT_EQ(t.pos_event.x, LEFT);
    EXPECT_EQ(t.pos_mes.x, LEFT + 56);
}

TEST_F(ListWidget, SystemMenuDateColumnsAreSixteenCharactersWide) {
    machine_info.run_mode = RUNMODE_SD_MENU;
    curr_screen.screen_no = 0xE100;
    init_alarmlist(3, 2, &FRAME, &LIST_BACK, LIST_POS, list_size(3));
    init_alarmlist_time(1, 0, 0);
    EXPECT_EQ(alarmlist_detail.time.rect_date.righttop.x, LEFT + 16 * 16 - 1);
    curr_screen.screen_no = 0xE033;
    init_alarmlist_time(1, 0, 0);
    EXPECT_EQ(alarmlist_detail.time.rect_date.righttop.x, LEFT + (PANEL_RGB565 ? 16 : 24) * 16 - 1);
}

TEST_F(ListWidget, FrequencyCountStandsBeforeOrBehindTheMessage) {
    init_alarmlist(3, 2, &FRAME, &LIST_BACK, LIST_POS, list_size(3));
    // Count first: 3 characters, the message one gap after.
    init_alarmlist_freq(1);
    EXPECT_EQ(text(alarmlist_detail.freq.rect_cnt), text(make_rect(108, 188, 155, 157)));
    EXPECT_EQ(alarmlist_detail.freq.pos_mes.x, 172);
    // Message first without message bitmaps (longest 0): the count one gap
    // after the start.
    clear_alarmdata();
    init_alarmlist_freq(0);
    EXPECT_EQ(alarmlist_detail.freq.pos_mes.x, LEFT);
    EXPECT_EQ(text(alarmlist_detail.freq.rect_cnt), text(make_rect(124, 188, 171, 157)));
}

// ---- drawing --------------------------------------------------------------------------

TEST_F(ListWidget, FrameSeparatorsAndRowsAreDrawnIntoTheWorkCanvas) {
    ASSERT_NE(code(LIST_BACK), code(ROW_BACK));
    ASSERT_NE(code(TEXT), code(ROW_BACK));
    history_list(3);
    occur({1, 2});
    show();
    // Frame (106..410, 83..190): border and separators between the rows at
    // 83 + 36 and 83 + 72 in the frame colour.
    for (int y : {83, 119, 155, 190}) EXPECT_EQ(px(250, y), code(FRAME)) << y;
    EXPECT_EQ(px(106, 150), code(FRAME));
    EXPECT_EQ(px(410, 150), code(FRAME));
    // Rows 1 and 2 hold the records: their band in the row's background with
    // the date and time texts; row 3 has none: list background.
    EXPECT_EQ(row_spot(1), code(ROW_BACK));
    EXPECT_EQ(row_spot(2), code(ROW_BACK));
    EXPECT_EQ(row_spot(3), code(LIST_BACK));
    const RECT date1 = make_rect(108, 117, 235, 86);
    EXPECT_GT(count(date1, TEXT), 0);
    EXPECT_EQ(count(get_list_pos(3), TEXT), 0);
    // Between the highlight rectangles of rows 1 and 2 the separator stays.
    EXPECT_EQ(px(250, 119), code(FRAME));
    // The whole list is marked for the flush.
    EXPECT_EQ(canvas_partcnt > 0, true);
    EXPECT_EQ(text(canvas_partarea), text(get_alarmlist_draw_rect()));
}

TEST_F(ListWidget, AHistoryChangeOnALaterPageReturnsToTheFirstPage) {
    history_list(2);
    occur({1, 2, 3, 4, 5});
    show();
    // Page down without a cursor: row 1 of the second page selected.
    ASSERT_EQ(move_alarmlist_cursor(58), 0);
    EXPECT_EQ(alarmlist_index, 2);
    EXPECT_EQ(alarmlist_cursor, 1);
    occur({6});
    EXPECT_EQ(refresh_alarmdata(0), 0);
    EXPECT_EQ(alarmlist_index, 0);
    EXPECT_EQ(alarmlist_cursor, ALARMLIST_NO_CURSOR);
    EXPECT_EQ(get_alarmdata_lastidx(), -1);
    EXPECT_FALSE(highlighted(1));
    EXPECT_FALSE(highlighted(2));
}

TEST_F(ListWidget, AVanishedRowIsClearedWithTheListBackground) {
    history_list(3);
    occur({1, 2});
    show();
    ASSERT_EQ(row_spot(2), code(ROW_BACK));
    // The selected record 1 (row 2) is deleted: the row is cleared with the
    // list's colour, not the row's.
    ASSERT_EQ(alarmlist_select_list(2, 0), 0);
    ASSERT_EQ(operate_alarmlist(106), 0);
    EXPECT_EQ(row_spot(2), code(LIST_BACK));
    EXPECT_EQ(alarmlist_cursor, 1);
    EXPECT_TRUE(highlighted(1));
}

TEST_F(ListWidget, PortraitRowsAreDrawnSideBySideWithUprightSeparators) {
    alarm_group(0, 16, 1, OVERWRITE);
    boot();
    started();
    is_vertical_type = TRUE;
    // Canvas list 108..174 x 48..198; frame 106..177 x 46..200.
    list_part(2, 1, 0, POINT{100, 190}, SIZE{67, 150});
    occur({1});
    show();
    // The separator 36 pixels left of the frame's right edge, between the
    // bottom row (108..140) and row 1 (143..175).
    EXPECT_EQ(px(141, 100), code(FRAME));
    EXPECT_EQ(px(106, 100), code(FRAME));
    EXPECT_EQ(px(177, 100), code(FRAME));
    // Row 1 holds the record, its date running down from the list's top.
    EXPECT_EQ(px(143, 198), code(ROW_BACK));
    EXPECT_EQ(px(108, 198), code(LIST_BACK));
    EXPECT_GT(count(make_rect(143, 175, 174, 48), TEXT), 0);
    EXPECT_EQ(count(make_rect(108, 198, 140, 48), TEXT), 0);
    // Row 1 is hit from x = 174 - 34 on; row 2 has no entry.
    EXPECT_EQ(alarmlist_touch_list(POINT{160, 100}), 0);
    EXPECT_EQ(alarmlist_cursor, 1);
    EXPECT_EQ(px(143, 198), FBMEM(~code(ROW_BACK) & inv_mask()));
    EXPECT_EQ(alarmlist_touch_list(POINT{120, 100}), -1);
    EXPECT_EQ(alarmlist_cursor, 1);
}

TEST_F(ListWidget, AListSetUpForAnotherModeThanItsDataShowsNoRows) {
    history_list(3);
    occur({1});
    show();
    ASSERT_EQ(row_spot(1), code(ROW_BACK));
    // The widget now lays out occurring-alarm rows; the data still holds
    // history rows, which are not read as occurring ones.
    init_alarmlist_ing();
    alarmlist_draw(1, 1);
    EXPECT_EQ(row_spot(1), code(LIST_BACK));
    EXPECT_EQ(alarmlist_draw_core(0, 1), -1);
}

// ---- operation ------------------------------------------------------------------------

TEST_F(ListWidget, TouchSelectsAndDeselectsARowWithAnEntry) {
    history_list(3);
    occur({1, 2});
    show();
    // Row r is hit up to y = top (86) + 34 + 36 (r - 1).
    EXPECT_EQ(alarmlist_touch_list(POINT{200, 155}), 0);
    EXPECT_EQ(alarmlist_cursor, 2);
    EXPECT_TRUE(highlighted(2));
    EXPECT_EQ(get_alarmdata_lastidx(), 1);
    EXPECT_GE(alarmlist_timerid, 0);
    // Row 1 now: row 2 inverted back.
    EXPECT_EQ(alarmlist_touch_list(POINT{200, 120}), 0);
    EXPECT_EQ(alarmlist_cursor, 1);
    EXPECT_TRUE(highlighted(1));
    EXPECT_FALSE(highlighted(2));
    // Again on row 1: deselected, the timer stopped.
    EXPECT_EQ(alarmlist_touch_list(POINT{200, 100}), 0);
    EXPECT_EQ(alarmlist_cursor, ALARMLIST_NO_CURSOR);
    EXPECT_FALSE(highlighted(1));
    EXPECT_EQ(alarmlist_timerid, -1);
    // Row 3 has no entry; below the last row nothing is hit.
    EXPECT_EQ(alarmlist_touch_list(POINT{200, 180}), -1);
    EXPECT_EQ(alarmlist_touch_list(POINT{200, 195}), -1);
    EXPECT_EQ(alarmlist_cursor, ALARMLIST_NO_CURSOR);
}

struct KeyCase {
    const char* name;
    int records;                // records 1..records, so position 0 is the newest
    int rows;
    std::vector<int> keys;      // pressed in order
    int want_index;
    int want_cursor;
};

class Keys : public ListWidget, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, MoveCursorAndPage) {
    const KeyCase& c = GetParam();
    history_list(c.rows);
    for (int i = 1; i <= c.records; ++i) occur({i});
    show();
    for (int k : c.keys) EXPECT_EQ(move_alarmlist_cursor(k), 0) << k;
    EXPECT_EQ(alarmlist_index, c.want_index);
    EXPECT_EQ(alarmlist_cursor, c.want_cursor);
    // What is shown agrees: the cursor row alone is inverted.
    for (int r = 1; r <= c.rows; ++r) EXPECT_EQ(highlighted(r), r == c.want_cursor) << r;
    EXPECT_EQ(get_alarmdata_lastidx(), c.want_cursor == ALARMLIST_NO_CURSOR ? -1 : c.want_index + c.want_cursor - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Operation, Keys,
    ::testing::Values(
        KeyCase{"LineUpOnRowOneOfTheFirstPageStays", 5, 3, {42, 10, 10}, 0, 1},
        KeyCase{"LineUpWithoutCursorTakesTheLastEntryRow", 3, 5, {10}, 0, 3},
        KeyCase{"LineDownPastTheLastRowMovesThePage", 5, 3, {42, 42, 42, 42}, 1, 3},
        KeyCase{"LineDownOnTheLastEntryDoesNothing", 2, 3, {42, 42, 42}, 0, 2},
        KeyCase{"PageDownOnTheLastPageTakesTheLastEntry", 5, 2, {58, 58, 58}, 4, 1},
        KeyCase{"PageDownLimitsTheCursorToTheLastEntry", 5, 3, {42, 42, 42, 58}, 3, 2},
        KeyCase{"PageUpWithoutCursorSelectsRowOne", 5, 3, {26}, 0, 1},
        KeyCase{"PageUpOnTheFirstPageGoesToRowOne", 5, 3, {42, 42, 26}, 0, 1},
        KeyCase{"PageDownWithoutCursorSelectsAndPages", 5, 2, {58}, 2, 1},
        KeyCase{"PageUpFromTheSecondPage", 5, 2, {58, 26}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListWidget, KeysAnswerMinusOneWithoutRows) {
    history_list(3);
    show();
    EXPECT_EQ(move_alarmlist_cursor(42), -1);
    EXPECT_EQ(operate_alarmlist(74), -1);
}

TEST_F(ListWidget, AcknowledgingOnTheLastVisibleRowReturnsToTheFirstPageWithoutCursor) {
    history_list(3);
    occur({1, 2, 3, 4});
    show();
    for (int k : {42, 42, 42}) ASSERT_EQ(move_alarmlist_cursor(k), 0);
    ASSERT_EQ(alarmlist_cursor, 3);
    ASSERT_EQ(operate_alarmlist(74), 0);
    EXPECT_EQ(alarmlist_index, 0);
    EXPECT_EQ(alarmlist_cursor, ALARMLIST_NO_CURSOR);
    for (int r = 1; r <= 3; ++r) EXPECT_FALSE(highlighted(r)) << r;
}

TEST_F(ListWidget, AcknowledgingAnUpperRowFollowsTheRecordDown) {
    history_list(3);
    occur({1, 2, 3, 4});
    show();
    ASSERT_EQ(alarmlist_select_list(1, 0), 0);
    ASSERT_EQ(operate_alarmlist(74), 0);
    // The acknowledgement record stands in row 1, the selected record
    // moved to row 2 and the cursor with it.
    EXPECT_EQ(alarmlist_cursor, 2);
    EXPECT_EQ(get_alarmdata_lastidx(), 1);
    EXPECT_TRUE(highlighted(2));
    EXPECT_FALSE(highlighted(1));
    EXPECT_FALSE(highlighted(3));
}

TEST_F(ListWidget, DeletingTheOnlyEntryDropsTheCursor) {
    history_list(3);
    occur({1});
    show();
    ASSERT_EQ(alarmlist_select_list(1, 0), 0);
    ASSERT_EQ(operate_alarmlist(106), 0);
    EXPECT_EQ(alarmlist_cursor, ALARMLIST_NO_CURSOR);
    EXPECT_EQ(alarmlist_timerid, -1);
    EXPECT_EQ(get_alarmdata_tailidx(), -1);
    EXPECT_EQ(row_spot(1), code(LIST_BACK));
    EXPECT_FALSE(highlighted(1));
}

// ---- cancel timer ---------------------------------------------------------------------

TEST_F(ListWidget, FiveMinutesWithoutOperationDropTheCursorAndReturnToTheFirstPage) {
    history_list(2);
    occur({1, 2, 3, 4, 5});
    show();
    ASSERT_EQ(move_alarmlist_cursor(58), 0);
    alarmlist_start_canceltimer();
    at(1000000 + 299999);
    alarmlist_check_canceltimer();
    EXPECT_EQ(alarmlist_cursor, 1);
    at(1000000 + 300000);
    alarmlist_check_canceltimer();
    EXPECT_EQ(alarmlist_index, 0);
    EXPECT_EQ(alarmlist_cursor, ALARMLIST_NO_CURSOR);
    EXPECT_EQ(alarmlist_timerid, -1);
    EXPECT_FALSE(highlighted(1));
    EXPECT_EQ(get_alarmdata_lastidx(), -1);
}

TEST_F(ListWidget, OnTheFirstPageTheCancelTimeOnlyRemovesTheCursor) {
    history_list(3);
    occur({1, 2});
    show();
    ASSERT_EQ(alarmlist_select_list(2, 0), 0);
    at(1000000 + 300000);
    alarmlist_check_canceltimer();
    EXPECT_EQ(alarmlist_cursor, ALARMLIST_NO_CURSOR);
    EXPECT_FALSE(highlighted(2));
    EXPECT_EQ(row_spot(2), code(ROW_BACK));
}

TEST_F(ListWidget, ThePausedListKeepsItsCursorOverTheCancelTime) {
    history_list(2);
    occur({1, 2, 3, 4, 5});
    show();
    ASSERT_EQ(move_alarmlist_cursor(58), 0);
    set_alarmdata_pause(1);
    alarmlist_start_canceltimer();
    at(1000000 + 300000);
    alarmlist_check_canceltimer();
    EXPECT_EQ(alarmlist_index, 2);
    EXPECT_EQ(alarmlist_cursor, 1);
    EXPECT_TRUE(highlighted(1));
    EXPECT_EQ(alarmlist_timerid, -1);
}

// ---- life cycle -----------------------------------------------------------------------

TEST_F(ListWidget, ARedrawReloadKeepsTheSelectionAnotherScreenDropsIt) {
    history_list(2);
    occur({1, 2, 3});
    show();
    ASSERT_EQ(move_alarmlist_cursor(58), 0);
    set_init_alarmlist();
    init_alarmlist_use();
    EXPECT_EQ(alarmlist_index, 2);
    EXPECT_EQ(alarmlist_cursor, 1);
    init_alarmlist_chgscr();
    init_alarmlist_use();
    EXPECT_EQ(alarmlist_index, 0);
    EXPECT_EQ(alarmlist_cursor, ALARMLIST_NO_CURSOR);
    EXPECT_EQ(alarmlist_partnum, -1);
    EXPECT_EQ(alarmlist_timerid, -1);
}

// ---- guidance -------------------------------------------------------------------------

class Guidance : public ListWidget {
protected:
    void guided_list() {
        alarm_group(0, 16, 1, OVERWRITE);
        boot();
        started();
        // The window at LCD (300, 60), 40 x 20, framed.
        const TOUCH_AREA t{{308, 48}, {348, 68}};
        init_alarmlist_guide(1, &FRAME, POINT{300, 60}, SIZE{40, 20}, &t);
        list_part(3);
        set_alarmdata_guide_color(1, &GUIDE_BACK);
        occur({1});
        show();
    }
    static constexpr RGB GUIDE_BACK{0x10, 0x20, 0x2A};
};

TEST_F(Guidance, TheWindowOpensInTheOverlayAndClosesWithTheCursorBack) {
    guided_list();
    // No row selected: nothing opens.
    EXPECT_EQ(set_alarmlist_guide(), -1);
    ASSERT_EQ(alarmlist_select_list(1, 0), 0);
    ASSERT_EQ(set_alarmlist_guide(), 0);
    EXPECT_TRUE(alarmlist_guide_state);
    EXPECT_EQ(is_draw_guide, 1);
    draw_alarmlist_guide();
    // Window (308..347, 49..68) in the guidance colour, a border of that
    // colour around it, the frame around that.
    EXPECT_EQ(over(320, 60), code(GUIDE_BACK));
    EXPECT_EQ(over(307, 60), code(GUIDE_BACK));
    EXPECT_EQ(over(306, 60), code(FRAME));
    EXPECT_EQ(text(alarm_guide_rect), text(make_rect(306, 70, 349, 47)));
    EXPECT_NE(get_top_rect_index(AREA_ID_GUIDE), TOP_RECT_NONE);
    // A second request while open does nothing.
    EXPECT_EQ(set_alarmlist_guide(), -1);

    delete_canvas_area();
    EXPECT_EQ(clear_alarmlist_guidemsg(), 0);
    EXPECT_FALSE(alarmlist_guide_state);
    EXPECT_EQ(get_top_rect_index(AREA_ID_GUIDE), TOP_RECT_NONE);
    EXPECT_EQ(text(canvas_partarea), text(alarm_guide_rect));
    EXPECT_EQ(alarmlist_cursor, 1);
    EXPECT_TRUE(highlighted(1));
    EXPECT_EQ(clear_alarmlist_guidemsg(), -1);
}

TEST_F(Guidance, TheGuidanceOfAVanishedRecordRaisesTheListError) {
    guided_list();
    ASSERT_EQ(alarmlist_select_list(1, 0), 0);
    // The selected record's point leaves the list (as an overwritten record
    // does): no guidance to show.
    set_alarmdata_watch_count(1);
    EXPECT_EQ(set_alarmlist_guide(), -1);
    EXPECT_FALSE(alarmlist_guide_state);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_ALARM_HIST], 0);
    EXPECT_EQ(err_code_table[ERR_CLASS_ALARM_HIST], 0x0101);
}

}  // namespace list_widget
