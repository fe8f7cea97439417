// Display step of a main-loop pass: canvas flush and backlight.
#pragma once

#include "kernel/types.h"

// The LCD is turned by 180 degrees.
extern BOOL is_lcd_halfturn;

int draw_display(int event);
