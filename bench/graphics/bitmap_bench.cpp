// Speed of the stored-bitmap drawers on a full-screen bitmap of the model,
// plain and compressed in both schemes, and of the decompressor alone
// beside liblz4's own decompression of the same LZ4 block (bytes processed
// are decompressed bytes).
#include "compiler/analysis_screendata.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"
#include "graphics/unpack_bmp.h"
#include "tests/bitmap/bitmap_fixtures.h"

#include <benchmark/benchmark.h>

#include <lz4.h>

#include <vector>

using namespace bitmap_fixtures;

namespace {

// The full-screen picture in its three stored forms, and a base canvas.
struct FullScreen {
    RECT rect = make_rect(model::canvas_margin, model::canvas_margin + model::lcd_height - 1,
                          model::canvas_margin + model::lcd_width - 1, model::canvas_margin);
    Bytes raw;
    Stored plain, own, lz4;
    std::vector<FBMEM> canvas = std::vector<FBMEM>(canvas_geometry::canvas_bytes / sizeof(FBMEM));
    explicit FullScreen(const Bytes& r) : raw(r), plain(r), own(own_pack(r)), lz4(lz4_pack(r)) {}
    static FullScreen& get() {
        static FullScreen f(encode_plain(banded_pixels(model::lcd_width, model::lcd_height),
                                         model::canvas_margin));
        return f;
    }
    uchar* target() { return reinterpret_cast<uchar*>(canvas.data()); }
};

void BM_DrawFullScreenPlain(benchmark::State& state) {
    FullScreen& f = FullScreen::get();
    RECT clip = vdisplay_rect;
    MARGINMASK mask{0, 0};
    for (auto _ : state) {
        draw_bitmap_core(&clip, f.plain.data(), 0, get_rect_byte(&f.rect), 0, &f.rect, &mask, f.target());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.raw.size()));
}

void draw_packed(benchmark::State& state, Stored& data, uchar mode) {
    FullScreen& f = FullScreen::get();
    RECT clip = vdisplay_rect;
    MARGINMASK mask{0, 0};
    compress_mode = mode;
    for (auto _ : state) {
        uchar* end = draw_packed_bmp_core(&clip, data.data(), 0, get_rect_byte(&f.rect), 0, &f.rect,
                                          &mask, f.target());
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    compress_mode = 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.raw.size()));
    state.counters["stored_bytes"] = double(data.size());
}
void BM_DrawFullScreenOwnScheme(benchmark::State& state) { draw_packed(state, FullScreen::get().own, 0); }
void BM_DrawFullScreenLz4(benchmark::State& state) { draw_packed(state, FullScreen::get().lz4, 1); }

// The decompressor alone: the whole bitmap, chunk by chunk.
void unpack_only(benchmark::State& state, Stored& data, int mode) {
    FullScreen& f = FullScreen::get();
    Bytes out;
    out.reserve(f.raw.size());
    for (auto _ : state) {
        const bool ok = unpack_all(data.data(), data.end(), DWORD(f.raw.size()), mode, &out);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.raw.size()));
}
void BM_UnpackOwnScheme(benchmark::State& state) { unpack_only(state, FullScreen::get().own, 0); }
void BM_UnpackLz4(benchmark::State& state) { unpack_only(state, FullScreen::get().lz4, 1); }

// liblz4 by itself on the same block into a buffer held across runs.
void BM_Lz4LibraryDecompress(benchmark::State& state) {
    FullScreen& f = FullScreen::get();
    Bytes out(f.raw.size());
    for (auto _ : state) {
        const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(f.lz4.data()),
                                          reinterpret_cast<char*>(out.data()), int(f.lz4.size()),
                                          int(out.size()));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.raw.size()));
}

BENCHMARK(BM_DrawFullScreenPlain);
BENCHMARK(BM_DrawFullScreenOwnScheme);
BENCHMARK(BM_DrawFullScreenLz4);
BENCHMARK(BM_UnpackOwnScheme);
BENCHMARK(BM_UnpackLz4);
BENCHMARK(BM_Lz4LibraryDecompress);

}  // namespace
