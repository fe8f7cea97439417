// PLACEHOLDERS: stand-ins for kernel services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
#include "kernel/kernel_placeholders.h"

#include "board/board_fb.h"
#include "board/board_models.h"
#include "kernel/model.h"

BOOL is_lcd_halfturn;

void restart(int /*is_sys_copy*/) {}
void set_systemmenu_point(void) {}
void set_error_rect(void) {}
void set_put_rect(void) {}
void lcd_halfturn_setting(BOOL /*halfturn_flg*/, BOOL /*vertical_flg*/) {}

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
