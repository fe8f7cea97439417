// CPU cost of one pass of an idle main loop on a fresh host board (the
// device stand-ins of a new panel), with the memory map and an empty scan
// table as the start-up leaves them. The idle panel as a whole process is
// measured by idle_bench.
#include "board/board_devices.h"
#include "board/board_models.h"
#include "graphics/canvas_area.h"
#include "kernel/event_mng.h"
#include "kernel/event_timer.h"
#include "kernel/main_loop.h"
#include "kernel/mmap.h"
#include "kernel/task_table.h"
#include "kernel/model.h"
#include "kernel/rtc.h"
#include "kernel/timer_mng.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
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
        // The memory map, the canvases and an empty scan table, as the
        // start-up leaves them; no timer of a screen that an earlier
        // benchmark compiled runs on.
        init_mmap();
        init_canvas_areas_from_mmap();
        init_scanning();
        init_global_scantable();
        for (auto& t : timer_table) t = TIMER_TABLE{};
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
