// Alarm list widget: its guidance window.
#pragma once

#include "kernel/types.h"

// The alarm guide window is shown.
extern BOOL alarmlist_guide_state;
// Draws the alarm guide into the overlay canvas and forwards it.
STATUS draw_alarmlist_guide();
