// Bar graphs: the value watcher and the drawing.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_bargraph_value(uchar* entry);  // 0x11
STATUS draw_bargraph(uchar* entry);  // 0x8B
