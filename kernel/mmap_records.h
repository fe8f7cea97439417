// The records that fill the memory-map areas whose records hold pointers.
// On the 32-bit target these records have the sizes the fixed area sizes
// were made for; on a 64-bit host their pointers are twice as wide, so the
// memory map sizes those areas as count x sizeof and every area keeps room
// for the same number of records on both.
//
// The range and write records and the telegram texts are device access's
// own. For the records whose modules are not built yet (data-logging read
// telegram) this header holds their shape, field by field as specified;
// when a module lands with its record, the record replaces the shape here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plccom/device_table.h"
#include "plccom/plc_device.h"
#include "plccom/read_denbun.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"

namespace mmap_rec {

// Range record of the read tables and queued write (the panel's working
// forms: the V1_2 layouts, or the plain ones on the older interface).
#ifndef PLC_IFACE_OLD
using READ_DEVICE = ::READ_DEVICE_V1_2;
using WRITE_DEVICE = ::WRITE_DEVICE_V1_2;
#else
using READ_DEVICE = ::READ_DEVICE;
using WRITE_DEVICE = ::WRITE_DEVICE;
#endif

// Read request entry and its second window: the read tables' own records.
using DEVICE_AREA = ::DEVICE_AREA;
using READ_DENBUN = ::READ_DENBUN;

// The write request slot: request text and the write it was built from.
using WRITE_DENBUN = ::WRITE_DENBUN;

// Queued one-shot read with the caller's result pointer.
using REFER_DEVICE = ::REFER_DEVICE;

// Data-logging read telegram with its value buffer window.
struct DATA_LOG_READ_DEVICE {
    uint8_t dev_type;
    uint8_t dev_size;
    uint16_t dev_len;
    uint16_t total_len;
    uint16_t unit_no;
    uint32_t bgn_addr;
    uint8_t* bgn_ptr;
    uint32_t end_addr;
    uint8_t* end_ptr;
#ifndef PLC_IFACE_OLD
    uint8_t model_index;
    uint16_t plc_index;
#endif
};

// On a 32-bit build the shapes have the sizes the areas were made for.
#ifndef PLC_IFACE_OLD
static_assert(sizeof(void*) != 4 || sizeof(READ_DEVICE) == 40);
static_assert(sizeof(void*) != 4 || sizeof(READ_DENBUN) == 260);
static_assert(sizeof(void*) != 4 || sizeof(WRITE_DEVICE) == 100);
static_assert(sizeof(void*) != 4 || sizeof(DATA_LOG_READ_DEVICE) == 28);
#else
static_assert(sizeof(void*) != 4 || sizeof(READ_DEVICE) == 36);
static_assert(sizeof(void*) != 4 || sizeof(READ_DENBUN) == 256);
static_assert(sizeof(void*) != 4 || sizeof(WRITE_DEVICE) == 96);
static_assert(sizeof(void*) != 4 || sizeof(DATA_LOG_READ_DEVICE) == 24);
#endif
static_assert(sizeof(void*) != 4 || sizeof(REFER_DEVICE) == 16);

}  // namespace mmap_rec
