// List widget: state, life cycle, set-up by the screen compiler and the
// geometry of rows and columns.
#include <algorithm>

#include "graphics/canvas.h"
#include "graphics/rect_geometry.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/screen_links.h"
#include "kernel/timer_mng.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "sdcard/sd_list.h"
#include "store/machine_config.h"
#include "sysscreens/plc_list.h"

// Settings shared by all layouts. mode picks the layout and with it the record type: 0 time, 1
// count, 2 message alone.
ALARMLIST_SETTING alarmlist_common = {};
// Column positions for the layout in use, given for the bottom row; get_row_shift moves them to
// the others.
ALARMLIST_DETAIL_SETTING alarmlist_detail = {};
ALARMLIST_GUIDE alarmlist_guide = {};
// Position, from 0, of the record in row 1.
int32_t alarmlist_index = 0;
// Selected row, from 1, or ALARMLIST_NO_CURSOR. It belongs to the page, so the selected record
// changes when alarmlist_index does.
uchar alarmlist_cursor = ALARMLIST_NO_CURSOR;
// Cursor row before the latest change; alarmlist_draw compares it with alarmlist_cursor to find
// the row to turn back.
uchar alarmlist_old_cur = ALARMLIST_NO_CURSOR;
// 0 once init_alarmlist has set up a list, -1 after a reset. Operations on alarm lists are refused
// for other values than 0.
int32_t alarmlist_partnum = -1;
// The cancel timer, or -1 if none is running.
TIMER_ID alarmlist_timerid = -1;
// TRUE from the request for a guidance window until the window is cleared.
BOOL alarmlist_guide_state = FALSE;

namespace {
// The next init_alarmlist_use resets the widget (cleared only for a reload
// that just redraws the screen).
BOOL is_init_alarmlist = TRUE;

constexpr uint16_t SCREEN_TARGET_PLC = 0xE033;
constexpr uint16_t SCREEN_PLCFILE_SELECT = 0xE210;
// Font 2 at size 16: 16 pixels a character along the row, 32 across.
constexpr int CHAR_PITCH = 16;
constexpr int TEXT_HEIGHT = 32;
constexpr int ROW_BAND = TEXT_HEIGHT + 1;
constexpr int ROW_PITCH = 36;
// The bottom row stands one pixel closer to its neighbour, which is why it gets no margin on that
// side in get_spread_margin.
constexpr int BOTTOM_ROW_PITCH = 35;
constexpr int COUNT_CHARS = 3;

// A range test: it depends on the order of the run mode values, and a mode added between these two
// would count as system menu.
bool is_sysmenu_run_mode() {
    return machine_info.run_mode >= RUNMODE_SYSMENU && machine_info.run_mode <= RUNMODE_SET_SHUKKA;
}

const RECT& list_rect() { return alarmlist_common.rect; }

// Start point of the columns: landscape the list's left-bottom corner,
// portrait its left edge and top edge.
POINT column_start() {
    const RECT& r = list_rect();
    return is_vertical() ? POINT{r.leftbottom.x, r.righttop.y} : r.leftbottom;
}

// A text column of chars characters at p; p moves one gap past its end.
RECT place_column(POINT* p, int chars) {
    // Landscape, 16 characters from x 10: the column covers 10 to 265 and the next starts at 282,
    // 16 free pixels later. In portrait the next y is 281, one less, and bitmap_rect adds that
    // pixel for bitmaps.
    const int extent = chars * CHAR_PITCH;
    RECT r;
    if (is_vertical()) {
        r = make_rect(p->x, p->y + extent - 1, p->x + TEXT_HEIGHT - 1, p->y);
        p->y = short(r.leftbottom.y + get_element_margin());
    } else {
        r = make_rect(p->x, p->y, p->x + extent - 1, p->y - TEXT_HEIGHT + 1);
        p->x = short(r.righttop.x + get_element_margin() + 1);
    }
    return r;
}

// Width in characters of the date column.
int date_columns() {
    if (is_sysmenu_run_mode()) {
        // In the system menu modes the width is fixed here, 24 on the target PLC screen and
        // otherwise 16. Outside them the alarm data gives it, for the PLC-file select screen too.
        if constexpr (PANEL_MODEL == MODEL_QV350) return 16;
        return curr_screen.screen_no == SCREEN_TARGET_PLC ? 24 : 16;
    }
    return get_alarmdata_datecols();
}

void stop_cancel_timer() {
    if (alarmlist_timerid >= 0) kill_timer(alarmlist_timerid);
    alarmlist_timerid = -1;
}
}  // namespace

