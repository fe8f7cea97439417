// Alarm list widget: its guidance window.
#pragma once

#include "kernel/types.h"

// The alarm guide window is shown.
extern BOOL alarmlist_guide_state;
// Draws the alarm guide into the overlay canvas and forwards it.
STATUS draw_alarmlist_guide();
// Resets the list's per-screen state (cursor, scroll, guidance, cancel
// timer); also when the screen compiler discards a list's entries.
STATUS init_alarmlist_use();
