// Wake-up of an idle main loop.
//
// A main loop with nothing to do naps until its next timer deadline (at
// most MAIN_NAP_MAX_MS) instead of waking every millisecond. A thread that
// hands the main loop something to do (a touch change, a received PLC or
// tool frame, a port-timer step, a card event, a posted event, power
// coming back) calls wake_main_loop() after publishing it, so the loop
// reacts at once rather than at the end of its nap.
//
// Any thread may call wake_main_loop(): it costs one atomic add, and one
// system call only while the main loop really naps. Header-only so that
// every module (and every test that links a few of them) can wake the loop
// without linking the loop itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// Bumped by every wake-up; the main loop naps only while it is unchanged
// since the start of its pass.
inline std::atomic<uint32_t> main_wake_seq{0};
// Set by the main loop while it naps.
inline std::atomic<bool> main_napping{false};

inline void wake_main_loop() {
    main_wake_seq.fetch_add(1, std::memory_order_seq_cst);
    if (main_napping.load(std::memory_order_seq_cst))
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&main_wake_seq), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Naps while main_wake_seq still holds `seq` (the count the pass began
// with), until the monotonic `deadline`, a wake-up or a signal; a count
// that has already moved ends it at once.
//
// The futex call takes its time-out in the kernel's native layout, two
// longs. The board's 32-bit build has a 64-bit time_t, so its struct
// timespec is wider: handed over as it is, the call would read the
// nanoseconds from the top half of the seconds (zero), the deadline would
// fall back to its whole second, and almost every nap would end at once,
// leaving the loop spinning through its passes.
inline void nap_until_woken(uint32_t seq, const timespec& deadline) {
    struct {
        long tv_sec;
        long tv_nsec;
    } until{static_cast<long>(deadline.tv_sec), deadline.tv_nsec};
    main_napping.store(true, std::memory_order_seq_cst);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&main_wake_seq), FUTEX_WAIT_BITSET_PRIVATE, seq, &until, nullptr,
            FUTEX_BITSET_MATCH_ANY);
    main_napping.store(false, std::memory_order_relaxed);
}