// ---- life cycle -----------------------------------------------------------------------

STATUS init_alarmlist_first() {
    is_init_alarmlist = TRUE;
    // The id is just set to none here; init_alarmlist_chgscr is the one that stops a running
    // timer.
    alarmlist_timerid = -1;
    return OK;
}

STATUS init_alarmlist_chgscr() {
    is_init_alarmlist = TRUE;
    stop_cancel_timer();
    return OK;
}

STATUS init_alarmlist_use() {
    // Skipped after set_init_alarmlist, so page, cursor and guidance state survive a reload that
    // redraws the same screen.
    if (is_init_alarmlist) {
        alarmlist_cursor = ALARMLIST_NO_CURSOR;
        alarmlist_index = 0;
        alarmlist_old_cur = ALARMLIST_NO_CURSOR;
        stop_cancel_timer();
        alarmlist_guide_state = FALSE;
        is_draw_guide = 0;
        is_flow_over_guide = 0;
        alarmlist_partnum = -1;
        alarmlist_guide.disp_mode = ALARMLIST_GUIDE_NONE;
        set_alarmdata_curridx(-1);
    }
    // The exemption holds for one call: the next one resets again unless set_init_alarmlist is
    // called anew.
    is_init_alarmlist = TRUE;
    return OK;
}

STATUS set_init_alarmlist() {
    is_init_alarmlist = FALSE;
    return OK;
}

// ---- set-up -------------------------------------------------------------------------------

int init_alarmlist(uint8_t rows, uint8_t frame_setting, const RGB* frame_color, const RGB* back_color, POINT pos,
                   SIZE size) {
    // Has to run before the set-up of a layout: init_alarmlist_time, _freq and _ing place their
    // columns from the rectangle stored here and replace the mode.
    ALARMLIST_SETTING& c = alarmlist_common;
    c.rows = rows;
    c.frame.setting = frame_setting;
    c.frame.color = frame_color != nullptr ? *frame_color : RGB{};
    c.back_color = back_color != nullptr ? *back_color : RGB{};
    c.mode = 0;
    // One more pixel along the rows.
    const int width = size.width + (is_vertical() ? 0 : 1);
    const int height = size.height + (is_vertical() ? 1 : 0);
    // Both corners belong to the rectangle, hence the 1 taken off: x 10 with width 101 ends at
    // 110.
    const RECT r = make_rect(pos.x, pos.y, pos.x + width - 1, pos.y - height + 1);
    revise_rect_outside__(&r, &c.rect);
    const RECT& l = c.rect;
    // The area that is marked after drawing rows. It stays one pixel inside get_alarmlist_frame on
    // all four sides; a change to one needs a change to the other.
    c.draw_rect = is_vertical() ? make_rect(l.leftbottom.x - 1, l.leftbottom.y + 1, l.righttop.x + 2, l.righttop.y - 1)
                                : make_rect(l.leftbottom.x - 1, l.leftbottom.y + 1, l.righttop.x + 1, l.righttop.y - 2);
    c.mask = MARGINMASK{0, 0};
    alarmlist_partnum = 0;
    return 0;
}

