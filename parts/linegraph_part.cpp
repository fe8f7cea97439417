// Line graph parts: the part table and its set-up while a screen is
// compiled, the feeds of the scan handlers (draw requests, the PLC's reload
// word, limits, blink codes), the stop and restart protocol that keeps the
// line-graph thread out of the overlay canvas while the main loop draws
// there, the once-a-second check the thread runs, and the access to line
// data (history snapshot, new-sample flags, values of the history ring and
// of the device cache).
#include <cstring>

#include "drivers/plc_driver.h"
#include "graphics/rect_geometry.h"
#include "kernel/diag.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "parts/line_hist.h"
#include "parts/linegraph_table.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/read_cycle.h"
#include "plccom/write_device.h"
#include "sdcard/sd_buffer.h"
#include "store/machine_config.h"

// Written while the screen is compiled and by the scan handlers, and read by the line-graph thread
// while it draws.
LINEGRAPH_COMMON linegraph[LINEGRAPH_MAX];
// Plot index of the newest sample shown by a history part, from 0 to plot_num - 1.
int graph_plot_pos[LINEGRAPH_MAX];
// Samples a history part missed while its do_draw was off; they are added to the position at its
// next scrolling draw.
int no_reloading_cnt[LINEGRAPH_MAX];
// New samples of the group being drawn. It is zeroed before the blink pass, or a held part would
// count the same samples again.
int cur_gr_add_cnt = 0;
// 1 once a new request bit has come, 0 once one was taken back. The completion bits are written
// just while it is 1.
std::atomic<uchar> is_graph_update_onoff[LINEGRAPH_MAX];
BOOL is_blink_do_draw = FALSE;
// Tells the check that pos_changed flags of parts are waiting to be cleared.
std::atomic<BOOL> linegraph_pos_changed{FALSE};
std::atomic<BOOL> is_stop_linegraph{FALSE};
std::atomic<BOOL> is_restart_line_request{FALSE};
std::atomic<BOOL> is_csv_file_reading{FALSE};
// The part whose draw was cut off by a stop, so that the restart can ask for it again.
std::atomic<uchar> stop_line_part_num{STOP_PART_NONE};
// The card part whose table is loaded but not yet completely drawn, or -1.
std::atomic<int> csv_file_reading_num{-1};

namespace {

// Plot-position tables are carved from memory-map area 6 while they fit.
int16_t* line_disp_next_area = nullptr;
// One past the last entry, so the difference to the next free entry is the room left.
int16_t* line_disp_end = nullptr;

// Freezes the current index of one group for the length of a draw. Without it, a sample recorded
// in between would shift the later points against the earlier ones.
LINE_LOCK_INFO line_lock_info;
// Set when a group needs drawing, and cleared by the act of asking in is_linedata_changed_hist.
std::atomic<BOOL> line_data_changed[LINE_HIST_GROUPS];

bool is_part(int part) { return part >= 0 && part < LINEGRAPH_MAX; }
bool is_hist_group(int group) { return group >= 0 && group < LINE_HIST_GROUPS; }

// Reversed colour of a line or bar: the complement within the channel's
// width (6-bit codes; RGB565 channels of 5, 6 and 5 bits on QV350).
RGB reverse_color(const RGB& c) {
    RGB r;
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        r = {uchar(~c.red & 0x1F), uchar(~c.green & 0x3F), uchar(~c.blue & 0x1F)};
    } else {
        r = {uchar(~c.red & 0x3F), uchar(~c.green & 0x3F), uchar(~c.blue & 0x3F)};
    }
    return r;
}

// Depends on the data type of the line, which therefore has to be set before its limits.
uint32_t limit_value(const LINE_SETTING& l, uint32_t v) { return is_graph_binary(l.data_type) ? v : decode_graph_bcd(v); }

