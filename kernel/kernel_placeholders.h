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

// Error box: one code per class, pending classes in alarming_error (class c
// in bit 15 - c).
inline constexpr int ERROR_CLASS_NUM = 15;
inline constexpr int ERROR_CLASS_STORE = 7;   // data-store write
inline constexpr int ERROR_CLASS_SD = 8;      // SD card
extern errcd_t err_code_table[ERROR_CLASS_NUM];
extern WORD alarming_error;
int put_various_error(void);
int clear_various_error(int err_class);

// Backlight.
int set_backlight(uchar flag);
int set_brightness(int level);
extern BYTE machine_info_backlightcolor;
extern BOOL machine_info_backlightblink;
extern BYTE machine_info_brightness;
