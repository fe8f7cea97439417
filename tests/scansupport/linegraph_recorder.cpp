// The line-graph widget as the scan suites see it: the settings the screen
// compiler hands it and the run-time calls of the scan handlers are recorded
// into the widget recorder's log (widget_calls(), one text line per call,
// "name a,b,c"), and nothing is drawn.
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/types.h"
#include "parts/linegraph.h"
#include "support/widget_recorder.h"


namespace {
// Filled by init_linegraph() alone and read back by get_linegraph_rect(). No function here clears
// it, so a rectangle stays until the same part is initialised again.
RECT lg_graph_rect[LINEGRAPH_MAX];

std::string lg_num(long long v) { return std::to_string(v); }
// A missing colour is logged as "-", which keeps it apart from black, logged as "0/0/0".
std::string lg_rgb(const RGB* c) { return c == nullptr ? "-" : lg_num(c->red) + "/" + lg_num(c->green) + "/" + lg_num(c->blue); }
// Every byte of the reference is dumped in memory order as two hex digits, so two devices that
// differ in any field give different log lines.
std::string lg_dev(const PLC_DEVICE* d) {
    if (d == nullptr) return "-";
    std::string s = "dev";
    const auto* b = reinterpret_cast<const uchar*>(d);
    for (size_t i = 0; i < sizeof(PLC_DEVICE); ++i) {
        char h[4];
        std::snprintf(h, sizeof h, "%02x", b[i]);
        s += h;
    }
    return s;
}
// The address is logged in decimal, so an expected line has to be built from the same pointer at
// run time rather than written as a fixed text.
std::string lg_ptr(const void* p) { return p == nullptr ? "null" : "@" + lg_num(reinterpret_cast<intptr_t>(p)); }
// A table without colours is logged like no table at all. Otherwise the colour array is logged by
// address, not by its contents.
std::string lg_ctbl(const COLORTBL* t) {
    if (t == nullptr || t->color == nullptr) return "noctbl";
    return "ctbl" + lg_num(t->compress) + "/" + lg_num(t->color_num) + "/" + lg_ptr(t->color) + "/" +
           lg_num(t->use_transparent_color) + "/" + lg_num(t->transparent_color);
}

std::string lg_pt(POINT p) { return lg_num(p.x) + "/" + lg_num(p.y); }
std::string lg_sz(SIZE s) { return lg_num(s.width) + "x" + lg_num(s.height); }

// A space precedes the first argument and commas the others, for example "set_linegraph_do_draw
// 3,1"; a call without arguments is its bare name. The 0 returned here serves the callers as their
// success result.
int lg_record(const char* name, const std::vector<std::string>& args = {}) {
    std::string line = name;
    for (size_t i = 0; i < args.size(); ++i) line += (i == 0 ? " " : ",") + args[i];
    widget_calls().push_back(line);
    return 0;
}

// Canvas rectangle of a part given by its left-bottom corner and size.
RECT lg_canvas_rect(POINT pos, SIZE size) {
    // Both corners are inclusive, y grows downwards and 8 is added to each coordinate. Position
    // (10,100) with size 20x30 gives left-bottom (18,108) and right-top (37,79): 20 columns from
    // 18 to 37 and 30 rows from 79 to 108.
    RECT r;
    r.leftbottom = {short(pos.x + 8), short(pos.y + 8)};
    r.righttop = {short(pos.x + size.width - 1 + 8), short(pos.y - size.height + 1 + 8)};
    return r;
}
}  // namespace

