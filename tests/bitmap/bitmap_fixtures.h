// Test helpers for the stored-bitmap drawers: bitmaps of every stored
// format built from pixel arrays, the panel's own compression scheme (an
// encoder the tests and benchmarks use to make fixtures), LZ4 blocks made
// with liblz4, and stored data held in exact-size heap blocks registered
// with the drawers, so that a read past a bitmap is an address-sanitizer
// error in the sanitised build.
#pragma once

#include "graphics/bitmap_core.h"
#include "graphics/unpack_bmp.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bitmap_fixtures {

// Width and height of a canvas of the model, in pixels.
inline constexpr int W = model::canvas_width;
inline constexpr int H = model::canvas_height;

using Bytes = std::vector<uchar>;

// A picture: codes (64-colour models), RGB565 pixels (QV350) or table
// indexes, row after row.
struct Pixels {
    int w = 0, h = 0;
    std::vector<FBMEM> px;
    Pixels() = default;
    Pixels(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_)) {}
    FBMEM& at(int c, int r) { return px[size_t(r) * size_t(w) + size_t(c)]; }
    FBMEM at(int c, int r) const { return px[size_t(r) * size_t(w) + size_t(c)]; }
};

// A picture whose pixels differ from their neighbours (salt varies it).
inline Pixels varied_pixels(int w, int h, int salt) {
    Pixels p(w, h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
#if PANEL_RGB565
            p.at(c, r) = FBMEM(c * 37 + r * 1021 + salt * 7919 + 1);
#else
            p.at(c, r) = FBMEM((c * 5 + r * 11 + salt * 3 + 1) % 64);
#endif
        }
    return p;
}

// A picture with long runs, bands and a few gradients: compresses well but
// is not uniform.
inline Pixels banded_pixels(int w, int h) {
    Pixels p(w, h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            int band = (c / 40 + r / 30) % 6;
#if PANEL_RGB565
            p.at(c, r) = band == 5 ? FBMEM(c * 3 + r) : FBMEM(0x1111 * band);
#else
            p.at(c, r) = band == 5 ? FBMEM((c + r) % 64) : FBMEM(band * 9);
#endif
        }
    return p;
}

// A picture of short repeats, like dithered fills and small text: runs of
// 6-20 pixels of a pattern 2-5 pixels long, a few single pixels between.
// Compresses into many short matches.
inline Pixels repeating_pixels(int w, int h) {
    Pixels p(w, h);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    auto colour = [&next]() {
#if PANEL_RGB565
        return FBMEM(next(65536));
#else
        return FBMEM(next(64));
#endif
    };
    size_t i = 0;
    const size_t n = p.px.size();
    while (i < n) {
        FBMEM pattern[5];
        const uint32_t period = 2 + next(4);
        for (uint32_t k = 0; k < period; ++k) pattern[k] = colour();
        const uint32_t run = 6 + next(15);
        for (uint32_t k = 0; k < run && i < n; ++k) p.px[i++] = pattern[k % period];
        const uint32_t singles = next(4);
        for (uint32_t k = 0; k < singles && i < n; ++k) p.px[i++] = colour();
    }
    return p;
}

#if !PANEL_RGB565
// Filler code of the grid groups' pixels outside the rectangle; never drawn.
inline constexpr FBMEM filler_code = 0x2A;

// Stored format 1: rows of grid groups floor(L/4) .. floor(R/4) of the
// picture placed with its left edge at canvas x = left.
inline Bytes encode_groups(const Pixels& p, int left) {
    const int right = left + p.w - 1;
    const int g0 = left >> 2, g1 = right >> 2;
    Bytes out;
    for (int r = 0; r < p.h; ++r)
        for (int g = g0; g <= g1; ++g) {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                const int x = 4 * g + i;
                const uint32_t code = x >= left && x <= right ? p.at(x - left, r) : filler_code;
                v |= (code & 0x3F) << (6 * i);
            }
            out.push_back(uchar(v));
            out.push_back(uchar(v >> 8));
            out.push_back(uchar(v >> 16));
        }
    return out;
}

// Stored format 4: one stream of 6-bit codes, four in three bytes, rows of
// row_pixels pixels (the picture's width for plain bitmaps, 32 compressed;
// pixels beyond the picture's width are the filler).
inline Bytes encode_stream64(const Pixels& p, int row_pixels) {
    std::vector<uint32_t> codes;
    for (int r = 0; r < p.h; ++r)
        for (int c = 0; c < row_pixels; ++c) codes.push_back(c < p.w ? p.at(c, r) : filler_code);
    while (codes.size() % 4) codes.push_back(filler_code);
    Bytes out;
    for (size_t i = 0; i < codes.size(); i += 4) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= (codes[i + size_t(k)] & 0x3F) << (6 * k);
        out.push_back(uchar(v));
        out.push_back(uchar(v >> 8));
        out.push_back(uchar(v >> 16));
    }
    return out;
}
#else
// Raw 16-bit rows in native byte order.
inline Bytes encode_raw16(const Pixels& p) {
    Bytes out(p.px.size() * 2);
    std::memcpy(out.data(), p.px.data(), out.size());
    return out;
}
#endif

