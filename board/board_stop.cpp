#include "board/board_stop.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {
// Set by the handler on whichever thread takes the signal, read by the
// main loop: a lock-free atomic, which a handler may store.
std::atomic<int> stop_requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

void on_stop_signal(int) {
    const int saved = errno;
    stop_requested.store(1);
    errno = saved;
}
}  // namespace

void board_catch_stop_signals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

bool board_stop_requested() { return stop_requested.load() != 0; }
void board_request_stop() { stop_requested = 1; }
void board_clear_stop_request() { stop_requested = 0; }
