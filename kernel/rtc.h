// Real-time clock.
#pragma once

#include "kernel/types.h"

// Opens the RTC, then starts the software timers and the tick.
STATUS start_rtc();
BOOL is_rtc_down();
STATUS run_rtc(int mode);
STATUS check_rtc_running();
STATUS set_systime_from_rtc();

// Weekday (0 Sunday) of a date; year 0-99 since 2000, month 1-12.
uchar get_wday(int year, int mon, int mday);
