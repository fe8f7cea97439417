// List widget drawing: background, frame and separators, the rows into the
// work canvas, the reverse-video cursor, scrolling by copying drawn rows,
// the redraw after a data change and the guidance window in the overlay
// canvas. Changed rectangles are only marked (add_canvas_); the flush
// brings them to the LCD.
//
// The cursor is an inversion of the row's pixels: every path that redraws
// or moves a row inverts it back first and sets it again afterwards.
#include <algorithm>
#include <cstring>

#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/font.h"
#include "graphics/make_line.h"
#include "graphics/mark.h"
#include "graphics/rect_geometry.h"
#include "graphics/text_draw.h"
#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "parts/linegraph.h"
#include "store/machine_config.h"

// Area the guidance window covers, its frame included. draw_alarmlist_guide records it and
// clear_alarmlist_guidemsg marks it, so the list under the window comes back when the window
// closes.
RECT alarm_guide_rect = {};

namespace {
// Copy of the guidance of the row that opened the window.
ALARM_DATA_GUIDE last_guide = {};

constexpr uchar LIST_FONT = FONT_16X16;
constexpr uchar LIST_FONT_SIZE = 0x10;  // double height: 16 x 32 pixels a character
// A system list in portrait shows the first characters of a name only.
constexpr size_t PORTRAIT_NAME_CHARS = 11;
constexpr int ERR_CLASS_ALARM_HIST = 9;
constexpr errcd_t ERR_ALARM_GUIDE_GONE = 0x0101;

uchar* work_canvas() { return get_canvas_address(MMAP_WORK_CANVAS); }

// Rows count from 1 while record positions count from 0, hence the index + row - 1 wherever a row
// is turned into a position.
bool is_row(int row) { return row >= 1 && row <= alarmlist_common.rows; }

RECT moved(const RECT& r, POINT s) {
    return make_rect(r.leftbottom.x + s.x, r.leftbottom.y + s.y, r.righttop.x + s.x, r.righttop.y + s.y);
}

// y grows downwards on the screen: growing adds to the bottom edge and takes from the top edge.
RECT grown(const RECT& r, int by) {
    return make_rect(r.leftbottom.x - by, r.leftbottom.y + by, r.righttop.x + by, r.righttop.y - by);
}

// A bitmap's rectangle with its left-bottom at pos: on the row's bottom
// edge in landscape, starting one pixel past pos in portrait.
RECT bitmap_rect(POINT pos, SIZE size) {
    if (is_vertical()) return make_rect(pos.x, pos.y + size.height, pos.x + size.width - 1, pos.y + 1);
    return make_rect(pos.x, pos.y, pos.x + size.width - 1, pos.y - size.height + 1);
}

// Draws one stored bitmap into target over rect.
void draw_stored_bitmap(RECT rect, const uchar* bmp, uchar pack, const ALARM_BMP_INFO* info, uint32_t bytes,
                        const COLORTBL* ctbl, uchar* target) {
    // A missing bitmap, an empty rectangle or one that leaves the display is skipped, so callers
    // need not test for an element that a record lacks.
    if (bmp == nullptr || target == nullptr || is_empty_rect(&rect) || is_over_vdisplay(&rect)) return;
    RECT base = vdisplay_rect;
    MARGINMASK mask{0, 0};
    auto* data = const_cast<uchar*>(bmp);
    // Without bank information the bitmap is taken to start in bank 0 and to cross no bank border.
    const uchar bank = info != nullptr ? info->head_bank : 0;
    const BOOL across = info != nullptr ? info->is_across_bank : FALSE;
    // The order of the tests matters: a colour table wins over everything else, then portrait on a
    // panel that is not RGB565, and pack is compared with 1 only after both. The vertical core is
    // handed pack itself and so serves packed and unpacked bitmaps.
    if (ctbl != nullptr && ctbl->color != nullptr) {
        COLORTBL table = *ctbl;
        draw_color_table_bmp_core(&base, data, bank, bytes, across, &rect, &mask, target, &table);
    } else if (!PANEL_RGB565 && is_vertical()) {
        draw_vertical_alarm_bmp_core(&base, data, bank, bytes, across, &rect, &mask, target, pack);
    } else if (pack == 1) {
        draw_packed_bmp_core(&base, data, bank, bytes, across, &rect, &mask, target);
    } else {
        draw_bitmap_core(&base, data, bank, bytes, across, &rect, &mask, target);
    }
}

// One bitmap element of the bottom row's layout, drawn into row.
void alarmlist_draw_bitmap(int row, POINT pos, const SIZE* size, const uchar* bmp, uchar pack,
                           const ALARM_BMP_INFO* info, uint32_t bytes, const COLORTBL* ctbl) {
    // Records give size and bitmap as pointers that may be null; the element is then left out and
    // the row keeps the background it was cleared to.
    if (bmp == nullptr || size == nullptr || size->width <= 0 || size->height <= 0) return;
    // alarmlist_detail holds positions for the bottom row alone. get_row_shift carries them to the
    // wanted row, so one layout serves the whole list.
    draw_stored_bitmap(moved(bitmap_rect(pos, *size), get_row_shift(row)), bmp, pack, info, bytes, ctbl,
                       work_canvas());
}

// One text element of the bottom row's layout, drawn into row; at most
// max_chars characters.
void alarmlist_draw_string(int row, const RECT& rect, const char* text, const RGB* color,
                           size_t max_chars = size_t(-1)) {
    if (text == nullptr || color == nullptr) return;
    const RECT r = moved(rect, get_row_shift(row));
    if (is_over_vdisplay(&r)) return;
    uchar buf[64];
    // The shortest of three limits counts: the text, the caller's maximum and the 63 characters
    // that fit before the terminator. A 16-character name with a maximum of 11 is cut to 11.
    const size_t n = std::min({std::strlen(text), max_chars, sizeof buf - 1});
    std::memcpy(buf, text, n);
    buf[n] = 0;
    // Portrait text is anchored at the top-left corner of its rectangle, landscape text at the
    // left-bottom corner.
    if (is_vertical()) {
        const POINT top_left{r.leftbottom.x, r.righttop.y};
        draw_text_core_vertical(buf, LIST_FONT, LIST_FONT_SIZE, color, &top_left, &top_left, &vdisplay_rect,
                                work_canvas());
    } else {
        draw_text_core(buf, LIST_FONT, LIST_FONT_SIZE, color, &r.leftbottom, &vdisplay_rect, work_canvas());
    }
}

// The code has to be in the table before the error is raised, because the call passes on nothing
// but the class.
void raise_guide_gone() {
    err_code_table[ERR_CLASS_ALARM_HIST] = ERR_ALARM_GUIDE_GONE;
    raise_various_error(ERR_CLASS_ALARM_HIST);
}

int selected_pos() { return is_cursor_enable() ? alarmlist_index + alarmlist_cursor - 1 : -1; }
}  // namespace

