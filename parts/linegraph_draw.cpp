// Line graph drawing: the geometry of a part (origins, value to pixel,
// points and bars), the stored plot positions, colours with blinking, the
// backgrounds at screen start, and the three ways a part is drawn: from the
// history ring (scrolling), from a block of device values (lump), and again
// from stored positions without reading values. A part is composed in the
// overlay canvas (area 5) from the base canvas (area 3) and copied to the
// work canvas (area 2). Everything but the backgrounds runs in the
// line-graph thread.
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/make_line.h"
#include "graphics/mark.h"
#include "graphics/rect_geometry.h"
#include "kernel/machine_info.h"
#include "kernel/panel_main.h"
#include "kernel/task_table.h"
#include "parts/bargraph.h"
#include "parts/linegraph_table.h"
#include "scan/reverse_blink.h"
#include "sdcard/sd_buffer.h"
#include "store/machine_config.h"

namespace {

// The value axis is y for up and down in landscape and for left and right
// in portrait; x otherwise.
bool is_value_axis_y(int direction) {
    // Portrait swaps the roles: DIRECTION_UP gives true in landscape and false in portrait.
    // set_pos_dispdata and get_pos_dispdata both ask here which coordinate a table entry holds, so
    // the answer must stay the same between storing and reading.
    const bool updown = direction == DIRECTION_UP || direction == DIRECTION_DOWN;
    return is_vertical() ? !updown : updown;
}

// One coordinate is enough for the test, because a table entry holds a single coordinate and the
// marker may come back through either axis.
bool is_off_graph(const POINT& p) { return p.x == LINE_OFF_GRAPH || p.y == LINE_OFF_GRAPH; }

// Brings signed and unsigned types to one 64-bit type, so that limits and values compare correctly
// and hi - lo cannot overflow. 0xFFFF becomes -1 as GRAPH_S16, while 0xFFFFFFFF in an unsigned
// type stays 4294967295.
int64_t widen(uint32_t v, uint8_t data_type) {
    if (data_type == GRAPH_S16) return int16_t(v & 0xFFFF);
    if (data_type == GRAPH_S32) return int32_t(v);
    return v;
}

// Time-axis step of plot index i (and bar number for a bar line).
int time_offset(const LINEGRAPH_COMMON& g, const LINE_SETTING& l, int bar_no, int index) {
    // The margin is the number of free pixels between two plots, hence the + 1. With margin 9,
    // index 3 lies 30 pixels from the origin; bar number 1 of width 8 adds 8 and lies at 38. For
    // an ordinary line bar_no has no effect.
    return index * (g.margin + 1) + (l.is_bargraph ? bar_no * g.bar_width : 0);
}

// Point from its origin, time offset s and value offsets vw / vh.
POINT place(int direction, POINT o, int s, int vw, int vh) {
    // Each direction uses just one of vw and vh, so callers may pass both. Screen y grows
    // downwards: in landscape DIRECTION_UP, origin (12, 200) with s 30 and vh 50 gives (42, 150).
    // An unknown direction returns the origin unchanged.
    POINT p = o;
    if (!is_vertical()) {
        switch (direction) {
            case DIRECTION_UP: p = {short(o.x + s), short(o.y - vh)}; break;
            case DIRECTION_DOWN: p = {short(o.x - s), short(o.y - vh)}; break;
            case DIRECTION_LEFT: p = {short(o.x + vw), short(o.y - s)}; break;
            case DIRECTION_RIGHT: p = {short(o.x + vw), short(o.y + s)}; break;
            default: break;
        }
    } else {
        switch (direction) {
            case DIRECTION_UP: p = {short(o.x + vw), short(o.y + s)}; break;
            case DIRECTION_DOWN: p = {short(o.x + vw), short(o.y - s)}; break;
            case DIRECTION_LEFT: p = {short(o.x + s), short(o.y + vh)}; break;
            case DIRECTION_RIGHT: p = {short(o.x - s), short(o.y + vh)}; break;
            default: break;
        }
    }
    return p;
}

int16_t* entry_of(int part, int line, int index) {
    return linegraph[part].dispdata + size_t(line) * size_t(linegraph[part].plot_num) + size_t(index);
}

// Source and target are the same rectangle, so a part keeps its place on all three canvases.
void copy_rect(const RECT& r, int from, int to) {
    MARGINMASK mask{};
    forward_bitmap_mask_core(&r, &r, from, to, &vdisplay_rect, &vdisplay_rect, &mask);
}

uchar* overlay() { return get_canvas_address(MMAP_OVERLAY_CANVAS); }

// BCD values are turned into binary before any comparison. The limits in LINE_SETTING went through
// the same conversion when they were stored, so value, min and max are in one form.
uint32_t graph_value(const LINE_SETTING& l, uint32_t v) { return is_graph_binary(l.data_type) ? v : decode_graph_bcd(v); }

// ---- history plot position ----

void set_cur_plotpos(int part) {
    // Starts the plot from the ring's present fill instead of counting samples. With plot_num 100
    // and a tail of 250, the position becomes 99, or 98 for type 0, which leaves one place free so
    // that the next sample reaches the end and starts the block scroll there.
    LINEGRAPH_COMMON& g = linegraph[part];
    int p = get_linedata_tailidx(g.group_num);
    if (p == -1) {
        p = 0;
        g.is_first_call = TRUE;
    } else if (p >= g.plot_num) {
        p = g.plot_num - 1;
        if (g.type == 0) --p;
    }
    graph_plot_pos[part] = p;
    // The tail already includes the samples counted while the part was held; keeping the count
    // would add them twice at the next scroll.
    no_reloading_cnt[part] = 0;
}

// true when the newest point has reached the end and a block scroll is due.
bool scroll_linegraph(int part) {
    LINEGRAPH_COMMON& g = linegraph[part];
    // Adds up the last position, the samples that came while the part was held and those of this
    // check: 40 + 3 + 2 gives 45. The limit to the tail keeps the plot from asking for records the
    // ring does not have yet.
    int p = graph_plot_pos[part] + no_reloading_cnt[part] + cur_gr_add_cnt;
    no_reloading_cnt[part] = 0;
    const int tail = get_linedata_tailidx(g.group_num);
    if (p > tail) p = tail;
    bool block = false;
    // At the end the position stays on the last plot. Type 0 then asks for a block scroll; other
    // types need none, because they put the newest sample at the origin and older ones move along
    // by themselves.
    if (p >= g.plot_num - 1) {
        p = g.plot_num - 1;
        block = g.type == 0;
    }
    graph_plot_pos[part] = p;
    return block;
}

// Runs after the full plot was copied to the work canvas, then moves back by scroll_num and draws
// again: 99 with scroll_num 20 becomes 79, and a result below 0 becomes 0. The second draw passes
// scroll FALSE, so the new samples are not added again and no further block scroll can follow. If
// the abort check fails first, the position stays at the end and the next scrolling draw asks for
// the block scroll again.
int after_scroll_linegraph(int part) {
    if (check_abort_linegraph(part) == -1) return -1;
    int p = graph_plot_pos[part] - linegraph[part].scroll_num;
    graph_plot_pos[part] = p < 0 ? 0 : p;
    return draw_linegraph(part, FALSE, FALSE);
}

// ---- drawing from stored positions ----

int draw_no_reloading(int part, int line, int n, const RGB* color) {
    // Redraws a line from its table entries, without touching the history ring or the devices. Bit
    // 0x80 >> line tells whether the table of this line was filled; without it there is nothing to
    // draw, which counts as success.
    const LINEGRAPH_COMMON& g = linegraph[part];
    const LINE_SETTING& l = g.line[line];
    if ((g.set_dispdata & (0x80 >> line)) == 0) return 0;
    POINT prev;
    get_pos_dispdata(part, line, 0, entry_of(part, line, 0), 0, &prev);
    if (n > 0 && l.mark_type != 0 && !is_off_graph(prev)) make_mark_core(&vdisplay_rect, &prev, color, l.mark_type, overlay());
    for (int i = 1; i < n; ++i) {
        if (check_abort_linegraph(part) == -1) return -1;
        POINT pt;
        get_pos_dispdata(part, line, 0, entry_of(part, line, i), i, &pt);
        // A segment needs both ends on the graph. With entry 4 off the graph, neither 3-4 nor 4-5
        // is drawn and entry 5 gets just its mark, so the line shows a gap instead of bridging it.
        if (!is_off_graph(pt)) {
            if (l.mark_type != 0) make_mark_core(&vdisplay_rect, &pt, color, l.mark_type, overlay());
            if (!is_off_graph(prev)) make_line_core(&vdisplay_rect, &prev, &pt, l.line_type, color, overlay());
        }
        // Off-graph points are carried over too; skipping them here would join the points on both
        // sides of a gap.
        prev = pt;
    }
    return 0;
}

int draw_no_reloading_bargraph(int part, int line, int bar_no, int n, const RGB& pat, const RGB& bar,
                               const RGB& frame) {
    // The table keeps just the value coordinate of a bar. The time coordinate comes from index and
    // bar_no, and the rectangle is rebuilt from the point and the base, so bar_no must be the one
    // the bar would get in a fresh draw.
    const LINEGRAPH_COMMON& g = linegraph[part];
    const LINE_SETTING& l = g.line[line];
    if ((g.set_dispdata & (0x80 >> line)) == 0) return 0;
    for (int i = 0; i < n; ++i) {
        if (check_abort_linegraph(part) == -1) return -1;
        POINT pt;
        get_pos_dispdata(part, line, bar_no, entry_of(part, line, i), i, &pt);
        if (is_off_graph(pt)) continue;
        RECT r;
        get_linebargraph_rect(part, line, &pt, &r);
        draw_line_bargraph(l.bar_type, &pat, &bar, l.is_frame, &frame, &r, g.bottom);
    }
    return 0;
}

// ---- history and lump drawing ----

int draw_linegraph_hist(int part, BOOL blink) {
    // Draws from the ring when the part takes new data and this is no blink pass; otherwise from
    // stored positions. do_draw is read once, because a scan handler may change it while the lines
    // are being drawn.
    LINEGRAPH_COMMON& g = linegraph[part];
    const bool do_draw = g.do_draw;
    // A held part keeps its picture but counts the samples it misses; scroll_linegraph adds them
    // once drawing is allowed again.
    if (!do_draw) no_reloading_cnt[part] += cur_gr_add_cnt;
    const int last = graph_plot_pos[part];
    for (int line = 0; line < g.line_cnt; ++line) {
        const LINE_SETTING& l = g.line[line];
        const RGB* color = get_line_color(part, line);
        if (do_draw && !blink) {
            POINT prev{};
            for (int k = 0; k <= last; ++k) {
                // A line hidden by blinking skips the abort check, as it just fills its table
                // entries here.
                if (color != nullptr && k >= 1 && check_abort_linegraph(part) == -1) return -1;
                // k runs from the oldest shown sample to the newest at k == last. Type 0 puts the
                // oldest at the origin, other types the newest, hence last - k. The table is
                // filled by k in both cases, and get_pos_dispdata does the same reversal when it
                // reads the entry back.
                const uint32_t v = graph_value(l, get_linedata_hist(g.group_num, line, k, last));
                POINT pt;
                get_linegraph_point(part, line, 0, v, g.type == 0 ? k : last - k, &pt);
                set_pos_dispdata(part, entry_of(part, line, k), &pt);
                // The position is stored before this test, so a line in its hidden phase can be
                // drawn by a later blink pass from the table alone.
                if (color == nullptr) continue;
                if (l.mark_type != 0) make_mark_core(&vdisplay_rect, &pt, color, l.mark_type, overlay());
                if (k >= 1) make_line_core(&vdisplay_rect, &prev, &pt, l.line_type, color, overlay());
                prev = pt;
            }
        } else if (color != nullptr) {
            if (draw_no_reloading(part, line, g.disp_plot_num, color) == -1) return -1;
        }
    }
    // Reached after all lines are done. Every line has its positions stored, hidden ones included,
    // so all bits may be set; entries 0 to last make last + 1 points. An aborted draw leaves both
    // fields as they were.
    if (do_draw) {
        g.set_dispdata = 255;
        g.disp_plot_num = int16_t(last + 1);
    }
    return 0;
}

int draw_linegraph_lump(int part, BOOL blink) {
    LINEGRAPH_COMMON& g = linegraph[part];
    // The request bits are taken once, so the bar loop and the line loop work on the same set even
    // if the scan handler stores a new word meanwhile.
    const uint16_t reload = uint16_t(g.reloaded.load() & 0xFF);
    // Cleared before the values are read, not after, so that a request arriving during the drawing
    // stays set and brings another draw at the next check.
    g.do_draw = FALSE;
    // Loads the plot table from the card once per request. csv_file_reading_num == part means the
    // table was loaded but the drawing after it was aborted; the next try then goes straight to
    // drawing. A blink pass uses what is stored.
    if (g.is_ref_sd && !blink && csv_file_reading_num != part) {
        // While this is set, stop_draw_linegraph leaves the stop flag alone, so every way out of
        // the read has to clear it, the failing one included.
        is_csv_file_reading = TRUE;
        if (machine_config.sd_config.show_access == 1) show_sd_reading_msg(0);
        if (get_plot_info_from_sd(part) == -1) {
            is_csv_file_reading = FALSE;
            return -1;
        }
        if ((msg_sd_read_status & 0x8000) != 0) {
            msg_sd_read_status = uint16_t(msg_sd_read_status & ~0x8000);
            callback_sd_reading_msg();
        }
        is_csv_file_reading = FALSE;
        // The card data is fresh now, so draw requests and stops that came up to this point are
        // dropped.
        g.do_draw = FALSE;
        clear_stop_linegraph_request();
        csv_file_reading_num = part;
    }
    // Has to come before the copy below: a stop means the overlay canvas is in use by the main
    // loop.
    if (check_stop_linegraph() == -1) return -1;
    copy_rect(g.rect, MMAP_BASE_CANVAS, MMAP_OVERLAY_CANVAS);

    // Bars come first and the lines in a second pass, so that lines and marks lie on top of the
    // bars.
    int bar_no = 0;
    for (int line = 0; line < g.line_cnt; ++line) {
        const LINE_SETTING& l = g.line[line];
        if (!l.is_bargraph) continue;
        RGB pat, bar, frame;
        if (get_barline_color(part, line, &pat, &bar, &frame) == -1) continue;
        if ((reload & (1u << line)) != 0 && !g.is_ref_sd) {
            for (int i = 0; i < g.plot_num; ++i) {
                if (check_abort_linegraph(part) == -1) return -1;
                const uint32_t v = graph_value(l, get_linedata_lump(&l.dev, l.data_type, i));
                POINT pt;
                // -1 means the value is at or below the minimum, or the limits are reversed. No
                // bar is drawn then, and the marker is stored so that redraws leave it out too.
                // The line loop below ignores this result and puts such a point on the base.
                if (get_linegraph_point(part, line, bar_no, v, i, &pt) == -1) {
                    const POINT off{LINE_OFF_GRAPH, LINE_OFF_GRAPH};
                    set_pos_dispdata(part, entry_of(part, line, i), &off);
                    continue;
                }
                set_pos_dispdata(part, entry_of(part, line, i), &pt);
                RECT r;
                get_linebargraph_rect(part, line, &pt, &r);
                draw_line_bargraph(l.bar_type, &pat, &bar, l.is_frame, &frame, &r, g.bottom);
            }
            // Set after all plot_num entries are written, so an abort in the middle of a first
            // read does not declare the table usable.
            g.set_dispdata = uchar(g.set_dispdata | (0x80 >> line));
        } else if (draw_no_reloading_bargraph(part, line, bar_no, g.plot_num, pat, bar, frame) == -1) {
            return -1;
        }
        ++bar_no;
    }

    for (int line = 0; line < g.line_cnt; ++line) {
        const LINE_SETTING& l = g.line[line];
        if (l.is_bargraph) continue;
        const RGB* color = get_line_color(part, line);
        if (color == nullptr) continue;
        if ((reload & (1u << line)) != 0 && !g.is_ref_sd) {
            POINT prev{};
            for (int i = 0; i < g.plot_num; ++i) {
                if (i >= 1 && check_abort_linegraph(part) == -1) return -1;
                const uint32_t v = graph_value(l, get_linedata_lump(&l.dev, l.data_type, i));
                POINT pt;
                get_linegraph_point(part, line, 0, v, i, &pt);
                set_pos_dispdata(part, entry_of(part, line, i), &pt);
                if (l.mark_type != 0) make_mark_core(&vdisplay_rect, &pt, color, l.mark_type, overlay());
                if (i >= 1) make_line_core(&vdisplay_rect, &prev, &pt, l.line_type, color, overlay());
                prev = pt;
            }
            g.set_dispdata = uchar(g.set_dispdata | (0x80 >> line));
        } else if (draw_no_reloading(part, line, g.plot_num, color) == -1) {
            return -1;
        }
    }
    // The request is finished; without this a later request for the same card part would skip the
    // read and show the old table.
    csv_file_reading_num = -1;
    return 0;
}

}  // namespace