int init_linegraph_line(int part, int line, uint8_t dataformat, uint8_t kind_line, const RGB* color_line,
                        uint8_t mark, uint8_t type_maxdata, uint32_t maxvalue, const PLC_DEVICE* max_device,
                        uint32_t minvalue, const PLC_DEVICE* line_device, uint8_t area_index, uint16_t column,
                        uint8_t data_show_type, BOOL is_bar, const RGB* bar_color, const RGB* ptrn_color,
                        const RGB* frame_color, uint8_t frame_enabled, uint8_t ptrn_code) {
    // A part or line outside the tables is refused before recording, so it leaves no log line,
    // only the -1.
    if (part < 0 || part >= LINEGRAPH_MAX || line < 0 || line >= LINEGRAPH_LINE_MAX) return -1;
    // The fields follow the parameter order. Expected lines in tests depend on it, so a new field
    // in the middle shifts all those after it.
    return lg_record("init_linegraph_line",
                  {lg_num(part), lg_num(line), lg_num(dataformat), lg_num(kind_line), lg_rgb(color_line), lg_num(mark),
                   lg_num(type_maxdata), lg_num(maxvalue), lg_dev(max_device), lg_num(minvalue), lg_dev(line_device),
                   lg_num(area_index), lg_num(column), lg_num(data_show_type), lg_num(is_bar), lg_rgb(bar_color),
                   lg_rgb(ptrn_color), lg_rgb(frame_color), lg_num(frame_enabled), lg_num(ptrn_code)});
}

int init_linegraph(int part, const uchar* bmp, BOOL is_across, uchar bank, BOOL packed, const COLORTBL* ct,
                   POINT pos, SIZE size, uint16_t numberofdisplay, uint8_t dataforgraph, uint8_t typegraph,
                   uint8_t numberofscroll, uint8_t displaydirection, uint16_t intervaldata,
                   uint8_t historyreference, uint8_t numberofgraph, uint8_t bar_cnt, const PLC_DEVICE* graph_device,
                   uint16_t marge, uint16_t bar_width, uint16_t bar_margin, BOOL is_logging, BOOL is_draw_bit_use,
                   uint8_t term_type) {
    if (part < 0 || part >= LINEGRAPH_MAX) return -1;
    // The rectangle is kept after the range check, which guards the array index, and is what
    // get_linegraph_rect() later returns for this part.
    lg_graph_rect[part] = lg_canvas_rect(pos, size);
    return lg_record("init_linegraph",
                  {lg_num(part), lg_ptr(bmp), lg_num(is_across), lg_num(bank), lg_num(packed), lg_ctbl(ct), lg_pt(pos), lg_sz(size),
                   lg_num(numberofdisplay), lg_num(dataforgraph), lg_num(typegraph), lg_num(numberofscroll),
                   lg_num(displaydirection), lg_num(intervaldata), lg_num(historyreference), lg_num(numberofgraph),
                   lg_num(bar_cnt), lg_dev(graph_device), lg_num(marge), lg_num(bar_width), lg_num(bar_margin), lg_num(is_logging),
                   lg_num(is_draw_bit_use), lg_num(term_type)});
}

// A part out of range gives an empty rectangle, and so does one in range that was never
// initialised, since the array starts zeroed.
RECT get_linegraph_rect(int part) { return part >= 0 && part < LINEGRAPH_MAX ? lg_graph_rect[part] : RECT{}; }
// Only the call is logged: the stored rectangle stays, and the part number is not range-checked,
// so an odd number shows up in the log as given.
int reset_linegraph(int part) { return lg_record("reset_linegraph", {lg_num(part)}); }
void set_linegraph_do_draw(int part, int flag) { lg_record("set_linegraph_do_draw", {lg_num(part), lg_num(flag)}); }
int set_linedata_changed_hist(int group, int flag) {
    return lg_record("set_linedata_changed_hist", {lg_num(group), lg_num(flag)});
}
// Here the value comes before the part, in the parameters and in the log line alike, unlike the
// neighbouring setters.
int set_linegraph_reloaded(uint16_t value, int part) {
    return lg_record("set_linegraph_reloaded", {lg_num(value), lg_num(part)});
}
// The value is logged unsigned, so a negative limit passed as its 32-bit pattern reads as a large
// number: -1 becomes 4294967295.
int set_linegraph_maxval(int part, int line, uint32_t value) {
    return lg_record("set_linegraph_maxval", {lg_num(part), lg_num(line), lg_num(value)});
}
int set_linegraph_minval(int part, int line, uint32_t value) {
    return lg_record("set_linegraph_minval", {lg_num(part), lg_num(line), lg_num(value)});
}
int set_linegraph_blink(int part, int line, uint8_t code) {
    return lg_record("set_linegraph_blink", {lg_num(part), lg_num(line), lg_num(code)});
}

