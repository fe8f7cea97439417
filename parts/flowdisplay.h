// Flowing message: a pre-rendered text scrolled through its own strip
// (memory-map area 4), which the compositor lays over the screen band.
#pragma once

#include "graphics/graphics_types.h"
#include "kernel/types.h"

// Flowing-message strip for the orientation.
void set_flow_draw_rect(void);
// With scroll 0 draws the running flowing message again.
STATUS draw_flowdisplay_main(int num, int scroll);
// Start-up of the flowing message.
STATUS init_flowdisplay_use();
// 1 when flowing messages exist and one is being shown.
BOOL is_there_flowdisplay();
// The base colour of flowing messages (a screen's background colour).
STATUS init_flowdisplay_basecolor(const RGB* rgb);
