// PLACEHOLDERS: stand-ins for kernel services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/kernel_placeholders.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"

BOOL is_lcd_halfturn;

void restart(int /*is_sys_copy*/) {}
void set_systemmenu_point(void) {}
void set_error_rect(void) {}
void set_put_rect(void) {}
void lcd_halfturn_setting(BOOL /*halfturn_flg*/, BOOL /*vertical_flg*/) {}

void* get_mmap_address(int /*id*/) { return nullptr; }

MACHINE_INFO machine_info;
CURRENT_SCREEN curr_screen;

int post_event(int /*event*/) { return 0; }

BOOL is_chgscr_redrawing = 0;
BOOL is_chgscr_for_redraw = 0;
BOOL is_post_change_screen() { return 0; }

RECT err_rect;
RECT verr_rect;
STATUS redraw_error_code() { return OK; }
