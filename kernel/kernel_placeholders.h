// PLACEHOLDERS: kernel services that other modules of the kernel will
// provide, declared here until their own headers land; the definitions in
// kernel_placeholders.cpp do nothing visible and go when the real code
// arrives.
#pragma once

#include "kernel/types.h"

void restart(int is_sys_copy);              // ends the process
void set_systemmenu_point(void);            // system-menu gesture corners for the orientation
void set_error_rect(void);                  // error box rectangle for the orientation
void set_put_rect(void);                    // diagnostic line rectangle for the orientation
void lcd_halfturn_setting(BOOL halfturn_flg, BOOL vertical_flg);
extern BOOL is_lcd_halfturn;

// Start-up: the RTC reported a lost clock at start.
BOOL is_battery_error();
// Real-time clock: weekday (0 Sunday) of a date, year 0-99 since 2000.
uchar get_wday(int year, int mon, int mday);
// Diagnostics: wait until the touch screen is released and pressed again.
int pause_plc(const char* msg);
