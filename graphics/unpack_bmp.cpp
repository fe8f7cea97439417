// Bitmap decompressor: the own sliding-window scheme in a ring window and
// LZ4 blocks through liblz4.
#include "graphics/unpack_bmp.h"

#include "kernel/message.h"

#include <lz4.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::array<uchar, 256> make_seed() {
    struct Run {
        int first, last;
        uchar value;
    };
    constexpr Run runs[] = {{0, 7, 0x11},     {8, 15, 0xCC},    {16, 23, 0x33},   {24, 31, 0x99},
                            {32, 39, 0x66},   {40, 47, 0x0F},   {48, 55, 0xF0},   {56, 63, 0xCC},
                            {64, 79, 0x55},   {80, 95, 0x88},   {96, 111, 0x44},  {112, 127, 0x22},
                            {128, 191, 0x00}, {192, 255, 0xFF}};
    std::array<uchar, 256> seed{};
    for (const Run& r : runs)
        for (int i = r.first; i <= r.last; ++i) seed[size_t(i)] = r.value;
    return seed;
}

// The window is the decompressor's own. The general work area of the
// memory map holds the device table of the current screen, the data-logging
// work table and the CSV readers' buffers while bitmaps are drawn, and a
// window laid over it would overwrite them.
alignas(16) uchar own_window[UNPACK_WINDOW_SIZE];

int32_t unpack_lz4(const uchar* src, uchar** targetaddr, DWORD rest, const uchar* data_end) {
    if (rest == 0 || rest > DWORD(INT_MAX) || src == nullptr || data_end == nullptr ||
        data_end <= src)
        return -1;
    const size_t room = size_t(data_end - src);
    // One input byte of an LZ4 block never stands for more than 255 output
    // bytes: a longer claim is corrupt and is refused before any allocation.
    if (uint64_t(rest) / 255 > uint64_t(room) + 16) return -1;
    if (room > size_t(INT_MAX)) return -1;
    auto* buffer = static_cast<uchar*>(std::malloc(rest));
    if (buffer == nullptr) {
        put_message("%s: malloc() - %s", "unpack_bmp", std::strerror(errno));
        return -1;
    }
    *targetaddr = buffer;
    // The block carries no length of its own; data_end is where its stored
    // bytes end (the bitmap's length in its screen record, else the end of
    // its data area). The decoder never reads at or past data_end, never
    // writes past the bitmap's size and stops once the bitmap's bytes are
    // out. A block that ends before the bitmap is complete, or refers
    // before its output's start, is refused: with the stored length known,
    // a short block ends at data_end and is never completed from the bytes
    // stored behind it.
    const int got = LZ4_decompress_safe_partial(reinterpret_cast<const char*>(src), reinterpret_cast<char*>(buffer),
                                                int(room), int(rest), int(rest));
    return got == int(rest) ? int32_t(rest) : -1;
}

}  // namespace

const std::array<uchar, 256> RefWindowInit = make_seed();
uchar* unpk_worktbl = nullptr;
int unpk_worktblptr = 0;

STATUS init_unpacktbl() {
    unpk_worktbl = own_window;
    std::memcpy(unpk_worktbl, RefWindowInit.data(), RefWindowInit.size());
    unpk_worktblptr = int(RefWindowInit.size());
    return OK;
}

void copy_memory(uchar* dst, const uchar* src, long len) {
    for (long i = 0; i < len; ++i) dst[i] = src[i];
}

int32_t unpack_bmp(uchar** pbmpaddr, uchar** targetaddr, DWORD rest_unpack_size, int unpack_mode,
                   const uchar* data_end) {
    *targetaddr = nullptr;
    if (unpack_mode == UNPACK_MODE_LZ4)
        return unpack_lz4(*pbmpaddr, targetaddr, rest_unpack_size, data_end);

    if (rest_unpack_size == 0 || *pbmpaddr == nullptr || data_end == nullptr) return -1;
    if (unpk_worktbl == nullptr) init_unpacktbl();
    constexpr int N = UNPACK_RING_SIZE;
    uchar* const ring = unpk_worktbl;
    int pos = unpk_worktblptr;
    *targetaddr = ring + pos;
    const DWORD limit =
        rest_unpack_size > DWORD(UNPACK_CHUNK_LIMIT) ? DWORD(UNPACK_CHUNK_LIMIT) : rest_unpack_size - 1;
    const uchar* p = *pbmpaddr;
    DWORD total = 0;
    auto done = [&](DWORD result) {
        unpk_worktblptr = pos;
        *pbmpaddr = const_cast<uchar*>(p);
        return int32_t(result);
    };

    do {
        if (p >= data_end) return -1;
        const uchar h = *p;
        const int n = (h & 0x7F) + 1;
        total += DWORD(n);
        if (h < 0x80) {
            // Literal run.
            if (data_end - p < n + 1) return -1;
            std::memcpy(ring + pos, p + 1, size_t(n));
            p += n + 1;
            if (pos + n < N) {
                pos += n;
                continue;
            }
            if (pos + n == N) {
                pos = 0;
                return done(total);
            }
            // Ran over the ring's end into the spill area: the spilled bytes
            // belong at the ring's start too.
            const int spill = pos + n - N;
            std::memcpy(ring, ring + N, size_t(spill));
            pos = spill;
            return done(total);
        }
        // Back reference.
        if (total > DWORD(N - 1)) return done(total - DWORD(n));  // left for the next call
        if (data_end - p < 3) return -1;
        const int o = p[1];
        const uchar c = p[2];
        p += 3;
        int s = pos - 256 + o;
        if (s <= 0) s += N;
        if (s < pos) {
            copy_memory(ring + pos, ring + s, n);
            ring[pos + n] = c;
            if (pos + n >= N) std::memcpy(ring, ring + N, size_t(pos + n - N + 1));
        } else {
            // The reference reaches back over the ring's start.
            const int tail = N - s;
            if (n > tail) {
                copy_memory(ring + pos, ring + s, tail);
                copy_memory(ring + pos + tail, ring, n - tail);
            } else {
                copy_memory(ring + pos, ring + s, n);
            }
            ring[pos + n] = c;
        }
        total += 1;
        const int next = pos + n + 1;
        if (next > N - 1) {
            pos = next - N;
            return done(total);
        }
        pos = next;
    } while (total <= limit);
    return done(total);
}
