// List widget operation: cursor and page keys, acknowledge, delete and
// take, touch selection and the cursor cancel timer. Page start and cursor
// change here (and in refresh_alarmlist / refresh_alarmlist_sd and the
// resets of a screen change); the drawing follows each change.
#include <algorithm>

#include "graphics/canvas.h"
#include "kernel/device_links.h"
#include "kernel/machine_info.h"
#include "kernel/timer_mng.h"
#include "parts/alarm_hist.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "recipe/plc_file_screen.h"
#include "sdcard/sd_list.h"

namespace {
constexpr int KEY_LINE_UP = 10;
constexpr int KEY_PAGE_UP = 26;
constexpr int KEY_LINE_DOWN = 42;
constexpr int KEY_PAGE_DOWN = 58;
constexpr int KEY_ACKNOWLEDGE = 74;
constexpr int KEY_DELETE = 106;
// Answers of copy_select_file: nothing taken, a screen change follows.
constexpr int SD_TAKE_REFUSED = 1;
constexpr int SD_TAKE_CHANGES_SCREEN = 2;

bool is_row(int row) { return row >= 1 && row <= alarmlist_common.rows; }

// Page start 8 and cursor row 3 give position 10; -1 stands for no selection.
int selected_pos() { return is_cursor_enable() ? alarmlist_index + alarmlist_cursor - 1 : -1; }

// Call this after both page start and cursor have their final values, since the position is made
// from the two.
void tell_selection() { set_alarmdata_curridx(selected_pos()); }

// An alarm list (not a system list) whose data reports the pause.
bool is_paused() { return !is_system_alarmlist() && get_alarmdata_pause() != 0; }

// Records the list's group ring holds at most, 0 without a block.
int group_ring_records() {
    // draw_move uses this to find the first row that a small ring cannot fill.
    const ALARM_HIST_HEADER* h = get_alarm_hist_header(get_alarmdata_group());
    return h != nullptr ? h->total_rec : 0;
}

// Brings the canvas to the page and cursor already stored, using the old values to choose the
// cheapest way: two inversions on the same page, a scroll by one row for the line keys, or a full
// redraw.
void draw_move(int code, int old_index, int old_cur, bool page_moved) {
    const int n = alarmlist_common.rows;
    const int cur = alarmlist_cursor;
    // During a pause the data can move under an unchanged page start: index 0 stays 0 while a
    // newer record enters row 1. page_moved reports that case.
    const bool new_page = page_moved || alarmlist_index != old_index;
    if (cur != old_cur || new_page) clear_alarmlist_guidemsg();
    if (!new_page) {
        if (cur != old_cur) {
            if (is_row(old_cur)) turn_over_alarmlist(old_cur, 1);
            if (is_row(cur)) turn_over_alarmlist(cur, 1);
        }
        return;
    }
    if (alarmlist_index < 0) alarmlist_index = 0;
    if (code == KEY_LINE_UP || code == KEY_LINE_DOWN) {
        if (n > 1) {
            // The highlight comes off before the copy, otherwise it would travel with the row.
            if (is_row(old_cur)) turn_over_alarmlist(old_cur, 0);
            if (code == KEY_LINE_UP)
                scroll_list(1, n - 1, 2);
            else
                scroll_list(2, n, 1);
        }
        // A line key scrolls only from the edge of the page, so the cursor row is the one the
        // scroll left free: row 1 going up, row n going down.
        alarmlist_draw_core(alarmlist_index, cur);
        turn_over_alarmlist(cur, 0);
        if (code == KEY_LINE_UP && is_paused()) {
            // A ring smaller than the list: the row past its records holds
            // a copy that scrolled in.
            const int r = group_ring_records();
            if (r < n) alarmlist_clear_bitmap(r + 1, &alarmlist_common.back_color);
        }
    } else {
        // The full redraw sets the cursor and marks the area itself, so the mark at the end is not
        // needed.
        alarmlist_draw(1, 1);
        return;
    }
    add_canvas_(&alarmlist_common.draw_rect, FALSE);
}
}  // namespace

