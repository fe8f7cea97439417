// CPU cost of one pass of an idle main loop on a fresh host board (the
// device stand-ins of a new panel). The idle panel as a whole process is
// measured by idle_bench.
#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/event_mng.h"
#include "kernel/event_timer.h"
#include "kernel/main_loop.h"
#include "kernel/task_table.h"
#include "kernel/model.h"
#include "kernel/rtc.h"
#include "kernel/timer_mng.h"
#include "support/test_root.h"

#include <benchmark/benchmark.h>

#include <mutex>

namespace {
void start_idle_panel() {
    static std::once_flag once;
    std::call_once(once, [] {
        static TestRoot* root = new TestRoot;  // kept to the end of the process
        (void)root;
        board_create_devices(*board_model_of(PANEL_MODEL), true);
        init_signal();
        start_rtc();  // the RTC, then the timers
        init_event();
        init_trigger_timer();
        init_blink_timer();
        start_flow_timer();
        init_tasktable();
    });
}

void BM_MainLoopPass(benchmark::State& state) {
    start_idle_panel();
    for (auto _ : state) benchmark::DoNotOptimize(main_loop_pass());
}
BENCHMARK(BM_MainLoopPass);

}  // namespace
