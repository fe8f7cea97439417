// Speed of the canvas flush of this build's model: the whole display and a
// 32 x 32 rectangle, each beside a plain memcpy of the LCD bytes the flush
// writes (the floor), measured in the same run. Every iteration times a
// batch of flushes and then a batch of the same copies, so that both see
// the same state of the machine. On a shared machine other processes stretch
// some batches; the fastest batch of each kind is the one that ran
// undisturbed, so the counters compare those:
//   flush_ns   one flush (add the rectangle, flush_canvas)
//   memcpy_ns  memcpy of the same LCD bytes, row by row, between buffers
//              laid out as the work canvas and the LCD frame memory
//   x_memcpy   flush_ns over memcpy_ns
// The reported time is the flush of each iteration (median over them).
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kBatch = 64;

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

// The memcpy floor: `rows` rows of the LCD bytes of the rectangle, from a
// buffer with the canvas's stride to one with the LCD's.
struct RowCopy {
    std::vector<uint8_t> src = std::vector<uint8_t>(canvas_geometry::canvas_bytes);
    std::vector<uint8_t> dst = std::vector<uint8_t>(canvas_geometry::lcd_bytes);
    size_t rows, row_bytes;
    size_t src_offset, dst_offset;
    RowCopy(const RECT& area) {
        const int x0 = area.leftbottom.x - model::canvas_margin;  // LCD columns
        const int x1 = area.righttop.x - model::canvas_margin;
        rows = size_t(area.leftbottom.y - area.righttop.y + 1);
#if PANEL_RGB565
        row_bytes = size_t(x1 - x0 + 1) * 2;
        const size_t dst_x = size_t(x0) * 2;
#else
        // Every LCD word the row touches, two 6-bit pixels a 16-bit word
        // (the edge words included where the row starts or ends inside one).
        row_bytes = size_t((x1 & ~1) - (x0 & ~1)) + 2;
        const size_t dst_x = size_t(x0 & ~1);
#endif
        src_offset = size_t(area.righttop.y) * model::canvas_width * sizeof(FBMEM) +
                     size_t(area.leftbottom.x) * sizeof(FBMEM);
        dst_offset = size_t(area.righttop.y - model::canvas_margin) * canvas_geometry::lcd_stride + dst_x;
    }
    void run() {
        const size_t src_stride = size_t(model::canvas_width) * sizeof(FBMEM);
        const size_t dst_stride = canvas_geometry::lcd_stride;
        uint8_t* d = dst.data() + dst_offset;
        const uint8_t* s = src.data() + src_offset;
        for (size_t y = 0; y < rows; ++y, d += dst_stride, s += src_stride) std::memcpy(d, s, row_bytes);
        benchmark::ClobberMemory();
    }
};

template <class F>
double seconds_each(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / kBatch;
}

double fastest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

void run_flush(benchmark::State& state, const RECT& area) {
    Areas areas;
    RowCopy copy(area);
    std::vector<double> flush_s, copy_s;
    for (auto _ : state) {
        const double f = seconds_each([&] {
            RECT r = area;
            add_canvas_(&r, 0);
            flush_canvas();
            benchmark::ClobberMemory();
        });
        const double c = seconds_each([&] { copy.run(); });
        state.SetIterationTime(f);
        flush_s.push_back(f);
        copy_s.push_back(c);
    }
    const double f = fastest(flush_s), c = fastest(copy_s);
    state.counters["flush_ns"] = f * 1e9;
    state.counters["memcpy_ns"] = c * 1e9;
    state.counters["x_memcpy"] = c > 0 ? f / c : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(copy.rows * copy.row_bytes));
}

// The whole display, and a 32 x 32 rectangle in the middle of it.
void BM_FlushFullScreen(benchmark::State& state) { run_flush(state, display_rect); }
void BM_FlushSmallRect(benchmark::State& state) { run_flush(state, make_rect(200, 131, 231, 100)); }

BENCHMARK(BM_FlushFullScreen)->UseManualTime()->Iterations(300);
BENCHMARK(BM_FlushSmallRect)->UseManualTime()->Iterations(3000);

}  // namespace
