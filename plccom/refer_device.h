// One-shot reads of single devices: an action that needs a device's value
// at the moment it runs queues a read here; the send scheduler gives it
// priority over the cyclic reads and the value arrives through the caller's
// pointer. A panel-internal device's value is returned at once.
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

constexpr int REFER_QUEUE_NUM = 416;

// The one-shot read in progress; set_val null when none.
extern REFER_DEVICE refer_dev;

// Sets the queue up over area 12; NG (and a wait for a touch) when the area
// is too small.
STATUS init_refer_device();
// Empties the queue (every screen change). OK.
STATUS clear_refer_devtable();
// Queues a read of ref_bytes (at most 4) bytes at dev whose 32-bit value is
// to be stored at value; an internal device's value is stored before the
// call returns. NG when refused (PLC error pending, queue full, or more
// bytes than the result holds).
STATUS set_refer_device(const PLC_DEVICE* dev, int8_t ref_bytes, uint8_t data_type, void* value);
// One-shot reads are queued.
BOOL is_exist_refer_device();
// Takes the oldest queued read. OK.
STATUS get_refer_device(REFER_DEVICE* out);