// ---- geometry --------------------------------------------------------------------------

int get_linegraph_basepoint(int part, int direction, POINT* point) {
    // g.rect is two pixels wider than the plot area on each side, so the 2 is taken off again
    // here.
    const LINEGRAPH_COMMON& g = linegraph[part];
    const int l = g.rect.leftbottom.x + 2, b = g.rect.leftbottom.y - 2;
    const int r = g.rect.righttop.x - 2, t = g.rect.righttop.y + 2;
    // With bars, line points are moved to the middle of the bar group: marge 5 and three bars of
    // width 7 give 5 + (21 + 1) / 2 = 16. Without bars the points start at the edge and marge is
    // not used.
    const int m = g.bar_cnt != 0 ? g.marge + ((g.bar_width * g.bar_cnt + 1) >> 1) : 0;
    if (!is_vertical()) {
        switch (direction) {
            case DIRECTION_UP: *point = {short(l + m), short(b)}; break;
            case DIRECTION_DOWN: *point = {short(r - m), short(b)}; break;
            case DIRECTION_LEFT: *point = {short(l), short(b - m)}; break;
            case DIRECTION_RIGHT: *point = {short(l), short(t + m)}; break;
            default: break;
        }
    } else {
        switch (direction) {
            case DIRECTION_UP: *point = {short(l), short(t + m)}; break;
            case DIRECTION_DOWN: *point = {short(l), short(b - m)}; break;
            case DIRECTION_LEFT: *point = {short(l + m), short(t)}; break;
            case DIRECTION_RIGHT: *point = {short(r - m), short(t)}; break;
            default: break;
        }
    }
    return 0;
}