// Fills the whole frame area with the background first, which wipes the rows and the cursor as
// well, so rows have to be drawn after it. It does not call add_canvas_ itself.
int alarmlist_draw_frame() {
    RECT frame;
    get_alarmlist_frame(&frame);
    if (is_over_vdisplay(&frame)) return -1;
    uchar* work = work_canvas();
    make_rect_bitmap_core(&vdisplay_rect, &frame, &alarmlist_common.back_color, work);
    const ALARMLIST_FRAME& f = alarmlist_common.frame;
    // Without a frame the background has still been filled; the -1 here tells that no frame was
    // drawn, not that nothing happened.
    if (f.setting == 0) return -1;
    // Setting 2 adds a line between neighbouring rows, counted from the side of the first row: 4
    // rows give lines at 36, 72 and 108 pixels. In portrait the first row is at the right, so x
    // falls.
    if (f.setting == 2) {
        for (int k = 1; k < alarmlist_common.rows; ++k) {
            POINT a, b;
            if (is_vertical()) {
                const short x = short(frame.righttop.x - 36 * k);
                a = {x, frame.righttop.y};
                b = {x, frame.leftbottom.y};
            } else {
                const short y = short(frame.righttop.y + 36 * k);
                a = {frame.leftbottom.x, y};
                b = {frame.righttop.x, y};
            }
            make_line_core(&vdisplay_rect, &a, &b, LINE_TYPE_THIN, &f.color, work);
        }
    }
    make_frame_main(&vdisplay_rect, &frame, &f.color, MMAP_WORK_CANVAS);
    return 0;
}

