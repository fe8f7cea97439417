// Basic-communication areas, language change, automatic paging and the
// backlight idle timer.
#pragma once

#include "kernel/types.h"

STATUS init_basic_com_bit();
STATUS init_basic_com_word();
STATUS init_change_lang();
STATUS init_auto_paging();
int check_auto_paging();
int start_backlight_timer();

// Reports SD card insertion and removal to the PLC.
int check_insert_sd_card_flag(int is_init);
// The backlight idle timer of the status step.
int check_backlight_timer();

// The PLC has switched the touch beep off (control bit 0x0200).
BOOL is_invalid_beep_touch_basic_com();