int get_linebargraph_basepoint(int part, int direction, POINT* point, DIRECTION* bottom) {
    // Gives the corner where the first bar starts, marge + 1 in from the edge, and in bottom the
    // side the bars stand on, which follows the value axis. An unknown direction leaves both
    // outputs untouched.
    const LINEGRAPH_COMMON& g = linegraph[part];
    const int l = g.rect.leftbottom.x + 2, b = g.rect.leftbottom.y - 2;
    const int r = g.rect.righttop.x - 2, t = g.rect.righttop.y + 2;
    const int mb = g.marge + 1;
    if (!is_vertical()) {
        switch (direction) {
            case DIRECTION_UP: *point = {short(l + mb), short(b)}; *bottom = DIRECTION_DOWN; break;
            case DIRECTION_DOWN: *point = {short(r - mb), short(b)}; *bottom = DIRECTION_DOWN; break;
            case DIRECTION_LEFT: *point = {short(l), short(b - mb)}; *bottom = DIRECTION_LEFT; break;
            case DIRECTION_RIGHT: *point = {short(l), short(t + mb)}; *bottom = DIRECTION_LEFT; break;
            default: break;
        }
    } else {
        switch (direction) {
            case DIRECTION_UP: *point = {short(l), short(t + mb)}; *bottom = DIRECTION_LEFT; break;
            case DIRECTION_DOWN: *point = {short(l), short(b - mb)}; *bottom = DIRECTION_LEFT; break;
            case DIRECTION_LEFT: *point = {short(l + mb), short(t)}; *bottom = DIRECTION_UP; break;
            case DIRECTION_RIGHT: *point = {short(r - mb), short(t)}; *bottom = DIRECTION_UP; break;
            default: break;
        }
    }
    return 0;
}

