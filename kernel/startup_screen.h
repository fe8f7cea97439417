// Start-up run modes: the start screen and the steps 1 to 10.
#pragma once

#include "kernel/types.h"

STATUS init_startup_screen();
int set_startup_screen();
// One step per main-loop pass; 0 advanced or nothing to do, -1 waiting.
int check_startup_screen();
// Device writes queued before run mode 4 and not yet answered.
extern int startup_device_cnt;
