// Completion of a data entry: enter, escape or a second touch, the write
// of the value and the trigger pulse.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS reflect_touch_data(uchar* entry);  // 0x06
STATUS on_trig_touch(uchar* entry);  // 0x07
STATUS reflect_input_esc(uchar* entry);  // 0x37
STATUS reflect_input_ent(uchar* entry);  // 0x38
STATUS on_trig_ent(uchar* entry);  // 0x39
STATUS reflect_inputted_data(uchar* entry);  // 0x8E
STATUS on_trigger(uchar* entry);  // 0x8F
STATUS init_wakeup_esc(uchar* entry);  // 0x96
