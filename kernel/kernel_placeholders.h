// Kernel services the configuration code calls that are not built yet; their
// stand-in definitions are in kernel_placeholders.cpp.
#pragma once

#include "kernel/types.h"

void restart(int is_sys_copy);              // ends the process
void set_systemmenu_point(void);            // system-menu gesture corners for the orientation
void set_error_rect(void);                  // error box rectangle for the orientation
void set_put_rect(void);                    // diagnostic line rectangle for the orientation
void lcd_halfturn_setting(BOOL halfturn_flg, BOOL vertical_flg);
extern BOOL is_lcd_halfturn;
