// PLACEHOLDERS: objects of the device access and PLC communication side that
// the configuration decoder and the backup memory read or set and that are
// not built yet; their stand-in definitions are in plccom_placeholders.cpp.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// The active link settings the driver plug-ins read (PLC_CONFIG: BASIC_INFO,
// then the COM and tool port blocks). Null until start-up points it at the
// panel's own record.
struct _PLC_CONFIG;
extern struct _PLC_CONFIG* com_config;

extern BOOL is_zb7_mode;            // the active driver uses extended (ZB7) addressing
extern uint16_t rs485_wait_msec;    // RS-485 turnaround wait in ms
extern const BYTE* plc_option;      // QV350: the 10-byte port option body in the stored file

// Hold devices and alarm-export state, filled from backup memory at start:
// the address of the 24 held words (48 bytes); storing the alarm-to-SD
// writing flag and group number (and writing them through).
WORD* get_hold_value_addr();
STATUS set_writing_alarm_sd(BOOL flag);
STATUS set_alarm_sd_group_no(BYTE num);
