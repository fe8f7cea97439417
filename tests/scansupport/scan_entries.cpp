/*
 * Reads scan-table entries back as comparable records and builds new ones byte by byte. Reading
 * walks from entry to entry by the length in each head, while EntryImage collects fields in a
 * buffer and settles the length and links only in append(), when the entry's place in the table is
 * known. Both sides work on the table at the memory map's scan-table area, whose end and append
 * position are kept by the scanning code.
 */
#include "scansupport/scan_entries.h"

#include <cstring>
#include <iomanip>

#include "kernel/endian.h"
#include "kernel/mmap.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"

std::ostream& operator<<(std::ostream& os, const ScanEntry& e) {
    // The casts to int make the byte fields print as numbers instead of characters, and std::dec
    // at the end keeps hex from leaking into the caller's later output.
    return os << "{@" << e.offset << " len " << e.tbl_bytes << std::hex << " attr 0x" << int(e.tbl_attr)
              << " ext 0x" << int(e.ext_attr) << " func 0x" << e.func_code << std::dec << "}";
}

uchar* scan_table_top() { return static_cast<uchar*>(get_mmap_address(MMAP_ID_SCAN_TABLE)); }
size_t scan_offset(const uchar* p) { return static_cast<size_t>(p - scan_table_top()); }
uchar* scan_at(size_t offset) { return scan_table_top() + offset; }

std::vector<ScanEntry> read_scan_entries(const uchar* from, const uchar* to) {
    std::vector<ScanEntry> out;
    const uchar* end = get_scantable_end();
    for (const uchar* p = from; p + 2 <= end && (to == nullptr || p < to);) {
        const auto len = static_cast<int16_t>(get_le16(p));
        // Besides the end mark -1, a length shorter than a head or reaching past the table's end
        // stops the walk. This also ensures that p moves forward on each round.
        if (len == -1 || len < static_cast<int16_t>(sizeof(SCAN_HEADER)) || p + len > end) break;
        out.push_back({scan_offset(p), len, p[2], p[3], get_le16(p + 4)});
        p += len;
    }
    return out;
}

std::vector<ScanEntry> read_scan_table() { return read_scan_entries(scan_table_top()); }

std::vector<uint16_t> scan_func_codes(const std::vector<ScanEntry>& entries) {
    std::vector<uint16_t> codes;
    for (const auto& e : entries) codes.push_back(e.func_code);
    return codes;
}

uint16_t entry_u16(const uchar* entry, size_t off) { return get_le16(entry + off); }
uint32_t entry_u32(const uchar* entry, size_t off) { return get_le32(entry + off); }

// The result is signed, so a link to an earlier entry comes out negative.
long entry_link(const uchar* entry, size_t off) {
    return static_cast<long>(get_link_entry(entry, off) - entry);
}

PLC_DEVICE entry_device(const uchar* entry, size_t off) {
    PLC_DEVICE dev;
    std::memcpy(&dev, entry + off, sizeof dev);
    return dev;
}

EntryImage::EntryImage(uint8_t attr, uint8_t ext, uint16_t func_code) {
    // The zero holds the place of the length until append() fills it in; with it the head is 2 + 1
    // + 1 + 2 = 6 bytes.
    u16(0);
    u8(attr);
    u8(ext);
    u16(func_code);
}

EntryImage& EntryImage::u8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
}
EntryImage& EntryImage::u16(uint16_t v) {
    bytes_.resize(bytes_.size() + 2);
    put_le16(bytes_.data() + bytes_.size() - 2, v);
    return *this;
}
EntryImage& EntryImage::u32(uint32_t v) {
    bytes_.resize(bytes_.size() + 4);
    put_le32(bytes_.data() + bytes_.size() - 4, v);
    return *this;
}
EntryImage& EntryImage::device(const PLC_DEVICE& dev) {
    const auto* p = reinterpret_cast<const uint8_t*>(&dev);
    bytes_.insert(bytes_.end(), p, p + sizeof dev);
    return *this;
}
EntryImage& EntryImage::link(long distance) {
    // The field's offset has to be noted before u32(0) grows the buffer by the four bytes that
    // append() later overwrites.
    links_.emplace_back(bytes_.size(), distance);
    return u32(0);
}
EntryImage& EntryImage::zeros(size_t n) {
    bytes_.resize(bytes_.size() + n);
    return *this;
}

uchar* EntryImage::append() {
    put_le16(bytes_.data(), static_cast<uint16_t>(bytes_.size()));
    // Links are based on the address this entry is about to take, so it must be read before the
    // entry is appended. The distances are kept, so a second append() works out fresh links for
    // the new place.
    uchar* at = NexttableAddress;
    for (auto [off, distance] : links_) {
        put_le32(bytes_.data() + off, static_cast<uint32_t>(scantable_link(at + distance)));
    }
    return append_scantable_entry(bytes_.data(), bytes_.size());
}

uchar* append_plain_entry(uint8_t attr, uint8_t ext, uint16_t func_code, size_t len) {
    EntryImage e(attr, ext, func_code);
    // With len 10 four zero bytes follow the head. A len below 6 would wrap the unsigned
    // subtraction to a huge count.
    e.zeros(len - e.size());
    return e.append();
}