// Works out the new page start and cursor in local variables and stores them together before
// drawing, so an unknown key leaves page and cursor as they were.
int move_alarmlist_cursor(int code) {
    const bool system = is_system_alarmlist() != FALSE;
    if (!system && (!is_created_alarmdata() || alarmlist_partnum != 0)) return -1;
    const int n = alarmlist_common.rows;
    int last = get_alarmlist_tailidx();
    // Only -1 ends the call here. Another negative value goes on to the pause branch below, which
    // rebuilds the view.
    if (last == -1 || n < 1) return -1;
    alarmlist_old_cur = alarmlist_cursor;
    const int old_index = alarmlist_index, old_cur = alarmlist_cursor;
    int idx = alarmlist_index;
    int cur = is_cursor_enable() ? alarmlist_cursor : ALARMLIST_NO_CURSOR;

    // Records were lost while paused: show the rebuilt view.
    if (is_paused() && (last < 0 || (cur != ALARMLIST_NO_CURSOR && idx + cur - 1 > last))) {
        clear_alarmlist_guidemsg();
        refresh_alarmdata_pause_index();
        const int now_last = get_alarmlist_tailidx();
        if (now_last < 0) {
            // No entry left: no row to put the cursor on.
            idx = 0;
            cur = ALARMLIST_NO_CURSOR;
        } else if (last < 0 && (code == KEY_LINE_DOWN || code == KEY_PAGE_DOWN)) {
            idx = 0;
            cur = 1;
        } else {
            // Goes to the page holding the last entry: with 5 rows and last position 12 the page
            // starts at 10 and the cursor stands on row 3. The key's own step is not carried out
            // on top of this.
            idx = n * (now_last / n);
            cur = now_last - idx + 1;
        }
        alarmlist_index = idx;
        alarmlist_cursor = uchar(cur);
        alarmlist_draw(1, 1);
        tell_selection();
        return 0;
    }

    bool page_moved = false;
    if (cur == ALARMLIST_NO_CURSOR) {
        switch (code) {
        case KEY_LINE_UP:
            // The cursor enters at the lowest filled row: page start 0 and last position 6 give
            // row 7, or row 5 if the list has just 5 rows.
            cur = std::clamp(last - idx + 1, 1, n);
            break;
        case KEY_LINE_DOWN:
            cur = 1;
            break;
        case KEY_PAGE_DOWN:
            cur = 1;
            break;
        case KEY_PAGE_UP:
            break;
        default:
            return -1;
        }
    }
    // A line key that has just brought the cursor in is finished; without this test it would also
    // move one row further. The page keys go on to their own step.
    const bool placed = old_cur == ALARMLIST_NO_CURSOR && (code == KEY_LINE_UP || code == KEY_LINE_DOWN);
    if (!placed) {
        switch (code) {
        case KEY_LINE_UP:
            // Going up tries four things in turn: a row up on the page, the page back by one
            // record, a newer record taken into the paused view, and at last staying at the top.
            if (cur > 1) {
                --cur;
            } else if (idx > 0) {
                --idx;
            } else if (is_paused() && up_alarmdata_pause_index(1) == 1) {
                // One record added since the pause comes into row 1.
                page_moved = true;
                last = get_alarmlist_tailidx();
            } else {
                idx = 0;
                cur = 1;
            }
            break;
        case KEY_PAGE_UP:
            if (cur == ALARMLIST_NO_CURSOR) {
                idx = 0;
                cur = 1;
            } else if (idx - n >= 0) {
                idx -= n;
            } else {
                // Asks just for the records missing from a full page: with 5 rows and page start 2
                // that is 3.
                const int taken = is_paused() ? up_alarmdata_pause_index(n - idx) : 0;
                if (taken > 0) {
                    page_moved = true;
                    last = get_alarmlist_tailidx();
                } else if (idx == 0) {
                    cur = 1;
                }
                idx = 0;
            }
            break;
        case KEY_LINE_DOWN:
            // idx + cur is the position after the selected one, so the cursor stops at the last
            // entry. Page start 0, row 3 and last position 2: 3 is past the end and nothing moves.
            if (idx + cur <= last) {
                if (cur < n)
                    ++cur;
                else
                    ++idx;
            }
            break;
        case KEY_PAGE_DOWN:
            if (idx + n <= last) {
                idx += n;
                // The next page may be shorter: 5 rows, last position 6 and cursor row 4 give page
                // start 5 and row 2.
                cur = std::min(cur, last - idx + 1);
            } else {
                // Past the last page: the page stays, the last entry is taken.
                cur = last - idx + 1;
            }
            break;
        default:
            return -1;
        }
    }
    // draw_move reads both from the shared state, so they are stored first. The selection is told
    // after it, because it may still correct the page start.
    alarmlist_index = idx;
    alarmlist_cursor = uchar(cur);
    draw_move(code, old_index, old_cur, page_moved);
    if (is_paused()) check_alarm_hist_overwritten(get_alarmdata_group());
    tell_selection();
    return 0;
}

