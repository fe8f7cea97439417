// Fakes of the neighbouring services this suite stands in for (see
// fakes.h); the main loop's own neighbours are shared
// (support/mainloop_fakes.cpp).
#include "scrchange/fakes.h"

#include "graphics/canvas.h"
#include "graphics/redraw.h"
#include "graphics/screen_message.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/device_links.h"
#include "kernel/draw_display.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/panel_main.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "kernel/startup_screen.h"
#include "kernel/utils.h"
#include "plccom/device_work.h"
#include "plccom/index_refdev.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_recv.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scanning.h"
#include "store/countdown.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"
#include "toolcom/tool_com.h"

#include <cstring>
#include <string>

// Holds the one object through which tests steer and observe the neighbouring services. The
// functions below take their answers from it and record calls in it, mostly by name in one shared
// log, so tests can count calls and compare their order. Globals that those services would own are
// defined here too, and tests and the modules under test read and write them directly. Nothing
// here acts on its own: a state changes only where a fake says so. Tests call
// reset_scrchange_state() first, since both the object and the globals outlive a test.
Fakes fake;

LoopFakes& loop_fakes() { return fake; }

// Assigning a fresh object brings back the defaults written in the struct, such as 255 for each
// driver index, so a new field with an initializer needs no line here. The globals in this file
// are not part of the object and are reset separately.
void Fakes::reset() { *this = Fakes(); }

// Scan runtime: a scan is logged with its attribute bit.
int scanning(int attr_bit, int) {
    // The bit becomes part of the logged name in decimal, so a scan with bit 4 is found as
    // "scanning 4" and different scans can be counted apart.
    fake.calls.push_back("scanning " + std::to_string(attr_bit));
    return 0;
}

namespace {
// Shared by every defined screen: get_screen_address() returns this same zeroed record for each
// number in defined_screens and null for the others.
BYTE screen_record[4];
}  // namespace

// Screen store and scan table.
BYTE* get_screen_address(WORD number) { return fake.defined_screens.count(number) ? screen_record : nullptr; }
BOOL switch_touch = FALSE;
BOOL is_cancel_moment = FALSE;
uchar* restore_data_addr = nullptr;
int act_mode = 0;
int board_part_num = 0;
int group_num = 0;
uint8_t always_keyboard_num = 255;
uint16_t inputting = 0;
BOOL input_data_change_screen = FALSE;
uint16_t get_scan_last_screen() { return fake.scan_last_screen; }
STATUS clear_screen_scantable() { return logged("clear_screen_scantable"); }
STATUS clear_global2_scantable() { return logged("clear_global2_scantable"); }
BOOL is_full_scantable() { return fake.scantable_full; }
// The attempt is recorded even when the load is set to fail. The last screen moves only on success
// and only for numbers below 1024: loading 5 makes it 5, while a system screen such as 0xE102
// leaves it as it was.
int load_scantable(uint16_t scr) {
    fake.loaded.push_back(scr);
    if (fake.load_result == 0 && scr < 1024) fake.scan_last_screen = scr;
    return fake.load_result;
}
STATUS init_input_data_doc() { return OK; }
STATUS init_keyboard_doc() { return OK; }
STATUS start_input_send_event() { return logged("start_input_send_event"); }
BOOL is_change_replace() { return fake.change_replace; }
// Clears the answer of is_change_replace() as well as logging, so a change set by a test is
// reported until it is handled and not after.
STATUS clear_Flag_Attrchange() {
    fake.change_replace = false;
    return logged("clear_Flag_Attrchange");
}

// Device access and the link.
uint8_t plc_send_buff[PLC_SEND_BUFF_SIZE];
uint8_t plc_str_sending = 0;
PLC_CONFIG* com_config = nullptr;
uint32_t link_ctrl_value[4];
int16_t rdden_max = 0;
BOOL is_chgscr_need_check_comeback_plc = FALSE;
int plc_drv_idx = 0;
// A slot outside 0 to 5 answers 255, the same value as a slot no test has set, and so never reads
// past the array.
int get_plc_drv_model_idx(int slot) { return slot >= 0 && slot < 6 ? fake.driver_model_idx[slot] : 255; }
BOOL is_link_error() { return fake.link_error; }
STATUS cancel_occupying() { return logged("cancel_occupying"); }
STATUS create_own_token() { return logged("create_own_token"); }
STATUS clear_link_ctrl() { return logged("clear_link_ctrl"); }
STATUS send_token_cycle() { return logged("send_token_cycle"); }
// Keeps the period instead of a log entry. Tests check the computed milliseconds and the number of
// starts, but cannot see where a start falls among the other calls.
STATUS start_non_com_timer_(long msec) {
    fake.non_com_timer_ms.push_back(msec);
    return OK;
}
BOOL is_retrying_send() { return fake.retrying; }
STATUS stop_retry_plc_com() { return logged("stop_retry_plc_com"); }
STATUS stop_retry_plc_com_no_timer() { return logged("stop_retry_plc_com_no_timer"); }
STATUS check_reserve_retry_timer() { return logged("check_reserve_retry_timer"); }
STATUS clear_refer_devtable() { return logged("clear_refer_devtable"); }
void clear_read_denbun() { log_call("clear_read_denbun"); }
void clear_denbun_table() { log_call("clear_denbun_table"); }
// Logged before the answer is returned, so a creation that is set to fail still counts as a call.
STATUS create_read_denbun() {
    log_call("create_read_denbun");
    return fake.create_denbun_result;
}
STATUS clear_device_work() { return logged("clear_device_work"); }
BOOL is_device_work_full() { return fake.device_work_full; }
BOOL is_index_refdev_err_remained(int) { return FALSE; }
void clear_index_refdev_err() {}
BOOL is_error_change_screen() { return fake.error_change_screen; }
// Works like clear_Flag_Attrchange(): the pending error is gone once cleared, so asking
// is_error_change_screen() again gives false.
STATUS clear_error_in_change_screen() {
    fake.error_change_screen = false;
    return logged("clear_error_in_change_screen");
}
void check_hmx_dev_read_mng() {}
STATUS enable_plc_send() { return logged("enable_plc_send"); }
STATUS send_hold_value() { return logged("send_hold_value"); }
void clear_plc_recv() { log_call("clear_plc_recv"); }

