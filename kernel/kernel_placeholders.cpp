// PLACEHOLDERS: stand-ins for kernel services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/kernel_placeholders.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"


void restart(int /*is_sys_copy*/) {}
void set_systemmenu_point(void) {}
void set_error_rect(void) {}
void lcd_halfturn_setting(BOOL /*halfturn_flg*/, BOOL /*vertical_flg*/) {}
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



// Diagnostics.
int pause_plc(const char*) { return 0; }
void set_put_rect() {}


// Hardware start-up and threads (thread_create in minimal working form).
volatile uint8_t power_on = 1;
volatile uint8_t need_lcd_on = 0;
int thread_create(thread_t* th, int isdetach, size_t stacksize, void* (*func)(void*), void* arg) {
    pthread_attr_t attr;
    int err = pthread_attr_init(&attr);
    if (err != 0) return err;
    if (isdetach) err = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (err == 0) err = pthread_attr_setstacksize(&attr, stacksize);
    if (err == 0) err = pthread_create(th, &attr, func, arg);
    pthread_attr_destroy(&attr);
    return err;
}
STATUS init_hardware() { return OK; }
uint16_t check_dipsw_startup() { return 0xFFFF; }

// Real-time clock: only the part of start_rtc that starts the timers.
STATUS start_rtc() {
    init_timer();
    start_timer();
    return OK;
}
BOOL is_rtc_down() { return FALSE; }
// Weekday rule of the RTC module, needed now for the default clock.
uchar get_wday(int year, int mon, int mday) {
    static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int y = 2000 + year - (mon < 3 ? 1 : 0);
    return static_cast<uchar>((y + y / 4 - y / 100 + y / 400 + t[(mon - 1) % 12] + mday) % 7);
}
STATUS run_rtc(int) { return OK; }
STATUS check_rtc_running() { return OK; }
STATUS set_systime_from_rtc() { return OK; }

// Touch.
volatile uint8_t touch_status = 0;
BOOL screen_changed_touch = FALSE;
STATUS init_touch() { return OK; }
BOOL is_touch_on() { return FALSE; }
BOOL is_touch_off() { return FALSE; }
void restore_touch_val() {}

// LCD and backlight. The frame memory in minimal working form: the host
// board's frame memory of this model, mapped without the driver's requests.
STATUS set_backlight(int) { return OK; }
void* lcd_mem_alloc() { return board_fb_map(board_fb_bytes(*board_model_of(PANEL_MODEL))); }

// Error box.
errcd_t err_code_table[ERR_CLASS_NUM];
WORD alarming_error = 0;
STATUS init_qv_error() { return OK; }
STATUS put_various_error() { return OK; }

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
