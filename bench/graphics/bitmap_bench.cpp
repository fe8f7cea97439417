// Speed of the stored-bitmap path of this build's model on full-screen
// pictures of two kinds: long runs and bands ("runs"), and short repeats
// like dithered fills and small text ("repeats").
//
// BM_Unpack*: the panel's own LZ4-mode decompression as a drawer runs it
// (the block's stored length looked up as the screen decoder registered
// it, init_unpacktbl, unpack_bmp, which allocates the output and decodes
// the block bounded by that length, then the release of the output),
// beside LZ4_decompress_safe of liblz4 on the same block into a buffer
// held across calls, in the same run. Every iteration times a batch
// of each, one after the other; the fastest batch of each kind is the one
// that ran undisturbed on a shared machine:
//   panel_ns   one panel decompression
//   lz4_ns     one LZ4_decompress_safe
//   x_lz4      panel_ns over lz4_ns
// The stored block of each picture is followed by other stored data (as a
// bitmap inside a screen file is), which the panel's decoder must not read.
//
// BM_Draw*: the drawers themselves on the same pictures, plain and
// compressed in both schemes (bytes processed are decompressed bytes).
#include "compiler/analysis_screendata.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"
#include "graphics/unpack_bmp.h"
#include "tests/bitmap/bitmap_fixtures.h"

#include <benchmark/benchmark.h>

#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace bitmap_fixtures;

namespace {

constexpr int kBatch = 16;

// A block as it lies in stored data: other stored bytes come after it.
Bytes followed_by_more(Bytes block) {
    for (int i = 0; i < 4096; ++i) block.push_back(uchar(i * 37 + 11));
    return block;
}

// A full-screen picture in its three stored forms, and a base canvas.
struct Picture {
    RECT rect = make_rect(model::canvas_margin, model::canvas_margin + model::lcd_height - 1,
                          model::canvas_margin + model::lcd_width - 1, model::canvas_margin);
    Bytes raw;
    Bytes lz4_block;
    Stored plain, own, lz4;
    std::vector<FBMEM> canvas = std::vector<FBMEM>(canvas_geometry::canvas_bytes / sizeof(FBMEM));
    explicit Picture(const Bytes& r)
        : raw(r), lz4_block(lz4_pack(r)), plain(r), own(own_pack(r)), lz4(followed_by_more(lz4_block)) {
        set_bmp_stored_length(lz4.data(), uint32_t(lz4_block.size()));
    }
    uchar* target() { return reinterpret_cast<uchar*>(canvas.data()); }
};

Picture& runs() {
    static Picture p(encode_plain(banded_pixels(model::lcd_width, model::lcd_height), model::canvas_margin));
    return p;
}
Picture& repeats() {
    static Picture p(encode_plain(repeating_pixels(model::lcd_width, model::lcd_height), model::canvas_margin));
    return p;
}

template <class F>
double seconds_each(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / kBatch;
}

// One decompression the way a drawer makes it.
bool panel_unpack(Picture& p) {
    uchar* pos = p.lz4.data();
    const uchar* end = pos + get_bmp_stream_room(pos);
    init_unpacktbl();
    uchar* chunk = nullptr;
    const int32_t n = unpack_bmp(&pos, &chunk, DWORD(p.raw.size()), UNPACK_MODE_LZ4, end);
    benchmark::DoNotOptimize(chunk);
    benchmark::ClobberMemory();
    std::free(chunk);
    return n == int32_t(p.raw.size());
}

void unpack_beside_lz4(benchmark::State& state, Picture& p) {
    Bytes out(p.raw.size());
    std::vector<double> panel_s, lz4_s;
    bool ok = panel_unpack(p);
    for (auto _ : state) {
        const double a = seconds_each([&] {
            ok = panel_unpack(p) && ok;
        });
        const double b = seconds_each([&] {
            const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(p.lz4_block.data()),
                                              reinterpret_cast<char*>(out.data()), int(p.lz4_block.size()),
                                              int(out.size()));
            benchmark::DoNotOptimize(n);
            benchmark::ClobberMemory();
        });
        state.SetIterationTime(a);
        panel_s.push_back(a);
        lz4_s.push_back(b);
    }
    if (!ok) state.SkipWithError("the panel's decompression failed");
    const double a = *std::min_element(panel_s.begin(), panel_s.end());
    const double b = *std::min_element(lz4_s.begin(), lz4_s.end());
    state.counters["panel_ns"] = a * 1e9;
    state.counters["lz4_ns"] = b * 1e9;
    state.counters["x_lz4"] = a / b;
    state.counters["stored_bytes"] = double(p.lz4_block.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.raw.size()));
}

// The panel keeps nothing between draws of a picture, so a first draw and a
// redraw take the same road.
void BM_UnpackRuns(benchmark::State& s) { unpack_beside_lz4(s, runs()); }
void BM_UnpackRepeats(benchmark::State& s) { unpack_beside_lz4(s, repeats()); }

BENCHMARK(BM_UnpackRuns)->UseManualTime()->Iterations(300);
BENCHMARK(BM_UnpackRepeats)->UseManualTime()->Iterations(300);

// The drawers.
void draw_plain(benchmark::State& state, Picture& p) {
    RECT clip = vdisplay_rect;
    MARGINMASK mask{0, 0};
    for (auto _ : state) {
        draw_bitmap_core(&clip, p.plain.data(), 0, get_rect_byte(&p.rect), 0, &p.rect, &mask, p.target());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.raw.size()));
}

void draw_packed(benchmark::State& state, Picture& p, Stored& data, uchar mode) {
    RECT clip = vdisplay_rect;
    MARGINMASK mask{0, 0};
    compress_mode = mode;
    bool ok = true;
    for (auto _ : state) {
        uchar* end = draw_packed_bmp_core(&clip, data.data(), 0, get_rect_byte(&p.rect), 0, &p.rect,
                                          &mask, p.target());
        ok = ok && end != nullptr;
        benchmark::ClobberMemory();
    }
    compress_mode = 0;
    if (!ok) state.SkipWithError("a compressed bitmap was refused");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.raw.size()));
    state.counters["stored_bytes"] = double(data.size());
}

void BM_DrawRunsPlain(benchmark::State& s) { draw_plain(s, runs()); }
void BM_DrawRunsOwnScheme(benchmark::State& s) { draw_packed(s, runs(), runs().own, 0); }
void BM_DrawRunsLz4(benchmark::State& s) { draw_packed(s, runs(), runs().lz4, 1); }
void BM_DrawRepeatsPlain(benchmark::State& s) { draw_plain(s, repeats()); }
void BM_DrawRepeatsOwnScheme(benchmark::State& s) { draw_packed(s, repeats(), repeats().own, 0); }
void BM_DrawRepeatsLz4(benchmark::State& s) { draw_packed(s, repeats(), repeats().lz4, 1); }

BENCHMARK(BM_DrawRunsPlain);
BENCHMARK(BM_DrawRunsOwnScheme);
BENCHMARK(BM_DrawRunsLz4);
BENCHMARK(BM_DrawRepeatsPlain);
BENCHMARK(BM_DrawRepeatsOwnScheme);
BENCHMARK(BM_DrawRepeatsLz4);

}  // namespace
