// Start-up run modes: after the first screen has been requested the panel
// shows the start-up screen for its delay, joins the multi-panel link when
// one is configured, sends the initial device writes and waits for one
// complete read cycle before it runs regularly.
#include "kernel/startup_screen.h"

#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/panel_main.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "kernel/startup_trace.h"
#include "kernel/timer_mng.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_recv.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"

int startup_device_cnt = 0;

namespace {

// The start-up delay; 0 none.
TIMER_ID screen_delay_tmid = 0;

constexpr int ERR_CLASS_VARIOUS = 6;
constexpr errcd_t ERR_DATA_LOGGING_HIST_FULL = 0x1045;

// Class 0 is the top bit of the word, so class 6 gives 1 << 9, which is 0x0200.
constexpr WORD class_bit(int err_class) { return WORD(1u << (15 - err_class)); }

void start_network() {
    const NETWORK_CONFIG& net = machine_config.network_config;
    // The time is in milliseconds: a configured 5 with plc_str_sending at 3 gives 5000 + 3300 =
    // 8300.
    start_non_com_timer_(long(net.non_com_timeout_wakeup) * 1000 + long(plc_str_sending) * 1100);
    set_run_mode(RUNMODE_CHECK_NETWORK);
}

int check_network() {
    // No token state yet: the run mode stays as it is, so the next pass asks again. The link area
    // is cleared and the cycle time sent just once, on the pass that leaves this mode.
    if (token_mode == 0) return -1;
    clear_link_ctrl();
    send_token_cycle();
    set_run_mode(RUNMODE_WRITE_INIT_DEVICE);
    trace_startup("run mode write init device");
    return 0;
}

}  // namespace

// Has to run before set_startup_screen. Zeroing the count after the initial writes were queued
// would end the wait for their answers too early.
STATUS init_startup_screen() {
    screen_delay_tmid = 0;
    startup_device_cnt = 0;
    return OK;
}

int set_startup_screen() {
    // The start-up posts event 1 for the target itself.
    if (machine_info.screen_cnt == 0) {
        curr_screen.screen_no = SCRNO_NO_DATA;
    } else {
        curr_screen.screen_no = machine_config.startup_screen.screen_no;
        if (machine_config.startup_screen.delay_sec != 0) {
            screen_delay_tmid =
                start_expire_timer(TIMER_ONESHOT, TIMER_COUNT(machine_config.startup_screen.delay_sec) * 1000);
            // A timer that could not be started counts as no delay, so the start-up goes on at
            // once instead of polling an invalid id.
            if (screen_delay_tmid < 0) screen_delay_tmid = 0;
        }
    }
    set_startup_device_values();
    set_run_mode(RUNMODE_SHOW_STARTUP);
    return 0;
}

int set_startup_device_values() {
    set_basic_com_bitdev();
    set_init_alarm_ctrl_device();
    set_init_line_ctrl_device();
    send_init_security_level();
    if (alarming_error & class_bit(ERR_CLASS_SD)) {
        send_sd_error_device(1);
    } else {
        send_init_sd_error_device();
    }
    check_sd_free_space();
    // Held words go out only when holding is configured and this is not the first power-on.
    if (!is_first_power_on() && machine_config.hold_device.plc.hold != 0) send_hold_value();
    return 0;
}

int check_available_plc_com() {
    if (com_config != nullptr) return 0;
    put_message("'com_config' is not initialized.");
    beep_on();
    set_backlight(1);
    pause_plc("'com_config' is not initialized.");
    return -1;
}

// The run mode carries the progress from one call to the next. Without the link, bit 0 of
// link_type clear, the two network modes are skipped and the initial writes follow directly.
int check_startup_screen() {
    switch (machine_info.run_mode) {
    case RUNMODE_SHOW_STARTUP:
        if (screen_delay_tmid != 0) {
            if (!is_expired_timer(screen_delay_tmid)) return -1;
            screen_delay_tmid = 0;
        }
        check_available_plc_com();
        if (machine_config.network_config.link_type & 0x01) {
            set_run_mode(RUNMODE_START_NETWORK);
            clear_plc_recv();
        } else {
            set_run_mode(RUNMODE_WRITE_INIT_DEVICE);
            trace_startup("run mode write init device");
        }
        return 0;
    case RUNMODE_START_NETWORK:
        // start_network sets the check mode before the token is tested, so a -1 from check_network
        // resumes there on the next pass and does not start the timer again.
        start_network();
        return check_network();
    case RUNMODE_CHECK_NETWORK:
        return check_network();
    case RUNMODE_WRITE_INIT_DEVICE:
        // Reading begins only after the count of unanswered initial writes is back to zero.
        if (startup_device_cnt != 0) return -1;
        set_run_mode(RUNMODE_READ_INIT_DEVICE);
        trace_startup("run mode read init device");
        return 0;
    case RUNMODE_READ_INIT_DEVICE:
        if (!is_rounded_read_denbun()) return -1;
        system_started();
        // A full logging history raises the error and leaves the logging timers stopped. They are
        // not started here either while the power-on log file is still being made.
        if (is_full_data_logging_hist()) {
            err_code_table[ERR_CLASS_VARIOUS] = ERR_DATA_LOGGING_HIST_FULL;
            alarming_error |= class_bit(ERR_CLASS_VARIOUS);
            put_various_error();
        } else if (!make_data_log_pow_file) {
            start_data_logging_timers();
        }
        set_run_mode(RUNMODE_REGULAR);
        trace_startup("run mode regular");
        return 0;
    default:
        return 0;
    }
}
