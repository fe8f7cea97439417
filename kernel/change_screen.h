// Screen change: requests and the in-place redraw state.
#pragma once

#include "kernel/types.h"

// An in-place redraw of the current screen runs.
extern BOOL is_chgscr_redrawing;
// An in-place redraw has been requested.
extern BOOL is_chgscr_for_redraw;
// 1 while a requested screen change has not been performed yet.
BOOL is_post_change_screen();
