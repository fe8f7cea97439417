// Screen change: requests and the three-event pipeline of the main loop.
//
// A request sets the target number and posts event 1; event 1 reports the
// number to the PLC and puts event 2 at the head of the queue; event 2 tears
// the old screen down and loads the new one; the event manager returns
// event 3 once the first complete read cycle of the new screen is in, and
// event 3 ends the change and lets the task table draw the screen.
#pragma once

#include "kernel/types.h"

// Screen numbers of the status screens.
inline constexpr uint16_t SCRNO_TRANSFER = 0xE100;
inline constexpr uint16_t SCRNO_TRANSFER2 = 0xE101;
inline constexpr uint16_t SCRNO_NO_DATA = 0xE102;
inline constexpr uint16_t SCRNO_UNDEFINED = 0xE103;
inline constexpr uint16_t SCRNO_TABLE_FULL = 0xE104;
inline constexpr uint16_t SCRNO_MEMORY_CLEARED = 0xE105;
inline constexpr uint16_t SCRNO_LOAD_ERROR = 0xE106;
inline constexpr uint16_t SCRNO_NO_DRIVER = 0xE108;
inline constexpr uint16_t SCRNO_LINK_WAITING = 0xE113;
inline constexpr uint16_t SCRNO_BATTERY = 0xE005;
inline constexpr uint16_t SCRNO_SD_MENU_TOP = 0xE006;
inline constexpr uint16_t SCRNO_SD_MENU_TOP2 = 0xE01A;
inline constexpr uint16_t SCRNO_SYSMENU_TOP = 0xE0FF;

// Classes of screen numbers.
constexpr bool is_user_screen(uint16_t n) { return n <= 1023; }
constexpr bool is_sysmenu_screen(uint16_t n) { return n >= 0xE000 && n <= 0xE0FF; }
constexpr bool is_status_screen(uint16_t n) { return n >= 0xE100 && n <= 0xE12F; }
// The login windows and the password-change windows (the operator
// security's screens, named here for every module that classes screens).
constexpr bool is_login_screen(uint16_t n) { return n >= 0xE400 && n <= 0xE40F; }
constexpr bool is_change_password_screen(uint16_t n) {
    return (n >= 0xE200 && n <= 0xE201) || (n >= 0xE300 && n <= 0xE30F);
}
constexpr bool is_transfer_screen(uint16_t n) { return n == SCRNO_TRANSFER || n == SCRNO_TRANSFER2; }
constexpr bool is_window_screen(uint16_t n) {
    return is_change_password_screen(n) || (n >= 0xE210 && n <= 0xE212) || is_login_screen(n);
}
constexpr bool is_monitor_screen(uint16_t n) { return n >= 0xE500 && n <= 0xE513; }
constexpr bool is_keyboard_screen(uint16_t n) { return (n & 0xF0FF) == 0xF0FF; }
constexpr bool is_user_keyboard_screen(uint16_t n) { return is_keyboard_screen(n) && n <= 0xF7FF; }

// An in-place redraw of the current screen is requested / runs.
extern BOOL is_chgscr_for_redraw;
extern BOOL is_chgscr_redrawing;
// Keep the redraw state over the next screen-shown step.
extern BOOL is_reserve_chgscr_redraw;
// Momentary switches were already released for this redraw.
extern BOOL is_chgscr_redraw_cancel_momentary;
// Touches are held back while a momentary-off redraw runs.
extern BOOL is_touch_reserve_redrawing;
// The battery screen takes the system-menu touch.
extern BOOL is_sysmenu_touch;
// Event 2 is posted and the change has not reached its third step yet.
extern BOOL changing_phase2;

STATUS init_change_screen();

// Requests ----------------------------------------------------------------------------
// Requests a screen; -1 while a forced showing runs.
extern "C" int set_change_screen(uint16_t scr);
// Requests a screen even while a forced showing runs; -1 while the PC tool
// draws a transferred screen, or when a change runs and the request queue
// is full. While a change runs a request waits for its end, except a
// transfer screen, which takes the change over.
int set_change_screen_forced(uint16_t scr);
// Requests the current screen again, with the line-graph thread detached.
int set_change_screen_halttask();
// Enters a menu run mode with its screen; -1 (nothing done) while another
// run-mode change is pending.
extern "C" int set_change_menu(RUN_MODE run_mode, uint16_t scr);
// Redraws the current screen in place.
extern "C" int chgscr_for_redraw();
// Requests the previous screen of the history.
int set_change_prev_screen();
uint16_t get_last_screen();
BOOL is_exist_last_screen();
extern "C" uint16_t get_prev_keyboard_screen();
// 1 while a requested screen change has not been performed yet.
BOOL is_post_change_screen();
BOOL is_enabled_change_screen();
BOOL is_enabled_change_screen_basic();

// The pipeline, run by the main loop -----------------------------------------------
int send_screen_number(uint16_t scr);   // event 1
int change_screen(uint16_t scr);        // event 2
int scan_screen_changed();              // event 3
STATUS save_screen_hist(uint16_t scr);