// The completion step of the reload handshake after a draw that read the
// requested lines.
void set_linegraph_draw_complete(int part) {
    LINEGRAPH_COMMON& g = linegraph[part];
    // Answers a request when the part uses the handshake and the request still stands.
    if (is_graph_update_onoff[part] != 1 || !g.is_draw_bit_use) return;
    const uint16_t low = uint16_t(g.reloaded.load() & 0xFF);
    // Copies the request byte into the completion byte: 0x05 becomes 0x0505. Each set request bit
    // i is then answered by writing bit 8 + i of the device, here bits 8 and 10. Keeping the same
    // bits in reloaded matches what the device should read back.
    g.reloaded = uint16_t(low * 0x0101);
    for (int i = 0; i < 8; ++i)
        if ((low & (1u << i)) != 0) set_write_bit_device_(&g.dev, 0, 8 + i, 1, TRUE);
}

// One line value of `size` bytes (2 or 4) as the history record or the
// device cache holds it.
uint32_t read_line_value(const uint8_t* p, int size) {
    // memcpy works at any alignment. Two-byte values are extended with zeros; the sign is applied
    // later by the data type. Every size other than 2 reads four bytes.
    if (size == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// After a draw that ended early: the part that was drawing when the stop
// came is drawn again after the restart.
void end_failed_check(int part) {
    // Also called for parts that read device values, where no group is locked; unlocking then
    // changes nothing.
    unlock_linedata();
    // Aborts for other reasons, such as a screen change, leave no part behind to be drawn again.
    if (is_stop_linegraph) stop_line_part_num = uchar(part);
    if ((msg_sd_read_status & 0x8000) != 0) {
        msg_sd_read_status = uint16_t(msg_sd_read_status & ~0x8000);
        callback_sd_reading_msg();
    }
}

}  // namespace

// ---- values ----------------------------------------------------------------------------

BOOL is_graph_binary(uint8_t data_type) {
    return data_type == GRAPH_U16 || data_type == GRAPH_S16 || data_type == GRAPH_U32 || data_type == GRAPH_S32
               ? TRUE
               : FALSE;
}

// Each nibble is one decimal digit: 0x1234 gives 1234. Nibbles above 9 are not rejected but
// carried: 0x1A gives 10 + 10 = 20. Eight digits fit in 32 bits.
uint32_t decode_graph_bcd(uint32_t v) {
    uint32_t out = 0, scale = 1;
    for (int i = 0; i < 8; ++i) {
        out += ((v >> (4 * i)) & 0x0F) * scale;
        scale *= 10;
    }
    return out;
}

// ---- set-up ----------------------------------------------------------------------------

STATUS init_linegraph_first() { return OK; }

// Has to run before the parts of a screen are set up: it disables all of them and hands the whole
// of area 6 out anew, so the plot tables of the previous screen are no longer valid.
STATUS init_linegraph_use() {
    // Marks every group as changed, so history graphs appear at the first check without waiting
    // for a new sample.
    for (auto& c : line_data_changed) c = TRUE;
    for (int p = 0; p < LINEGRAPH_MAX; ++p) {
        LINEGRAPH_COMMON& g = linegraph[p];
        g.enabled = FALSE;
        g.reloaded = 0;
        g.pos_changed = FALSE;
        g.is_draw_stop = FALSE;
        no_reloading_cnt[p] = 0;
        is_graph_update_onoff[p] = 0;
    }
    is_blink_do_draw = FALSE;
    linegraph_pos_changed = FALSE;
    is_stop_linegraph = FALSE;
    is_restart_line_request = FALSE;
    is_csv_file_reading = FALSE;
    csv_file_reading_num = -1;
    stop_line_part_num = STOP_PART_NONE;
    // Samples recorded before this screen are part of the tail already and must not be counted as
    // new ones.
    for (int grp = 0; grp < LINE_HIST_GROUPS; ++grp) reset_line_add_count(grp);
    auto* area6 = static_cast<int16_t*>(get_mmap_address(MMAP_ID_SHARED_WORK));
    const int32_t len = get_mmap_length(MMAP_ID_SHARED_WORK);
    line_disp_next_area = area6;
    // The length is in bytes and an entry takes two: 4000 bytes hold 2000 entries. Without an area
    // both pointers are equal, and no table is given out.
    line_disp_end = area6 != nullptr && len > 0 ? area6 + len / int32_t(sizeof(int16_t)) : area6;
    return OK;
}

int init_linegraph(int part, const uchar* bmp, BOOL is_across, uchar bank, BOOL packed, const COLORTBL* ctbl,
                   POINT pos, SIZE size, uint16_t numberofdisplay, uint8_t dataforgraph, uint8_t typegraph,
                   uint8_t numberofscroll, uint8_t displaydirection, uint16_t intervaldata,
                   uint8_t historyreference, uint8_t numberofgraph, uint8_t bar_cnt, const PLC_DEVICE* graph_device,
                   uint16_t marge, uint16_t bar_width, uint16_t bar_margin, BOOL is_logging, BOOL is_draw_bit_use,
                   uint8_t term_type) {
    // All checks come before any space is taken from area 6. A refused part keeps enabled at
    // FALSE, so the thread and the backgrounds pass over it.
    if (!is_part(part)) {
        put_message("line graph %d: only %d line graphs on a screen", part, LINEGRAPH_MAX);
        return -1;
    }
    LINEGRAPH_COMMON& g = linegraph[part];
    g.enabled = FALSE;
    if (numberofgraph > LINEGRAPH_LINE_MAX) {
        put_message("line graph %d: %d lines (at most %d)", part, numberofgraph, LINEGRAPH_LINE_MAX);
        return -1;
    }
    // plot_num is stored as a 16-bit signed number, so a larger count would turn negative.
    if (numberofdisplay > INT16_MAX) {
        put_message("line graph %d: %d points (at most %d)", part, numberofdisplay, INT16_MAX);
        return -1;
    }
    uchar line_cnt = numberofgraph;
    // A history part cannot show more lines than its group records channels: 8 lines on a group
    // with 3 channels become 3.
    if (dataforgraph == 0) {
        if (!is_hist_group(historyreference)) {
            put_message("line graph %d: no line history group %d", part, historyreference);
            return -1;
        }
        const int ch = machine_config.line_history.group[historyreference].ch_cnt;
        if (ch >= 0 && ch < line_cnt) line_cnt = uchar(ch);
    }
    // The plot table takes line_cnt x plot_num entries of area 6; a part
    // whose table does not fit is not shown (it would overrun the area).
    const int64_t entries = int64_t(line_cnt) * numberofdisplay;
    if (line_disp_next_area == nullptr || entries > line_disp_end - line_disp_next_area) {
        put_message("line graph %d: plot table of %lld points does not fit", part, static_cast<long long>(entries));
        return -1;
    }

    // Parts with logged data wait for a request; the others are drawn at the first check.
    g.do_draw = is_logging ? FALSE : TRUE;
    g.blink_do_draw = FALSE;
    // Colours are chosen with the opposite value, so the first draw uses phase 0.
    g.prev_blink = 1;
    g.back = bmp;
    g.is_across_back = is_across;
    g.head_bank_back = bank;
    g.compress = packed ? 1 : 0;
    g.ctbl = ctbl != nullptr ? *ctbl : COLORTBL{};
    // The given size is the distance between the corners; counting both corner pixels adds one.
    // Width 100 gives 101 pixels, from x to x + 100.
    g.size = SIZE{short(size.width + 1), short(size.height + 1)};
    POINT lb;
    revise_pos_outside__(&pos, &lb);
    const RECT part_rect = make_rect(lb.x, lb.y, lb.x + g.size.width - 1, lb.y - g.size.height + 1);
    // Taken from the plot area itself, before the border is added, as the bitmap covers just that
    // area.
    g.back_byte = get_rect_byte(&part_rect);
    // Two pixels of border on each side: a plot area starting at x 100 gives a rectangle starting
    // at 98. The base point functions and the backgrounds take the 2 off again, so these numbers
    // have to change together.
    g.rect = make_rect(part_rect.leftbottom.x - 2, part_rect.leftbottom.y + 2, part_rect.righttop.x + 2,
                       part_rect.righttop.y - 2);
    g.plot_num = int16_t(numberofdisplay);
    g.gra_data = dataforgraph;
    g.type = typegraph;
    g.scroll_num = numberofscroll;
    g.direction = displaydirection;
    g.margin = int16_t(intervaldata);
    g.group_num = historyreference;
    g.line_cnt = line_cnt;
    g.bar_cnt = bar_cnt;
    g.dev = *graph_device;
    g.marge = int16_t(marge);
    g.bar_width = int16_t(bar_width);
    g.bar_margin = int16_t(bar_margin);
    g.is_ref_sd = is_logging != 0;
    g.is_draw_bit_use = is_draw_bit_use != 0;
    g.term_type = term_type;
    g.bottom = DIRECTION_DOWN;
    // Reads rect, direction, marge and the bar fields of the table entry, so it must come after
    // they are set.
    get_linegraph_basepoint(part, g.direction, &g.base_pos);
    // Without bars both origins are the same and bottom keeps its default.
    g.base_bar_pos = g.base_pos;
    if (g.bar_cnt != 0) get_linebargraph_basepoint(part, g.direction, &g.base_bar_pos, &g.bottom);
    g.mask = *get_marginmask_rect(&g.rect);
    // The new table holds no positions yet; with all bits clear nothing is drawn from it until a
    // line is filled.
    g.set_dispdata = 0;
    g.dispdata = line_disp_next_area;
    // The space stays taken until init_linegraph_use starts over.
    line_disp_next_area += entries;
    g.cancel_reload = FALSE;
    g.is_draw_stop = FALSE;
    g.pos_changed = FALSE;
    g.disp_plot_num = 0;
    graph_plot_pos[part] = 0;
    // Makes the first history draw take its position from the tail; parts with device values have
    // no such position.
    g.is_first_call = dataforgraph == 0 ? TRUE : FALSE;
    // Set last, so that a part is not picked up by the thread while its fields are still being
    // filled.
    g.enabled = TRUE;
    return 0;
}

int init_linegraph_line(int part, int line, uint8_t dataformat, uint8_t kind_line, const RGB* color_line,
                        uint8_t mark, uint8_t type_maxdata, uint32_t maxvalue, const PLC_DEVICE* max_device,
                        uint32_t minvalue, const PLC_DEVICE* line_device, uint8_t area_index, uint16_t column,
                        uint8_t data_show_type, BOOL is_bar, const RGB* bar_color, const RGB* ptrn_color,
                        const RGB* frame_color, uint8_t frame_enabled, uint8_t ptrn_code) {
    // The pointers for colours and devices are used without a test and must all be valid. The line
    // number is checked against the table size, not against the part's line_cnt.
    if (!is_part(part) || line < 0 || line >= LINEGRAPH_LINE_MAX) return -1;
    LINE_SETTING& l = linegraph[part].line[line];
    // Must stay ahead of the limits below, because limit_value reads it to decide between binary
    // and BCD.
    l.data_type = dataformat;
    l.line_type = kind_line;
    l.color = *color_line;
    // Computed once here, so that get_line_color can return a pointer to it during a draw.
    l.rev_color = reverse_color(l.color);
    l.mark_type = mark;
    l.max_type = type_maxdata;
    l.max = limit_value(l, maxvalue);
    l.max_dev = *max_device;
    l.min = limit_value(l, minvalue);
    l.dev = *line_device;
    l.blink_code = 0;
    l.is_bargraph = is_bar ? 1 : 0;
    l.area_index = area_index;
    l.group_num = int16_t(column);
    l.data_show_type = data_show_type;
    l.bar_color = *bar_color;
    l.pat_color = *ptrn_color;
    l.frame_color = *frame_color;
    l.is_frame = frame_enabled;
    l.bar_type = ptrn_code;
    return 0;
}

// The rectangle includes the two-pixel border.
RECT get_linegraph_rect(int part) { return is_part(part) ? linegraph[part].rect : RECT{}; }

int reset_linegraph(int part) {
    // Switches the part off but does not give back its plot table.
    if (is_part(part)) linegraph[part].enabled = FALSE;
    return 0;
}

BOOL is_exist_linegraph_part() {
    for (const auto& g : linegraph)
        if (g.enabled) return TRUE;
    return FALSE;
}

// ---- feeds -------------------------------------------------------------------------------

void set_linegraph_do_draw(int part, int flag) {
    if (!is_part(part)) return;
    LINEGRAPH_COMMON& g = linegraph[part];
    g.do_draw = flag != 0 ? TRUE : FALSE;
    // A history part switched on again has stale positions, so the blink pass is held back until
    // the check has drawn its group with new values.
    if (flag != 0 && g.gra_data == 0) g.cancel_reload = TRUE;
}

// The code is stored before the request flag, so a blink pass started by the flag finds the new
// code.
int set_linegraph_blink(int part, int line, uint8_t code) {
    if (!is_part(part) || line < 0 || line >= LINEGRAPH_LINE_MAX) return -1;
    linegraph[part].line[line].blink_code = code;
    linegraph[part].blink_do_draw = TRUE;
    return 0;
}

// Changes the limit without asking for a draw: positions already stored keep the old scale until
// the values are read again.
int set_linegraph_minval(int part, int line, uint32_t value) {
    if (!is_part(part) || line < 0 || line >= LINEGRAPH_LINE_MAX) return -1;
    LINE_SETTING& l = linegraph[part].line[line];
    l.min = limit_value(l, value);
    return 0;
}

int set_linegraph_maxval(int part, int line, uint32_t value) {
    if (!is_part(part) || line < 0 || line >= LINEGRAPH_LINE_MAX) return -1;
    LINE_SETTING& l = linegraph[part].line[line];
    l.max = limit_value(l, value);
    return 0;
}

int set_linegraph_reloaded(uint16_t value, int part) {
    if (!is_part(part)) return -1;
    LINEGRAPH_COMMON& g = linegraph[part];
    // One bit for each line: three lines give 0x07, so request bits beyond the part's lines start
    // nothing.
    const uint16_t mask = uint16_t((1u << g.line_cnt) - 1);
    uint16_t word = value;
    const uint16_t old = g.reloaded;
    // True when a request bit goes from 0 to 1; a bit that merely stays set does not start another
    // draw.
    if ((word & mask & uint16_t(~old)) != 0) {
        // With is_draw_stop set, a running draw of this part ends at its next abort check, and the
        // check skips the part until restart_draw_line_request_num clears the flag.
        if (set_linegraph_round_marking(part) == OK) g.is_draw_stop = TRUE;
        is_graph_update_onoff[part] = 1;
    }
    for (int i = 0; i < 8; ++i) {
        const uint16_t bit = uint16_t(1u << i);
        // The PLC took a request back, so its completion bit is cleared in the device and in the
        // stored word. With old 0x0101 and new 0x0100, bit 8 is written to 0 and 0x0000 is kept.
        if ((old & bit) != 0 && (word & bit) == 0) {
            is_graph_update_onoff[part] = 0;
            set_write_bit_device_(&g.dev, 0, 8 + i, 0, TRUE);
            word = uint16_t(word & ~(1u << (8 + i)));
        }
    }
    g.reloaded = word;
    return 0;
}

void stop_draw_linegraph_num(int part) {
    if (is_part(part)) linegraph[part].is_draw_stop = TRUE;
}

void restart_draw_line_request_num(int part) {
    if (is_part(part)) linegraph[part].is_draw_stop = FALSE;
}

// ---- stop and restart ------------------------------------------------------------------

STATUS stop_draw_linegraph() {
    // A logged-data read is not interrupted.
    if (!is_csv_file_reading) is_stop_linegraph = TRUE;
    return OK;
}

STATUS restart_draw_line_request() {
    // Just leaves a note: the thread carries out the restart at the start of its next check, so
    // the stop flag is not lifted in the middle of one.
    is_restart_line_request = TRUE;
    return OK;
}

// The request that started the interrupted draw was already used up, so it is made again: do_draw
// for a part with device values, the changed flag of the group for a history part.
int restart_draw_linegraph() {
    if (is_stop_linegraph) is_stop_linegraph = FALSE;
    const uchar p = stop_line_part_num;
    if (p != STOP_PART_NONE && is_part(p)) {
        LINEGRAPH_COMMON& g = linegraph[p];
        if (g.gra_data != 0) {
            g.do_draw = TRUE;
        } else if (is_hist_group(g.group_num)) {
            line_data_changed[g.group_num] = TRUE;
        }
    }
    stop_line_part_num = STOP_PART_NONE;
    return 0;
}

int check_stop_linegraph() {
    // A stop counts here when a card part is loaded and waiting to be drawn, unless a restart has
    // been asked for already.
    return csv_file_reading_num != -1 && is_stop_linegraph && !is_restart_line_request ? -1 : 0;
}

int clear_stop_linegraph_request() {
    is_stop_linegraph = FALSE;
    stop_line_part_num = STOP_PART_NONE;
    return 0;
}

// Makes the history parts of a group start over from the tail. pos_changed ends a draw that is
// under way, and its stored positions are given up. Held parts are left out and keep their
// picture.
int refresh_cur_plotpos(int group) {
    for (int p = 0; p < LINEGRAPH_MAX; ++p) {
        LINEGRAPH_COMMON& g = linegraph[p];
        if (!g.enabled || g.gra_data != 0 || g.group_num != group || !g.do_draw) continue;
        g.pos_changed = TRUE;
        graph_plot_pos[p] = 0;
        g.set_dispdata = 0;
        g.is_first_call = TRUE;
        no_reloading_cnt[p] = 0;
    }
    linegraph_pos_changed = TRUE;
    reset_line_add_count(group);
    return 0;
}

// ---- the once-a-second check -----------------------------------------------------------

int check_linegraph() {
    // Comes before the stop test below, which would otherwise return at every check and never let
    // the restart through.
    if (is_restart_line_request) {
        is_restart_line_request = FALSE;
        restart_draw_linegraph();
    }
    if (curr_screen.screen_no != linegraph_scr_num || is_stop_linegraph) return 0;
    // The flags have done their work once no draw is running. Left set, they would make the abort
    // check fail in every later draw.
    if (linegraph_pos_changed) {
        for (auto& g : linegraph) g.pos_changed = FALSE;
        linegraph_pos_changed = FALSE;
    }
    for (int grp = 0; grp < LINE_HIST_GROUPS; ++grp) {
        // Asking clears the flag, so a sample that comes during the draw sets it again for the
        // next check.
        if (!is_linedata_changed_hist(grp)) continue;
        // Locked before the first part is drawn, so all parts of the group show the same moment.
        lock_linedata(grp);
        cur_gr_add_cnt = reset_line_add_count(grp);
        for (int p = 0; p < LINEGRAPH_MAX; ++p) {
            LINEGRAPH_COMMON& g = linegraph[p];
            if (!g.enabled || g.gra_data != 0 || g.group_num != grp) continue;
            // The draw below reads new values, so the blink pass may use this part again.
            g.cancel_reload = FALSE;
            if (draw_linegraph(p, TRUE, FALSE) == -1) {
                end_failed_check(p);
                return 0;
            }
        }
        unlock_linedata();
    }
    for (int p = 0; p < LINEGRAPH_MAX; ++p) {
        LINEGRAPH_COMMON& g = linegraph[p];
        if (!g.enabled || g.gra_data == 0 || !g.do_draw || g.is_draw_stop) continue;
        if (draw_linegraph(p, TRUE, FALSE) == -1) {
            end_failed_check(p);
            return 0;
        }
        // Reached after a complete draw, so the PLC is not told of a draw that was cut off.
        set_linegraph_draw_complete(p);
    }
    cur_gr_add_cnt = 0;
    for (int p = 0; p < LINEGRAPH_MAX; ++p) {
        LINEGRAPH_COMMON& g = linegraph[p];
        // Parts waiting for new values or stopped by their own flag keep their blink request for a
        // later check.
        if (!g.blink_do_draw || !g.enabled || g.cancel_reload || g.is_draw_stop) continue;
        // No group is locked at this point, so leaving the loop is enough.
        if (draw_linegraph(p, FALSE, TRUE) == -1) break;
    }
    return 0;
}

// ---- line data ---------------------------------------------------------------------------

STATUS init_linedata() {
    // Drops the lock and all changed flags. Run after init_linegraph_use, it would also take away
    // the first draw requested there.
    line_lock_info = LINE_LOCK_INFO{0, FALSE, 0};
    for (auto& c : line_data_changed) c = FALSE;
    return OK;
}

STATUS clear_linedata() { return init_linedata(); }

int lock_linedata(int group) {
    // There is a single lock: locking another group replaces it.
    line_lock_info = LINE_LOCK_INFO{char(group), TRUE, int16_t(get_line_hist_curridx(group))};
    return 0;
}

int unlock_linedata() {
    line_lock_info.locking = FALSE;
    return 0;
}

int16_t get_linedata_index(int group) {
    if (line_lock_info.locking && line_lock_info.group == group) return line_lock_info.curr_idx;
    return int16_t(get_line_hist_curridx(group));
}

int get_linedata_tailidx(int group) {
    const LINE_HIST_HEADER* h = get_line_hist_header(group);
    const int total = get_line_hist_total(group);
    if (get_line_hist_record(group) == nullptr || h == nullptr || total <= 0) return -1;
    // A full ring has its last logical index at total - 1, wherever the write index stands. With
    // 1000 slots and current index 42, the tail is 999 when full and 42 while still filling.
    if (h->curr_rec == total) return total - 1;
    return get_linedata_index(group);
}

uint32_t get_linedata_hist(int group, int line, int index, int pos) {
    const uint8_t* rec = get_line_hist_record(group);
    // Slots as configured: the header's words can be written from outside.
    const int total = get_line_hist_total(group);
    // A group without slots has nothing to fetch (and nothing to wrap by).
    if (rec == nullptr || total <= 0) return 0;
    // Finds the slot of the oldest shown sample and counts forward from it, wrapping at the end.
    // With 10 slots, current index 2 and pos 5, the start is -3, so slot 7; index 0 reads slot 7
    // and index 5 reads slot 2, the newest.
    int k = get_linedata_index(group) - pos;
    while (k < 0) k += total;
    const int slot = (k + index) % total;
    const int size = get_line_datasize(group);
    // A record holds the values of all lines side by side, each of the group's data size.
    const uint8_t* p = rec + size_t(slot) * size_t(get_line_record_length(group)) + size_t(line) * size_t(size);
    return read_line_value(p, size);
}

int set_linedata_changed_hist(int group, int flag) {
    if (is_hist_group(group)) line_data_changed[group] = flag != 0 ? TRUE : FALSE;
    return 0;
}

BOOL is_linedata_changed_hist(int group) {
    if (!is_hist_group(group)) return FALSE;
    // Reads and clears in one step, so a flag set at the same moment is not lost.
    return line_data_changed[group].exchange(FALSE);
}

uint32_t get_linedata_lump(const PLC_DEVICE* dev, uint8_t data_type, int index) {
    const int size = get_graph_datasize(data_type);
    const uint8_t* base = get_device_value_address(dev);
    // A device without an address, or a type without a size, plots as 0.
    if (base == nullptr || size == 0) return 0;
    const uint8_t* p = base + size_t(index) * size_t(size);
    uint8_t raw[4] = {};
    std::memcpy(raw, p, size_t(size));
    // Internal devices need no change of order; the rest depends on the byte and word order of the
    // driver.
    if ((dev->dev_type & DEVTYPE_INTERNAL) != 0) return read_line_value(raw, size);
    const PLC_DRIVER* drv = get_active_plc_driver();
    uint8_t out[4] = {};
    if (drv != nullptr && drv->byte_order != 1 && drv->word_order != 1) {
        std::memcpy(out, raw, 4);
    } else {
        const uint8_t byte_order = drv != nullptr ? drv->byte_order : 1;
        // A two-byte value has no word order, so 0 is passed. Without a driver both orders count
        // as 1.
        const uint8_t word_order = size == 4 ? (drv != nullptr ? drv->word_order : 1) : 0;
        swap_value_area(out, raw, byte_order, word_order, size);
    }
    return read_line_value(out, size);
}
