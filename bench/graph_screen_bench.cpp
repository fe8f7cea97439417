// Cost of compiling a screen that carries the most line graphs and alarm
// points a screen may: 4 PLC-array line graphs of 8 lines (each with an
// upper and a lower limit device) and one history alarm list of 512
// alarms with a guidance window, handed to the panel's own widgets. The
// counters give the scan-table bytes the screen takes and the compile work
// span's bytes left unused.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/task_table.h"
#include "parts/alarmlist.h"
#include "parts/linegraph.h"
#include "parts/linegraph_table.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "scansupport/screen_file.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "support/test_root.h"
#include "screen_bench.h"

namespace {

namespace sf = screenfile;

constexpr sf::DevForm kGraphForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr int kGraphs = 4;
constexpr int kLines = 8;
constexpr int kAlarms = 512;

sf::Dev word_dev(uint32_t addr) {
    sf::Dev d;
    d.type = 0x21;
    d.addr = addr;
    return d;
}

sf::Bytes full_line_graph(int n) {
    sf::Part p(36, kGraphForm);
    p.u16(uint16_t(n)).u8(2).text("LG").u8(0).u8(1);
    p.u8(kLines).u8(1).dev(word_dev(uint32_t(1000 + n)));
    p.u16(100).u16(2).rgb({}).u8(1).u8(1).rgb({}).rgb({}).u8(0).u8(0).u8(0);
    p.u16(uint16_t(10 + 150 * n)).u16(200).u16(140).u16(150);
    for (int l = 0; l < kLines; ++l) {
        p.u8(1).text("c").u8(1).rgb({1, 2, 3}).u8(1).dev(word_dev(uint32_t(2000 + 1000 * n + 100 * l)));
        p.u8(17).u8(0).dev(word_dev(uint32_t(9000 + l))).u8(0).dev(word_dev(uint32_t(9100 + l)));
        p.reverse_normal(0).reverse_condition(0);
    }
    return p.end();
}

sf::Bytes full_alarm_list() {
    sf::Part p(50, kGraphForm);
    p.u16(0).u8(2).text("AL").u8(0).u8(0);
    p.u8(0).u16(kAlarms).u8(1).u8(1).u8(7).rgb({}).rgb({}).rgb({}).rgb({});
    for (int b = 0; b < 3; ++b) p.u16(40).u16(16);
    p.u8(1).u16(1).fill(3 * 18).u8(0).u8(0);
    p.u8(20).u8(8).u8(1).u8(2).u8(0).u8(0).u8(0).u8(1).rgb({}).u8(0).u16(10).u16(230).u16(600).u16(200).u8(1);
    p.u8(10).u8(3).u8(1).rgb({}).rgb({}).u8(0).u16(300).u16(150).u16(120).u16(60);
    for (int i = 0; i < kAlarms; ++i) {
        p.u32(0).u16(300).u16(16).u8(1).u16(1).u8(0).u8(8).text("message.").u16(0);
        p.u8(1).u16(1).u8(0).u16(6).text("guide.");
    }
    return p.end();
}

sf::Bytes graph_screen() {
    sf::ScreenFile f(1, kGraphForm);
    // One background per graph, then the list's 3 x 512 message, 512
    // guidance and 3 event-name bitmaps.
    for (int i = 0; i < kGraphs + 4 * kAlarms + 3; ++i) {
        sf::DirectoryRow row;
        row.code = i < kGraphs ? 36 : 50;
        row.number = uint16_t(i);
        row.variants = {sf::Variant{0, sf::Bytes(8, uint8_t(i)), {}}};
        f.add_row(row);
    }
    for (int n = 0; n < kGraphs; ++n) f.add_part(full_line_graph(n));
    f.add_part(full_alarm_list());
    return f.bytes();
}

void BM_CompileScreenWith4LineGraphsAndAnAlarmList(benchmark::State& state) {
    ScreenBench bench(graph_screen(), [] { machine_config.alarm_history.setting = 0x03; });
    for (auto _ : state) {
        // What a screen change clears before it compiles the next screen:
        // the scan table, the line graphs' plot tables and the alarm list.
        clear_screen_scantable();
        init_linegraph_use();
        init_alarmlist_use();
        if (ScreendataToScantable(bench.record()) != 0 || is_full_scantable()) {
            state.SkipWithError("the screen did not compile");
            break;
        }
        const auto refused = [](const LINEGRAPH_COMMON& g) { return !g.enabled; };
        if (std::any_of(std::begin(linegraph), std::end(linegraph), refused)) {
            state.SkipWithError("a line graph was refused");
            break;
        }
    }
    state.counters["scan_table_bytes"] = double(NexttableAddress - get_screen_scantable());
}
BENCHMARK(BM_CompileScreenWith4LineGraphsAndAnAlarmList)->Unit(benchmark::kMicrosecond);

}  // namespace
