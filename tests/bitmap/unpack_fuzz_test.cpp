// Fuzz target of the decompressor and the compressed-bitmap drawers:
// random streams, and valid streams with random damage, each in a heap
// block of exactly its size, fed to the decompressor and to the drawers in
// both schemes. Run in the sanitised build (scripts/test), any read or
// write outside the stream, the window, the LZ4 buffer or the canvas is an
// error, and a leaked LZ4 buffer is reported at exit. Seeds are fixed, so a
// failure repeats.
#include "bitmap_fixtures.h"
#include "compiler/analysis_screendata.h"
#include "graphics/graphics_fakes.h"

#include <gtest/gtest.h>

#include <random>

using namespace bitmap_fixtures;

namespace {

Bytes random_stream(std::mt19937& rng, size_t max_len) {
    Bytes b(rng() % (max_len + 1));
    // Bias towards back references and short literals now and then, so that
    // both token kinds and the ring's wrap are reached.
    const int style = int(rng() % 3);
    for (auto& x : b) {
        x = uchar(rng());
        if (style == 1 && (rng() % 4 == 0)) x |= 0x80;
    }
    return b;
}

// Random damage: flipped bytes, a cut, or bytes inserted.
Bytes damage(std::mt19937& rng, Bytes b) {
    if (b.empty()) return b;
    switch (rng() % 3) {
    case 0:
        for (int k = 0; k < 1 + int(rng() % 4); ++k) b[rng() % b.size()] ^= uchar(1 + rng() % 255);
        break;
    case 1:
        b.resize(rng() % b.size());
        break;
    default:
        b.insert(b.begin() + long(rng() % b.size()), size_t(1 + rng() % 5), uchar(rng()));
        break;
    }
    return b;
}

TEST(UnpackFuzz, RandomStreamsNeverReachOutsideTheirData) {
    std::mt19937 rng(20240611);
    Bytes out;
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const Bytes stream = random_stream(rng, round % 50 == 0 ? 4000 : 300);
        const DWORD expected = DWORD(1 + rng() % (round % 10 == 0 ? 200000 : 3000));
        const int mode = int(rng() % 2);
        Stored s(stream);
        if (s.size() == 0) continue;
        uchar* after = nullptr;
        if (!unpack_all(s.data(), s.end(), expected, mode, &out, &after)) {
            ++refused;
            continue;
        }
        ASSERT_EQ(out.size(), expected);
        if (mode == UNPACK_MODE_OWN) {
            ASSERT_GE(after, s.data());
            ASSERT_LE(after, s.end());
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(UnpackFuzz, DamagedValidStreamsNeverReachOutsideTheirData) {
    std::mt19937 rng(99);
    Bytes data(20000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uchar((i / 7) ^ (i % 13 == 0 ? rng() : 0));
    const Bytes own = own_pack(data), lz4 = lz4_pack(data);
    Bytes out;
    for (int round = 0; round < 1500; ++round) {
        const int mode = round % 2;
        Stored s(damage(rng, mode == UNPACK_MODE_LZ4 ? lz4 : own));
        if (s.size() == 0) continue;
        if (unpack_all(s.data(), s.end(), DWORD(data.size()), mode, &out)) {
            ASSERT_EQ(out.size(), data.size());
        }
    }
}

class DrawFuzz : public CanvasTest {};

TEST_F(DrawFuzz, RandomStreamsDrawOnlyInsideTheirRectangle) {
    std::mt19937 rng(4242);
    fill_numbered(work, 1);
    const std::vector<FBMEM> before = work;
    for (int round = 0; round < 600; ++round) {
        const int w = 1 + int(rng() % 90), h = 1 + int(rng() % 40);
        const int left = int(rng() % (W + 40)) - 20, top = int(rng() % (H + 30)) - 15;
        RECT r = make_rect(left, top + h - 1, left + w - 1, top);
        MARGINMASK mask{0, 0};
        RECT clip = vdisplay_rect;
        compress_mode = uchar(rng() % 2);
        Stored s(round % 3 == 0 ? damage(rng, own_pack(Bytes(size_t(w) * size_t(h) * 2, uchar(round))))
                                : random_stream(rng, 600));
        if (s.size() == 0) continue;
        uchar* end = nullptr;
        switch (round % 3) {
        case 0:
            end = draw_packed_bmp_core(&clip, s.data(), 0, get_rect_byte(&r), 0, &r, &mask, area(work));
            break;
        case 1: {
            std::vector<FBMEM> entries(1 + rng() % 256, FBMEM(7));
            COLORTBL t{1, uint32_t(entries.size()), entries.data(), uchar(rng() % 2), FBMEM(7)};
            end = draw_color_table_bmp_core(&clip, s.data(), 0, DWORD(w * h), 0, &r, &mask, area(work), &t);
            break;
        }
        default:
            end = draw_vertical_alarm_bmp_core(&clip, s.data(), 0, 0, 0, &r, &mask, area(work), 1);
            break;
        }
        if (end != nullptr) {
            ASSERT_GE(end, s.data());
            ASSERT_LE(end, s.end());
        }
        // Nothing outside the bitmap's rectangle changed.
        for (int y = 0; y < H; y += 3)
            for (int x = 0; x < W; x += 5) {
                const bool in = x >= left && x < left + w && y >= top && y < top + h;
                if (!in) {
                    ASSERT_EQ(at(work, x, y), before[size_t(y) * W + size_t(x)]) << x << "," << y;
                }
            }
        // Restore what the round drew.
        work = before;
    }
    compress_mode = 0;
}

}  // namespace
