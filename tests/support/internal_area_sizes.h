// The panel's internal areas as they are registered in the device value
// cache: device type and byte length of the internal words (0xA2), the
// internal bits (0xA6), the history area (0xAA) and the system-menu words
// and bits (0xAE, 0xAF). The memory map must be laid out first.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "kernel/mmap.h"
#include "sysscreens/sysmenu.h"

inline std::array<std::pair<uint8_t, int32_t>, 5> internal_area_sizes() {
    return {{{0xA2, 512},
             {0xA6, 4096},
             {0xAA, get_mmap_length(MMAP_ID_HISTORY)},
             {0xAE, SYSMENU_DEV_WORDS_E_NUM * 2},
             {0xAF, SYSMENU_DEV_WORDS_F_NUM * 2}}};
}
