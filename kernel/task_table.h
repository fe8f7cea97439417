// Deferred task table and the cooperative time slices of the SD writer.
//
// Scan functions that a scan decided to defer are queued here and run in
// queue order after the scan, once per main-loop pass. A task that starts a
// one-shot PLC read pauses the table until the answer is in.
//
// The SD writer (data-logging CSV and alarm export) is a resumable routine
// run from the main loop: it and the main loop alternate in 500 ms slices
// of one shared timer.
#pragma once

#include "kernel/types.h"

typedef struct _TASK_TABLE {
    uint16_t func_code;  // scan function code
    void* param;         // the scan-table entry's data
} TASK_TABLE;

inline constexpr int TASK_TABLE_NUM = 514;

extern TASK_TABLE task_table[TASK_TABLE_NUM];
extern int max_task_idx;
extern int next_task_idx;
extern BOOL exec_task;
extern BOOL init_showing;

STATUS init_tasktable();
STATUS clear_tasktable();
int enq_tasktable(uint16_t func_code, void* param);
int is_exist_tasktable();
int run_tasktable();
BOOL is_1st_showing();

typedef enum _TASK_CATEGORY_ID : int32_t {
    TASK_CATEGORY_MAIN = 0,
    TASK_CATEGORY_SD = 1,
    TASK_CATEGORY_NUM = 2,
} TASK_CATEGORY_ID;

typedef struct _DISPATCH_MNG {
    int task_id;
    TASK_CATEGORY_ID id;
    int stat;
} DISPATCH_MNG;

typedef struct _DISPATCH_TIMER {
    TIMER_ID id;  // 0 none
    uint32_t msec;
} DISPATCH_TIMER;

// Task ids of the dispatch table.
inline constexpr int TASK_ID_MAIN = 1;
inline constexpr int TASK_ID_LINEGRAPH = 2;
inline constexpr int TASK_ID_SD = 3;

extern DISPATCH_MNG dispatch_mng[];
extern DISPATCH_TIMER dispatch_timer_mng[TASK_CATEGORY_NUM];

// 0: switch now (the main loop runs the SD writer, or the writer returns to
// the main loop); -1: go on.
int task_dispatch_sd_logging(int task_id);
int task_dispatch_forced_sd();
int task_dispatch_forced_main();
int terminate_sd_write_task();
int task_wakeup(int task_id);
int task_suspend(int task_id);
// Where a long step of the line-graph thread lets the main loop run one
// pass (kernel/main_turn.h); nothing on other threads. -1.
int task_dispatch();
int task_dispatch_forced();
int disp_task(int task_id);
int check_wakeup();
DISPATCH_MNG* search_dispatch_table(int task_id);
int start_disp_timer(TASK_CATEGORY_ID category);
BOOL is_sd_disp_task_forced();
BOOL is_sd_not_disp_task();
