// PLACEHOLDERS: kernel services that other modules of the kernel will
// provide. Declared here until their own headers land; the definitions in
// kernel_placeholders.cpp do nothing visible and go when the real code
// arrives.
#pragma once

#include "kernel/lcd.h"
#include "kernel/types.h"

// Start-up: the RTC reported a lost clock at start.
BOOL is_battery_error();
// Real-time clock: weekday (0 Sunday) of a date, year 0-99 since 2000.
uchar get_wday(int year, int mon, int mday);
// Diagnostics: wait until the touch screen is released and pressed again.
int pause_plc(const char* msg);
