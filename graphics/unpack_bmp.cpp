// Bitmap decompressor: the own sliding-window scheme in a ring window and
// LZ4 blocks through liblz4.
#include "graphics/unpack_bmp.h"

#include "kernel/message.h"

#include <lz4.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

// Length of the LZ4 block at src that decodes to exactly `out` bytes, taken
// from its sequence headers without decoding: literal counts and match
// lengths add up the output, and the block ends with the literals that
// reach `out`. Reads only headers, never at or past src + room; 0 when the
// headers run past room, overshoot `out` or use an offset before the
// output's start.
size_t lz4_block_length(const uchar* src, size_t room, size_t out) {
    size_t ip = 0, op = 0;
    auto length_bytes = [&](size_t* n) {
        for (;;) {
            if (ip >= room) return false;
            const uchar b = src[ip++];
            *n += b;
            if (b != 255) return true;
        }
    };
    for (;;) {
        if (ip >= room) return 0;
        const uchar token = src[ip++];
        size_t literals = token >> 4;
        if (literals == 15 && !length_bytes(&literals)) return 0;
        if (literals > room - ip || literals > out - op) return 0;
        ip += literals;
        op += literals;
        if (op == out) return ip;
        if (room - ip < 2) return 0;
        const size_t offset = size_t(src[ip]) | (size_t(src[ip + 1]) << 8);
        ip += 2;
        if (offset == 0 || offset > op) return 0;
        size_t match = token & 15;
        if (match == 15 && !length_bytes(&match)) return 0;
        match += 4;
        if (match > out - op) return 0;
        op += match;
    }
}

// Derived block lengths of recently drawn bitmaps: a screen draws the same
// stored pictures again and again (a lamp switching between two), and
// their headers need to be walked once. Keyed by the block's address and
// output size; emptied whenever the stored data is registered anew.
struct Lz4Length {
    const uchar* block;
    DWORD out;
    uint32_t length;
};
constexpr size_t LZ4_LENGTHS = 64;
std::mutex lz4_lengths_lock;
std::array<Lz4Length, LZ4_LENGTHS> lz4_lengths{};

size_t lz4_slot(const uchar* block) { return (reinterpret_cast<uintptr_t>(block) >> 4) % LZ4_LENGTHS; }

// The block's length, remembered or derived; *remembered tells which.
size_t stored_lz4_length(const uchar* src, size_t room, DWORD out, bool* remembered) {
    {
        std::lock_guard<std::mutex> hold(lz4_lengths_lock);
        const Lz4Length& e = lz4_lengths[lz4_slot(src)];
        *remembered = e.block == src && e.out == out && e.length <= room;
        if (*remembered) return e.length;
    }
    const size_t length = lz4_block_length(src, room, out);
    if (length == 0 || length > UINT32_MAX) return 0;
    std::lock_guard<std::mutex> hold(lz4_lengths_lock);
    lz4_lengths[lz4_slot(src)] = Lz4Length{src, out, uint32_t(length)};
    return length;
}

int32_t unpack_lz4(const uchar* src, uchar** targetaddr, DWORD rest, const uchar* data_end) {
    if (rest == 0 || rest > DWORD(INT_MAX) || src == nullptr || data_end == nullptr ||
        data_end <= src)
        return -1;
    const size_t room = size_t(data_end - src);
    // One input byte of an LZ4 block never stands for more than 255 output
    // bytes: a longer claim is corrupt and is refused before any allocation.
    if (uint64_t(rest) / 255 > uint64_t(room) + 16) return -1;
    // The block's exact length bounds the decoder to the stored block; a
    // block whose headers do not add up to the bitmap's size is corrupt.
    bool remembered = false;
    size_t length = stored_lz4_length(src, room, rest, &remembered);
    if (length == 0 || length > size_t(INT_MAX)) return -1;
    auto* buffer = static_cast<uchar*>(std::malloc(rest));
    if (buffer == nullptr) {
        put_message("%s: malloc() - %s", "unpack_bmp", std::strerror(errno));
        return -1;
    }
    *targetaddr = buffer;
    auto decode = [&] {
        return LZ4_decompress_safe(reinterpret_cast<const char*>(src), reinterpret_cast<char*>(buffer),
                                   int(length), int(rest));
    };
    int got = decode();
    if (got != int(rest) && remembered) {
        // Other data may lie where a remembered block was: derive again.
        forget_lz4_lengths();
        length = stored_lz4_length(src, room, rest, &remembered);
        if (length == 0 || length > size_t(INT_MAX)) return -1;
        got = decode();
    }
    return got == int(rest) ? int32_t(rest) : -1;
}

}  // namespace

const std::array<uchar, 256> RefWindowInit = make_seed();
uchar* unpk_worktbl = nullptr;
int unpk_worktblptr = 0;

void forget_lz4_lengths() {
    std::lock_guard<std::mutex> hold(lz4_lengths_lock);
    lz4_lengths.fill(Lz4Length{nullptr, 0, 0});
}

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