int check_line_data(uint32_t* max, uint32_t* min, uint32_t* value, uint8_t data_type) {
    // Works in place on the caller's copies. With limits 10 to 100, 150 is cut to 100 and returns
    // 0, while 10 or less returns -1. In that case all three become 0, so get_point_val sees equal
    // limits and returns offset 0.
    const int64_t hi = widen(*max, data_type), lo = widen(*min, data_type), v = widen(*value, data_type);
    if (hi < lo || v <= lo) {
        *max = *min = *value = 0;
        return -1;
    }
    if (v > hi) *value = *max;
    return 0;
}

int16_t get_point_val(int size, uint32_t max, uint32_t min, uint32_t value, uint8_t data_type) {
    // Scales the value to pixels: size 200, limits 0 to 1000, value 250 gives 50. Equal limits
    // return 0 early, which also avoids dividing by zero.
    const int64_t hi = widen(max, data_type), lo = widen(min, data_type), v = widen(value, data_type);
    if (hi == lo) return 0;
    int n = round_bar_share(double(v - lo) * size / double(hi - lo));
    // Keeps the two ends for the limits themselves. In the example above 999 may round to 200 but
    // is shown as 199, and 1 may round to 0 but is shown as 1. With size 1 or less there is no
    // pixel between the ends.
    if (size > 1) {
        if (v < hi && n == size) {
            n = size - 1;
        } else if (v > lo && n == 0) {
            n = 1;
        }
    }
    return int16_t(n);
}

