// Write-device rows: the check entry of a row, its two condition bits and
// the release of a momentary row.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS wrdev_cancel_momentary(uchar* entry);  // 0x40
STATUS wrdev_check_screen(uchar* entry);  // 0x50
STATUS wrdev_compare_joken1(uchar* entry);  // 0x51
STATUS wrdev_compare_joken2(uchar* entry);  // 0x52
