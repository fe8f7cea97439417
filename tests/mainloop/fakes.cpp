// Fakes of the neighbouring services this suite alone stands in for (see
// fakes.h); the rest are shared (support/mainloop_fakes.cpp).
#include "mainloop/fakes.h"

#include "kernel/change_screen.h"
#include "kernel/draw_display.h"
#include "kernel/startup_screen.h"
#include "plccom/write_device.h"
#include "scan/scanning.h"

#include <cstring>

Fakes fake;

LoopFakes& loop_fakes() { return fake; }

void Fakes::reset() { *this = Fakes(); }

// Screen change, start-up screen, display step.
BOOL is_chgscr_redrawing = FALSE;
BOOL is_touch_reserve_redrawing = FALSE;
int send_screen_number(uint16_t) { return logged("send_screen_number"); }
int change_screen(uint16_t) { return logged("change_screen"); }
int scan_screen_changed() {
    log_call("scan_screen_changed");
    return fake.scan_changed_result;
}
int check_startup_screen() { return logged("check_startup_screen"); }
int draw_display(int) { return logged("draw_display"); }

// Device writes.
STATUS set_write_device_(PLC_DEVICE* dev, int, int, const void* value, BOOL, BOOL) {
    uint16_t v;
    std::memcpy(&v, value, sizeof v);
    fake.writes.push_back({*dev, v});
    return OK;
}

// Scan runtime.
int scanning(int attr_bit, int attr_ext) {
    log_call("scanning");
    fake.scans.emplace_back(attr_bit, attr_ext);
    return 0;
}

void reset_mainloop_state() {
    fake.reset();
    is_chgscr_redrawing = FALSE;
    is_touch_reserve_redrawing = FALSE;
    reset_loop_state();
}