// Clears the same rectangle that turn_over_alarmlist inverts, so an inversion disappears with the
// row's contents. A caller that clears the cursor row has to invert it again.
int alarmlist_clear_bitmap(int row, const RGB* color) {
    if (!is_row(row) || color == nullptr) return -1;
    const RECT r = get_alarmlist_rect(row);
    make_rect_bitmap_core(&vdisplay_rect, &r, color, work_canvas());
    return 0;
}

// Inverting is its own undo: a second call on the same row restores its pixels. One call too many
// or too few therefore leaves the highlight on the wrong row. Callers pass set_canvas 0 when they
// mark the area themselves later.
int turn_over_alarmlist(int row, int set_canvas) {
    if (!is_row(row)) return -1;
    const RECT r = get_alarmlist_rect(row);
    turnover_bmp_core(&vdisplay_rect, &r, work_canvas());
    if (set_canvas) add_canvas_(&r, FALSE);
    return 0;
}

int alarmlist_add_canvas(int row) {
    if (!is_row(row)) return -1;
    const RECT r = get_alarmlist_rect(row);
    add_canvas_(&r, FALSE);
    return 0;
}

// Draws one row without the cursor, replacing whatever was there. A position without a record
// still clears the row, so that no old text stays, and returns -1.
int alarmlist_draw_core(int index, int row) {
    if (!is_row(row)) return -1;
    // With the page starting at position 8, row 3 shows position 10.
    const int pos = index + row - 1;
    const RGB* list_back = &alarmlist_common.back_color;
    // The record's layout is the data's mode: a list set up for another
    // mode shows no rows rather than reading a record as the wrong kind.
    if (!is_system_alarmlist() && get_alarmdata_mode() != alarmlist_common.mode) {
        alarmlist_clear_bitmap(row, list_back);
        return -1;
    }
    switch (alarmlist_common.mode) {
    case 1: {
        // This layout uses the list's background for all rows; the other two prefer a background
        // colour of the record if it has one.
        alarmlist_clear_bitmap(row, list_back);
        const auto* rec = static_cast<const ALARM_DATA_FREQ*>(get_alarmlist_row(pos));
        if (rec == nullptr) return -1;
        const ALARMLIST_FREQ_INIT& f = alarmlist_detail.freq;
        alarmlist_draw_bitmap(row, f.pos_mes, rec->mesg_size, rec->mesg_bmp, rec->mesg_pack, rec->mesg_info,
                              rec->mesg_bmp_size, rec->mesg_ctbl);
        alarmlist_draw_string(row, f.rect_cnt, rec->count, rec->text_color);
        return 0;
    }
    case 2: {
        const auto* rec = static_cast<const ALARM_DATA_OCCUR*>(get_alarmlist_row(pos));
        if (rec == nullptr) {
            alarmlist_clear_bitmap(row, list_back);
            return -1;
        }
        alarmlist_clear_bitmap(row, rec->back_color != nullptr ? rec->back_color : list_back);
        alarmlist_draw_bitmap(row, alarmlist_detail.ing.pos_mes, rec->mesg_size, rec->mesg_bmp, rec->mesg_pack,
                              rec->mesg_info, rec->mesg_bmp_size, rec->mesg_ctbl);
        return 0;
    }
    // Time layout. System lists skip the mode check above, so in this mode the rows of the SD and
    // PLC lists are read as ALARM_DATA_TIME too and have to be laid out that way.
    default: {
        const auto* rec = static_cast<const ALARM_DATA_TIME*>(get_alarmlist_row(pos));
        if (rec == nullptr) {
            alarmlist_clear_bitmap(row, list_back);
            return -1;
        }
        alarmlist_clear_bitmap(row, rec->back_color != nullptr ? rec->back_color : list_back);
        const ALARMLIST_TIME_INIT& t = alarmlist_detail.time;
        if (t.date_mode != 0) {
            // Cutting to 11 characters of 16 pixels limits the name to 176 pixels along the row.
            const bool short_name = is_system_alarmlist() && is_vertical();
            alarmlist_draw_string(row, t.rect_date, rec->date, rec->text_color,
                                  short_name ? PORTRAIT_NAME_CHARS : size_t(-1));
        }
        if (t.time_mode != 0) alarmlist_draw_string(row, t.rect_time, rec->time, rec->text_color);
        alarmlist_draw_bitmap(row, t.pos_event, rec->event_size, rec->event_bmp, rec->event_pack, rec->event_info,
                              rec->event_bmp_size, rec->event_ctbl);
        alarmlist_draw_bitmap(row, t.pos_mes, rec->mesg_size, rec->mesg_bmp, rec->mesg_pack, rec->mesg_info,
                              rec->mesg_bmp_size, rec->mesg_ctbl);
        return 0;
    }
    }
}

