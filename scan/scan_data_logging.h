// Data-logging triggers: the watchers of each logging area's trigger,
// control, SD-save and SD-stop devices.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_data_log_high_trig(uchar* entry);  // 0x30
STATUS check_data_log_end_trig(uchar* entry);  // 0x31
STATUS check_data_log_sd_trig(uchar* entry);  // 0x32
STATUS check_data_log_ctrl_device(uchar* entry);  // 0x33
STATUS check_data_log_sd_stop(uchar* entry);  // 0x34
STATUS check_data_log_smp_trig(uchar* entry);  // 0xAF
STATUS check_data_log_smp_end(uchar* entry);  // 0xB0
