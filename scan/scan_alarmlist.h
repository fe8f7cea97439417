// Alarm lists and the alarm history: the control-device handshake, the
// hand-over of watched alarm bits to the history and the run time of an
// alarm list part (drawing, touch, keys, guidance, pause).
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS touch_alarmlist(uchar* entry);  // 0x09
STATUS touch_alarmlist_guide(uchar* entry);  // 0x0A
STATUS check_alarmlist_device(uchar* entry);  // 0x16
STATUS check_alarmlist_pause(uchar* entry);  // 0x17
STATUS check_alarm_ctrl_device(uchar* entry);  // 0x1C
STATUS check_alarm_hist_device(uchar* entry);  // 0x1D
STATUS reflect_key_alarmlist(uchar* entry);  // 0x91
STATUS draw_alarmlist_first(uchar* entry);  // 0x92
STATUS touch_select_alarmlist(uchar* entry);  // 0x93
STATUS show_alarmlist_guide(uchar* entry);  // 0x94
STATUS clear_alarmlist_guide(uchar* entry);  // 0x95
STATUS show_alarmguide_first(uchar* entry);  // 0x9F
