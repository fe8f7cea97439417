// Task table and the SD writer's time slices.
#include "kernel/task_table.h"

#include "kernel/change_screen.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/main_turn.h"
#include "kernel/message.h"
#include "kernel/timer_mng.h"
#include "logging/data_logging.h"
#include "plccom/refer_device.h"
#include "scan/scanning.h"
#include "store/machine_config.h"

TASK_TABLE task_table[TASK_TABLE_NUM];
int max_task_idx = 0;
int next_task_idx = 0;
BOOL exec_task = TRUE;
BOOL init_showing = FALSE;

// The row with task_id 0 ends the loop in search_dispatch_table, so it must stay last and no real
// task may use that id.
DISPATCH_MNG dispatch_mng[] = {
    {TASK_ID_MAIN, TASK_CATEGORY_MAIN, 2},
    {TASK_ID_SD, TASK_CATEGORY_SD, 1},
    {TASK_ID_LINEGRAPH, TASK_CATEGORY_MAIN, 1},
    {0, TASK_CATEGORY_MAIN, 0},
};

// Indexed by task category. An id of 0 means that no timer runs; the second number is the slice in
// milliseconds.
DISPATCH_TIMER dispatch_timer_mng[TASK_CATEGORY_NUM] = {{0, 100}, {0, 500}};

STATUS init_tasktable() { return clear_tasktable(); }

STATUS clear_tasktable() {
    max_task_idx = 0;
    next_task_idx = 0;
    exec_task = TRUE;
    init_showing = FALSE;
    if (machine_config.attribute_momentary_off_config.attribute_momentary_off == 1) is_touch_reserve_redrawing = FALSE;
    return OK;
}

int enq_tasktable(uint16_t func_code, void* param) {
    if (max_task_idx >= TASK_TABLE_NUM) {
        put_message("Task table is full. 0x%04X not entried. (%d max)", func_code, TASK_TABLE_NUM);
        return -1;
    }
    task_table[max_task_idx].func_code = func_code;
    task_table[max_task_idx].param = param;
    ++max_task_idx;
    return 0;
}

int is_exist_tasktable() { return max_task_idx; }

BOOL is_1st_showing() { return init_showing; }

// Runs the queued rows in order and pauses behind a row that leaves device references open. With
// four rows and references after row 1, next_task_idx becomes 2 and exec_task FALSE; calls then do
// nothing until exec_task is TRUE again, and the pass resumes at row 2.
int run_tasktable() {
    if (!exec_task) return 0;
    // Stays set across a pause, since only clear_tasktable takes it back.
    if (machine_info.event_id == EVENT_SHOW_SCREEN) init_showing = TRUE;
    // max_task_idx is read again before every row: rows queued by a running
    // task run in the same pass.
    for (int i = next_task_idx; i < max_task_idx; ++i) {
        run_scanfunc(task_table[i].func_code, task_table[i].param);
        if (is_exist_refer_device()) {
            next_task_idx = i + 1;
            // When the last row leaves references there is nothing to resume, so the loop ends and
            // the table is cleared at once.
            if (next_task_idx < max_task_idx) {
                exec_task = FALSE;
                return 0;
            }
        }
    }
    clear_tasktable();
    return 0;
}

DISPATCH_MNG* search_dispatch_table(int task_id) {
    for (DISPATCH_MNG* row = dispatch_mng; row->task_id != 0; ++row) {
        if (row->task_id == task_id) return row;
    }
    put_message("task_dispatch : invalid task ID");
    set_backlight(1);
    pause_plc(nullptr);
    return nullptr;
}

int start_disp_timer(TASK_CATEGORY_ID category) {
    DISPATCH_TIMER& t = dispatch_timer_mng[category];
    // A running slice is left alone, so repeated calls do not extend it.
    if (t.id > 0) return 0;
    TIMER_ID id = start_expire_timer(TIMER_ONESHOT, t.msec);
    // A failed start is stored as 0, which lets the next call try again.
    t.id = id > 0 ? id : 0;
    return t.id > 0 ? 0 : -1;
}

BOOL is_sd_disp_task_forced() { return sd_write_flag_status == WRITE_BIT_ON_COMPLETE; }

BOOL is_sd_not_disp_task() {
    if (sd_write_flag_status == WRITE_BIT_ON_TRY || is_internal_scanning) return TRUE;
    RUN_MODE rm = machine_info.run_mode;
    return rm == RUNMODE_SYSMENU || rm == RUNMODE_SD_MENU || rm == RUNMODE_SET_SHUKKA;
}

int task_dispatch_sd_logging(int task_id) {
    DISPATCH_MNG* row = search_dispatch_table(task_id);
    if (row == nullptr) return -1;
    start_disp_timer(TASK_CATEGORY_MAIN);
    start_disp_timer(TASK_CATEGORY_SD);

    // In the forced state the answer depends on the task alone and the expiry of the slice is not
    // looked at.
    if (is_sd_disp_task_forced()) return task_id != TASK_ID_SD ? 0 : -1;

    DISPATCH_TIMER& sd = dispatch_timer_mng[TASK_CATEGORY_SD];
    if (sd.id > 0 && is_expired_timer(sd.id)) {
        sd.id = 0;  // the one-shot slot was released with its expiry
        if (row->id == TASK_CATEGORY_SD) {
            start_disp_timer(TASK_CATEGORY_SD);
            return 0;
        }
        // When the SD task may not have its turn, the id stays 0 and the answer is -1. The next
        // call starts a new slice, so the question comes up again about 500 ms later.
        if (!is_sd_not_disp_task()) {
            start_disp_timer(TASK_CATEGORY_SD);
            return 0;
        }
    }
    return -1;
}

int task_dispatch_forced_sd() { return start_disp_timer(TASK_CATEGORY_SD); }

int task_dispatch_forced_main() {
    DISPATCH_TIMER& sd = dispatch_timer_mng[TASK_CATEGORY_SD];
    // A slice that is already running gets its interval set anew; otherwise a new one is started.
    if (sd.id > 0) return change_timer_interval(sd.id, sd.msec);
    return start_disp_timer(TASK_CATEGORY_SD);
}

int terminate_sd_write_task() {
    // The flag is raised even when nothing is being written or requested; only the immediate write
    // check depends on that.
    is_terminate_sd_forced = TRUE;
    if (is_now_sd_writing || is_request_write_alarm_sd()) {
        task_dispatch_forced_sd();
        check_data_logging_write();
    }
    return 0;
}

int task_wakeup(int task_id) {
    // For an unknown id the search has already reported the error and returned null, so no row
    // changes, yet the answer is still 0.
    if (DISPATCH_MNG* row = search_dispatch_table(task_id)) row->stat = 2;
    return 0;
}

int task_suspend(int task_id) {
    if (DISPATCH_MNG* row = search_dispatch_table(task_id)) row->stat = 0;
    return 0;
}

int task_dispatch() {
    // A thread's step that holds the main loop's turn (the line graph
    // reading the card) lets one pass of the main loop run here; the
    // caller then looks again whether its screen is still shown.
    if (holds_main_turn()) yield_main_turn();
    return -1;
}
// This and the next two functions have no effect and answer 0 for whatever task is given.
int task_dispatch_forced() { return 0; }
int disp_task(int /*task_id*/) { return 0; }
int check_wakeup() { return 0; }