// Only the name is logged; device, count and data are dropped, so a test can tell that a write
// happened but not what was written.
STATUS set_write_device_(PLC_DEVICE*, int, int, const void*, BOOL, BOOL) { return logged("set_write_device_"); }

// Basic communication, paging, language.
int set_hmx_screen_number(uint16_t screen_no) {
    fake.screen_numbers_sent.push_back(screen_no);
    return 0;
}
int8_t get_hmx_lang_number() { return fake.hmx_lang; }
// Records the number without changing hmx_lang, so get_hmx_lang_number() keeps returning what the
// test set, even after a write.
int set_hmx_lang_number(int8_t lang_no) {
    fake.lang_written.push_back(lang_no);
    return 0;
}
int set_next_auto_paging() { return logged("set_next_auto_paging"); }
int set_basic_com_bitdev() { return logged("set_basic_com_bitdev"); }
BOOL is_enabled_backlight_basic_com() { return fake.backlight_basic_com; }
// Counts as a switch-on in the display tests. It changes no state, so any rule that lights only
// once must be kept by the module under test.
STATUS set_backlight_on() { return logged("set_backlight_on"); }
// Static initialization leaves these at 0, while the reset sets them to -1, so the ids are in
// their start state only after reset_scrchange_state().
TIMER_ID counter_1s_tmid[COUNTDOWN_CHANNELS];
uint8_t counter_1s_down_system_menu_stop = 0;
uint8_t counter_1s_down_restart = 0;

// Error box.
errcd_t err_code_table[ERR_CLASS_NUM];
WORD alarming_error = 0;
STATUS put_various_error() { return logged("put_various_error"); }
STATUS clear_error_code() { return logged("clear_error_code"); }
STATUS clear_error_code_forced() { return logged("clear_error_code_forced"); }
STATUS clear_error_change_screen() { return logged("clear_error_change_screen"); }

// Kernel neighbours.
std::atomic<uint16_t> linegraph_scr_num{0};
void system_started() { log_call("system_started"); }
int post_linegraph_set_scrnum() { return 0; }
BOOL is_first_power_on() { return FALSE; }
void terminate_sound() {}
int touch_detection = 0;
BOOL is_conti_beep_on() { return FALSE; }
void beep_off() { log_call("beep_off"); }
void beep_on() { log_call("beep_on"); }
BOOL is_vertical() { return FALSE; }

// Graphics.
STATUS init_canvas_use() { return OK; }
STATUS init_canvas_area() { return logged("init_canvas_area"); }
STATUS set_canvas_redraw() { return OK; }
STATUS set_recover_battery() { return OK; }
STATUS flush_canvas() { return logged("flush_canvas"); }
STATUS delete_canvas_area() { return logged("delete_canvas_area"); }
// None of the fakes changes this count. Tests set it to simulate waiting regions, and a drop to 0
// is the work of the code under test.
int32_t redraw_area_num = 0;
STATUS init_redraw_control() { return OK; }
STATUS init_screen_message_use() { return OK; }
// The log name is fixed and the message number is ignored, so any message painted through this
// call appears as "paint_link_waiting".
STATUS only_paint_screen_message(unsigned short) { return logged("paint_link_waiting"); }
STATUS delete_screen_message() { return OK; }
BACKLIGHT_LED_BRIGHTNESS machine_info_backlight_led_brightness[BACKLIGHT_COLORS];
uchar machine_info_backlightcolor = 0;
BOOL machine_info_backlightblink = FALSE;
uchar machine_info_brightness = 0;
void lcd_mem_full_white_int() { log_call("lcd_mem_full_white_int"); }
void lcd_halfturn_setting(BOOL, BOOL) { log_call("lcd_halfturn_setting"); }
// A white level opens a new pair with -1 for red, and the red level then completes the last pair.
// White 11 followed by red 4 gives {11, 4}; a missing red call stays visible as {11, -1}.
void set_backlight_bright_white(int level) { fake.led_levels.emplace_back(level, -1); }
// Needs an earlier white call, because back() on an empty vector is undefined.
void set_backlight_bright_red(int level) { fake.led_levels.back().second = level; }

