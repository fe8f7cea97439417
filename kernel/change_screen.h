// Screen change: requests and the three-event pipeline of the main loop.
#pragma once

#include "kernel/types.h"

// An in-place redraw of the current screen runs.
extern BOOL is_chgscr_redrawing;
// Touches are held back while a momentary-off redraw runs.
extern BOOL is_touch_reserve_redrawing;

STATUS init_change_screen();
int send_screen_number(uint16_t scr);
int change_screen(uint16_t scr);
int scan_screen_changed();
int set_change_menu(RUN_MODE run_mode, uint16_t scr);
// An in-place redraw has been requested.
extern BOOL is_chgscr_for_redraw;
// 1 while a requested screen change has not been performed yet.
BOOL is_post_change_screen();

// Requests a screen; -1 while a forced showing runs.
int set_change_screen(uint16_t scr);

// Redraws the current screen in place (language change, recovery); 0.
int chgscr_for_redraw();
// The screen shown before the current keyboard window (0xFFFF none); the
// call forgets it.
uint16_t get_prev_keyboard_screen();