namespace {
// The target row is taken: a PLC-file CSV goes straight to the PLC-file
// select screen, as the SD menu's taking does for that category; the SD
// menu takes the rows of its own categories.
int take_sd_target() {
    if (get_sd_category() != SD_CATEGORY_PLC_FILE) return copy_select_file();
    const uchar* name = get_sd_targetname();
    // Answers with the codes of copy_select_file, so the caller can treat both ways alike.
    if (name == nullptr || ok_plc_file_select_screen(reinterpret_cast<const char*>(name)) != 0)
        return SD_TAKE_REFUSED;
    return SD_TAKE_CHANGES_SCREEN;
}

int operate_alarmlist_ack() {
    const int n = alarmlist_common.rows;
    const int cur = alarmlist_cursor;
    if (ack_alarmdata(selected_pos()) != 0) return -1;
    // A new acknowledgement row stands at the top; every row moved down.
    if (cur == n || alarmlist_index != 0) {
        clear_alarmlist_guidemsg();
        alarmlist_old_cur = alarmlist_cursor;
        alarmlist_cursor = ALARMLIST_NO_CURSOR;
        alarmlist_index = 0;
        alarmlist_draw(1, 1);
        tell_selection();
        return 0;
    }
    clear_alarmlist_guidemsg();
    // The tail is read after the acknowledgement and so counts the new row. 5 rows and 4 entries:
    // rows 1 to 3 are copied to 2 to 4, and row 1 is drawn new.
    const int with_entries = std::min(n, get_alarmlist_tailidx() - alarmlist_index + 1);
    turn_over_alarmlist(cur, 0);
    if (with_entries > 1) scroll_list(1, with_entries - 1, 2);
    alarmlist_draw_core(alarmlist_index, 1);
    // The cursor stays with its record, now one row lower. There is room, as the bottom row was
    // dealt with above.
    alarmlist_cursor = uchar(cur + 1);
    alarmlist_old_cur = alarmlist_cursor;
    turn_over_alarmlist(alarmlist_cursor, 0);
    add_canvas_(&alarmlist_common.draw_rect, FALSE);
    tell_selection();
    return 0;
}

int operate_alarmlist_del() {
    const int n = alarmlist_common.rows;
    const int old_index = alarmlist_index, old = alarmlist_cursor;
    // Tail and position are taken before the deletion, because the drawing below compares them
    // with the page as it still stands on the canvas.
    const int last = get_alarmlist_tailidx();
    const int pos = selected_pos();
    if (delete_alarmdata(pos) != 0) return -1;
    // The selection goes to the entry before the deleted one: a row up, or from row 1 the page
    // back by one. With neither possible the cursor is dropped.
    if (old > 1) {
        alarmlist_cursor = uchar(old - 1);
    } else if (alarmlist_index > 0) {
        --alarmlist_index;
    } else {
        alarmlist_cursor = ALARMLIST_NO_CURSOR;
        alarmlist_kill_canceltimer();
        alarmlist_index = 0;
    }
    clear_alarmlist_guidemsg();
    // The canvas still shows the old page with the old row inverted; that has to be undone before
    // rows are copied.
    turn_over_alarmlist(old, 0);
    const int page_rows = std::min(n, last - old_index + 1);
    // No filled row follows on the page, so redrawing this one row is enough.
    if (pos == last || old == n) {
        alarmlist_draw_core(alarmlist_index, old);
        alarmlist_add_canvas(old);
    } else if (old == 1 && alarmlist_cursor == 1) {
        alarmlist_draw_core(alarmlist_index, 1);
        alarmlist_add_canvas(1);
    } else {
        // The rows below close the gap and the last filled one is drawn again. With 3 filled rows
        // and row 2 deleted, row 3 is copied to 2 and row 3 then shows the next record or is
        // cleared.
        scroll_list(old + 1, page_rows, old);
        alarmlist_draw_core(alarmlist_index, page_rows);
        add_canvas_(&alarmlist_common.draw_rect, FALSE);
    }
    if (is_cursor_enable()) turn_over_alarmlist(alarmlist_cursor, 1);
    alarmlist_old_cur = alarmlist_cursor;
    tell_selection();
    return 0;
}
}  // namespace

