// PLACEHOLDERS: hold-device and alarm-export state of device access, which
// the backup memory fills at start-up. Declared here until the module that
// owns them lands; the definitions in plccom_placeholders.cpp are stand-ins.
#pragma once

#include "kernel/types.h"

// Address of the 24 held words (48 bytes).
WORD* get_hold_value_addr();
// Store the alarm-to-SD writing flag and group number (and write them
// through to backup memory).
STATUS set_writing_alarm_sd(BOOL flag);
STATUS set_alarm_sd_group_no(BYTE num);
