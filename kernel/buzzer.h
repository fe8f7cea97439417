// The panel's buzzer: key click, double error beep, triple beep,
// continuous tone and silence. The device plays a pattern of on and off
// times by itself once started.
#pragma once

#include "kernel/types.h"

// Sound kinds of buzzer_set (any other value: one tone of that many ms).
inline constexpr uchar BEEP_KIND_OFF = 0;
inline constexpr uchar BEEP_KIND_CLICK = 0x60;
inline constexpr uchar BEEP_KIND_DOUBLE = 0xE0;
inline constexpr uchar BEEP_KIND_TRIPLE = 0xE1;
inline constexpr uchar BEEP_KIND_CONTINUOUS = 0xFF;

// The last sound requested through the beep operations.
extern volatile uchar buzzer_on_msec;

STATUS init_buzzer();
STATUS buzzer_init();
STATUS buzzer_set(uchar buzzer_kind);

void beep_x1();
void beep_x2();
extern "C" void beep_x3();
void beep_on();
extern "C" void beep_off();
void beep_msec(uchar msec);
void beep_power_down();
void beep_power_recovery();
extern "C" void wait_beep_off();
BOOL is_beep_on();
extern "C" BOOL is_conti_beep_on();