// Redraws the rows that need it and then puts the cursor right with as few inversions as possible.
// It relies on alarmlist_old_cur naming the row that is inverted on the canvas now and on
// alarmlist_cursor naming the row that should be.
int alarmlist_draw(int compulsory, int set_canvas) {
    const int n = alarmlist_common.rows;
    const bool system = is_system_alarmlist() != FALSE;
    // A redrawn row has lost its inversion. These flags record whether that happened to the old
    // and to the new cursor row; a compulsory draw redraws all rows, so both start as true.
    bool old_redrawn = compulsory != 0, cursor_redrawn = compulsory != 0;
    for (int r = 1; r <= n; ++r) {
        // System lists have no change marks: their rows are drawn whole.
        const bool redraw = compulsory != 0 || system || check_alarmdata_changed(alarmlist_index + r - 1) != 0;
        if (!redraw) continue;
        alarmlist_draw_core(alarmlist_index, r);
        if (r == alarmlist_old_cur) old_redrawn = true;
        if (r == alarmlist_cursor) cursor_redrawn = true;
    }
    const bool moved_cursor = alarmlist_cursor != alarmlist_old_cur;
    // The old row is inverted back only if it still carries the inversion. If it was redrawn,
    // another inversion would highlight it again.
    if (moved_cursor && !old_redrawn && is_row(alarmlist_old_cur)) turn_over_alarmlist(alarmlist_old_cur, set_canvas);
    // Cursor moved from 2 to 3 with only row 5 changed: row 2 is turned back and row 3 inverted.
    // Cursor staying on 3 with row 3 changed: only row 3 is inverted. Staying on an untouched row
    // needs nothing.
    if (is_cursor_enable() && (moved_cursor || cursor_redrawn)) {
        turn_over_alarmlist(alarmlist_cursor, set_canvas);
        set_alarmdata_curridx(selected_pos());
    }
    // Canvas and cursor agree from here on, so the next call does not take this move for a new
    // one.
    alarmlist_old_cur = alarmlist_cursor;
    if (set_canvas) add_canvas_(&alarmlist_common.draw_rect, FALSE);
    return 0;
}

