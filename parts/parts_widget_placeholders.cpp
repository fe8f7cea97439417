// PLACEHOLDERS of the line-graph widget: the settings the screen compiler
// hands it and the run-time calls of the scan handlers are recorded, one
// text line per call ("name a,b,c"), and nothing is drawn. The log is
// bounded; tests read and clear it, and set the result a stand-in answers
// with (the scan suites' stand-ins of the alarm-list widget record into the
// same log). Each goes when the real widget lands.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kernel/types.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "parts/linegraph.h"

namespace {
std::vector<std::string> calls;
std::map<std::string, int> results;
constexpr size_t CALL_LOG_MAX = 100000;

RECT graph_rect[LINEGRAPH_MAX];
RECT list_rect;

std::string num(long long v) { return std::to_string(v); }
std::string rgb(const RGB* c) { return c == nullptr ? "-" : num(c->red) + "/" + num(c->green) + "/" + num(c->blue); }
std::string pt(POINT p) { return num(p.x) + "/" + num(p.y); }
std::string sz(SIZE s) { return num(s.width) + "x" + num(s.height); }

int record(const char* name, const std::vector<std::string>& args = {}) {
    if (calls.size() >= CALL_LOG_MAX) calls.clear();
    std::string line = name;
    for (size_t i = 0; i < args.size(); ++i) line += (i == 0 ? " " : ",") + args[i];
    calls.push_back(line);
    auto it = results.find(name);
    return it == results.end() ? 0 : it->second;
}

// Canvas rectangle of a part given by its left-bottom corner and size.
RECT canvas_rect(POINT pos, SIZE size) {
    RECT r;
    r.leftbottom = {short(pos.x + 8), short(pos.y + 8)};
    r.righttop = {short(pos.x + size.width - 1 + 8), short(pos.y - size.height + 1 + 8)};
    return r;
}
}  // namespace

// The recorder, for tests.
std::vector<std::string>& widget_calls() { return calls; }
void set_widget_result(const std::string& name, int value) { results[name] = value; }
int record_widget_call(const char* name, const std::vector<std::string>& args) { return record(name, args); }
void reset_widget_placeholders() {
    calls.clear();
    results.clear();
    for (auto& r : graph_rect) r = RECT{};
    alarmlist_partnum = -1;
}

// ---- line graphs ----------------------------------------------------------------------
int init_linegraph_line(int part, int line, uint8_t dataformat, uint8_t kind_line, const RGB* color_line,
                        uint8_t mark, uint8_t type_maxdata, uint32_t maxvalue, const PLC_DEVICE* max_device,
                        uint32_t minvalue, const PLC_DEVICE* line_device, uint8_t area_index, uint16_t column,
                        uint8_t data_show_type, BOOL is_bar, const RGB* bar_color, const RGB* ptrn_color,
                        const RGB* frame_color, uint8_t frame_enabled, uint8_t ptrn_code) {
    if (part < 0 || part >= LINEGRAPH_MAX || line < 0 || line >= LINEGRAPH_LINE_MAX) return -1;
    return record("init_linegraph_line",
                  {num(part), num(line), num(dataformat), num(kind_line), rgb(color_line), num(mark),
                   num(type_maxdata), num(maxvalue), dev(max_device), num(minvalue), dev(line_device),
                   num(area_index), num(column), num(data_show_type), num(is_bar), rgb(bar_color),
                   rgb(ptrn_color), rgb(frame_color), num(frame_enabled), num(ptrn_code)});
}

int init_linegraph(int part, const uchar* bmp, BOOL is_across, uchar bank, BOOL packed, const COLORTBL* ct,
                   POINT pos, SIZE size, uint16_t numberofdisplay, uint8_t dataforgraph, uint8_t typegraph,
                   uint8_t numberofscroll, uint8_t displaydirection, uint16_t intervaldata,
                   uint8_t historyreference, uint8_t numberofgraph, uint8_t bar_cnt, const PLC_DEVICE* graph_device,
                   uint16_t marge, uint16_t bar_width, uint16_t bar_margin, BOOL is_logging, BOOL is_draw_bit_use,
                   uint8_t term_type) {
    if (part < 0 || part >= LINEGRAPH_MAX) return -1;
    graph_rect[part] = canvas_rect(pos, size);
    return record("init_linegraph",
                  {num(part), ptr(bmp), num(is_across), num(bank), num(packed), ctbl(ct), pt(pos), sz(size),
                   num(numberofdisplay), num(dataforgraph), num(typegraph), num(numberofscroll),
                   num(displaydirection), num(intervaldata), num(historyreference), num(numberofgraph),
                   num(bar_cnt), dev(graph_device), num(marge), num(bar_width), num(bar_margin), num(is_logging),
                   num(is_draw_bit_use), num(term_type)});
}

