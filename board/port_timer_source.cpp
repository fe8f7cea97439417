#include "board/port_timer_source.h"

#include <csignal>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {
std::once_flag started;
int start_error = 0;

void* raise_port_timer_signal(void*) {
    // The signal is taken by the port-timer thread's sigwait; it must never
    // be delivered here.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGRTMIN + 2);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pid_t self = ::getpid();
    for (;;) {
        struct timespec ts = {0, PORT_TIMER_SIGNAL_PERIOD_MS * 1000000L};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
        ::kill(self, SIGRTMIN + 2);
    }
    return nullptr;
}
}  // namespace

int board_start_port_timer_source() {
    std::call_once(started, [] {
        // Created with the signal blocked, so it is never delivered to this
        // thread even before it runs.
        sigset_t set, old;
        sigemptyset(&set);
        sigaddset(&set, SIGRTMIN + 2);
        pthread_sigmask(SIG_BLOCK, &set, &old);
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t th;
        start_error = pthread_create(&th, &attr, raise_port_timer_signal, nullptr);
        pthread_attr_destroy(&attr);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    });
    return start_error;
}
