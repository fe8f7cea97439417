// The main loop's pass.
#include "kernel/main_loop.h"

#include "kernel/change_screen.h"
#include "kernel/draw_display.h"
#include "kernel/event_mng.h"
#include "kernel/event_timer.h"
#include "kernel/machine_info.h"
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

int main_loop_pass() {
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

void main_loop_idle(int event) {
    if (event != EVENT_NOTHING) return;
    // Every source is polled and the timers count whole milliseconds:
    // waiting for the next one loses nothing but keeps the idle loop cheap,
    // and wakes the processor together with the tick and the device threads.
    sleep_to_next_ms();
}
