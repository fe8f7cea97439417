// One-shot reads of single devices.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"

// One one-shot read: the device, the bytes to read, the data type and where
// the caller wants the 32-bit result.
typedef struct _REFER_DEVICE {
    PLC_DEVICE dev;
    int8_t ref_bytes;
    uint8_t data_type;
    uint32_t* set_val;
} REFER_DEVICE;

// The one-shot read in progress; set_val null when none.
extern REFER_DEVICE refer_dev;

STATUS init_refer_device();
// One-shot reads are queued.
BOOL is_exist_refer_device();