// Places date, time, event and message one behind the other; a column that is switched off takes
// no room. Landscape from x 10 with 16 date and 8 time characters: date 10 to 265, time 282 to
// 409, event from 426.
int init_alarmlist_time(uint8_t date_mode, uint8_t time_mode, uint8_t disp_event) {
    alarmlist_common.mode = 0;
    ALARMLIST_TIME_INIT& t = alarmlist_detail.time;
    t = ALARMLIST_TIME_INIT{};
    t.date_mode = date_mode;
    t.time_mode = time_mode;
    t.disp_event = disp_event;
    POINT p = column_start();
    if (date_mode != 0) t.rect_date = place_column(&p, date_columns());
    if (time_mode != 0) t.rect_time = place_column(&p, get_alarmdata_timecols());
    t.pos_event = p;
    // One event size serves all rows, so the messages line up. An event 32 wide at 426 puts the
    // message at 474; size 0 leaves out the gap as well.
    SIZE ev{};
    get_alarmdata_eventmaxsize(&ev);
    if (is_vertical()) {
        if (ev.height != 0) p.y = short(p.y + ev.height + get_element_margin());
    } else {
        if (ev.width != 0) p.x = short(p.x + ev.width + get_element_margin());
    }
    t.pos_mes = p;
    return 0;
}

int init_alarmlist_freq(uint8_t disp_mode) {
    alarmlist_common.mode = 1;
    ALARMLIST_FREQ_INIT& f = alarmlist_detail.freq;
    f = ALARMLIST_FREQ_INIT{};
    f.disp_mode = disp_mode;
    const POINT start = column_start();
    POINT p = start;
    // Placed at the start of the row first. This is final when disp_mode is set; otherwise the
    // rectangle is moved behind the message below.
    f.rect_cnt = place_column(&p, COUNT_CHARS);
    if (disp_mode != 0) {
        f.pos_mes = p;
        return 0;
    }
    // The message first: the count goes behind the longest message.
    f.pos_mes = start;
    const int longest = get_alarmdata_max_message();
    // Landscape with a longest message of 200: the count moves by 216, from 10 to 57 to 226 to
    // 273. Portrait moves by 215, one less, as place_column does.
    const int dx = is_vertical() ? 0 : longest + get_element_margin();
    const int dy = is_vertical() ? longest + get_element_margin() - 1 : 0;
    const RECT& c = f.rect_cnt;
    f.rect_cnt = make_rect(c.leftbottom.x + dx, c.leftbottom.y + dy, c.righttop.x + dx, c.righttop.y + dy);
    return 0;
}

int init_alarmlist_ing() {
    alarmlist_common.mode = 2;
    alarmlist_detail.ing = ALARMLIST_ING_INIT{column_start()};
    return 0;
}

int init_alarmlist_guide(uint8_t frame_setting, const RGB* frame_color, POINT pos, SIZE size,
                         const TOUCH_AREA* touch) {
    ALARMLIST_GUIDE& g = alarmlist_guide;
    // The last set-up call decides: init_alarmlist_change_screen replaces this by a screen change.
    g.disp_mode = ALARMLIST_GUIDE_WINDOW;
    g.frame.setting = frame_setting;
    g.frame.color = frame_color != nullptr ? *frame_color : RGB{};
    const RECT r = make_rect(pos.x, pos.y, pos.x + size.width - 1, pos.y - size.height + 1);
    revise_rect_outside__(&r, &g.rect);
    // Negative sides count as 0, so the unsigned product cannot turn into a huge size. A window of
    // 200 by 100 gives 20000.
    g.bmp_size = uint32_t(std::max(0, int(size.width))) * uint32_t(std::max(0, int(size.height)));
    g.mask = MARGINMASK{0, 0};
    // Without a touch area the earlier one stays in place.
    if (touch != nullptr) g.touch = *touch;
    return 0;
}

int init_alarmlist_change_screen(uint16_t offset) {
    alarmlist_guide.disp_mode = ALARMLIST_GUIDE_SCREEN;
    alarmlist_guide.offset = offset;
    return 0;
}

int init_alarmlist_analysed() {
    set_alarmdata_event_bmpbyte();
    set_alarmdata_message_bmpbyte();
    return 0;
}

RECT get_alarmlist_draw_rect() { return alarmlist_common.draw_rect; }

int get_alarmlist_frame(RECT* rect) {
    const RECT& l = list_rect();
    // Two pixels around, three on the side of the first row.
    *rect = is_vertical() ? make_rect(l.leftbottom.x - 2, l.leftbottom.y + 2, l.righttop.x + 3, l.righttop.y - 2)
                          : make_rect(l.leftbottom.x - 2, l.leftbottom.y + 2, l.righttop.x + 2, l.righttop.y - 3);
    return 0;
}

