// One pass of the main loop and its per-pass watchers.
#pragma once

#include "kernel/types.h"

// Runs one pass: status step, one event, its dispatch, the watchers, the
// display step and the SD writer's slice. Returns the event of the pass.
// The pass holds the main loop's turn (kernel/main_turn.h).
int main_loop_pass();
// Passes in a row with nothing to do before the idle loop naps, and the
// longest nap (ms): the longest an outside change that no thread announces
// waits for the loop.
constexpr int MAIN_NAP_AFTER_IDLE_PASSES = 2;
constexpr long MAIN_NAP_MAX_MS = 10;

// Gives the processor away after a pass that had nothing to do, so that an
// idle panel does not spin: to the next millisecond for the first few idle
// passes, then a nap until the next timer is due or another thread wakes
// the loop (kernel/main_wake.h).
void main_loop_idle(int event);
// How main_loop_idle waits after a pass with `event`: 0 not at all, 1 to the
// next millisecond, more: a nap of that many milliseconds that a wake-up
// ends early. Counts the idle passes in a row.
long get_main_loop_idle_ms(int event);

int watch_others();
int watch_screen_parts();
int watch_others2();
BOOL is_need_clear_device_flag(int event);
