#include "board/board_stop.h"

#include <csignal>
#include <cstring>

namespace {
volatile sig_atomic_t stop_requested = 0;

void on_stop_signal(int) { stop_requested = 1; }
}  // namespace

void board_catch_stop_signals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

bool board_stop_requested() { return stop_requested != 0; }
void board_request_stop() { stop_requested = 1; }
void board_clear_stop_request() { stop_requested = 0; }