// Copies rows first to last so that first lands on target. scroll_list(1, 3, 2) copies 3 to 4, 2
// to 3 and 1 to 2; row 1 keeps its old picture until the caller draws it. Nothing is copied if a
// source or target row lies outside the list.
int scroll_list(int first, int last, int target) {
    if (!is_row(first) || !is_row(last) || first > last) return -1;
    const int delta = target - first;
    if (!is_row(first + delta) || !is_row(last + delta)) return -1;
    const MARGINMASK mask{0, 0};
    auto copy = [&](int r) {
        // get_list_pos is the bare band, without the margin that an inversion covers. An inverted
        // row would leave its highlighted margin behind, so callers turn the cursor off before
        // scrolling.
        const RECT src = get_list_pos(r), dst = get_list_pos(r + delta);
        forward_bitmap_mask_core(&src, &dst, MMAP_WORK_CANVAS, MMAP_WORK_CANVAS, &vdisplay_rect, &vdisplay_rect,
                                 &mask);
        // This marks the row copied from. The callers mark the whole draw_rect once they have
        // finished, which covers the target rows.
        add_canvas_(&src, FALSE);
    };
    // Rows move down the list (to higher numbers): copy from the bottom so
    // that no row is overwritten before it is copied.
    if (delta > 0) {
        for (int r = last; r >= first; --r) copy(r);
    } else {
        for (int r = first; r <= last; ++r) copy(r);
    }
    return 0;
}

// Fits page and cursor to changed data without drawing rows. 0 means that the selection is still
// on the page, 1 that it was dropped. alarmlist_old_cur keeps the row drawn as cursor so that a
// following alarmlist_draw can turn it back.
int refresh_alarmlist() {
    const int selected = get_alarmdata_lastidx();
    const int last = get_alarmlist_tailidx();
    const int old_index = alarmlist_index;
    // Mode 2 keeps its page as long as the page start is not past the tail; the other modes return
    // to the first page.
    if (alarmlist_common.mode != 2 || alarmlist_index > last) alarmlist_index = 0;
    const bool page_changed = alarmlist_index != old_index;
    const int n = alarmlist_common.rows;
    if (!page_changed && selected >= 0 && selected >= alarmlist_index && selected < alarmlist_index + n) {
        alarmlist_old_cur = alarmlist_cursor;
        // The cursor follows the record: position 6 on a page starting at 4 gives row 3.
        alarmlist_cursor = uchar(selected - alarmlist_index + 1);
        return 0;
    }
    clear_alarmlist_guidemsg();
    alarmlist_kill_canceltimer();
    alarmlist_old_cur = alarmlist_cursor;
    alarmlist_cursor = ALARMLIST_NO_CURSOR;
    set_alarmdata_curridx(-1);
    return 1;
}

// Starts the list again at its first page, with the first entry selected if that is asked for and
// one exists. The old cancel timer is stopped and none is started for the new selection.
int refresh_alarmlist_sd(int select) {
    alarmlist_kill_canceltimer();
    alarmlist_index = 0;
    alarmlist_cursor = ALARMLIST_NO_CURSOR;
    // The caller draws the new list whole, the selected row with it.
    if (select != 0 && get_alarmlist_row(0) != nullptr) alarmlist_cursor = 1;
    set_alarmdata_curridx(selected_pos());
    alarmlist_old_cur = alarmlist_cursor;
    return 0;
}

// Takes back the selection told to the alarm data; the cursor on the screen is left alone.
int cancel_stop_pause() {
    set_alarmdata_curridx(-1);
    return 0;
}

// ---- guidance -------------------------------------------------------------------------

BOOL is_draw_alarm_guide() {
    // Guidance needs an entry, a cursor and a list that is set up: init_alarmlist sets the part
    // number to 0, the reset in init_alarmlist_use to -1.
    const uchar m = alarmlist_guide.disp_mode;
    return get_alarmlist_tailidx() >= 0 && alarmlist_partnum == 0 && is_cursor_enable() &&
                   (m == ALARMLIST_GUIDE_WINDOW || m == ALARMLIST_GUIDE_SCREEN)
               ? TRUE
               : FALSE;
}

