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
