// One pass of the main loop and its per-pass watchers.
#pragma once

#include "kernel/types.h"

// Runs one pass: status step, one event, its dispatch, the watchers, the
// display step and the SD writer's slice. Returns the event of the pass.
int main_loop_pass();
// Gives the processor away for a moment after a pass that had nothing to
// do, so that an idle panel does not spin.
void main_loop_idle(int event);

int watch_others();
int watch_screen_parts();
int watch_others2();
BOOL is_need_clear_device_flag(int event);
