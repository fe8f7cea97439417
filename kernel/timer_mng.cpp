// Millisecond software timers, stop watches, the tick thread and the
// port-timer thread.
#include "kernel/timer_mng.h"

#include "board/board_cpu.h"
#include "board/port_timer_source.h"
#include "kernel/hardware.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_com.h"
#include "store/machine_config.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>

std::atomic<TIMER_COUNT> app_timer_cnt{0};
TIMER_TABLE timer_table[TIMER_TABLE_NUM];
STOP_WATCH stop_watch[STOP_WATCH_NUM];

namespace {
timer_t timerid;

// Slots and stop watches are claimed and released by the main loop and by
// worker threads (line graph, LAN search, network-setting client): claiming
// and releasing are serialised so that two threads never get the same slot
// and a release never races a claim. The tick never takes this lock.
std::mutex timer_lock;
// Serialises the setters of the count (the tick thread and start-up).
std::mutex count_lock;

bool is_valid_timer_id(TIMER_ID id) { return id > 0 && id < TIMER_TABLE_NUM; }

TIMER_COUNT now_cnt() { return app_timer_cnt.load(std::memory_order_relaxed); }

// Sets timeup_cnt = base + span (modulo 2^32) and rotate to the overflow.
void set_timeup(TIMER_TABLE& t, TIMER_COUNT base, uint64_t span) {
    uint64_t sum = uint64_t(base) + span;
    t.timeup_cnt = TIMER_COUNT(sum);
    t.rotate = sum > 0xFFFFFFFFull ? TRUE : FALSE;
}

// Arms a slot from now with `interval` (the period is left to the caller).
void arm_timer(TIMER_TABLE& t, TIMER_COUNT interval) {
    TIMER_COUNT now = now_cnt();
    t.start_cnt = now;
    set_timeup(t, now, interval);
    t.is_use = TRUE;
}

void release_slot(TIMER_TABLE& t) {
    std::lock_guard<std::mutex> guard(timer_lock);
    t.timeup_cnt = 0;
    t.is_use = FALSE;
    t.start_cnt = 0;
}

// The expiry test shared by every poll; `now` is read once by the caller.
// Handles the wrap of the count first: a deadline beyond the wrap is
// running until the count has wrapped, after which the period is measured
// from the first poll behind the wrap.
bool is_timer_running(TIMER_TABLE& t, TIMER_COUNT now) {
    if (t.rotate) {
        if (t.start_cnt <= now) return true;
        t.rotate = FALSE;
        t.start_cnt = now;
    }
    return t.start_cnt <= now && now < t.timeup_cnt;
}

void* signal_thread(void*);
void* timer_thread(void*);
}  // namespace

void set_app_timer_cnt() {
    // The clock is read and the count stored in one step: a tick that read
    // the clock just before another setter must not store its older count
    // after the newer one, which would put the count back by a millisecond.
    std::lock_guard<std::mutex> guard(count_lock);
    struct timespec ts;
    if (read_monotonic_clock(&ts) != 0) return;
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    app_timer_cnt.store(TIMER_COUNT(ms), std::memory_order_relaxed);
}

TIMER_COUNT read_timer_clock() {
    struct timespec ts;
    if (read_monotonic_clock(&ts) != 0) return now_cnt();
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return TIMER_COUNT(ms);
}

void timer_signal_handler(int /*signo*/) {
    int saved = errno;
    set_app_timer_cnt();
    errno = saved;
}

struct timespec next_whole_ms() {
    struct timespec t = clock_deadline(0);
    t.tv_nsec = (t.tv_nsec / 1000000L + 1) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

void sleep_to_next_ms() {
    const struct timespec t = next_whole_ms();
    while (sleep_until(t) == EINTR) {
    }
}

STATUS init_signal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGRTMIN + 1);
    sigaddset(&set, SIGRTMIN + 2);
    sigaddset(&set, SIGPIPE);
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0 ? OK : NG;
}

STATUS init_timer() {
    {
        std::lock_guard<std::mutex> guard(timer_lock);
        for (int i = 1; i < TIMER_TABLE_NUM; ++i) {
            timer_table[i].timeup_cnt = 0;
            timer_table[i].is_use = FALSE;
            timer_table[i].start_cnt = 0;
        }
    }
    set_app_timer_cnt();
    init_stop_watch();

    // The two signal threads and the tick timer live as long as the
    // process: a second start-up reuses them rather than adding a pair of
    // threads and another 1 kHz timer each time.
    static bool threads_started = false;
    static bool timer_made = false;
    if (!threads_started) {
        thread_t th;
        int err = thread_create(&th, 1, THREAD_STACK_SIZE, timer_thread, nullptr);
        if (err == 0) err = thread_create(&th, 1, THREAD_STACK_SIZE, signal_thread, nullptr);
        if (err != 0) {
            put_message("%s(): thread_create() - %s", "init_timer", strerror(err));
            return NG;
        }
        threads_started = true;
    }

    if (!timer_made) {
        struct sigevent sev;
        std::memset(&sev, 0, sizeof sev);
        sev.sigev_notify = SIGEV_SIGNAL;
        sev.sigev_signo = SIGRTMIN + 1;
        if (timer_create(CLOCK_MONOTONIC, &sev, &timerid) != 0) {
            put_message("timer_create(): %s", strerror(errno));
            return NG;
        }
        timer_made = true;
    }
    // Every millisecond, on the whole milliseconds of the clock (see
    // sleep_to_next_ms).
    struct itimerspec its;
    its.it_value = next_whole_ms();
    its.it_interval.tv_sec = 0;
    its.it_interval.tv_nsec = 1000000;
    if (timer_settime(timerid, TIMER_ABSTIME, &its, nullptr) != 0) {
        put_message("timer_settime(): %s", strerror(errno));
        return NG;
    }
    // The board's stand-in for the outside source of the port-timer signal.
    board_start_port_timer_source();
    return OK;
}

