// Custom parts: the watcher of a part whose attribute-change device
// replaces its variant.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_customparts_device(uchar* entry);  // 0x2D
