// Multi-panel token link.
#pragma once

#include "kernel/types.h"

// 10 token due, above 0 exchange running.
extern int token_mode;
// -1 none, 1 occupying.
extern int link_occupied;

int init_link_ctrl();
int check_sw_disable();
STATUS start_touch_occupied();