STATUS start_timer() { return OK; }
STATUS pause_timer() { return OK; }

TIMER_ID start_expire_timer(uchar tm_type, TIMER_COUNT tm_cnt) {
    {
        std::lock_guard<std::mutex> guard(timer_lock);
        for (int i = 1; i < TIMER_TABLE_NUM; ++i) {
            TIMER_TABLE& t = timer_table[i];
            if (t.is_use) continue;
            arm_timer(t, tm_cnt);
            t.intrvl_cnt = tm_type == TIMER_CYCLIC ? tm_cnt : 0;
            return i;
        }
    }
    put_message("Timer table is full !! (%d entries)", TIMER_TABLE_NUM);
    return -1;
}

BOOL is_expired_timer(TIMER_ID id) {
    if (!is_valid_timer_id(id)) return FALSE;
    TIMER_TABLE& t = timer_table[id];
    if (!t.is_use || is_timer_running(t, now_cnt())) return FALSE;
    if (t.intrvl_cnt != 0) {
        arm_timer(t, t.intrvl_cnt);
    } else {
        release_slot(t);
    }
    return TRUE;
}

BOOL is_expired_timer_no_restart(TIMER_ID id) {
    if (!is_valid_timer_id(id)) return FALSE;
    TIMER_TABLE& t = timer_table[id];
    if (!t.is_use || is_timer_running(t, now_cnt())) return FALSE;
    if (t.intrvl_cnt != 0) {
        t.start_cnt = now_cnt();
        set_timeup(t, t.timeup_cnt, t.intrvl_cnt);
    } else {
        release_slot(t);
    }
    return TRUE;
}

BOOL is_expired_timer_check(TIMER_ID id) {
    if (!is_valid_timer_id(id)) return FALSE;
    TIMER_TABLE& t = timer_table[id];
    if (!t.is_use) return FALSE;
    return is_timer_running(t, now_cnt()) ? FALSE : TRUE;
}

int get_timer_expired_cnt(TIMER_ID id) {
    if (!is_valid_timer_id(id)) return 0;
    TIMER_TABLE& t = timer_table[id];
    if (!t.is_use || t.intrvl_cnt == 0) return 0;
    TIMER_COUNT now = now_cnt();
    if (is_timer_running(t, now)) return 0;
    // Whole periods since the start of the period that just ended, counted
    // modulo 2^32 so that a period that began before the wrap of the count
    // is measured correctly.
    TIMER_COUNT s = t.timeup_cnt - t.intrvl_cnt;
    TIMER_COUNT passed = now - s;
    TIMER_COUNT n = passed / t.intrvl_cnt;
    t.start_cnt = s;
    set_timeup(t, s, uint64_t(t.intrvl_cnt) * (uint64_t(n) + 1));
    return int(n);
}

STATUS change_timer_interval(TIMER_ID id, TIMER_COUNT tm_cnt) {
    if (!is_valid_timer_id(id)) return NG;
    TIMER_TABLE& t = timer_table[id];
    std::lock_guard<std::mutex> guard(timer_lock);
    arm_timer(t, tm_cnt);
    if (t.intrvl_cnt != 0) t.intrvl_cnt = tm_cnt;
    return OK;
}

STATUS change_timer_interval_no_restart(TIMER_ID id, TIMER_COUNT tm_cnt, BOOL minus) {
    if (!is_valid_timer_id(id)) return NG;
    TIMER_TABLE& t = timer_table[id];
    std::lock_guard<std::mutex> guard(timer_lock);
    if (minus == 1) {
        if (t.timeup_cnt < tm_cnt) t.rotate = FALSE;
        t.timeup_cnt -= tm_cnt;
        if (t.intrvl_cnt != 0) t.intrvl_cnt -= tm_cnt;
    } else {
        set_timeup(t, t.timeup_cnt, tm_cnt);
        if (t.intrvl_cnt != 0) t.intrvl_cnt += tm_cnt;
    }
    t.is_use = TRUE;
    return OK;
}

