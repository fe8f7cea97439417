// One-second countdown channels.
#pragma once

#include "kernel/types.h"

inline constexpr int COUNTDOWN_CHANNELS = 16;
// Channel state: cyclic 1000 ms timer (-1 idle), seconds elapsed, seconds left.
extern TIMER_ID counter_1s_tmid[COUNTDOWN_CHANNELS];
extern uint16_t counter_1s[COUNTDOWN_CHANNELS];
extern uint16_t counter_1s_down[COUNTDOWN_CHANNELS];
// A run mode with a system screen stopped running channels; the next scan
// re-reads the control word.
extern uint8_t counter_1s_down_system_menu_stop;
extern uint8_t counter_1s_down_restart;
// The countdown step of the status step.
extern "C" int check_1s_timer();

// Handler of the countdown control entry of the watch segment (its
// reference device and byte count are used). 0.
int check_countdown_ctrl_device(uchar* entry);
