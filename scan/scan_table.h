// Records every scan-table entry starts with, and the entry link.
#pragma once

#include <cstdint>

#include "kernel/mmap.h"
#include "kernel/types.h"

// Head of every entry; multi-byte fields little-endian. An entry length of
// -1 ends the table.
typedef struct _SCAN_HEADER {
    int16_t tbl_bytes;   // entry length
    uint8_t tbl_attr;    // SCAN_ATTR_* bits
    uint8_t ext_attr;    // extended-event bits
    uint16_t func_code;  // row of the scan-function table
} PACKED SCAN_HEADER;
static_assert(sizeof(SCAN_HEADER) == 6);

inline constexpr uint8_t SCAN_ATTR_ACTIVE = 0x80;
inline constexpr uint8_t SCAN_ATTR_KEYBOARD = 0x40;
inline constexpr uint8_t SCAN_ATTR_TIMER = 0x20;
inline constexpr uint8_t SCAN_ATTR_EXTENDED = 0x10;
inline constexpr uint8_t SCAN_ATTR_DEVICE = 0x08;
inline constexpr uint8_t SCAN_ATTR_TOUCH_OFF = 0x04;
inline constexpr uint8_t SCAN_ATTR_TOUCH_ON = 0x02;
inline constexpr uint8_t SCAN_ATTR_DRAW = 0x01;

// An entry's link to another entry (Address_Table) is a 32-bit field. On
// the 32-bit target it holds the entry's address; on a 64-bit host, where an
// address does not fit, it holds the entry's offset from the start of the
// scan table's area.
inline int32_t scantable_link(const void* entry) {
    if constexpr (sizeof(void*) == sizeof(int32_t)) {
        return static_cast<int32_t>(reinterpret_cast<uintptr_t>(entry));
    } else {
        auto top = reinterpret_cast<uintptr_t>(get_mmap_address(MMAP_ID_SCAN_TABLE));
        return static_cast<int32_t>(reinterpret_cast<uintptr_t>(entry) - top);
    }
}
inline uchar* scantable_link_address(int32_t link) {
    if constexpr (sizeof(void*) == sizeof(int32_t)) {
        return reinterpret_cast<uchar*>(static_cast<uintptr_t>(static_cast<uint32_t>(link)));
    } else {
        return static_cast<uchar*>(get_mmap_address(MMAP_ID_SCAN_TABLE)) + link;
    }
}
