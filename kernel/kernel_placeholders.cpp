// PLACEHOLDERS of kernel services that other work builds; each goes away
// when the real code lands. Apart from the few marked "minimal working
// form" (without which the start-up and the main loop cannot run at all),
// they do nothing and report nothing; none of this is the feature.
#include "kernel/change_screen.h"
#include "kernel/draw_display.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/queue.h"
#include "kernel/qv_error.h"
#include "kernel/rtc.h"
#include "kernel/startup_screen.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Run-time state records.
MACHINE_INFO machine_info;
CURRENT_SCREEN curr_screen;
STATUS init_machine_info() { return OK; }
STATUS init_curr_screen() { return OK; }
STATUS init_systime_values() { return OK; }

// Diagnostics (minimal working form: the text goes to standard output).
int put_message(const char* format, ...) {
    char mesg[110];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(mesg, sizeof mesg, format, ap);
    va_end(ap);
    mesg[78] = '\0';
    std::puts(mesg);
    std::fflush(stdout);
    return 0;
}
int pause_plc(const char*) { return 0; }
void set_put_rect() {}

// Queue (minimal working form: the event queue needs it).
STATUS init_queue(SIMPLE_QUEUE* q, void* area, WORD reclen, WORD qnum, BOOL keep) {
    q->area = static_cast<BYTE*>(area);
    q->qlen = static_cast<WORD>(reclen + 2);
    q->qnum = qnum;
    q->qcnt = 0;
    q->inqp = q->deqp = q->area;
    q->eoqp = q->area + size_t(q->qlen) * qnum;
    q->keep = keep;
    return OK;
}
STATUS clear_queue(SIMPLE_QUEUE* q) {
    q->qcnt = 0;
    q->inqp = q->deqp = q->area;
    return OK;
}
STATUS in_queue(SIMPLE_QUEUE* q, const void* data, int len) {
    if (len < 0 || len > q->qlen - 2) return NG;
    int16_t l = static_cast<int16_t>(len);
    std::memcpy(q->inqp, &l, 2);
    std::memcpy(q->inqp + 2, data, size_t(len));
    q->inqp += q->qlen;
    if (q->inqp >= q->eoqp) q->inqp = q->area;
    ++q->qcnt;
    return OK;
}
int de_queue(SIMPLE_QUEUE* q, void* out) {
    if (q->qcnt == 0) return 0;
    int16_t l;
    std::memcpy(&l, q->deqp, 2);
    std::memcpy(out, q->deqp + 2, size_t(l));
    q->deqp += q->qlen;
    if (q->deqp >= q->eoqp) q->deqp = q->area;
    --q->qcnt;
    return l;
}

// Memory map.
STATUS init_mmap() { return OK; }
void* get_mmap_address(int) { return nullptr; }
int32_t get_mmap_length(int) { return -1; }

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

// LCD and backlight.
STATUS set_backlight(int) { return OK; }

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
