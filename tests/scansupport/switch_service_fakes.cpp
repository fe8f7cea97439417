/*
 * Records what switch handlers ask of other subsystems and gives them scripted answers. Calls land
 * in switch_services as counters or as lists in call order, while fields there such as
 * occupy_result and ftp_busy set the answers. State that is shared as plain globals is defined
 * here with idle values, which a test changes before it runs a handler.
 * reset_switch_service_fakes() puts both groups back; without it, records of one test would show
 * up in the next.
 */
#include "scansupport/switch_service_fakes.h"

#include "firmware/ftp_config.h"
#include "kernel/model.h"
#include "graphics/canvas.h"
#include "graphics/screen_message.h"
#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/qv_error.h"
#include "kernel/touch.h"
#include "parts/alarmlist.h"
#include "parts/linegraph.h"
#include "plccom/link_ctrl.h"
#include "plccom/write_device.h"
#include "store/basic_com.h"
#include "store/machine_config.h"
#include "kernel/machine_info.h"
#include "sysscreens/security.h"
#include "scansupport/scan_fakes.h"

SwitchServiceFakes switch_services;

POINT curr_touch_pos{};
TOP_RECT top_rects[TOP_RECT_MAX] = {};
int32_t top_rects_cnt = 0;
uint16_t is_there_flow = 0;
RECT flow_frame_area{};
BOOL alarmlist_guide_state = 0;
ALARMLIST_GUIDE alarmlist_guide{};
BOOL is_show_screen_message = 0;
TOUCH_AREA screen_message_area{};
RECT screen_message_rect{};
RECT verr_rect{};
uint16_t is_reverse_rect = 0;
uint16_t is_reverse_first = 0;
uint8_t reverse_status = 0;
uint16_t reverse_part_num = 0;
RECT* key_switch_rect = nullptr;
BOOL dev_write_force = FALSE;
int moment_sw_stat = 0;

// Assigning a fresh struct also restores the scripted answers (last_screen_exists true, pass sizes
// -1). The globals lie outside the struct, so one added above needs its own line here.
void reset_switch_service_fakes() {
    switch_services = SwitchServiceFakes{};
    curr_touch_pos = POINT{};
    for (TOP_RECT& t : top_rects) t = TOP_RECT{};
    top_rects_cnt = 0;
    is_there_flow = 0;
    flow_frame_area = RECT{};
    alarmlist_guide_state = 0;
    alarmlist_guide = ALARMLIST_GUIDE{};
    is_show_screen_message = 0;
    screen_message_area = TOUCH_AREA{};
    screen_message_rect = RECT{};
    verr_rect = RECT{};
    is_reverse_rect = 0;
    is_reverse_first = 0;
    reverse_status = 0;
    reverse_part_num = 0;
    key_switch_rect = nullptr;
    dev_write_force = FALSE;
    moment_sw_stat = 0;
}