int get_linegraph_point(int part, int line, int bar_no, uint32_t value, int index, POINT* point) {
    const LINEGRAPH_COMMON& g = linegraph[part];
    const LINE_SETTING& l = g.line[line];
    // check_line_data may overwrite its arguments, so it gets copies; the limits in the line
    // setting must survive for the next value.
    uint32_t max = l.max, min = l.min;
    const int result = check_line_data(&max, &min, &value, l.data_type);
    const POINT o = l.is_bargraph ? g.base_bar_pos : g.base_pos;
    const int s = time_offset(g, l, bar_no, index);
    const int vh = get_point_val(g.size.height - 1, max, min, value, l.data_type);
    const int vw = get_point_val(g.size.width - 1, max, min, value, l.data_type);
    *point = place(g.direction, o, s, vw, vh);
    return result;
}

int get_linebargraph_rect(int part, int line, const POINT* point, RECT* rect) {
    // Corners are inclusive, so the far edge is bar_width - 1 away, and the bar starts one pixel
    // off the base. In landscape DIRECTION_UP, point (40, 150), base y 200 and width 8 cover x 40
    // to 47 and y 199 to 150. Where time runs towards smaller coordinates the width extends that
    // way too.
    const LINEGRAPH_COMMON& g = linegraph[part];
    if (!g.line[line].is_bargraph) {
        *rect = RECT{};
        return 0;
    }
    const POINT P = *point, B = g.base_bar_pos;
    const int w = g.bar_width - 1;
    if (!is_vertical()) {
        switch (g.direction) {
            case DIRECTION_UP: *rect = make_rect(P.x, B.y - 1, P.x + w, P.y); break;
            case DIRECTION_DOWN: *rect = make_rect(P.x - w, B.y - 1, P.x, P.y); break;
            case DIRECTION_LEFT: *rect = make_rect(B.x + 1, P.y, P.x, P.y - w); break;
            case DIRECTION_RIGHT: *rect = make_rect(B.x + 1, P.y + w, P.x, P.y); break;
            default: *rect = RECT{}; break;
        }
    } else {
        switch (g.direction) {
            case DIRECTION_UP: *rect = make_rect(B.x + 1, P.y + w, P.x, P.y); break;
            case DIRECTION_DOWN: *rect = make_rect(B.x + 1, P.y, P.x, P.y - w); break;
            case DIRECTION_LEFT: *rect = make_rect(P.x, P.y, P.x + w, B.y + 1); break;
            case DIRECTION_RIGHT: *rect = make_rect(P.x - w, P.y, P.x, B.y + 1); break;
            default: *rect = RECT{}; break;
        }
    }
    return 0;
}

