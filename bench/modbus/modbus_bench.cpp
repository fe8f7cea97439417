// The Modbus RTU slave: the panel's own processing of one request and its
// reply (frame taken, checked, served from the value cache, reply built
// with its CRC and handed to the driver's send slot) on the real memory
// map and device cache, beside the time the same bytes take on a 115200
// baud line (ten bits a character):
//   line_us    request and reply on the line
//   panel_us   the panel's processing
//   x_line_pct panel time over line time, percent
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "memcom/memcom_fixture.h"
#include "plcutil/plcutil.h"
#include "toolcom/memcom.h"
#include "toolcom/toolcom.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The in-process slave of the memcom tests, driven by hand.
class Slave : public MemcomTest {
public:
    void TestBody() override {}
    void up() { SetUp(); }
    void down() { TearDown(); }
    std::string exchange(const std::string& req) {
        publish(req, 7);
        process_modbus_rtu_com();
        check_memcom_send();
        return sent();
    }
    void fill() {
        for (uint32_t i = 0; i < 256; ++i) set_reg(i, static_cast<uint16_t>(i * 257));
        for (uint32_t w = 0; w < 16; ++w) set_relay(w, static_cast<uint16_t>(0xA5A5 ^ w));
    }
};

std::string request(Bytes b) {
    uint8_t hi, lo;
    CalcCRC(b.data(), static_cast<int>(b.size()), &hi, &lo);
    b.push_back(hi);
    b.push_back(lo);
    return std::string(b.begin(), b.end());
}

void run(benchmark::State& state, const std::string& req) {
    Slave slave;
    slave.up();
    slave.fill();
    std::string reply;
    double panel_s = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        reply = slave.exchange(req);
        panel_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++n;
        benchmark::DoNotOptimize(reply.data());
    }
    if (reply.empty()) state.SkipWithError("no reply");
    const double line_s = double(req.size() + reply.size()) * 10.0 / 115200.0;
    state.counters["line_us"] = line_s * 1e6;
    state.counters["panel_us"] = n > 0 ? panel_s / double(n) * 1e6 : 0;
    state.counters["x_line_pct"] = n > 0 ? 100.0 * panel_s / double(n) / line_s : 0;
    slave.down();
}

void BM_ReadHoldingRegisters(benchmark::State& state) {
    run(state, request({1, 0x03, 0, 0, 0, static_cast<uint8_t>(state.range(0))}));
}
void BM_WriteMultipleRegisters(benchmark::State& state) {
    const int q = static_cast<int>(state.range(0));
    Bytes b{1, 0x10, 0, 100, 0, static_cast<uint8_t>(q), static_cast<uint8_t>(2 * q)};
    for (int i = 0; i < q; ++i) {
        b.push_back(static_cast<uint8_t>(i));
        b.push_back(static_cast<uint8_t>(state.iterations() & 0xFF));
    }
    run(state, request(b));
}
void BM_ReadCoils(benchmark::State& state) {
    const int q = static_cast<int>(state.range(0));
    run(state, request({1, 0x01, 0, 0, static_cast<uint8_t>(q >> 8), static_cast<uint8_t>(q)}));
}
void BM_WriteMultipleCoils(benchmark::State& state) {
    const int q = static_cast<int>(state.range(0));
    Bytes b{1, 0x0F, 0, 16, static_cast<uint8_t>(q >> 8), static_cast<uint8_t>(q), static_cast<uint8_t>((q + 7) / 8)};
    for (int i = 0; i < (q + 7) / 8; ++i) b.push_back(static_cast<uint8_t>(0x5A + i));
    run(state, request(b));
}

}  // namespace

BENCHMARK(BM_ReadHoldingRegisters)->Arg(1)->Arg(10)->Arg(125);
BENCHMARK(BM_WriteMultipleRegisters)->Arg(1)->Arg(10)->Arg(123);
BENCHMARK(BM_ReadCoils)->Arg(16)->Arg(2000);
BENCHMARK(BM_WriteMultipleCoils)->Arg(16)->Arg(1968);
