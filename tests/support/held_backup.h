// What backup memory holds for a project: the bytes a first start clears
// (the device values and held words before the first-start word, and the
// history area with the alarm histories and logging rings), less the two
// system-menu word areas behind the panel's own internal words (256 and
// 2048 words), which every visit of the system menu fills. A test puts a
// pattern there and checks that it is kept byte for byte, or cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/mram.h"
#include "sysscreens/sysmenu.h"

inline bool is_held_backup_byte(size_t i) {
    constexpr size_t menu_words = (256 + 2048) * 2;
    constexpr size_t menu_words_end = menu_words + (SYSMENU_DEV_WORDS_E_NUM + SYSMENU_DEV_WORDS_F_NUM) * 2;
    if (i >= menu_words && i < menu_words_end) return false;
    return i < size_t(MRAM_FIRST_STARTUP_POS) ||
           (i >= size_t(MRAM_HISTORY_POS) && i < size_t(MRAM_HISTORY_POS + MRAM_HISTORY_SIZE));
}

inline uint8_t held_backup_pattern(size_t i) { return uint8_t(i * 7 + 3) | 1; }

// The backup-memory image with the pattern in its held bytes.
inline void put_held_backup_pattern(std::vector<uint8_t>& m) {
    for (size_t i = 0; i < m.size(); ++i)
        if (is_held_backup_byte(i)) m[i] = held_backup_pattern(i);
}

// Held bytes that differ from the pattern (0: kept byte for byte).
inline size_t held_backup_changed(const std::vector<uint8_t>& m) {
    size_t n = 0;
    for (size_t i = 0; i < m.size(); ++i) n += is_held_backup_byte(i) && m[i] != held_backup_pattern(i);
    return n;
}

// Held bytes that are not 0 (0: cleared as after a new project).
inline size_t held_backup_not_zero(const std::vector<uint8_t>& m) {
    size_t n = 0;
    for (size_t i = 0; i < m.size(); ++i) n += is_held_backup_byte(i) && m[i] != 0;
    return n;
}
