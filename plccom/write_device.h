// The write queue and the write request of PLC and panel-internal devices.
#pragma once

#include "kernel/types.h"
#include "plccom/plc_device.h"

// 1 after an internal-device write, 2 when screens must refresh.
extern int hmx_updated;
// Written ranges remembered for the read-back after a write.
extern int written_device_cnt;

STATUS init_write_device();
STATUS init_write_denbun();
STATUS set_write_device_(PLC_DEVICE* dev, int ref_bytes, int data_type, const void* value, BOOL gen_output,
                         BOOL check_written);
// Device writes are queued.
BOOL is_exist_write_device();
// Queues a write of bit bit_idx of word word_idx of the device org (flag
// nonzero sets it); without gen_output it is refused while a PLC
// communication error or retry is pending.
STATUS set_write_bit_device_(PLC_DEVICE* org, int word_idx, int bit_idx, int flag, BOOL gen_output);
