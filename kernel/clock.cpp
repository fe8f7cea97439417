// The monotonic clock, deadlines, semaphore waits and sleeps.
#include "kernel/clock.h"

#include <atomic>
#include <cerrno>

namespace {
int read_kernel_clock(struct timespec* ts) { return clock_gettime(CLOCK_MONOTONIC, ts); }

std::atomic<TIMER_CLOCK_READ> clock_reader{read_kernel_clock};

constexpr long NSEC_PER_SEC = 1000000000L;
}  // namespace

void set_timer_clock(TIMER_CLOCK_READ read) { clock_reader.store(read != nullptr ? read : read_kernel_clock); }

int read_monotonic_clock(struct timespec* ts) { return clock_reader.load()(ts); }

timespec clock_deadline(long ms) {
    timespec deadline{};
    read_kernel_clock(&deadline);
    if (ms < 0) ms = 0;
    deadline.tv_sec += ms / 1000;
    // Both parts are below one second, so their sum stays under two and a single carry is enough.
    // From 10 s 700000000 ns, 1500 ms gives 11 s 1200000000 ns, carried to 12 s 200000000 ns.
    deadline.tv_nsec += (ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= NSEC_PER_SEC) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= NSEC_PER_SEC;
    }
    return deadline;
}

int wait_sem_until(sem_t* sem, const timespec& deadline) {
    return sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) == 0 ? 0 : errno;
}

// clock_nanosleep returns the error number itself, unlike sem_clockwait above, which reports
// through errno. TIMER_ABSTIME lets a caller repeat an interrupted sleep with the same deadline
// without lengthening it.
int sleep_until(const timespec& deadline) {
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

int sleep_ms(long ms) { return sleep_until(clock_deadline(ms)); }
