// Line graphs and the line history: the control-device handshake, trigger
// sampling and the run time of a line graph part.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS get_linegraph_lump_value(uchar* entry);  // 0x18
STATUS check_linegraph_hist_pause(uchar* entry);  // 0x19
STATUS check_linegraph_lump_update(uchar* entry);  // 0x1A
STATUS check_line_ctrl_device(uchar* entry);  // 0x1E
STATUS check_line_trig_device(uchar* entry);  // 0x1F
STATUS get_linegraph_max_value(uchar* entry);  // 0x21
STATUS get_linegraph_min_value(uchar* entry);  // 0x22
STATUS set_linegraph_revblink(uchar* entry);  // 0x7F
STATUS draw_linegraph_forced(uchar* entry);  // 0xA2
