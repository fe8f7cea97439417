// Where the device threads that wake on the millisecond grid run on the
// host board.
//
// The panel's board has one core: the tick thread, the touch sampling
// thread and the power watch all wake on the same whole millisecond on
// that core, so one timer interrupt and one wake from idle serve all
// three. On a multi-core host the scheduler spreads them over three cores
// and each pays its own wake from idle every millisecond, which triples
// what an idle panel costs. The host board therefore keeps them on one
// CPU: the one the first of them starts on, read at run time, so that
// panels started side by side (the tests start many) spread over the
// machine. The port-timer thread joins them: the board's source of its
// signal fires on the same grid (board/port_timer_source.h), so its wake
// falls in a tick's. Only these threads are placed; the main loop and
// every other thread keep the process's own CPUs.
//
// Each of them calls board_place_device_thread once, first thing in its
// body. The name lets tools and tests tell the threads apart. A placement
// that fails leaves the thread where the scheduler put it: the threads'
// work is the same either way.
//
// On the panel itself (the armhf build) this is nothing at all.
// Header-only, so that every program linking one of these threads'
// modules gets it without linking the board's stand-ins.
#pragma once

#if !defined(__arm__)
#include <atomic>
#include <pthread.h>
#include <sched.h>
#endif

// Names of the threads as the host board gives them (at most 15
// characters, the kernel's limit).
inline constexpr const char* BOARD_TICK_THREAD = "qv_tick";
inline constexpr const char* BOARD_TOUCH_THREAD = "qv_touch";
inline constexpr const char* BOARD_POWER_THREAD = "qv_power";
inline constexpr const char* BOARD_PORT_TIMER_THREAD = "qv_port_timer";
// Named only, not placed: the serial PLC port's receive thread.
inline constexpr const char* BOARD_PLC_SERIAL_THREAD = "qv_plc_serial";

#if defined(__arm__)

inline void board_place_device_thread(const char* /*name*/) {}
inline void board_name_thread(const char* /*name*/) {}

#else

// The CPU the placed threads share; -1 until the first one starts.
inline std::atomic<int> board_device_thread_cpu{-1};

// Names the calling thread and leaves it where the scheduler puts it.
inline void board_name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

inline void board_place_device_thread(const char* name) {
    board_name_thread(name);
    int cpu = board_device_thread_cpu.load();
    if (cpu < 0) {
        const int mine = sched_getcpu();
        if (mine < 0) return;
        // The first thread to get here chooses; a later one joins it.
        if (board_device_thread_cpu.compare_exchange_strong(cpu, mine)) cpu = mine;
    }
    if (cpu >= CPU_SETSIZE) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

#endif
