// PLC hold devices: up to 24 configured PLC words whose values the panel
// keeps in backup memory and writes back to the PLC at start-up; and the
// alarm-history export state that survives a restart.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"

// Words the backup block holds; a longer configured range is clamped.
constexpr int HOLD_VALUE_NUM = 24;

extern uint32_t hold_top_addr;
extern uint32_t hold_end_addr;

// NG when no hold devices are configured; else computes the range. OK.
STATUS init_hold_device();
// Zeroes the held words and their backup copy (fresh backup memory). OK.
STATUS init_hold_device_value();
// The device lies in the configured range (same type byte).
BOOL is_hold_device(const PLC_DEVICE* dev);
// Records one word (len 2) of a hold device. OK.
STATUS set_hold_value(const PLC_DEVICE* dev, const void* value, int len);
// Queues writes of the held words to the PLC (start-up). OK.
STATUS send_hold_value();
// Copies the held words into the value cache of the hold range. OK.
STATUS copy_hold_value();

// Hold devices and alarm-export state, filled from backup memory at start:
// the address of the 24 held words (48 bytes); storing the alarm-to-SD
// writing flag and group number (and writing them through).
WORD* get_hold_value_addr();
STATUS init_writing_alarm_sd();
STATUS set_writing_alarm_sd(BOOL flag);
BOOL get_writing_alarm_sd();
BOOL is_writing_alarm_sd();
STATUS set_alarm_sd_group_no(BYTE num);
BYTE get_alarm_sd_group_no();