int operate_alarmlist(int code) {
    if (is_plc_alarmlist()) return -1;
    const bool system = is_system_alarmlist() != FALSE;
    if (!system && alarmlist_partnum != 0) return -1;
    if (get_alarmlist_tailidx() < 0 || !is_cursor_enable()) return -1;
    if (system) {
        if (code != KEY_ACKNOWLEDGE) return -1;
        // The target has to be set first, since take_sd_target is given no position. If a screen
        // change follows, the selection is not reported any more.
        set_sd_targetpos(selected_pos());
        if (take_sd_target() == SD_TAKE_CHANGES_SCREEN) return 0;
        tell_selection();
        return 0;
    }
    if (code == KEY_ACKNOWLEDGE) return operate_alarmlist_ack();
    if (code == KEY_DELETE) return operate_alarmlist_del();
    return -1;
}

int alarmlist_touch_list(POINT pos) {
    const RECT& l = alarmlist_common.rect;
    for (int r = 1; r <= alarmlist_common.rows; ++r) {
        // Rows are tried from the first, so testing the far edge is enough: a touch 50 pixels
        // below the top misses row 1 with its reach of 34 and hits row 2 with 70. Portrait counts
        // from the right edge.
        const int reach = 34 + 36 * (r - 1);
        const bool hit = is_vertical() ? pos.x >= l.righttop.x - reach : pos.y <= l.righttop.y + reach;
        if (hit) return alarmlist_select_list(r, 1);
    }
    return -1;
}

int alarmlist_select_list(int row, int beep) {
    if (machine_info.event_id == EVENT_SHOW_SCREEN) return -1;
    if (get_alarmlist_tailidx() < 0 || !is_row(row)) return -1;
    // A row without a record cannot be selected, so the cursor does not land on a blank row.
    if (get_alarmlist_row(alarmlist_index + row - 1) == nullptr) return -1;
    if (beep) beep_touch();
    alarmlist_old_cur = alarmlist_cursor;
    // Touching the selected row again takes the selection away; touching another row moves it and
    // starts the cancel time afresh.
    if (alarmlist_cursor == row) {
        // The PLC list keeps its target selected.
        if (!is_plc_alarmlist()) {
            turn_over_alarmlist(row, 1);
            alarmlist_cursor = ALARMLIST_NO_CURSOR;
            alarmlist_kill_canceltimer();
        }
    } else {
        if (is_cursor_enable()) turn_over_alarmlist(alarmlist_cursor, 1);
        turn_over_alarmlist(row, 1);
        alarmlist_cursor = uchar(row);
        alarmlist_start_canceltimer();
    }
    clear_alarmlist_guidemsg();
    tell_selection();
    return 0;
}

// ---- cancel timer ---------------------------------------------------------------------

int alarmlist_start_canceltimer() {
    // Stopping the old timer first keeps a single one running and restarts the full time.
    alarmlist_kill_canceltimer();
    alarmlist_timerid = start_expire_timer(TIMER_ONESHOT, ALARMLIST_CANCEL_MS);
    return 0;
}

int alarmlist_kill_canceltimer() {
    if (alarmlist_timerid >= 0) kill_timer(alarmlist_timerid);
    alarmlist_timerid = -1;
    return 0;
}

int alarmlist_check_canceltimer() {
    if (alarmlist_timerid < 0 || !is_expired_timer(alarmlist_timerid)) return 0;
    // The one-shot timer has run out, so its id is just forgotten. Otherwise a later stop would
    // use an id that is no longer this timer's.
    alarmlist_timerid = -1;
    // During a pause the selection stays, and no new timer is started here.
    if (is_paused()) return 0;
    // Away from the first page the list goes back to it and is drawn whole; on the first page
    // turning the cursor row back is enough.
    if (alarmlist_index != 0) {
        alarmlist_old_cur = alarmlist_cursor;
        alarmlist_cursor = ALARMLIST_NO_CURSOR;
        alarmlist_index = 0;
        alarmlist_draw(1, 1);
    } else {
        if (is_cursor_enable()) turn_over_alarmlist(alarmlist_cursor, 1);
        alarmlist_cursor = ALARMLIST_NO_CURSOR;
        alarmlist_old_cur = ALARMLIST_NO_CURSOR;
    }
    set_alarmdata_curridx(-1);
    return 0;
}
