// Backlight: the watcher of the backlight settings.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_backlight(uchar* entry);  // 0x7B
