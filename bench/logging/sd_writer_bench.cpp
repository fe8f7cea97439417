// The SD writer task on the history suite's host board (memory map, MRAM
// stand-in, card stand-in below a temporary root), 16 interval areas of 8
// words each saved to the card:
//   BM_WriterSecondOfRows  one second of 16 areas sampling every second:
//     one record in each area, each queued as its own request, and the
//     writer run until the queue is empty. Counters:
//       us_per_request  CPU per request of one row (the row included), us
//       rows_per_s      the rows such a second produces (16)
//       turn_pct        CPU of that second of rows over a 500 ms turn, %
//   BM_WriterRows  one request of 64 rows of one area: CPU per CSV row
//     (us_per_row, us). The counters print with the unit "s" of inverted
//     rates; their numbers are in the units named here.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "kernel/hardware.h"
#include "logging/logging_write.h"
#include "logsample/sample_fixture.h"

namespace {

constexpr int AREAS = 16;
constexpr int WORDS = 8;
constexpr double TURN_S = 0.5;

bool never_over() { return false; }

class WriterBoard : public SampleTest {
public:
    void TestBody() override {}
    void up() {
        SetUp();
        std::vector<logsample::LogArea> areas;
        for (uint8_t n = 0; n < AREAS; ++n) {
            logsample::LogArea a;
            a.area = n;
            a.trig = TRIG_TYPE_INTERVAL;
            a.trig_block = logsample::interval_block(0, 1, 1, COMMIT_UNIT_DAILY, 1, 1);
            a.total = 100;
            a.devs = {logsample::LogDev{logsample::reg(100u * n), 0x01, 0, 5, uint8_t(WORDS - 1)}};
            a.save.file_name = "B" + std::to_string(n);
            areas.push_back(a);
        }
        boot_with(areas, logt::dt(2024, 1, 31, 0, 0, 0));
        power_on = 1;
        set_sd_turn_check(never_over);
    }
    void down() {
        set_sd_turn_check(nullptr);
        TearDown();
    }
    // Record `second` of the day in `area`, held in its ring.
    void hold(int area, int second) {
        const DATETIME t = logt::dt(2024, 1, 31, second / 3600, second / 60 % 60, second % 60);
        commit(area, uint32_t(second), t);
    }
    void queue(int area, COMMIT_TYPE type) {
        SD_WRITE_REQUEST r{area, type, false, false, FALSE, 0, 0};
        set_sd_write_request(&r, SD_TYPE_WRITE_REQUEST);
    }
    void write_all() {
        while (is_set_sd_write_request() || is_now_sd_writing) check_data_logging_write();
        check_data_logging_write();
    }
};

void BM_WriterSecondOfRows(benchmark::State& state) {
    WriterBoard b;
    b.up();
    int second = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (++second >= 24 * 3600) {
            state.ResumeTiming();
            state.SkipWithError("more than a day of seconds: ask for a shorter time");
            break;
        }
        for (int a = 0; a < AREAS; ++a) {
            b.hold(a, second);
            b.queue(a, COMMIT_AREA_FULL);
        }
        state.ResumeTiming();
        b.write_all();
    }
    state.counters["us_per_request"] =
        benchmark::Counter(double(AREAS) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
    state.counters["rows_per_s"] = AREAS;
    state.counters["turn_pct"] = benchmark::Counter(
        TURN_S / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    b.down();
}
// One iteration is one second of the day, so at most a day of them; as
// many as the run's minimum time asks (a default run about a hundred).
BENCHMARK(BM_WriterSecondOfRows);

void BM_WriterRows(benchmark::State& state) {
    WriterBoard b;
    b.up();
    int second = 0;
    constexpr int ROWS = 64;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < ROWS; ++i) b.hold(0, ++second);
        b.queue(0, COMMIT_AREA_FULL);
        state.ResumeTiming();
        b.write_all();
    }
    state.counters["us_per_row"] = benchmark::Counter(
        double(ROWS) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    b.down();
}
BENCHMARK(BM_WriterRows)->Iterations(1000);

}  // namespace
