// Display step of a main-loop pass: canvas flush and backlight.
#pragma once

#include "kernel/types.h"

// The LCD is turned by 180 degrees.
extern BOOL is_lcd_halfturn;

int draw_display(int event);

// Asks for the backlight to be switched on at the next pass (1) or
// withdraws the request (0).
void post_backlight_on(int flag);
