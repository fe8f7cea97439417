// PLACEHOLDERS for kernel services built elsewhere; see
// kernel_placeholders.h. Nothing here is the real feature.
#include "kernel/kernel_placeholders.h"
#include "kernel/message.h"

#include "board/board_fb.h"
#include "board/board_models.h"
#include "kernel/model.h"

// PLACEHOLDER (start-up): no battery error is known.
BOOL is_battery_error() { return 0; }

// PLACEHOLDER (real-time clock): the weekday rule the RTC module owns,
// needed now for the default clock.
uchar get_wday(int year, int mon, int mday) {
    static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int y = 2000 + year - (mon < 3 ? 1 : 0);
    return static_cast<uchar>((y + y / 4 - y / 100 + y / 400 + t[(mon - 1) % 12] + mday) % 7);
}

// PLACEHOLDER (LCD): nothing to switch yet.
STATUS set_backlight(uchar /*flag*/) { return OK; }

// PLACEHOLDER (LCD): maps the host board's frame memory of this model
// without the frame-buffer driver's requests.
void* lcd_mem_alloc() { return board_fb_map(board_fb_bytes(*board_model_of(PANEL_MODEL))); }

// PLACEHOLDER (diagnostics): returns at once.
int pause_plc(const char* /*msg*/) { return 0; }
