// Services of the graphs, alarm lists and flowing messages that the
// compositor calls or reads and that are not built yet; their stand-in
// definitions are in parts_placeholders.cpp.
#pragma once

#include "kernel/types.h"

// The alarm guide window is shown.
extern BOOL alarmlist_guide_state;
// Draws the alarm guide into the overlay canvas and forwards it.
STATUS draw_alarmlist_guide();
// Pause and resume requests to the line-graph thread.
STATUS stop_draw_linegraph();
STATUS restart_draw_line_request();
// With scroll 0 draws the running flowing message again.
STATUS draw_flowdisplay_main(int num, int scroll);
