// The device table: the registered devices merged into ranges, each with
// its slice of the device value area and one change flag per device. It is
// rebuilt from scratch at every read-table build; panel-internal and kept
// ranges come first in the same order every time, so their values land on
// the same bytes again and survive the rebuild.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/device_table.h"

// A device-table row (and the range record of a read request).
#ifndef PLC_IFACE_OLD
typedef READ_DEVICE_V1_2 READ_DEVICE_ROW;
#else
typedef READ_DEVICE READ_DEVICE_ROW;
#endif

// Type byte of the row after the last range.
constexpr uint8_t DEVTBL_END_TYPE = 0xFF;
// The history area, readable as a panel-internal word kind.
constexpr uint8_t DEVTYPE_HISTORY = 0xAA;

// The table (start of its memory-map area) and its first index-device row
// (the first row when there is none).
extern READ_DEVICE_ROW* device_tbl;
extern READ_DEVICE_ROW* p_IndexBgnAddr;

// Builds the table from the device work list. NG when the value area, the
// flag area or the table itself is exhausted.
STATUS create_device_table();
// Binds the table to its area and clears every change flag.
void init_read_device();
READ_DEVICE_ROW* get_device_table_address();
// The row `no` places after the first index-device row.
READ_DEVICE_ROW* get_device_table_address_for_index(int no);
// Every change flag to 0 (the main loop, after events 3 and 10).
void clear_device_changed();
// Every change flag to 0x11.
void init_device_changed();
