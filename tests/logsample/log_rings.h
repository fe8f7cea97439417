// The logging areas' rings as the panel keeps them in backup memory (the
// MRAM stand-in "/dev/mtd0" of a host root): read by the end-to-end tests
// to see a sample taken without waiting for a span of time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace logsample {

// The history area of backup memory starts here; the logging blocks follow
// the alarm and line blocks of the configuration (log_part bytes in).
constexpr int MRAM_HISTORY = 8645;

inline uint32_t mram_le32(const std::vector<uint8_t>& m, size_t at) {
    return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24;
}

// One area's ring as backup memory holds it.
struct Ring {
    uint32_t block, next, count, size, first, end;
};

// The ring of the n-th configured area: blocks follow each other. `m` is
// the whole backup memory.
inline Ring log_ring(const std::vector<uint8_t>& m, uint32_t log_part, int n) {
    uint32_t block = log_part;
    for (int k = 0;; ++k) {
        const size_t h = MRAM_HISTORY + block;
        Ring r{block, mram_le32(m, h + 8), mram_le32(m, h + 20), mram_le32(m, h + 28), mram_le32(m, h + 4),
               mram_le32(m, h + 32)};
        if (k == n) return r;
        block = r.end;
    }
}

}  // namespace logsample
