// PLACEHOLDERS: stand-ins for kernel services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/kernel_placeholders.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"


// PLACEHOLDERS of kernel services that other work builds; each goes away
// when the real code lands. Apart from the few marked "minimal working
// form" (without which the start-up and the main loop cannot run at all),
// they do nothing and report nothing; none of this is the feature.
#include "board/board_fb.h"
#include "board/board_models.h"
#include "kernel/change_screen.h"
#include "kernel/draw_display.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "kernel/rtc.h"
#include "kernel/startup_screen.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"
#include "kernel/buzzer.h"

#include "kernel/device_links.h"







// Screen change.
BOOL is_chgscr_redrawing = FALSE;
BOOL is_touch_reserve_redrawing = FALSE;
STATUS init_change_screen() { return OK; }
int send_screen_number(uint16_t) { return 0; }
int change_screen(uint16_t) { return 0; }
int scan_screen_changed() { return 0; }
int set_change_menu(RUN_MODE, uint16_t) { return 0; }

// Start-up run modes.
STATUS init_startup_screen() { return OK; }
int set_startup_screen() { return 0; }
int check_startup_screen() { return 0; }

// Display step.
BOOL is_lcd_halfturn = FALSE;
int draw_display(int) { return 0; }



BOOL is_chgscr_for_redraw = 0;
BOOL is_post_change_screen() { return 0; }


// PLACEHOLDER (screen change): no screen is requested.
int set_change_screen(uint16_t /*scr*/) { return 0; }

// PLACEHOLDER (flush and backlight): the backlight request is not kept.
void post_backlight_on(int) {}
