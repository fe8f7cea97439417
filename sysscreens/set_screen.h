// Operations of the settings, clock, LCD and test screens that other
// modules and the tests reach besides the scan handlers of
// sysscreen_func.h. Main-loop thread only unless said otherwise.
#pragma once

#include <atomic>

#include "kernel/types.h"

// A calibration step shown on the calibration screen back to the step.
int dev_to_touch_point(int value);
// The PLC backup location of word 182 (1: the panel's backup folder).
int get_backup_location();
void set_backup_location(int location);
// Resets the calibration failure counter, the memory-clear pass flags and
// the one-time fill of the memory-clear screen.
void init_set_screen();

// The shipment LCD settings (the factory file, else the defaults) become
// the working values; the brightness is applied.
void load_set_lcd_shipment();
// Moves the clock words to the nearest whole minute.
void adjust_time();
// Clears the clock-changed flag (a new clock was taken by the logging).
void clear_changed_rtc();

// The backlight test's cycle (any thread): a test thread reads and ends
// it, the main loop starts and stops it.
void backlight_test_tick();
// Resets the test screens' module state (sound test, touch debug, one-time
// flags); the backlight test thread, once started, stays.
void init_test_screen();
// The LCD test: red, green and blue fills and white straight into the LCD
// frame memory, each held until the next touch.
void test_lcd();
