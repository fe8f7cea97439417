// Reading and hand-building scan-table entries in tests.
//
// The reader lists the entries of a stretch of the table with their heads;
// offsets count from the table's top (memory-map area 18) and links are
// given relative to the offset of the entry that holds them, so expected
// values read the same on the 64-bit host (where a link is an offset) and
// on the 32-bit target (where it is an address). Every multi-byte field is
// read little-endian at its byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "kernel/types.h"
#include "plccom/plc_device.h"

// One entry's head and where it lies.
struct ScanEntry {
    size_t offset;       // from the table's top
    int16_t tbl_bytes;
    uint8_t tbl_attr;
    uint8_t ext_attr;
    uint16_t func_code;
    bool operator==(const ScanEntry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const ScanEntry& e);

// The scan table's top and the offset of an address inside the table.
uchar* scan_table_top();
size_t scan_offset(const uchar* p);
uchar* scan_at(size_t offset);

// The entries from `from` up to the end mark, or up to `to` when given.
// Stops (listing what it read) at a length that is not a whole entry.
std::vector<ScanEntry> read_scan_entries(const uchar* from, const uchar* to = nullptr);
// The whole table, from its top to the end mark.
std::vector<ScanEntry> read_scan_table();
// Only the function codes, in table order.
std::vector<uint16_t> scan_func_codes(const std::vector<ScanEntry>& entries);

// Little-endian fields of an entry.
uint16_t entry_u16(const uchar* entry, size_t off);
uint32_t entry_u32(const uchar* entry, size_t off);
// The link (Address_Table) at byte `off` of `entry`, as the distance from
// the entry to its target in bytes.
long entry_link(const uchar* entry, size_t off);
// The device reference stored at byte `off` of `entry`.
PLC_DEVICE entry_device(const uchar* entry, size_t off);

// A hand-built entry: the head first, then fields in order. append()
// writes the length, turns forward links into real ones and appends the
// entry through the table's append routine.
class EntryImage {
public:
    EntryImage(uint8_t attr, uint8_t ext, uint16_t func_code);
    EntryImage& u8(uint8_t v);
    EntryImage& u16(uint16_t v);
    EntryImage& u32(uint32_t v);
    EntryImage& device(const PLC_DEVICE& dev);
    // A 32-bit link to the entry `distance` bytes from this one's start.
    EntryImage& link(long distance);
    EntryImage& zeros(size_t n);
    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // Appends at NexttableAddress; null when the table refused it.
    uchar* append();

private:
    std::vector<uint8_t> bytes_;
    std::vector<std::pair<size_t, long>> links_;  // field offset, distance
};

// A head-only entry of `len` bytes (len >= 6), payload zero.
uchar* append_plain_entry(uint8_t attr, uint8_t ext, uint16_t func_code, size_t len = 6);
