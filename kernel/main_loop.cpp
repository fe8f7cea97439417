// The main loop's pass.
#include "kernel/main_loop.h"

#include "kernel/change_screen.h"
#include "kernel/draw_display.h"
#include "kernel/event_mng.h"
#include "kernel/event_timer.h"
#include "kernel/machine_info.h"
#include "kernel/main_turn.h"
#include "kernel/main_wake.h"
#include "kernel/startup_screen.h"
#include "kernel/task_table.h"
#include "kernel/timer_mng.h"
#include "logging/data_logging.h"
#include "parts/alarmlist.h"
#include "parts/line_hist.h"
#include "plccom/read_device.h"
#include "plccom/write_device.h"
#include "recipe/plc_file.h"
#include "scan/scanning.h"
#include "store/basic_com.h"
#include "store/machine_status.h"

#include <ctime>

namespace {
// The wake-up count seen at the start of the pass that runs now, and the
// passes in a row that had nothing to do.
uint32_t pass_wake_seq = 0, last_pass_wake_seq = 0;
int idle_passes = 0;
}  // namespace

BOOL is_need_clear_device_flag(int event) {
    return (event == EVENT_SHOW_SCREEN || event == EVENT_CHANGE_DEVICE) && !machine_info.screen_changing &&
           hmx_updated != 2;
}

int watch_screen_parts() { return alarmlist_check_canceltimer(); }

int watch_others() {
    check_sd_write_bit_internal();
    if (!machine_info.screen_changing) watch_line_sampling();
    check_data_logging();
    if (machine_info.run_mode != RUNMODE_REGULAR) return -1;
    watch_screen_parts();
    if (!machine_info.screen_changing && curr_screen.screen_no < 1024) check_auto_paging();
    return 0;
}

int watch_others2() { return check_plcfile_start(); }

namespace {
int run_main_loop_pass() {
    watch_machine_status();
    int event = check_event();
    bool run_tasks = false;
    switch (event) {
    case EVENT_CHANGE_SCREEN:
        send_screen_number(curr_screen.screen_no);
        break;
    case EVENT_CHANGE_SCREEN2:
        change_screen(curr_screen.screen_no);
        break;
    case EVENT_SHOW_SCREEN:
        run_tasks = scan_screen_changed() != -1;
        break;
    case EVENT_TRIGGER_OFF:
        trigger_off();
        run_tasks = true;
        break;
    case EVENT_EXEC_TASK:
        run_tasks = true;
        break;
    case EVENT_NOTHING:
        break;
    default:
        scanning(get_eventbit(event), get_extentbit(event));
        run_tasks = true;
        break;
    }
    if (run_tasks) {
        run_tasktable();
        if (is_need_clear_device_flag(event)) clear_device_changed();
        if (machine_info.event_id == EVENT_CHANGE_DEVICE && is_internal_scanning) {
            is_internal_scanning = FALSE;
            stop_sd_write_bit_internal_timer();
        }
    }
    check_startup_screen();
    watch_others();
    draw_display(event);
    watch_others2();
    // No slice for the SD writer while a screen is being changed.
    if (!machine_info.screen_changing && task_dispatch_sd_logging(TASK_ID_MAIN) == 0) check_data_logging_write();
    return event;
}
}  // namespace

int main_loop_pass() {
    // Taken before anything is polled: whatever another thread publishes
    // from here on ends the nap that may follow this pass.
    pass_wake_seq = main_wake_seq.load(std::memory_order_seq_cst);
    take_main_turn_for_pass();
    const int event = run_main_loop_pass();
    give_main_turn();
    return event;
}

long get_main_loop_idle_ms(int event) {
    // Another thread handed the loop work since the pass before (a PLC
    // line that answers, a tool link): the loop is busy even when this
    // pass had no event of its own.
    const bool woken = pass_wake_seq != last_pass_wake_seq;
    last_pass_wake_seq = pass_wake_seq;
    if (event != EVENT_NOTHING || woken) idle_passes = 0;
    if (event != EVENT_NOTHING) return 0;
    // A few idle passes at the millisecond pace first: work that moves on
    // one step a pass (a screen change, the SD writer, a PLC exchange) is
    // not slowed down by a nap between its steps.
    if (++idle_passes < MAIN_NAP_AFTER_IDLE_PASSES || machine_info.screen_changing || get_event_count() != 0)
        return 1;
    // Nothing changed for a while: until the next timer is due, at most
    // MAIN_NAP_MAX_MS. Every thread that hands the loop work wakes it
    // (kernel/main_wake.h); anything it polls without such a wake-up is
    // seen within MAIN_NAP_MAX_MS.
    const long rest = get_rest_to_next_timeup(MAIN_NAP_MAX_MS);
    return rest > 1 ? rest : 1;
}

void main_loop_idle(int event) {
    const long ms = get_main_loop_idle_ms(event);
    if (ms == 0) return;
    if (ms == 1) {
        sleep_to_next_ms();
        return;
    }
    // On a whole millisecond, as the tick.
    struct timespec deadline = next_whole_ms();
    deadline.tv_nsec += (ms - 1) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    nap_until_woken(pass_wake_seq, deadline);
}
