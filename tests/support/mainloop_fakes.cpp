// Fakes shared by the suites that build the main loop's modules (see
// mainloop_fakes.h).
#include "support/mainloop_fakes.h"

#include "board/port_timer_source.h"
#include "kernel/change_screen.h"
#include "kernel/draw_display.h"
#include "kernel/event_mng.h"
#include "kernel/event_timer.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/startup_screen.h"
#include "kernel/task_table.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"
#include "logging/data_logging.h"
#include "parts/alarmlist.h"
#include "parts/line_hist.h"
#include "plccom/read_device.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_com.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "recipe/plc_file.h"
#include "scan/scanning.h"
#include "store/basic_com.h"
#include "store/machine_config.h"
#include "store/machine_status.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/toolcom.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Counts exact matches of the whole name, so "check_plc" does not count "check_plc_send".
int LoopFakes::count(const std::string& name) const { return int(std::count(calls.begin(), calls.end(), name)); }

namespace {
// Reads a flag and clears it, so an event a test sets is reported to one call only; the next call
// gets false until the test sets it again.
bool take(bool& flag) {
    bool v = flag;
    flag = false;
    return v;
}
}  // namespace

// Run-time records and configuration.
MACHINE_INFO machine_info;
CURRENT_SCREEN curr_screen;
MACHINE_CONFIG machine_config;
std::mutex machine_config_lock;
#ifndef PLC_IFACE_OLD
// Exists only in builds without PLC_IFACE_OLD, hence the same guard around its clearing in
// reset_loop_state.
PLC_INFO_TABLE plc_info_table;
// The port timer's look at the current station, as the station table
// answers it (from the table alone: the tests fill it directly).
int get_cur_plc_port_kind() { return get_plc_info_port_kind(get_cur_plc_index()); }
#endif

// Diagnostics.
int put_message(const char* format, ...) {
    // vsnprintf cuts a longer message to 255 characters and the terminator, so a test comparing
    // long texts sees only that much.
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    loop_fakes().messages.emplace_back(text);
    return 0;
}
int pause_plc(const char*) { return logged("pause_plc"); }
void set_put_rect() {}
STATUS set_backlight(uchar on) {
    // One function is logged under two names, so a test can count switching on and switching off
    // separately.
    log_call(on ? "backlight_on" : "backlight_off");
    return OK;
}

// Port timer thread.
int board_start_port_timer_source() { return 0; }

// Touch.
std::atomic<uint8_t> touch_status{0};
BOOL screen_changed_touch = FALSE;
BOOL is_touch_on() {
    // The call is logged whether or not a touch is waiting, so a count shows how often the loop
    // polled, not how many touches it got.
    log_call("is_touch_on");
    return take(loop_fakes().touch_on);
}
BOOL is_touch_off() {
    log_call("is_touch_off");
    return take(loop_fakes().touch_off);
}

// Machine status and basic communication.
int watch_machine_status() { return logged("watch_machine_status"); }
BOOL is_changed_systime() {
    log_call("is_changed_systime");
    return take(loop_fakes().systime_changed);
}
int check_auto_paging() { return logged("check_auto_paging"); }

// PLC line.
int wrden_max = 0;
uint8_t plc_received = 0;
int hmx_updated = 0;
int token_mode = 0;
// Starts at -1, not 0, and reset_loop_state puts the same value back.
int link_occupied = -1;
int check_plc_send() {
    log_call("check_plc_send");
    // Unlike the one-shot flags read through take, this result stays until the test changes it, so
    // repeated calls get the same answer.
    return loop_fakes().plc_send_result;
}
void clear_plc_send() { log_call("clear_plc_send"); }
int check_plc_com() { return logged("check_plc_com"); }
int check_ev_change_device() {
    log_call("check_ev_change_device");
    // Consumed by the read: one change set by the test is answered once, however often the loop
    // asks.
    return take(loop_fakes().device_changed);
}
// This and the other plain state queries return the test's setting without logging the call or
// clearing it, so they hold over many passes and do not appear in the call list.
BOOL is_rounded_read_denbun() { return loop_fakes().read_rounded; }
BOOL is_finished_localtbl() { return loop_fakes().localtbl_done; }
void log_high_denbun_send_res() { log_call("log_high_denbun_send_res"); }
void clear_device_changed() { log_call("clear_device_changed"); }
BOOL is_exist_write_device() { return loop_fakes().write_queued; }
BOOL is_exist_refer_device() { return loop_fakes().refer_pending; }
int check_sw_disable() { return logged("check_sw_disable"); }
STATUS start_touch_occupied() { return logged("start_touch_occupied"); }
void sio0_timer() { log_call("sio0_timer"); }
void ether_plc_timer() { log_call("ether_plc_timer"); }

