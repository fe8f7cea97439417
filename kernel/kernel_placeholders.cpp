// PLACEHOLDERS: stand-ins for kernel services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/kernel_placeholders.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"


void restart(int /*is_sys_copy*/) {}
void set_error_rect(void) {}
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


// Diagnostics.
int pause_plc(const char*) { return 0; }
void set_put_rect() {}




// Error box.
errcd_t err_code_table[ERR_CLASS_NUM];
WORD alarming_error = 0;
STATUS init_qv_error() { return OK; }
STATUS put_various_error() { return OK; }
const WORD word_mask_pattern[16] = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100,
                                    0x0080, 0x0040, 0x0020, 0x0010, 0x0008, 0x0004, 0x0002, 0x0001};
STATUS put_table_error() { return OK; }
STATUS clear_table_error() { return OK; }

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

RECT err_rect;
RECT verr_rect;
STATUS redraw_error_code() { return OK; }

// PLACEHOLDER (screen change): no screen is requested.
int set_change_screen(uint16_t /*scr*/) { return 0; }

// PLACEHOLDER (diagnostics): no key click.
int beep_touch() { return 0; }

// PLACEHOLDER (error box): nothing to clear.
STATUS clear_various_error(int) { return OK; }
// PLACEHOLDER (start-up run modes): no initial writes counted.
int startup_device_cnt = 0;