TIMER_COUNT get_timer_interval(TIMER_ID id) {
    if (!is_valid_timer_id(id)) return 0;
    return timer_table[id].intrvl_cnt;
}

STATUS kill_timer(TIMER_ID id) {
    if (!is_valid_timer_id(id)) return NG;
    release_slot(timer_table[id]);
    return OK;
}

BOOL check_cycle_timer(TIMER_ID* id, TIMER_COUNT tm_cnt) {
    // A failed start leaves -1 behind; treat it like "no timer yet" so that
    // the next call tries again instead of indexing with it.
    if (*id <= 0) {
        *id = start_expire_timer(TIMER_CYCLIC, tm_cnt);
        if (*id < 0) *id = 0;
        return FALSE;
    }
    if (is_expired_timer(*id)) {
        kill_timer(*id);
        *id = 0;
        return TRUE;
    }
    return FALSE;
}

long get_rest_time(TIMER_ID id) {
    if (!is_valid_timer_id(id)) return 0;
    // The modular difference taken as signed: correct across the wrap and
    // the same on 32-bit and 64-bit longs.
    return long(int32_t(timer_table[id].timeup_cnt - now_cnt()));
}

long get_rest_to_next_timeup(long limit) {
    const TIMER_COUNT now = now_cnt();
    long best = limit;
    for (int i = 1; i < TIMER_TABLE_NUM; ++i) {
        const TIMER_TABLE& t = timer_table[i];
        if (!t.is_use) continue;
        // Running as is_timer_running sees it, without its wrap book-keeping:
        // a deadline beyond the wrap waits for the wrap, and after it (the
        // count below the start) for the deadline.
        const bool running = t.rotate ? t.start_cnt <= now || now < t.timeup_cnt
                                      : t.start_cnt <= now && now < t.timeup_cnt;
        if (!running) continue;
        const TIMER_COUNT rest = t.timeup_cnt - now;
        if (long(rest) < best) best = long(rest);
    }
    return best;
}

STATUS init_stop_watch() {
    std::lock_guard<std::mutex> guard(timer_lock);
    for (auto& w : stop_watch) {
        w.start = 0;
        w.is_use = FALSE;
    }
    return OK;
}

int start_stop_watch() {
    std::lock_guard<std::mutex> guard(timer_lock);
    for (int i = 0; i < STOP_WATCH_NUM; ++i) {
        if (stop_watch[i].is_use) continue;
        stop_watch[i].is_use = TRUE;
        stop_watch[i].start = now_cnt();
        return i;
    }
    return -1;
}

TIMER_COUNT get_lap_time(int id) {
    if (id < 0 || id >= STOP_WATCH_NUM) return 0;
    return now_cnt() - stop_watch[id].start;
}

TIMER_COUNT stop_stop_watch(int id) {
    if (id < 0 || id >= STOP_WATCH_NUM) return 0;
    TIMER_COUNT lap = get_lap_time(id);
    std::lock_guard<std::mutex> guard(timer_lock);
    stop_watch[id].is_use = FALSE;
    return lap;
}

void port_timer_step() {
#if PANEL_MODEL == MODEL_QV350
    sio0_timer();
#else
    // The station table's copy of the slot's port, taken from the machine
    // configuration when the table is filled: the main loop clears and
    // reloads both while this thread runs.
    switch (get_cur_plc_port_kind()) {
    case 1:
        sio0_timer();
        break;
    case 2:
        ether_plc_timer();
        break;
    default:
        break;
    }
#endif
}

namespace {
// The tick thread: takes each SIGRTMIN+1 (blocked in every thread) as it
// comes and runs the tick handler, one system call a tick.
void* signal_thread(void*) {
    board_place_device_thread(BOARD_TICK_THREAD);
    sigset_t set;
    if (sigemptyset(&set) != 0) {
        put_message("sigemptyset : %s", strerror(errno));
        return nullptr;
    }
    if (sigaddset(&set, SIGRTMIN + 1) != 0) {
        put_message("sigaddset : %s", strerror(errno));
        return nullptr;
    }
    for (;;) {
        int sig = 0;
        int err = sigwait(&set, &sig);
        if (err != 0) {
            put_message("sigwaitinfo : %s", strerror(err));
            continue;
        }
        if (sig == SIGRTMIN + 1) timer_signal_handler(sig);
    }
    return nullptr;
}

void* timer_thread(void*) {
    board_place_device_thread(BOARD_PORT_TIMER_THREAD);
    sigset_t set;
    if (sigemptyset(&set) != 0) {
        put_message("sigemptyset : %s", strerror(errno));
        return nullptr;
    }
    if (sigaddset(&set, SIGRTMIN + 2) != 0) {
        put_message("sigaddset : %s", strerror(errno));
        return nullptr;
    }
    for (;;) {
        int sig = 0;
        int err = sigwait(&set, &sig);
        if (err != 0) {
            put_message("sigwaitinfo : %s", strerror(err));
            continue;
        }
        if (sig != SIGRTMIN + 2) continue;
        port_timer_step();
    }
    return nullptr;
}
}  // namespace
