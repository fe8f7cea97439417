// Speed of the canvas flush: the whole display and a 32 x 32 rectangle,
// each with the ratio to a plain memcpy of the LCD bytes it writes (the
// physical floor). Counter "x_memcpy" is that ratio.
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

struct Areas {
    std::vector<uint16_t> lcd = std::vector<uint16_t>(canvas_geometry::lcd_bytes / 2);
    std::vector<FBMEM> work, base, flow, overlay;
    Areas() {
        const size_t n = canvas_geometry::canvas_bytes / sizeof(FBMEM);
        work.resize(n);
        base.resize(n);
        overlay.resize(n);
        flow.resize(canvas_geometry::flow_bytes / sizeof(FBMEM));
        for (size_t i = 0; i < n; ++i) work[i] = FBMEM(i * 7 % 61);
        init_qv_canvas();
        init_canvas_areas(reinterpret_cast<uchar*>(lcd.data()), reinterpret_cast<uchar*>(work.data()),
                          reinterpret_cast<uchar*>(base.data()), reinterpret_cast<uchar*>(flow.data()),
                          reinterpret_cast<uchar*>(overlay.data()));
    }
    ~Areas() { init_canvas_areas(nullptr, nullptr, nullptr, nullptr, nullptr); }
};

// LCD bytes a rectangle of w x h pixels occupies.
size_t lcd_bytes_of(int w, int h) {
#if PANEL_RGB565
    return size_t(w) * 2 * size_t(h);
#else
    return size_t(w) * size_t(h);  // two 6-bit pixels a 16-bit word
#endif
}

// Seconds per memcpy of `rows` rows of `row_bytes`, between buffers laid
// out like the canvas and the LCD.
double memcpy_seconds(size_t rows, size_t row_bytes) {
    std::vector<uint8_t> src(canvas_geometry::canvas_bytes), dst(canvas_geometry::lcd_bytes);
    const size_t src_stride = size_t(model::canvas_width) * sizeof(FBMEM);
    const size_t dst_stride = canvas_geometry::lcd_stride;
    const int reps = 2000;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) {
        for (size_t y = 0; y < rows; ++y)
            std::memcpy(dst.data() + y * dst_stride, src.data() + y * src_stride, row_bytes);
        benchmark::ClobberMemory();
    }
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(dst.data());
    return std::chrono::duration<double>(t1 - t0).count() / reps;
}

void run_flush(benchmark::State& state, RECT area) {
    Areas areas;
    const int w = area.righttop.x - area.leftbottom.x + 1, h = area.leftbottom.y - area.righttop.y + 1;
    const double floor = memcpy_seconds(size_t(h), lcd_bytes_of(w, 1));
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RECT r = area;
        add_canvas_(&r, 0);
        flush_canvas();
        benchmark::ClobberMemory();
    }
    auto t1 = std::chrono::steady_clock::now();
    const double per_flush = std::chrono::duration<double>(t1 - t0).count() / double(state.iterations());
    state.counters["x_memcpy"] = per_flush / floor;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(lcd_bytes_of(w, h)));
}

void BM_FlushFullScreen(benchmark::State& state) { run_flush(state, display_rect); }
void BM_FlushSmallRect(benchmark::State& state) { run_flush(state, make_rect(200, 131, 231, 100)); }

void BM_MemcpyFullScreen(benchmark::State& state) {
    std::vector<uint8_t> src(canvas_geometry::lcd_bytes), dst(canvas_geometry::lcd_bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}

BENCHMARK(BM_FlushFullScreen);
BENCHMARK(BM_FlushSmallRect);
BENCHMARK(BM_MemcpyFullScreen);

}  // namespace
