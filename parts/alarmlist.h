// Alarm list widget: its guidance window.
#pragma once

#include "kernel/touch.h"
#include "kernel/types.h"

// Start-up of the widget; the cursor cancel timer of each main-loop pass.
STATUS init_alarmlist_first();
int alarmlist_check_canceltimer();

// The alarm guide window is shown.
extern BOOL alarmlist_guide_state;
// The guide window: presses inside its touch area do not reach switches.
typedef struct _ALARMLIST_GUIDE {
    TOUCH_AREA touch;
} ALARMLIST_GUIDE;
extern ALARMLIST_GUIDE alarmlist_guide;
// Draws the alarm guide into the overlay canvas and forwards it.
STATUS draw_alarmlist_guide();

// Settings of the list part of the current screen that others read.
typedef struct _ALARMLIST_SETTING {
    uchar rows;  // rows shown, 1 or more
} ALARMLIST_SETTING;
extern ALARMLIST_SETTING alarmlist_common;
// List position shown in row 1 (the page start).
extern int32_t alarmlist_index;
// Resets the list's per-screen state (cursor, scroll, guidance, cancel
// timer); also when the screen compiler discards a list's entries.
STATUS init_alarmlist_use();
