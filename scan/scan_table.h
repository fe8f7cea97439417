// The scan table's entries: the head every entry starts with, its
// attribute bits, the entry link, the append cursor the entry builders
// share and the one routine that appends an entry.
//
// Entries are packed byte records with no alignment; every multi-byte
// field is little-endian and is read and written with the accessors of
// kernel/endian.h at the field's offset, never through a cast pointer.
// Main-loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/mmap.h"
#include "kernel/types.h"

// Head of every entry. An entry length of -1 (SCAN_EOT) in place of the
// head ends the table.
typedef struct _SCAN_HEADER {
    int16_t tbl_bytes;   // length of the whole entry, head included
    uint8_t tbl_attr;    // SCAN_* attribute bits
    uint8_t ext_attr;    // EXT_* extended-event bits
    uint16_t func_code;  // row of the scan-function table
} PACKED SCAN_HEADER;
static_assert(sizeof(SCAN_HEADER) == 6);

inline constexpr size_t SCAN_TBL_BYTES_OFFSET = offsetof(SCAN_HEADER, tbl_bytes);
inline constexpr size_t SCAN_TBL_ATTR_OFFSET = offsetof(SCAN_HEADER, tbl_attr);
inline constexpr size_t SCAN_EXT_ATTR_OFFSET = offsetof(SCAN_HEADER, ext_attr);
inline constexpr size_t SCAN_FUNC_CODE_OFFSET = offsetof(SCAN_HEADER, func_code);

// The end mark: a lone 16-bit -1 in place of an entry length.
inline constexpr int16_t SCAN_EOT = -1;
inline constexpr int SCAN_EOT_BYTES = 2;

// tbl_attr bits.
inline constexpr uint8_t SCAN_ACTIVE = 0x80;          // takes part in walks
inline constexpr uint8_t SCAN_INPUT_KEYBOARD = 0x40;  // run on keyboard input
inline constexpr uint8_t SCAN_TIMER = 0x20;           // run on the blink timer
inline constexpr uint8_t SCAN_EXTEND = 0x10;          // run on the extended events of ext_attr
inline constexpr uint8_t SCAN_CHANGE_DEVICE = 0x08;   // run when device values changed
inline constexpr uint8_t SCAN_TOUCH_OFF = 0x04;       // run on a touch release
inline constexpr uint8_t SCAN_TOUCH_ON = 0x02;        // run on a touch press
inline constexpr uint8_t SCAN_DRAWTASK = 0x01;        // queued as a drawing task when not run

// ext_attr bits.
inline constexpr uint8_t EXT_CHANGE_SYSTIME = 0x80;
inline constexpr uint8_t EXT_ENABLE_INPUT = 0x40;
inline constexpr uint8_t EXT_CHANGE_GROUP = 0x20;
inline constexpr uint8_t EXT_CANCEL_MOMENT = 0x10;
inline constexpr uint8_t EXT_REDRAW_PARTS = 0x08;
inline constexpr uint8_t EXT_FIX_REFDEVICE = 0x04;
inline constexpr uint8_t EXT_FLOW_TIMER = 0x02;
// With SCAN_EXTEND: run once at the next walk that does not select the
// entry by tbl_attr, then become inactive.
inline constexpr uint8_t EXT_NEXT_SCAN = 0x01;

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

// The entry whose link (Address_Table, little-endian) lies `link_offset`
// bytes into `entry`.
uchar* get_link_entry(const uchar* entry, size_t link_offset);
// Sets or clears SCAN_ACTIVE of an entry, leaving its other bits alone.
void set_scan_active(uchar* entry);
void clear_scan_active(uchar* entry);

// Write position of the next entry while a segment is built; every entry
// builder appends there (append_scantable_entry) and the segment's owner
// then places the end mark behind it.
extern uchar* NexttableAddress;
// The builders' append cursor starts at the watch segment's top (start-up).
STATUS init_global_scantable();
// Copies an entry of `bytes` bytes to NexttableAddress and advances the
// cursor; returns where the entry now lies. When the entry does not fit
// before the area's end (or the table is already full) nothing is
// written, the table is marked full (is_full_scantable) and null is
// returned: the screen change then shows the table-full screen.
uchar* append_scantable_entry(const void* entry, size_t bytes);

// Redraw entry: wakes a part's drawing entry when a redraw region overlaps
// the part (function code 0x42).
typedef struct _REDRAW_CONTROL {
    SCAN_HEADER Scan_Header;  // 19, 0x90, EXT_REDRAW_PARTS, 0x42
    RECT part_rect;           // the part's rectangle, canvas coordinates
    int32_t Address_Table;    // the part's drawing entry
    uint8_t Address_Write;    // 0, not read
} PACKED REDRAW_CONTROL;
static_assert(sizeof(REDRAW_CONTROL) == 19);

inline constexpr uint16_t FUNC_REDRAW_CONTROL = 0x42;

// Appends a REDRAW_CONTROL for `rect` with a zero link and returns its
// address (null when it did not fit). The caller builds the part's
// drawing entry next and then stores its link (and the final rectangle).
uchar* Make_Scantable_Redraw(const RECT* rect);