// Graphs and histories.
STATUS set_init_alarmlist() { return OK; }
STATUS clear_alarmdata() { return OK; }
STATUS clear_linedata() { return OK; }
STATUS init_alarmlist_chgscr() { return OK; }
STATUS init_alarmlist_use() { return OK; }
STATUS init_linegraph_use() { return OK; }
BOOL is_exist_linegraph_part() { return FALSE; }
STATUS draw_linegraph_first() { return OK; }
STATUS stop_draw_linegraph() { return OK; }
STATUS set_init_alarm_ctrl_device() { return logged("set_init_alarm_ctrl_device"); }
STATUS set_init_line_ctrl_device() { return logged("set_init_line_ctrl_device"); }

// System screens and security.
STATUS init_system_menu() { return logged("init_system_menu"); }
STATUS init_security_timer_use() { return OK; }
STATUS init_security_set_screen_use() { return OK; }
STATUS send_init_security_level() { return logged("send_init_security_level"); }
READ_DENBUN* switch_error_denbun = nullptr;
uint8_t start_keyboard = 0;
MONI_DRAW_STAT moni_draw_stat = STAT_MONI_DRAW_NORMAL;

// Recipes and PLC files.
STATUS init_plc_file_screen_use() { return OK; }
BOOL is_plc_file_trans_screen(uint16_t) { return FALSE; }
BOOL is_plc_file_save_screen(uint16_t) { return FALSE; }
BOOL is_start_plcfile_watch = FALSE;
BOOL is_entry_change_plcfile_screen = FALSE;

// Data logging and SD card.
STATUS kill_data_log_message() { return logged("kill_data_log_message"); }
BOOL is_full_data_logging_hist() { return fake.logging_hist_full; }
STATUS start_data_logging_timers() { return logged("start_data_logging_timers"); }
BOOL make_data_log_pow_file = FALSE;
STATUS kill_sd_reading_msg() { return logged("kill_sd_reading_msg"); }
// The flag goes into the name, so setting and clearing the device are counted separately. Any
// nonzero flag is logged as 1.
STATUS send_sd_error_device(int flag) {
    log_call(flag ? "send_sd_error_device 1" : "send_sd_error_device 0");
    return OK;
}
STATUS send_init_sd_error_device() { return logged("send_init_sd_error_device"); }
STATUS check_sd_free_space() { return logged("check_sd_free_space"); }

// PC-tool link.
BOOL is_draw_transferring() { return fake.transferring; }

// Clears the fakes, then the main loop's shared state, then the globals of this file, and runs the
// modules' own init functions last, so that they start from restored values. A new global that a
// test changes needs a line here, or its value carries into the next test.
void reset_scrchange_state() {
    fake.reset();
    reset_loop_state();
    // Not zero, so that start-up finds screen data; the test for a panel without data sets 0
    // itself.
    machine_info.screen_cnt = 3;
    plc_drv_idx = 0;
    plc_str_sending = 0;
    // The start-up fixture points this at one of its own members, which is destroyed with the
    // fixture. Clearing it keeps later tests from following a dangling pointer.
    com_config = nullptr;
    std::memset(link_ctrl_value, 0, sizeof link_ctrl_value);
    rdden_max = 0;
    switch_touch = FALSE;
    is_cancel_moment = FALSE;
    restore_data_addr = nullptr;
    always_keyboard_num = 255;
    inputting = 0;
    input_data_change_screen = FALSE;
    alarming_error = 0;
    std::memset(err_code_table, 0, sizeof err_code_table);
    for (auto& id : counter_1s_tmid) id = -1;
    counter_1s_down_system_menu_stop = 0;
    counter_1s_down_restart = 0;
    redraw_area_num = 0;
    start_keyboard = 0;
    moni_draw_stat = STAT_MONI_DRAW_NORMAL;
    is_start_plcfile_watch = FALSE;
    is_entry_change_plcfile_screen = FALSE;
    make_data_log_pow_file = FALSE;
    machine_info_backlightcolor = 0;
    machine_info_brightness = 0;
    std::memset(machine_info_backlight_led_brightness, 0, sizeof machine_info_backlight_led_brightness);
    is_lcd_halfturn = FALSE;
    // The log is already empty here, so a fake called by these three would stay in it and break
    // the start-up test that compares the whole log.
    init_change_screen();
    init_startup_screen();
    init_draw_display();
}
