// PLACEHOLDERS: stand-ins for kernel services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
#include "kernel/kernel_placeholders.h"

BOOL is_lcd_halfturn;

void restart(int /*is_sys_copy*/) {}
void set_systemmenu_point(void) {}
void set_error_rect(void) {}
void set_put_rect(void) {}
void lcd_halfturn_setting(BOOL /*halfturn_flg*/, BOOL /*vertical_flg*/) {}
