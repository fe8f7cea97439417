// Services of the graphs, alarm lists and flowing messages that are not
// built yet; their stand-in definitions are in parts_placeholders.cpp.
#pragma once

#include "kernel/types.h"

void set_flow_draw_rect(void);              // flowing-message strip for the orientation

// The alarm guide window is shown.
extern BOOL alarmlist_guide_state;
// Draws the alarm guide into the overlay canvas and forwards it.
STATUS draw_alarmlist_guide();
// Pause and resume requests to the line-graph thread.
STATUS stop_draw_linegraph();
STATUS restart_draw_line_request();
// With scroll 0 draws the running flowing message again.
STATUS draw_flowdisplay_main(int num, int scroll);
// Drawing switches of the line-graph parts 0-3 of the current screen.
void set_linegraph_do_draw(int part, int flag);
void restart_draw_line_request_num(int part);
