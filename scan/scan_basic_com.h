// Basic communication: the watchers of the PLC's word and bit areas.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_basic_com_word_value(uchar* entry);  // 0x2B
STATUS check_basic_com_bit_value(uchar* entry);  // 0x2C
