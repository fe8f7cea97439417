// Touch sampling, calibration and touch events.
#pragma once

#include "graphics/graphics_types.h"
#include "kernel/types.h"

// A rectangle of the touch screen in canvas coordinates, both corners
// included.
typedef struct _TOUCH_AREA {
    POINT start;  // left, top
    POINT end;    // right, bottom
} TOUCH_AREA;

// 1 pressed, 0 released (written by the sampling thread).
extern volatile uint8_t touch_status;
// A screen change or task run began while a press was held.
extern BOOL screen_changed_touch;

STATUS init_touch();
BOOL is_touch_on();
BOOL is_touch_off();
void restore_touch_val();
