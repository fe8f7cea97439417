// CPU time of the LAN client's worker thread, idle and while it waits for
// answers that do not come, in percent of one core (target: below 1 %).
// The bench's own thread sleeps meanwhile, so the process's CPU time is
// the worker's.
#include "board/board_net.h"
#include "firmware/netset_client.h"
#include "support/test_root.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

double seconds_of(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void start_client() {
    static std::once_flag once;
    std::call_once(once, [] {
        static TestRoot* root = new TestRoot("/dev/shm");  // kept to the end of the process
        (void)root;
        board_net_create(true);
        board_set_netset_udp_port(9);  // discard: nothing answers
        init_netset_client();
        while (get_netset_client_state() == NETSET_INIT) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

void measure(benchmark::State& state, bool waiting) {
    start_client();
    init_netset_client();
    // Without the tick the answer timer never expires: the worker keeps
    // waiting for the whole measurement.
    if (waiting && netset_client_send_command('@') != 0) state.SkipWithError("send");
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = seconds_of(CLOCK_PROCESS_CPUTIME_ID), w0 = seconds_of(CLOCK_MONOTONIC);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += seconds_of(CLOCK_PROCESS_CPUTIME_ID) - c0;
        wall += seconds_of(CLOCK_MONOTONIC) - w0;
    }
    state.counters["cpu_pct"] = 100.0 * cpu / wall;
    init_netset_client();
}

void BM_NetsetClientIdle(benchmark::State& state) { measure(state, false); }
void BM_NetsetClientWaiting(benchmark::State& state) { measure(state, true); }
BENCHMARK(BM_NetsetClientIdle)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetsetClientWaiting)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
