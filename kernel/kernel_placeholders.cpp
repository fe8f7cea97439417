// PLACEHOLDERS: stand-ins for kernel services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
#include "kernel/kernel_placeholders.h"

BOOL is_lcd_halfturn;

void restart(int /*is_sys_copy*/) {}
void set_systemmenu_point(void) {}
void set_error_rect(void) {}
void set_put_rect(void) {}
void lcd_halfturn_setting(BOOL /*halfturn_flg*/, BOOL /*vertical_flg*/) {}

errcd_t err_code_table[ERROR_CLASS_NUM];
WORD alarming_error;
int put_various_error(void) { return -1; }
int clear_various_error(int /*err_class*/) { return 0; }

BYTE machine_info_backlightcolor = 1;
BOOL machine_info_backlightblink;
BYTE machine_info_brightness;
int set_backlight(uchar /*flag*/) { return 0; }
int set_brightness(int /*level*/) { return 0; }
