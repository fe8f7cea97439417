// Recording stand-ins of the alarm-list widget for the scan suites: the
// settings the screen compiler hands it and the run-time calls of the scan
// handlers are recorded, one text line per call ("name a,b,c"), into the
// log of the widget stand-ins (widget_calls()), and nothing is drawn. The
// widget itself is tested in tests/alarmlist.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/rect_geometry.h"
#include "kernel/types.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "support/widget_recorder.h"


namespace {
// Written only by init_alarmlist and read back by the two rectangle getters. Nothing in this code
// clears it, so it holds the rectangle of the last init_alarmlist call, or zeros before the first.
RECT al_list_rect;

std::string al_num(long long v) { return std::to_string(v); }
// A null colour is logged as "-", so a test can tell it from black, which is "0/0/0".
std::string al_rgb(const RGB* c) { return c == nullptr ? "-" : al_num(c->red) + "/" + al_num(c->green) + "/" + al_num(c->blue); }
// Coordinates are joined with a slash because the comma separates the arguments of a log line.
std::string al_pt(POINT p) { return al_num(p.x) + "/" + al_num(p.y); }
std::string al_sz(SIZE s) { return al_num(s.width) + "x" + al_num(s.height); }
// Hands the recorder's result on, so whatever record_widget_call answers is what the recorded
// widget calls return to their callers.
int al_record(const char* name, const std::vector<std::string>& args = {}) { return record_widget_call(name, args); }

// Canvas rectangle of a part given by its left-bottom corner and size.
RECT al_canvas_rect(POINT pos, SIZE size) {
    RECT r;
    // Both corners shift by 8, and y grows downwards. The corners are inclusive, hence the 1 in
    // width and height: pos (0,239) with size 320x240 gives left-bottom (8,247) and right-top
    // (327,8).
    r.leftbottom = {short(pos.x + 8), short(pos.y + 8)};
    r.righttop = {short(pos.x + size.width - 1 + 8), short(pos.y - size.height + 1 + 8)};
    return r;
}
}  // namespace

// -1 until the first init_alarmlist, then 0. Nothing here sets it back, so a test that needs the
// -1 state has to restore it itself.
int32_t alarmlist_partnum = -1;

// ---- layout ---------------------------------------------------------------------------
int init_alarmlist(uint8_t rows, uint8_t frame_setting, const RGB* frame_color, const RGB* back_color, POINT pos,
                   SIZE size) {
    al_list_rect = al_canvas_rect(pos, size);
    alarmlist_partnum = 0;
    return al_record("init_alarmlist", {al_num(rows), al_num(frame_setting), al_rgb(frame_color), al_rgb(back_color), al_pt(pos), al_sz(size)});
}
int init_alarmlist_time(uint8_t date_mode, uint8_t time_mode, uint8_t disp_event) {
    return al_record("init_alarmlist_time", {al_num(date_mode), al_num(time_mode), al_num(disp_event)});
}
int init_alarmlist_freq(uint8_t disp_mode) { return al_record("init_alarmlist_freq", {al_num(disp_mode)}); }
int init_alarmlist_ing() { return al_record("init_alarmlist_ing"); }
// A null frame_color is logged as "-", but touch is read directly and must point to a valid area.
int init_alarmlist_guide(uint8_t frame_setting, const RGB* frame_color, POINT pos, SIZE size,
                         const TOUCH_AREA* touch) {
    return al_record("init_alarmlist_guide", {al_num(frame_setting), al_rgb(frame_color), al_pt(pos), al_sz(size),
                                           al_pt(touch->start), al_pt(touch->end)});
}
int init_alarmlist_change_screen(uint16_t offset) { return al_record("init_alarmlist_change_screen", {al_num(offset)}); }
// Both alarm-data calls run before this call's own line is logged, so anything they log comes
// ahead of it.
int init_alarmlist_analysed() {
    set_alarmdata_event_bmpbyte();
    set_alarmdata_message_bmpbyte();
    return al_record("init_alarmlist_analysed");
}
// Leaves no line in the log, unlike get_alarmlist_frame, which hands out the same rectangle.
RECT get_alarmlist_draw_rect() { return al_list_rect; }
int get_alarmlist_frame(RECT* rect) {
    *rect = al_list_rect;
    return al_record("get_alarmlist_frame");
}

// ---- run time -------------------------------------------------------------------------
int alarmlist_draw_frame() { return al_record("alarmlist_draw_frame"); }
// Both flags are logged as plain numbers, for example "alarmlist_draw 1,0".
int alarmlist_draw(int compulsory, int set_canvas) {
    return al_record("alarmlist_draw", {al_num(compulsory), al_num(set_canvas)});
}
int alarmlist_touch_list(POINT pos) { return al_record("alarmlist_touch_list", {al_pt(pos)}); }
int move_alarmlist_cursor(int code) { return al_record("move_alarmlist_cursor", {al_num(code)}); }
int operate_alarmlist(int code) { return al_record("operate_alarmlist", {al_num(code)}); }
int alarmlist_start_canceltimer() { return al_record("alarmlist_start_canceltimer"); }
int alarmlist_kill_canceltimer() { return al_record("alarmlist_kill_canceltimer"); }
int set_alarmlist_guide() { return al_record("set_alarmlist_guide"); }
int clear_alarmlist_guidemsg() { return al_record("clear_alarmlist_guidemsg"); }
int cancel_stop_pause() { return al_record("cancel_stop_pause"); }
int refresh_alarmlist() { return al_record("refresh_alarmlist"); }
