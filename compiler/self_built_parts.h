// Parts whose decoders append their own entries while decoding: line
// graphs (part code 36), keyboards (48) and alarm lists (50). Each stores
// the bytes it consumed (5 and the body) in its LEN_ANALYSIS member and the
// body length in *len_part, and reports in *flag_maketable whether its
// entries stay (1) or the screen compiler must discard them (0).
#pragma once

#include <cstdint>

#include "compiler/analysis_screendata.h"
#include "compiler/custom_switch.h"

int Analysis_linegraph(uchar* format, LEN_ANALYSIS* length, uint32_t* len_part, BASESCREEN* basedata,
                       PARTBITADDRESS* bitaddress, uint8_t* flag_maketable);
// work_sw: a switch record the keys are decoded into.
int Analysis_keyboard(uchar* format, LEN_ANALYSIS* length, BASESCREEN* base, CUSTOM_SWITCH* work_sw,
                      uint32_t* len_part, PARTBITADDRESS* bitaddress, uint8_t* flag_maketable);
// display_mode: set to 1 for a list of the alarms now occurring (mode 2);
// no_group: the alarm group of a list by time or frequency.
int Analysis_alarm_list(uchar* format, LEN_ANALYSIS* length, uint32_t* len_part, BASESCREEN* basescreen,
                        PARTBITADDRESS* bitaddress, uint8_t* display_mode, uint8_t* no_group,
                        uint8_t* flag_maketable);
