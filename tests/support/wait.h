// Waiting on the panel's own threads (a port thread, a simulator) from a
// test: polls a condition instead of sleeping a fixed time.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

// Polls a condition; false when it did not come true within a generous
// bound. The first looks follow each other closely, so that what comes at
// once is seen at once; then the pause doubles up to POLL_MAX, so that a
// long wait does not keep a core busy evaluating the condition (many read
// a file, a picture or a simulator's whole request log) while the panel
// under test needs that core, most of all under an emulator.
inline bool eventually(const std::function<bool()>& cond, int ms = 5000) {
    constexpr std::chrono::microseconds POLL_FIRST{200}, POLL_MAX{2000};
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto pause = POLL_FIRST;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, POLL_MAX);
    }
    return cond();
}
