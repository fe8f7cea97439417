// Flowing message: a pre-rendered text scrolled through its own strip
// (memory-map area 4), which the compositor lays over the screen band.
#pragma once

#include "kernel/types.h"

// Flowing-message strip for the orientation.
void set_flow_draw_rect(void);
// With scroll 0 draws the running flowing message again.
STATUS draw_flowdisplay_main(int num, int scroll);
