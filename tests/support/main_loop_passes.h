// A test standing in for the main loop while background jobs run: it holds
// the main-loop turn, as the loop does, and gives it up between passes.
#pragma once

#include <functional>

#include "kernel/main_turn.h"
#include "wait.h"

// The turn given up between passes until `done` holds, looked at inside a
// pass as the loop would; false when it did not within `ms`. The caller
// holds the turn before and after.
inline bool main_passes_until(const std::function<bool()>& done, int ms) {
    give_main_turn();
    const bool ok = eventually(
        [&] {
            take_main_turn_for_pass();
            const bool now = done();
            give_main_turn();
            return now;
        },
        ms);
    take_main_turn_for_pass();
    return ok;
}
