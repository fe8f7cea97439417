// Input cursor of a data entry on a keyboard.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS operate_cursor(uchar* entry);  // 0x7E