RECT get_linegraph_rect(int part) { return part >= 0 && part < LINEGRAPH_MAX ? graph_rect[part] : RECT{}; }
int reset_linegraph(int part) { return record("reset_linegraph", {num(part)}); }
void set_linegraph_do_draw(int part, int flag) { record("set_linegraph_do_draw", {num(part), num(flag)}); }
int set_linedata_changed_hist(int group, int flag) {
    return record("set_linedata_changed_hist", {num(group), num(flag)});
}
int set_linegraph_reloaded(uint16_t value, int part) {
    return record("set_linegraph_reloaded", {num(value), num(part)});
}
int set_linegraph_maxval(int part, int line, uint32_t value) {
    return record("set_linegraph_maxval", {num(part), num(line), num(value)});
}
int set_linegraph_minval(int part, int line, uint32_t value) {
    return record("set_linegraph_minval", {num(part), num(line), num(value)});
}
int set_linegraph_blink(int part, int line, uint8_t code) {
    return record("set_linegraph_blink", {num(part), num(line), num(code)});
}
    list_rect = RECT{};
    alarmlist_partnum = -1;
}

// ---- alarm list layout ---------------------------------------------------------------
int init_alarmlist(uint8_t rows, uint8_t frame_setting, const RGB* frame_color, const RGB* back_color, POINT pos,
                   SIZE size) {
    list_rect = canvas_rect(pos, size);
    alarmlist_partnum = 0;
    return record("init_alarmlist", {num(rows), num(frame_setting), rgb(frame_color), rgb(back_color), pt(pos), sz(size)});
}
int init_alarmlist_time(uint8_t date_mode, uint8_t time_mode, uint8_t disp_event) {
    return record("init_alarmlist_time", {num(date_mode), num(time_mode), num(disp_event)});
}
int init_alarmlist_freq(uint8_t disp_mode) { return record("init_alarmlist_freq", {num(disp_mode)}); }
int init_alarmlist_ing() { return record("init_alarmlist_ing"); }
int init_alarmlist_guide(uint8_t frame_setting, const RGB* frame_color, POINT pos, SIZE size,
                         const TOUCH_AREA* touch) {
    return record("init_alarmlist_guide", {num(frame_setting), rgb(frame_color), pt(pos), sz(size),
                                           pt(touch->start), pt(touch->end)});
}
int init_alarmlist_change_screen(uint16_t offset) { return record("init_alarmlist_change_screen", {num(offset)}); }
int init_alarmlist_analysed() {
    set_alarmdata_event_bmpbyte();
    set_alarmdata_message_bmpbyte();
    return record("init_alarmlist_analysed");
}
RECT get_alarmlist_draw_rect() { return list_rect; }
int get_alarmlist_frame(RECT* rect) {
    *rect = list_rect;
    return record("get_alarmlist_frame");
}

// ---- alarm list run time -------------------------------------------------------------
int alarmlist_draw_frame() { return record("alarmlist_draw_frame"); }
int alarmlist_draw(int compulsory, int set_canvas) {
    return record("alarmlist_draw", {num(compulsory), num(set_canvas)});
}
int alarmlist_touch_list(POINT pos) { return record("alarmlist_touch_list", {pt(pos)}); }
int move_alarmlist_cursor(int code) { return record("move_alarmlist_cursor", {num(code)}); }
int operate_alarmlist(int code) { return record("operate_alarmlist", {num(code)}); }
int alarmlist_start_canceltimer() { return record("alarmlist_start_canceltimer"); }
int alarmlist_kill_canceltimer() { return record("alarmlist_kill_canceltimer"); }
int set_alarmlist_guide() { return record("set_alarmlist_guide"); }
int clear_alarmlist_guidemsg() { return record("clear_alarmlist_guidemsg"); }
int cancel_stop_pause() { return record("cancel_stop_pause"); }
int32_t alarmlist_partnum = -1;
int refresh_alarmlist() { return record("refresh_alarmlist"); }
