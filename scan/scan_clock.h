// Clocks: the PLC clock reference, the clock display and the system-time
// output, and the clock drawing.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_plc_clock_value(uchar* entry);  // 0x0F
STATUS check_clock_display(uchar* entry);  // 0x80
STATUS check_system_time(uchar* entry);  // 0x81
STATUS draw_clock(uchar* entry);  // 0x83
