// LCD, frame buffer and backlight.
#pragma once

#include "kernel/types.h"

// Switches the backlight on (1) or off (0).
STATUS set_backlight(int on);

// Maps the LCD frame memory; null when it cannot be had.
void* lcd_mem_alloc();