// ---- geometry -------------------------------------------------------------------------

RECT get_lowest_list() {
    // The bottom row is the base for the geometry of the others: 33 pixels from the list's lower
    // edge, or from its left edge in portrait. With the edge at y 300 it covers 268 to 300.
    const RECT& l = list_rect();
    if (is_vertical()) return make_rect(l.leftbottom.x, l.leftbottom.y, l.leftbottom.x + ROW_BAND - 1, l.righttop.y);
    return make_rect(l.leftbottom.x, l.leftbottom.y, l.righttop.x, l.leftbottom.y - ROW_BAND + 1);
}

// With 4 rows the shifts are 0 for row 4, then 35, 71 and 107 for row 1: upwards in landscape, to
// the right in portrait. A row number past the end gets 0 like the bottom row, so callers check
// the row first.
POINT get_row_shift(int row) {
    const int n = alarmlist_common.rows;
    const int off = row >= n ? 0 : BOTTOM_ROW_PITCH + (n - row - 1) * ROW_PITCH;
    return is_vertical() ? POINT{short(off), 0} : POINT{0, short(-off)};
}

RECT get_list_pos(int row) {
    const RECT b = get_lowest_list();
    const POINT s = get_row_shift(row);
    return make_rect(b.leftbottom.x + s.x, b.leftbottom.y + s.y, b.righttop.x + s.x, b.righttop.y + s.y);
}

RECT get_spread_margin(const RECT* band, int row) {
    const int first_side = row >= alarmlist_common.rows ? 0 : 1;
    if (is_vertical())
        return make_rect(band->leftbottom.x - 1, band->leftbottom.y + 1, band->righttop.x + first_side,
                         band->righttop.y - 1);
    return make_rect(band->leftbottom.x - 1, band->leftbottom.y + 1, band->righttop.x + 1,
                     band->righttop.y - first_side);
}

// The rectangle for clearing, inverting and marking a row; copying in scroll_list uses the
// narrower get_list_pos.
RECT get_alarmlist_rect(int row) {
    const RECT band = get_list_pos(row);
    return get_spread_margin(&band, row);
}

int get_element_margin() { return CHAR_PITCH; }

BOOL is_cursor_enable() {
    // The upper limit matters as well: a cursor left over from a list with more rows counts as
    // none.
    return alarmlist_cursor != ALARMLIST_NO_CURSOR && alarmlist_cursor >= 1 &&
                   alarmlist_cursor <= alarmlist_common.rows
               ? TRUE
               : FALSE;
}

BOOL is_system_alarmlist() {
    return is_sysmenu_run_mode() || curr_screen.screen_no == SCREEN_PLCFILE_SELECT ? TRUE : FALSE;
}

// Where this is true, is_system_alarmlist is true as well. Code that tells the lists apart must
// ask for the PLC list first.
BOOL is_plc_alarmlist() {
    if constexpr (PANEL_MODEL == MODEL_QV350) return FALSE;
    return is_sysmenu_run_mode() && curr_screen.screen_no == SCREEN_TARGET_PLC ? TRUE : FALSE;
}

// The type behind the pointer depends on the list and its mode, and alarmlist_draw_core casts
// accordingly. A negative position, as selected_pos gives without a cursor, yields null.
const void* get_alarmlist_row(int pos) {
    if (pos < 0) return nullptr;
    if (is_plc_alarmlist()) return get_plc_list(pos);
    if (is_system_alarmlist()) return get_sd_list(pos);
    return get_alarmdata(pos);
}

// Position of the last entry in the source that get_alarmlist_row reads. Callers take a negative
// value as no entries, and move_alarmlist_cursor treats -1 apart from other negative values.
int get_alarmlist_tailidx() {
    if (is_plc_alarmlist()) return get_plc_list_tailidx();
    if (is_system_alarmlist()) return get_sd_list_tailidx();
    return get_alarmdata_tailidx();
}