int set_pos_dispdata(int part, int16_t* entry, const POINT* point) {
    *entry = is_value_axis_y(linegraph[part].direction) ? point->y : point->x;
    return 0;
}

int get_pos_dispdata(int part, int line, int bar_no, const int16_t* entry, int index, POINT* point) {
    // Rebuilds the full point: the time coordinate from the index, the value coordinate from the
    // entry.
    const LINEGRAPH_COMMON& g = linegraph[part];
    const LINE_SETTING& l = g.line[line];
    if (*entry == LINE_OFF_GRAPH) {
        *point = {LINE_OFF_GRAPH, LINE_OFF_GRAPH};
        return 0;
    }
    // History entries count from the oldest sample, but these types plot from the newest: at
    // position 99, entry 99 gets step 0. This holds as long as graph_plot_pos is the one the
    // entries were stored with.
    if (g.gra_data == 0 && g.type != 0) index = graph_plot_pos[part] - index;
    const POINT o = l.is_bargraph ? g.base_bar_pos : g.base_pos;
    POINT p = place(g.direction, o, time_offset(g, l, bar_no, index), 0, 0);
    if (is_value_axis_y(g.direction)) {
        p.y = *entry;
    } else {
        p.x = *entry;
    }
    *point = p;
    return 0;
}

