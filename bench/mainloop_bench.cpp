// CPU cost of the main loop: one pass, and one second of an idle panel
// (the loop, the millisecond tick and the port-timer signal together).
#include "kernel/event_mng.h"
#include "kernel/event_timer.h"
#include "kernel/main_loop.h"
#include "kernel/task_table.h"
#include "kernel/timer_mng.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <mutex>

namespace {
void start_idle_panel() {
    static std::once_flag once;
    std::call_once(once, [] {
        init_signal();
        init_timer();
        init_event();
        init_trigger_timer();
        init_blink_timer();
        start_flow_timer();
        init_tasktable();
    });
}

double now_sec() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_MainLoopPass(benchmark::State& state) {
    start_idle_panel();
    for (auto _ : state) benchmark::DoNotOptimize(main_loop_pass());
}
BENCHMARK(BM_MainLoopPass);

// Each iteration is one second of wall time of an idle loop; the CPU column
// is what that second costs the whole process.
void BM_IdleSecond(benchmark::State& state) {
    start_idle_panel();
    long passes = 0;
    for (auto _ : state) {
        double end = now_sec() + 1.0;
        while (now_sec() < end) {
            int event = main_loop_pass();
            main_loop_idle(event);
            ++passes;
        }
    }
    state.counters["passes_per_s"] = benchmark::Counter(double(passes) / double(state.iterations()));
}
BENCHMARK(BM_IdleSecond)->Iterations(3)->Unit(benchmark::kMillisecond);
}  // namespace
