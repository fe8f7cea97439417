#include "board/port_timer_source.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>

namespace {
std::once_flag started;
int start_error = 0;
timer_t source;
}  // namespace

int board_start_port_timer_source() {
    std::call_once(started, [] {
        // A per-process timer raises the signal itself: nothing of the
        // process wakes for it but the port-timer thread that takes it.
        struct sigevent sev {};
        sev.sigev_notify = SIGEV_SIGNAL;
        sev.sigev_signo = SIGRTMIN + 2;
        if (timer_create(CLOCK_MONOTONIC, &sev, &source) != 0) {
            start_error = errno;
            return;
        }
        // First expiry on the next whole millisecond, then every period.
        struct itimerspec its {};
        its.it_interval.tv_nsec = PORT_TIMER_SIGNAL_PERIOD_MS * 1000000L;
        clock_gettime(CLOCK_MONOTONIC, &its.it_value);
        its.it_value.tv_nsec = (its.it_value.tv_nsec / 1000000L + 1) * 1000000L;
        if (its.it_value.tv_nsec >= 1000000000L) {
            its.it_value.tv_sec += 1;
            its.it_value.tv_nsec -= 1000000000L;
        }
        if (timer_settime(source, TIMER_ABSTIME, &its, nullptr) != 0) start_error = errno;
    });
    return start_error;
}
