// Explicit byte-order access for files, telegrams and raw records.
// Data files and telegrams are big-endian; scan-table payloads and raw
// MRAM/eMMC/shared-memory records are little-endian.
#pragma once

#include <cstdint>

// Reads and writes 16-bit and 32-bit values one byte at a time, so neither the host's byte order
// nor the pointer's alignment matters; the caller must provide 2 or 4 accessible bytes, as no
// length is checked.
inline uint16_t get_be16(const void* p) {
    auto b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
inline uint32_t get_be32(const void* p) {
    auto b = static_cast<const uint8_t*>(p);
    // The shifted bytes are widened first: as a plain int, 0x80 shifted by 24 would run into the
    // sign bit.
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}
inline uint16_t get_le16(const void* p) {
    auto b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t get_le32(const void* p) {
    auto b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline void put_be16(void* p, uint16_t v) {
    auto b = static_cast<uint8_t*>(p);
    // 0x1234 is stored as 0x12, 0x34.
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v);
}
inline void put_be32(void* p, uint32_t v) {
    auto b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}
inline void put_le16(void* p, uint16_t v) {
    auto b = static_cast<uint8_t*>(p);
    // 0x1234 is stored as 0x34, 0x12.
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline void put_le32(void* p, uint32_t v) {
    auto b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}
