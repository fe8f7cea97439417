// Line graph parts, drawn by the line-graph thread. The main thread asks
// that thread to pause before it draws into the overlay canvas and to go on
// afterwards; the flags are polled by the thread.
#pragma once

#include "kernel/types.h"

// Start-up of the widget; the once-a-second update of the line-graph thread.
STATUS init_linegraph_first();
int check_linegraph();

// Pause and resume requests to the line-graph thread.
STATUS stop_draw_linegraph();
STATUS restart_draw_line_request();
// Drawing switches of the line-graph parts 0-3 of the current screen.
void set_linegraph_do_draw(int part, int flag);
void restart_draw_line_request_num(int part);

// A line-history group got a sample or was cleared: its graphs redraw
// (flag 1); the plot position of its graphs starts again after a clear. 0.
int set_linedata_changed_hist(int group, int flag);
int refresh_cur_plotpos(int group);
