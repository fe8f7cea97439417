// Millisecond software timers, stop watches and the tick.
//
// One table of 48 timer slots serves every timed behaviour of the panel.
// Nothing is called back: an owner polls its timer ("has it expired?") on
// its next pass. The time base is app_timer_cnt, a 32-bit millisecond count
// of the monotonic clock refreshed every millisecond by a POSIX timer whose
// signal (SIGRTMIN+1) is handled on the tick thread; all arithmetic on it is
// modulo 2^32. A second thread waits for SIGRTMIN+2 and runs the timer step
// of the PLC port of the current station.
#pragma once

#include "kernel/clock.h"
#include "kernel/types.h"

#include <atomic>

typedef struct _TIMER_TABLE {
    TIMER_COUNT intrvl_cnt;  // period of a cyclic timer, 0 for one-shot
    TIMER_COUNT timeup_cnt;  // count at which the timer expires
    BOOL rotate;             // timeup_cnt lies beyond the next wrap of the count
    BOOL is_use;             // the slot is taken
    TIMER_COUNT start_cnt;   // count at which the current period began
} TIMER_TABLE;

typedef struct _STOP_WATCH {
    TIMER_COUNT start;
    BOOL is_use;
} STOP_WATCH;

inline constexpr int TIMER_TABLE_NUM = 48;
inline constexpr int STOP_WATCH_NUM = 5;
// tm_type of start_expire_timer.
inline constexpr uchar TIMER_CYCLIC = 1;
inline constexpr uchar TIMER_ONESHOT = 0;

// The current millisecond count. Written on the tick thread only (and by
// init_timer); lock-free, so a reader sees either the old or the new value.
extern std::atomic<TIMER_COUNT> app_timer_cnt;

extern TIMER_TABLE timer_table[TIMER_TABLE_NUM];
extern STOP_WATCH stop_watch[STOP_WATCH_NUM];

// Blocks SIGRTMIN+1, SIGRTMIN+2 and SIGPIPE in the calling thread. Called in
// the process's first thread before any other thread exists.
STATUS init_signal();
// Clears the table and stop watches, reads the count, starts the port-timer
// and tick threads and the 1 ms POSIX timer.
STATUS init_timer();
STATUS start_timer();
STATUS pause_timer();

TIMER_ID start_expire_timer(uchar tm_type, TIMER_COUNT tm_cnt);
BOOL is_expired_timer(TIMER_ID id);
BOOL is_expired_timer_no_restart(TIMER_ID id);
BOOL is_expired_timer_check(TIMER_ID id);
int get_timer_expired_cnt(TIMER_ID id);
STATUS change_timer_interval(TIMER_ID id, TIMER_COUNT tm_cnt);
STATUS change_timer_interval_no_restart(TIMER_ID id, TIMER_COUNT tm_cnt, BOOL minus);
TIMER_COUNT get_timer_interval(TIMER_ID id);
STATUS kill_timer(TIMER_ID id);
BOOL check_cycle_timer(TIMER_ID* id, TIMER_COUNT tm_cnt);
long get_rest_time(TIMER_ID id);
// Milliseconds until the first running timer of the table expires, or
// `limit` when none runs or none expires sooner. Timers that have expired
// already and wait for their owner's poll do not count. A hint for the idle
// main loop; it changes nothing in the table.
long get_rest_to_next_timeup(long limit);

STATUS init_stop_watch();
int start_stop_watch();
TIMER_COUNT get_lap_time(int id);
TIMER_COUNT stop_stop_watch(int id);

void set_app_timer_cnt();
void timer_signal_handler(int signo);

// Sleeps until the next whole millisecond of the monotonic clock. The tick
// fires on these moments too, and every thread that polls each millisecond
// (touch sampling, the power watch) waits with this, as the idle main loop
// ends its naps on a whole millisecond, so an idle processor is woken once
// a millisecond for all of them rather than once for each. A thread never
// polls less often than once a millisecond this way.
void sleep_to_next_ms();
// The next whole millisecond of the monotonic clock after now.
struct timespec next_whole_ms();

// One SIGRTMIN+2 of the port-timer thread: runs the timer step of the port
// kind that the current station's driver slot is configured for.
void port_timer_step();

// The millisecond count of the panel's monotonic clock (kernel/clock.h,
// steered by tests with set_timer_clock) read now, for a thread that times
// its own limits without the tick (modulo 2^32 like app_timer_cnt). The
// tick reads the same clock.
TIMER_COUNT read_timer_clock();