// PC-tool link and slave protocols.
int check_tool_com() { return logged("check_tool_com"); }
BOOL is_communicating_through() { return loop_fakes().through; }
int process_qvmem_com(int) { return logged("process_qvmem_com"); }
int process_modbus_rtu_com() { return logged("process_modbus_rtu_com"); }
int check_memcom_send() { return logged("check_memcom_send"); }

// Security.
STATUS restart_security_timer() { return logged("restart_security_timer"); }

// Data logging.
HIGH_MODE_STATUS data_logging_high_mode_status = HIGH_MODE_NONE;
SD_WRITE_BIT_STATUS sd_write_flag_status = WRITE_BIT_ON_IDLE;
BOOL is_internal_scanning = FALSE;
BOOL is_now_sd_writing = FALSE;
BOOL is_terminate_sd_forced = FALSE;
// Fixed at FALSE with no setting behind it, so code under test that asks here gets no alarm write
// request.
BOOL is_request_write_alarm_sd() { return FALSE; }
int check_sd_write_bit_internal() { return logged("check_sd_write_bit_internal"); }
int stop_sd_write_bit_internal_timer() { return logged("stop_sd_write_bit_internal_timer"); }
int check_data_logging() { return logged("check_data_logging"); }
int check_data_logging_write() { return logged("check_data_logging_write"); }

// Histories and lists.
int watch_line_sampling() { return logged("watch_line_sampling"); }
int alarmlist_check_canceltimer() { return logged("alarmlist_check_canceltimer"); }

// Recipes and PLC files.
int check_plcfile_start() { return logged("check_plcfile_start"); }

// Scan runtime.
int run_scanfunc(uint16_t func_code, void*) {
    // Codes go into their own list in call order, not into calls, so count() does not find them.
    // The argument is ignored.
    loop_fakes().scanfuncs.push_back(func_code);
    // Runs after the code is recorded, so the test's hook already finds the current code at the
    // end of scanfuncs. The check lets a test leave the hook unset.
    if (loop_fakes().on_scanfunc) loop_fakes().on_scanfunc(func_code);
    return 0;
}

// Puts the records, flags and timer state shared by the suites back to their starting values, for
// use between tests. It does not touch loop_fakes(), so logged calls, messages and one-shot flags
// from an earlier test stay unless they are cleared elsewhere.
void reset_loop_state() {
    std::memset(&machine_info, 0, sizeof machine_info);
    std::memset(&curr_screen, 0, sizeof curr_screen);
    std::memset(&machine_config, 0, sizeof machine_config);
#ifndef PLC_IFACE_OLD
    std::memset(&plc_info_table, 0, sizeof plc_info_table);
#endif
    // Must follow the memset of machine_info above, which would otherwise wipe the run mode.
    machine_info.run_mode = RUNMODE_REGULAR;
    touch_status = 0;
    // From here to is_terminate_sd_forced the values repeat the initialisers at the definitions,
    // so a changed initial value has to be changed in both places.
    screen_changed_touch = FALSE;
    wrden_max = 0;
    plc_received = 0;
    hmx_updated = 0;
    token_mode = 0;
    link_occupied = -1;
    data_logging_high_mode_status = HIGH_MODE_NONE;
    sd_write_flag_status = WRITE_BIT_ON_IDLE;
    is_internal_scanning = FALSE;
    is_now_sd_writing = FALSE;
    is_terminate_sd_forced = FALSE;

    // The timer counter and table are emptied together, so no timer started by one test is left in
    // the table for the next.
    app_timer_cnt = 0;
    std::memset(timer_table, 0, sizeof timer_table);
    init_stop_watch();
    set_timer_clock(nullptr);
    // The blink and flow timer ids go to -1, while the dispatch timer ids below go to 0; the two
    // kinds of reset value are not interchangeable here.
    blink_tmid = -1;
    flow_tmid = -1;
    dispatch_timer_mng[TASK_CATEGORY_MAIN].id = 0;
    dispatch_timer_mng[TASK_CATEGORY_SD].id = 0;
    // The event, trigger timer and task table set-up runs last, once the records and timer table
    // above are back at their starting values.
    init_event();
    init_trigger_timer();
    init_tasktable();
}
