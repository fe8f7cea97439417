// Device registration, the device value cache, writes, hold devices and
// one-shot reads.
#pragma once

#include "kernel/types.h"
#include "plccom/plc_device.h"

// 1 after an internal-device write, 2 when screens must refresh.
extern int hmx_updated;

STATUS init_device_work();
STATUS init_read_device();
STATUS init_read_denbun();
STATUS init_write_device();
STATUS init_write_denbun();
STATUS init_refer_device();
STATUS init_hold_device();
STATUS init_hold_device_value();

STATUS set_plc_device_(PLC_DEVICE* dev, int ref_bytes, int data_type, int watching, int is_logging,
                       int area_index, int is_index, int rddbn_no);
int create_read_denbun();
void clear_device_changed();
PLC_DEVICE make_plc_device(int unit_no, uint8_t dev_type, uint32_t dev_addr, int model_index, int plc_index);
STATUS clear_hmx_device(PLC_DEVICE* dev);
STATUS copy_hold_value();
STATUS set_write_device_(PLC_DEVICE* dev, int ref_bytes, int data_type, const void* value, BOOL gen_output,
                         BOOL check_written);
// Device writes are queued.
BOOL is_exist_write_device();
// One-shot reads are queued.
BOOL is_exist_refer_device();

// Hold devices and alarm-export state, filled from backup memory at start:
// the address of the 24 held words (48 bytes); storing the alarm-to-SD
// writing flag and group number (and writing them through).
WORD* get_hold_value_addr();
STATUS set_writing_alarm_sd(BOOL flag);
STATUS set_alarm_sd_group_no(BYTE num);
