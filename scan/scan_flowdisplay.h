// Flowing display: the start-device watcher, the scroll step and the
// redraw after a screen change.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_flowdisplay_device(uchar* entry);  // 0x24
STATUS draw_flowdisplay_device(uchar* entry);  // 0x7D
STATUS draw_flowdisplay_chgscreen(uchar* entry);  // 0x9B