// The stored form of a plain bitmap of this model (format 1 / raw rows).
inline Bytes encode_plain(const Pixels& p, int left) {
#if PANEL_RGB565
    (void)left;
    return encode_raw16(p);
#else
    return encode_groups(p, left);
#endif
}

// Colour-table pixel stream: one bit per pixel (most significant first, rows
// not byte-aligned) or one byte per pixel.
inline Bytes encode_indexes(const std::vector<uchar>& idx, int bpp) {
    if (bpp == 8) return Bytes(idx.begin(), idx.end());
    Bytes out((idx.size() + 7) / 8, 0);
    for (size_t n = 0; n < idx.size(); ++n)
        if (idx[n] & 1) out[n / 8] = uchar(out[n / 8] | (0x80 >> (n % 8)));
    return out;
}

// The panel's own scheme, greedy: a back reference wherever at least two
// bytes repeat within the last 256 (the seed counts as history), else
// literal runs of at most 128 bytes.
inline Bytes own_pack(const Bytes& data) {
    Bytes hist(RefWindowInit.begin(), RefWindowInit.end());
    hist.insert(hist.end(), data.begin(), data.end());
    Bytes out, lit;
    auto flush = [&] {
        for (size_t i = 0; i < lit.size(); i += 128) {
            const size_t n = std::min<size_t>(128, lit.size() - i);
            out.push_back(uchar(n - 1));
            out.insert(out.end(), lit.begin() + long(i), lit.begin() + long(i + n));
        }
        lit.clear();
    };
    for (size_t i = 0; i < data.size();) {
        const size_t here = 256 + i;
        // A reference is always followed by one literal byte.
        const size_t max_len = std::min<size_t>(128, data.size() - i - 1);
        size_t best = 0, best_d = 0;
        for (size_t d = 1; d <= 256 && best < max_len; ++d) {
            size_t len = 0;
            while (len < max_len && hist[here - d + len] == hist[here + len]) ++len;
            if (len > best) {
                best = len;
                best_d = d;
            }
        }
        if (best >= 2) {
            flush();
            out.push_back(uchar(0x80 | (best - 1)));
            out.push_back(uchar(256 - best_d));
            out.push_back(data[i + best]);
            i += best + 1;
        } else {
            lit.push_back(data[i]);
            ++i;
        }
    }
    flush();
    return out;
}

// One LZ4 block made by liblz4.
inline Bytes lz4_pack(const Bytes& data) {
    Bytes out(size_t(LZ4_compressBound(int(data.size()))));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(data.data()),
                                       reinterpret_cast<char*>(out.data()), int(data.size()),
                                       int(out.size()));
    if (n <= 0) throw std::runtime_error("LZ4_compress_default failed");
    out.resize(size_t(n));
    return out;
}

// Stored data in a heap block of exactly its size, registered with the
// drawers for its lifetime.
class Stored {
public:
    explicit Stored(const Bytes& bytes) : size_(bytes.size()), mem_(new uchar[bytes.size() + (bytes.empty() ? 1 : 0)]) {
        if (!bytes.empty()) std::memcpy(mem_.get(), bytes.data(), bytes.size());
        if (size_ != 0) set_bmp_data_area(mem_.get(), size_);
    }
    ~Stored() { clear_bmp_data_area(mem_.get()); }
    Stored(const Stored&) = delete;
    Stored& operator=(const Stored&) = delete;
    uchar* data() { return mem_.get(); }
    uchar* end() { return mem_.get() + size_; }
    size_t size() const { return size_; }

private:
    size_t size_;
    std::unique_ptr<uchar[]> mem_;
};

// Decompresses a whole stream through the decompressor the way the drawers
// do; false when it fails or a chunk is longer than what is still expected.
inline bool unpack_all(uchar* data, const uchar* end, DWORD expected, int mode, Bytes* out,
                       uchar** data_after = nullptr, std::vector<size_t>* chunks = nullptr) {
    init_unpacktbl();
    uchar* pos = data;
    DWORD rest = expected;
    out->clear();
    while (rest > 0) {
        uchar* chunk = nullptr;
        const int32_t n = unpack_bmp(&pos, &chunk, rest, mode, end);
        std::unique_ptr<uchar, decltype(&std::free)> owned(mode == UNPACK_MODE_LZ4 ? chunk : nullptr,
                                                           &std::free);
        if (n <= 0 || DWORD(n) > rest) return false;
        out->insert(out->end(), chunk, chunk + n);
        if (chunks) chunks->push_back(size_t(n));
        rest -= DWORD(n);
    }
    if (data_after) *data_after = pos;
    return true;
}

}  // namespace bitmap_fixtures
