// Cost of the scan-table walk, reported per entry:
// - a full 400,000-byte table of entries that the walk's event does not
//   select (inactive ones and active ones without a matching bit), the cost
//   every event pays for the whole table;
// - a device-change walk over the entries of a 100-part screen (50 lamps:
//   watcher, redraw entry, drawing entry; 50 switches with an interlock:
//   word fetcher, compare entry, touch entry, redraw entry, drawing entry),
//   before the system has started, so that every fetcher sees its device as
//   changed and every compare entry runs.
#include <benchmark/benchmark.h>

#include <memory>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/task_table.h"
#include "scan/scan_effect_condition.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "scansupport/scan_entries.h"
#include "support/panel_memory.h"
#include "support/test_root.h"

namespace {

// A fresh root with the memory map laid out and an empty scan table.
class ScanBenchTable {
public:
    ScanBenchTable() {
        board_create_devices(*board_model_of(PANEL_MODEL), true);
        init_mmap();
        init_machine_info();
        init_tasktable();
        init_scanning();
        init_global_scantable();
    }
    ~ScanBenchTable() {
        NexttableAddress = nullptr;
        unmap_panel_memory();
        init_scanning();
    }

private:
    TestRoot root_;
};

void report_per_entry(benchmark::State& state, size_t entries) {
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["per_entry"] = benchmark::Counter(static_cast<double>(entries),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_WalkFullTableNothingSelected(benchmark::State& state) {
    ScanBenchTable table;
    constexpr size_t ENTRY = 20;
    size_t entries = 0;
    uchar* const last = get_scantable_end() - 2;
    while (static_cast<size_t>(last - NexttableAddress) >= 2 * ENTRY) {
        // Alternately inactive and active without a bit of the timer walk.
        append_plain_entry(entries % 2 ? 0x88 : 0x08, 0, 0x10, ENTRY);
        ++entries;
    }
    append_plain_entry(0x08, 0, 0x10, static_cast<size_t>(last - NexttableAddress));
    ++entries;
    set_screen_scantable_eot(NexttableAddress);

    for (auto _ : state) benchmark::DoNotOptimize(scanning(0x20, 0));
    report_per_entry(state, entries);
}
BENCHMARK(BM_WalkFullTableNothingSelected);

void BM_DeviceChangeWalk100PartScreen(benchmark::State& state) {
    ScanBenchTable table;
    constexpr long FETCHER = sizeof(EFFECT_CONDITION_GETVALUE);
    PLC_DEVICE dev{};
    dev.dev_type = 0x21;  // a PLC word device
    const RECT rect{{20, 60}, {80, 20}};
    for (int part = 0; part < 100; ++part) {
        dev.dev_addr_org = static_cast<uint32_t>(part);
        if (part % 2 == 0) {
            append_plain_entry(0x88, 0, 0x10, 25);            // lamp watcher
            Make_Scantable_Redraw(&rect);
            append_plain_entry(0x01, 0, 0xA3, 40);            // lamp drawing
        } else {
            EntryImage(0x88, 0, FUNC_EFFECT_GETVALUE).device(dev).u8(2).u8(0xFF).link(FETCHER).u8(7).append();
            EntryImage(0x08, 0, FUNC_EFFECT_COMPARE + 5)
                .u8(0x05).u32(0xFFFFFFFF).u32(5).u32(0xFFFFFFFF).link(27).u8(0).u8(1).u8(0).u8(0).append();
            append_plain_entry(0x02, 0, 0x02, 30);            // switch touch
            Make_Scantable_Redraw(&rect);
            append_plain_entry(0x01, 0, 0x86, 50);            // switch drawing
        }
    }
    set_screen_scantable_eot(NexttableAddress);
    const size_t entries = read_scan_table().size();

    for (auto _ : state) benchmark::DoNotOptimize(scanning(0x08, 0));
    report_per_entry(state, entries);
}
BENCHMARK(BM_DeviceChangeWalk100PartScreen);

}  // namespace
