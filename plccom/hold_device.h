// PLC hold devices: held words mirrored in backup memory.
#pragma once

#include "kernel/types.h"

STATUS init_hold_device();
STATUS init_hold_device_value();
STATUS copy_hold_value();

// Hold devices and alarm-export state, filled from backup memory at start:
// the address of the 24 held words (48 bytes); storing the alarm-to-SD
// writing flag and group number (and writing them through).
WORD* get_hold_value_addr();
STATUS set_writing_alarm_sd(BOOL flag);
STATUS set_alarm_sd_group_no(BYTE num);