// Opens the guidance of the selected row, either as a window or as a screen change. For the window
// it just sets the flags and marks the area; draw_alarmlist_guide does the drawing. While a
// guidance window is among the top rectangles, the request is refused.
int set_alarmlist_guide() {
    if (get_top_rect_index(AREA_ID_GUIDE) != TOP_RECT_NONE) return -1;
    if (!is_draw_alarm_guide()) return -1;
    const ALARM_DATA_GUIDE* g = get_alarmdata_guide(selected_pos());
    if (g == nullptr) {
        // The record was overwritten while the list was paused.
        raise_guide_gone();
        return -1;
    }
    // draw_alarmlist_guide works from this copy and does not look the record up again. The bitmap
    // and colours are copied as pointers, so their data must still be there when the window is
    // drawn.
    last_guide = *g;
    if (alarmlist_guide.disp_mode == ALARMLIST_GUIDE_SCREEN) {
        // The record's number is added to the configured offset: offset 100 and number 5 lead to
        // screen 105. Being on that screen already counts as success.
        const uint16_t screen = uint16_t(alarmlist_guide.offset + g->point_num);
        if (curr_screen.screen_no == screen) return 0;
        return set_change_screen(screen) == 0 ? 0 : -1;
    }
    alarmlist_guide_state = TRUE;
    is_draw_guide = 1;
    // The two pixels must match the outer frame in draw_alarmlist_guide, or the marked area would
    // miss part of the window.
    const RECT r = alarmlist_guide.frame.setting != 0 ? grown(alarmlist_guide.rect, 2) : alarmlist_guide.rect;
    add_canvas_(&r, FALSE);
    return 0;
}

STATUS draw_alarmlist_guide() {
    if (!alarmlist_guide_state) return OK;
    // Line graph drawing is stopped while the overlay is being filled and requested again after
    // the window has been forwarded. A new way out between the two must restart it as well.
    stop_draw_linegraph();
    uchar* overlay = get_canvas_address(MMAP_OVERLAY_CANVAS);
    const RECT& window = alarmlist_guide.rect;
    const RGB back = last_guide.back_color != nullptr ? *last_guide.back_color : RGB{};
    alarm_guide_rect = window;
    if (alarmlist_guide.frame.setting != 0) {
        // The frame lies outside the window: an inner line in the background colour, then the
        // frame colour. A window from x 100 to 199 gets lines at 99 and 200, then at 98 and 201.
        const RECT inner = grown(window, 1), outer = grown(window, 2);
        make_frame_main(&vdisplay_rect, &inner, &back, MMAP_OVERLAY_CANVAS);
        make_frame_main(&vdisplay_rect, &outer, &alarmlist_guide.frame.color, MMAP_OVERLAY_CANVAS);
        alarm_guide_rect = outer;
    }
    if (last_guide.bmp != nullptr) {
        // The byte count comes from the window size set in init_alarmlist_guide, not from the
        // record.
        draw_stored_bitmap(window, last_guide.bmp, last_guide.pack, &last_guide.bmp_info, alarmlist_guide.bmp_size,
                           last_guide.ctbl, overlay);
    } else {
        make_rect_bitmap_core(&vdisplay_rect, &window, &back, overlay);
    }
    forward_alarm_guide(&alarm_guide_rect);
    restart_draw_line_request();
    return OK;
}

int clear_alarmlist_guidemsg() {
    // Many callers use this without asking whether a window is open; -1 then simply means nothing
    // to do. With a screen change posted, the window stays as it is.
    if (!alarmlist_guide_state || is_post_change_screen()) return -1;
    alarmlist_guide_state = FALSE;
    const int g = get_top_rect_index(AREA_ID_GUIDE);
    // Removing the top rectangle also lets set_alarmlist_guide open the next window.
    if (g != TOP_RECT_NONE) delete_top_rect(g);
    add_canvas_(&alarm_guide_rect, FALSE);
    is_flow_over_guide = 0;
    is_draw_guide = 0;
    return 0;
}
