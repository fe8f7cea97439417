// Line graph parts, drawn by the line-graph thread. The main thread asks
// that thread to pause before it draws into the overlay canvas and to go on
// afterwards; the flags are polled by the thread.
#pragma once

#include "kernel/types.h"

// Pause and resume requests to the line-graph thread.
STATUS stop_draw_linegraph();
STATUS restart_draw_line_request();
// Drawing switches of the line-graph parts 0-3 of the current screen.
void set_linegraph_do_draw(int part, int flag);
void restart_draw_line_request_num(int part);
