// Display step of a main-loop pass: canvas flush and backlight.
#pragma once

#include "kernel/types.h"

// The LCD is turned by 180 degrees.
extern BOOL is_lcd_halfturn;

// Flushes the canvas when this pass may, applies the configured half turn
// before the first flush and switches the backlight on when due; 0.
int draw_display(int event);
// 1 when this pass flushes the canvas.
BOOL is_need_flush_canvas(int event);
// A one-shot request of the error box to switch the backlight on at the
// next pass (1), or its withdrawal (0).
void post_backlight_on(BOOL flag);
// Start-up state of the display step (nothing shown yet).
STATUS init_draw_display();
