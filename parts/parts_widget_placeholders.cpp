// PLACEHOLDERS of the line-graph and alarm-list widgets (the alarm list's
// data model is real, parts/alarmdata.h): the settings the screen compiler
// hands them and the run-time calls of the scan handlers are recorded, one
// text line per call ("name a,b,c"), and nothing is drawn. The log is
// bounded; tests read and clear it, and set the result a stand-in answers
// with. Each goes when the real widget lands.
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
void reset_widget_placeholders() {
    calls.clear();
    results.clear();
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
