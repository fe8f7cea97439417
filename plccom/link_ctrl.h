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

// The token is addressed to this panel; the link is held through a touch.
extern BOOL is_to_own_token;
extern BOOL touch_occupied;
// The link-area words; word 1 holds one running bit per unit 0-31.
extern uint32_t link_ctrl_value[4];

// No-communication time-out of the multi-panel link from the configuration
// and this panel's unit number.
STATUS set_noncom_time();
