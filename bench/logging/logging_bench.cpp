// Data-logging sampling on the history suite's host board (memory map,
// MRAM stand-in), with 16 interval areas sampling every second, the
// fastest interval:
//   BM_CheckDataLoggingPass  one main-loop pass of check_data_logging, and
//     when it started an area's own read, that read's request and answer
//     handled (on a stand-in driver); the clock moves on one second every
//     16 passes, so every pass takes one area's sample. Beside it, the time
//     the telegrams of those samples take on a 115200 baud line (ten bits a
//     character) with the ZB protocol, whose frames the ZB simulator makes:
//       line_us    one area's request and answer on the line
//       x_line_pct CPU of one pass over that line time, percent
//   BM_AddRecord  one record of 16 words added to an area (filler-free,
//     written through to MRAM), values from the device cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "logsample/sample_fixture.h"
#include "support/fake_drivers.h"
#include "zbsim.h"

namespace {

constexpr uint8_t WORDS = 0x21;
constexpr int WORDS_PER_AREA = 8;

int short_text(int, const fakedrv::Given& r, uint8_t* out) {
    return std::snprintf(reinterpret_cast<char*>(out), RREQ_DENBUN_MAX, "R%u-%u", r.bgn_addr, r.end_addr);
}
constexpr fakedrv::Writers kWriters{short_text, nullptr, false};

class Board : public SampleTest {
public:
    void TestBody() override {}
    void up() { SetUp(); }
    void down() {
        drivers.restore();
        TearDown();
    }
    // 16 areas of WORDS_PER_AREA PLC words (own reads) or of internal
    // words read from the device cache.
    void boot_areas(bool plc) {
        drivers.install(26, kWriters);
        std::vector<logsample::LogArea> areas;
        for (uint8_t n = 0; n < 16; ++n) {
            logsample::LogArea a;
            a.area = n;
            a.trig = TRIG_TYPE_INTERVAL;
            a.trig_block = logsample::interval_block(0, 1, plc ? 0 : 1);
            a.total = 100;  // 16 blocks fit the history area
            const uint32_t first = 100u * n;
            a.devs = {logsample::LogDev{plc ? FileDev{0, 0, 0, WORDS, first} : logsample::reg(first), 0x01, 0, 5,
                                        uint8_t(WORDS_PER_AREA * (plc ? 1 : 2) - 1)}};
            areas.push_back(a);
        }
        boot_with(areas, logt::dt(2024, 1, 31, 10, 0, 0));
    }
    void pass(const DATETIME& t) { pass_at(t); }
    fakedrv::DriverTable drivers;
};

std::string zb_request(uint32_t first, uint32_t last) {
    char body[32];
    std::snprintf(body, sizeof body, "%%01#RDD%05u%05u", first, last);
    uint8_t bcc = 0;
    for (const char* p = body; *p != 0; ++p) bcc ^= uint8_t(*p);
    char frame[40];
    std::snprintf(frame, sizeof frame, "%s%02X\r", body, bcc);
    return frame;
}

void BM_CheckDataLoggingPass(benchmark::State& state) {
    Board b;
    b.up();
    b.boot_areas(true);
    DATETIME t = logt::dt(2024, 1, 31, 10, 0, 0);
    uint8_t answer[2 * WORDS_PER_AREA] = {};
    DENBUN_MSG res{int16_t(sizeof answer), answer};
    uint64_t passes = 0, reads = 0;
    const auto from = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (passes % 16 == 0) t = *add_datetime(&t, DATETIME_UNIT_SEC, 1);
        ++passes;
        b.pass(t);
        while (data_log_rdden_max != 0) {
            ++reads;
            next_data_logging_read_denbun();
            DENBUN_MSG req{0, nullptr};
            get_data_logging_read_request(&req);
            benchmark::DoNotOptimize(req.len);
            set_read_data_logging_value(&res);
        }
    }
    const double pass_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count() / double(std::max<uint64_t>(passes, 1));
    zbsim::Simulator sim{1};
    const std::string req = zb_request(100, 100 + WORDS_PER_AREA - 1);
    const std::string ans = sim.handle(req);
    const double line_s = double(req.size() + ans.size()) * 10.0 / 115200.0;
    state.counters["line_us"] = line_s * 1e6;
    state.counters["reads_per_pass"] = passes > 0 ? double(reads) / double(passes) : 0;
    state.counters["x_line_pct"] = 100.0 * pass_s / line_s;
    b.down();
}
BENCHMARK(BM_CheckDataLoggingPass);

void BM_AddRecord(benchmark::State& state) {
    Board b;
    b.up();
    b.boot_areas(false);
    const DATETIME t = logt::dt(2024, 1, 31, 10, 0, 1);
    for (auto _ : state) add_data_logging_record_data(0, 0, &t);
    state.counters["record_bytes"] = double(logging_config[0].record_data_size);
    b.down();
}
BENCHMARK(BM_AddRecord);

}  // namespace
