// Removal of trailing NOP code from an uploaded ZB program file: a PLC
// returns its whole program area on an upload, so each program is cut to
// the PLC's program capacity and stripped of the 16-bit words 0xFFFF at
// its end, and the file offsets that the shorter programs move are
// corrected. ZB7 project files are not touched. Main loop only; the current
// directory is the PLC folder.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// NOP code: one 16-bit word 0xFFFF.
inline constexpr uint16_t PLC_NOP_CODE = 0xFFFF;
// Largest work buffer of the scan and the copies.
inline constexpr uint32_t NOP_WORK_MAX = 32768;

// Takes the work buffer: all SD-PLC work memory left over, at most 32,768
// bytes and an even count. OK, or NG when none is left.
STATUS init_sd_plc_write_zb_nop();
// Rewrites get_plc_write_target_zb(): the new file is written under its
// temporary name and replaces the old one only when complete, so on any
// failure (-1, with the first SD error kept) the file is as it was.
STATUS delete_nop_code();
// Byte length of program data once its trailing NOP words are removed,
// scanning backwards from min(length, capacity) in reads of at most
// `chunk` bytes through read_at(offset, bytes, out) (false: read failed).
// -1 when a read fails. A negative capacity is no limit.
template <typename ReadAt>
int32_t scan_trailing_nop(int32_t length, int32_t capacity, uint32_t chunk, uint8_t* work, ReadAt read_at) {
    int32_t limit = capacity >= 0 && capacity < length ? capacity : length;
    // A program ending in half a word ends in no NOP word.
    if (limit % 2 != 0) return limit;
    chunk &= ~1u;
    if (chunk == 0) return -1;
    while (limit > 0) {
        const int32_t c = static_cast<int32_t>(chunk) < limit ? static_cast<int32_t>(chunk) : limit;
        if (!read_at(limit - c, static_cast<uint32_t>(c), work)) return -1;
        int32_t j = c;
        while (j >= 2 && work[j - 1] == 0xFF && work[j - 2] == 0xFF) j -= 2;
        limit -= c - j;
        if (j > 0) break;
    }
    return limit;
}
