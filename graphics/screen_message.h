// Timed pop-up message screens drawn over the current screen.
#pragma once

#include "kernel/types.h"

// The switch-disabled pop-up of the multi-panel link is wanted.
extern BOOL is_sw_disable_show;
STATUS init_screen_message();
// Draws the pop-up screen again and registers its overlay rectangle.
STATUS paint_screen_message();
