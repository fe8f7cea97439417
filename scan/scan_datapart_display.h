// Data display: the watchers that keep a data part's shown text in step
// with its device, and its drawing.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_datapart_value(uchar* entry);  // 0x13
STATUS check_datapart_refdevice(uchar* entry);  // 0x15
STATUS reflect_input_key(uchar* entry);  // 0x36
STATUS draw_datapart(uchar* entry);  // 0x8C
STATUS draw_inputting_data(uchar* entry);  // 0x8D
