// PLACEHOLDERS for kernel services built elsewhere; see
// kernel_placeholders.h. Nothing here is the real feature.
#include "kernel/kernel_placeholders.h"
#include "kernel/message.h"

#include "kernel/device_links.h"
#include "kernel/timer_mng.h"

// PLACEHOLDER (start-up): no battery error is known.
BOOL is_battery_error() { return 0; }

// PLACEHOLDER (real-time clock): the weekday rule the RTC module owns,
// needed now for the default clock.
uchar get_wday(int year, int mon, int mday) {
    static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int y = 2000 + year - (mon < 3 ? 1 : 0);
    return static_cast<uchar>((y + y / 4 - y / 100 + y / 400 + t[(mon - 1) % 12] + mday) % 7);
}

// PLACEHOLDER (display step): the picture is not turned.
BOOL is_lcd_halfturn = 0;

// PLACEHOLDER (start-up): the first-start marker is not written.
void set_system_initial() {}

// PLACEHOLDER (screen change): no screen is requested.
int set_change_screen(uint16_t /*scr*/) { return 0; }

// PLACEHOLDER (diagnostics): no key click.
int beep_touch() { return 0; }

// PLACEHOLDERS (software timers): no timer is ever handed out.
TIMER_ID start_expire_timer(uchar /*tm_type*/, TIMER_COUNT /*tm_cnt*/) { return -1; }
BOOL is_expired_timer(TIMER_ID /*id*/) { return 0; }
STATUS kill_timer(TIMER_ID /*id*/) { return OK; }

// PLACEHOLDER (diagnostics): returns at once.
int pause_plc(const char* /*msg*/) { return 0; }