int set_graph_plot_pos(int part, int line, int index, const POINT* point) {
    return set_pos_dispdata(part, entry_of(part, line, index), point);
}

int get_chg_value_to_pos(int part, int line, int index, const uint32_t* value, POINT* point) {
    // The value must be binary already, as no BCD conversion happens here. Bar number 0 affects
    // just the time coordinate, which the plot table does not keep. The -1 for a value not above
    // the minimum is passed on.
    return get_linegraph_point(part, line, 0, *value, index, point);
}

const RGB* get_line_color(int part, int line) {
    const LINEGRAPH_COMMON& g = linegraph[part];
    const LINE_SETTING& l = g.line[line];
    // The phase is the opposite of prev_blink, and draw_linegraph flips that after the draw, so
    // all lines of one picture use the same phase. nullptr means the line is hidden in this phase,
    // and callers must test for it.
    switch (get_blink_draw_status(l.blink_code, uint8_t(g.prev_blink ^ 1))) {
        case DRAW_STATE_NORMAL: return &l.color;
        case DRAW_STATE_REVERSED: return &l.rev_color;
        default: return nullptr;
    }
}

int get_barline_color(int part, int line, RGB* pat, RGB* bar, RGB* frame) {
    const LINEGRAPH_COMMON& g = linegraph[part];
    const LINE_SETTING& l = g.line[line];
    const uint8_t state = get_blink_draw_status(l.blink_code, uint8_t(g.prev_blink ^ 1));
    // Hidden in this phase: the colours are left unset and must not be used.
    if (state != DRAW_STATE_NORMAL && state != DRAW_STATE_REVERSED) return -1;
    *pat = l.pat_color;
    *bar = l.bar_color;
    *frame = l.frame_color;
    // The masks drop the high bits that ~ sets: 0x0A becomes 0x35 in a 6-bit channel and 0x15 in a
    // 5-bit one.
    if (state == DRAW_STATE_REVERSED) {
        for (RGB* c : {pat, bar, frame}) {
            if constexpr (PANEL_MODEL == MODEL_QV350) {
                *c = {uchar(~c->red & 0x1F), uchar(~c->green & 0x3F), uchar(~c->blue & 0x1F)};
            } else {
                *c = {uchar(~c->red & 0x3F), uchar(~c->green & 0x3F), uchar(~c->blue & 0x3F)};
            }
        }
    }
    return 0;
}