// Both ends count: an area from x = 10 to x = 20 takes 10 and 20. The start must hold the smaller
// coordinates, since a swapped pair matches no point.
BOOL is_touch_area(TOUCH_AREA* area, POINT* pos) {
    return pos->x >= area->start.x && pos->x <= area->end.x && pos->y >= area->start.y && pos->y <= area->end.y;
}
// Mixes the two corners: leftbottom (10, 50) and righttop (90, 20) give start (10, 20) and end
// (90, 50). The result is one static object that the next call overwrites.
TOUCH_AREA* rect_to_touch_area(RECT* rect) {
    static TOUCH_AREA t;
    t.start = POINT{rect->leftbottom.x, rect->righttop.y};
    t.end = POINT{rect->righttop.x, rect->leftbottom.y};
    return &t;
}
// The first match wins. The second bound keeps the search inside the array if a test sets
// top_rects_cnt above TOP_RECT_MAX.
int get_top_rect_index(TOP_AREA_ID id) {
    for (int i = 0; i < top_rects_cnt && i < TOP_RECT_MAX; ++i)
        if (top_rects[i].id == id) return i;
    return TOP_RECT_NONE;
}
int set_change_screen(uint16_t scr) {
    switch_services.screen_changes.push_back(scr);
    return 0;
}
int set_change_menu(RUN_MODE mode, uint16_t scr) {
    switch_services.menus.emplace_back(int(mode), scr);
    return 0;
}
int set_change_screen_halttask() {
    ++switch_services.halttask_changes;
    return 0;
}
int set_change_prev_screen() {
    ++switch_services.prev_screen_changes;
    return 0;
}
BOOL is_exist_last_screen() { return switch_services.last_screen_exists ? TRUE : FALSE; }
STATUS set_change_lang(int8_t lang_no) {
    switch_services.languages.push_back(lang_no);
    return OK;
}
// Only the pointer is kept, so the table must still exist when a test reads it through the record.
STATUS set_key_table(uchar* tbl) {
    switch_services.key_table.push_back(tbl);
    return OK;
}
// The rectangle is copied into the record, and the globals then look as if a reversal were
// pending. A second call overwrites reverse_part_num, but the list keeps both.
STATUS set_reverse_area(const RECT* target, unsigned short part_num) {
    switch_services.reverse_areas.emplace_back(*target, part_num);
    is_reverse_rect = 1;
    is_reverse_first = 1;
    reverse_part_num = part_num;
    return OK;
}
STATUS change_frame_rect(RECT* work_rect, RECT* frame_rect) {
    *frame_rect = *work_rect;
    return OK;
}
STATUS turnover_bmp_core_lcdmemory(const RECT*, const RECT* rect, uchar*) {
    record_draw("turnover_bmp_core_lcdmemory", rect);
    return OK;
}
// Recorded before the answer is given, so a refused request is listed too.
STATUS set_touch_occupied_(BOOL is_control_touch) {
    switch_services.occupy_requests.push_back(is_control_touch);
    return switch_services.occupy_result;
}
int beep_on_error() {
    ++switch_services.error_beeps;
    return 0;
}
STATUS stop_draw_linegraph() {
    ++switch_services.linegraph_stops;
    return OK;
}
#if PANEL_HAS_ETHERNET
BOOL ftp_check_state_is_busy() { return switch_services.ftp_busy ? TRUE : FALSE; }
int ftp_set_transfer_prohibited_flag() {
    ++switch_services.ftp_prohibits;
    return 0;
}
#endif
// The kernel's utilities (linked for the packed-BCD arithmetic) name the
// splash writer; no splash image is written here.
#include "firmware/splash.h"
int image_splash_def_write() { return 0; }

// An equal level is enough: level 3 passes with security_level 3 but not with 2. Denial only
// returns a code; no beep or login starts here.
uint8_t check_security_action(uint8_t level, uint8_t denied_action, uint8_t) {
    if (machine_config.security_config.setting == 0 || machine_info.security_level >= level) return SECURITY_ALLOWED;
    if (denied_action == 0) return SECURITY_DENIED;
    return denied_action == 1 ? SECURITY_DENIED_BEEP : SECURITY_DENIED_LOGIN;
}
// Login 2 shows up in screen_changes as 0xE402.
int wakeup_login_screen(uint8_t login_num) { return set_change_screen(uint16_t(0xE400 + login_num)) == 0 ? 0 : -1; }
int set_send_security_level(uint8_t level) {
    switch_services.levels_sent.push_back(level);
    return 0;
}
int wakeup_change_password(uint16_t scr) {
    switch_services.password_screens.push_back(scr);
    return 0;
}
// These four share one counter, so a test sees how many ran but not which.
int change_password_general() { return ++switch_services.password_operations, 0; }
int change_password_super() { return ++switch_services.password_operations, 0; }
int delete_password() { return ++switch_services.password_operations, 0; }
int cancel_login_screen() { return ++switch_services.password_operations, 0; }
void set_pass_size_login(uint8_t n) { switch_services.pass_size_login = n; }
void set_pass_size_current(uint8_t n) { switch_services.pass_size_current = n; }
void set_pass_size_new(uint8_t n) { switch_services.pass_size_new = n; }
void set_pass_size_confirm(uint8_t n) { switch_services.pass_size_confirm = n; }
