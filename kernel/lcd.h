// LCD, frame buffer and backlight.
#pragma once

#include "kernel/types.h"

// Switches the backlight on (1) or off (0).
STATUS set_backlight(int on);

// Brightness level 0-14 (QV350: 0-63) through the backlight table of the
// current colour.
STATUS set_brightness(int level);
// Backlight colour in use (0 dark, 1-3 a row of the table), whether the
// current screen's backlight blinks, and the brightness level.
extern BYTE machine_info_backlightcolor;
extern BOOL machine_info_backlightblink;
extern BYTE machine_info_brightness;

// Maps the LCD frame memory; null when it cannot be had.
void* lcd_mem_alloc();