int check_abort_linegraph(int part) {
    // The other tasks get their turn first, so a flag they set is seen by the test right after. On
    // -1 the caller has to return at once, without copying the unfinished overlay to the work
    // canvas.
    task_dispatch();
    if (is_set_scr_num || curr_screen.screen_no != linegraph_scr_num || linegraph[part].pos_changed ||
        is_stop_linegraph || linegraph[part].is_draw_stop)
        return -1;
    return 0;
}

// ---- backgrounds and one part ----------------------------------------------------------

STATUS draw_linegraph_first() {
    for (int p = 0; p < LINEGRAPH_MAX; ++p) {
        LINEGRAPH_COMMON& g = linegraph[p];
        if (!g.enabled) continue;
        // Shrinks the rectangle back to the plot area, so the bitmap does not cover the two-pixel
        // border.
        RECT inside = make_rect(g.rect.leftbottom.x + 2, g.rect.leftbottom.y - 2, g.rect.righttop.x - 2,
                                g.rect.righttop.y + 2);
        RECT base = vdisplay_rect;
        uchar* bmp = const_cast<uchar*>(g.back);
        uchar* target = get_canvas_address(MMAP_BASE_CANVAS);
        if (bmp != nullptr) {
            // A colour table takes precedence over the packed form, so a bitmap with both goes to
            // the colour table routine.
            if (g.ctbl.color != nullptr) {
                draw_color_table_bmp_core(&base, bmp, g.head_bank_back, g.back_byte, g.is_across_back, &inside,
                                          &g.mask, target, &g.ctbl);
            } else if (g.compress != 0) {
                draw_packed_bmp_core(&base, bmp, g.head_bank_back, g.back_byte, g.is_across_back, &inside, &g.mask,
                                     target);
            } else {
                draw_bitmap_core(&base, bmp, g.head_bank_back, g.back_byte, g.is_across_back, &inside, &g.mask,
                                 target);
            }
        }
        // Card parts start with do_draw off and are not drawn until requested; this copy makes
        // their background visible in the meantime.
        if (g.is_ref_sd) copy_rect(g.rect, MMAP_BASE_CANVAS, MMAP_WORK_CANVAS);
        add_canvas_linegraph(&g.rect);
    }
    return OK;
}

int draw_linegraph(int part, BOOL scroll, BOOL blink) {
    LINEGRAPH_COMMON& g = linegraph[part];
    if (is_over_vdisplay(&g.rect)) return 0;
    // The request is cleared before drawing, so a blink code that arrives during the draw brings
    // another pass.
    if (blink && g.blink_do_draw) {
        is_blink_do_draw = TRUE;
        g.blink_do_draw = FALSE;
    }
    // Before the first complete history draw there are no stored positions a blink pass could use.
    if (blink && g.is_first_call) return 0;
    bool block_scroll = false;
    if (g.gra_data == 0) {
        copy_rect(g.rect, MMAP_BASE_CANVAS, MMAP_OVERLAY_CANVAS);
        // An empty history still shows its background. A held part goes on regardless, to redraw
        // its stored positions and count the samples it misses.
        if (get_linedata_tailidx(g.group_num) != -1 || !g.do_draw) {
            if (g.is_first_call) {
                set_cur_plotpos(part);
            } else if (scroll && g.do_draw) {
                block_scroll = scroll_linegraph(part);
            }
            if (draw_linegraph_hist(part, blink) == -1) return -1;
            // Set after a complete draw, so an aborted first draw takes its position from the tail
            // again.
            g.is_first_call = FALSE;
        }
    } else if (draw_linegraph_lump(part, blink) == -1) {
        return -1;
    }
    // Flipped after the lines are drawn, because the colours were chosen from the old value; the
    // next draw shows the other phase.
    if (is_blink_do_draw) {
        g.prev_blink = uchar(g.prev_blink ^ 1);
        is_blink_do_draw = FALSE;
    }
    // The picture reaches the work canvas when it is complete; every abort above returns before
    // this copy.
    copy_rect(g.rect, MMAP_OVERLAY_CANVAS, MMAP_WORK_CANVAS);
    add_canvas_linegraph(&g.rect);
    if (block_scroll) return after_scroll_linegraph(part);
    return 0;
}
