// Cost of the data display: get_datastring per data type, the compile of a
// screen holding 100 data displays, and the device-change walk over its
// entries (the panel not started, so every watcher reads its value and
// queues its drawing, which is not run); on a
// realistic screen of 100 parts (lamps, switches and data displays mixed)
// its compile, its screen change (compile, the first device-change and
// timer walks and the drawing of every part), and a device-change walk in
// which one data display's device changed (the walk and its one drawing).
// Times per part are the totals divided by 100 (counter "per_part").
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/panel_main.h"
#include "kernel/task_table.h"
#include "scan/data_part.h"
#include "scan/scan_datapart_display.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "scansupport/scan_entries.h"
#include "scansupport/screen_file.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "support/test_root.h"
#include "screen_bench.h"

namespace {

namespace sf = screenfile;

constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr int kParts = 100;

struct TypeCase {
    uint8_t type;
    uint8_t digits;
    uint8_t dec_point;
    uint8_t style;
    uint32_t value;
};
constexpr TypeCase kTypes[] = {
    {DATA_TYPE_BCD4, 4, 0, 0x80, 0x1234},      {DATA_TYPE_BCD8, 8, 0, 0x80, 0x12345678},
    {DATA_TYPE_US16, 5, 0x81, 0x80, 1234},     {DATA_TYPE_S16, 6, 0x82, 0x80, uint32_t(-1234)},
    {DATA_TYPE_US32, 10, 0, 0x00, 4000000000}, {DATA_TYPE_S32, 11, 0, 0x80, uint32_t(-123456789)},
    {DATA_TYPE_HEX4, 4, 0, 0x00, 0xABCD},      {DATA_TYPE_HEX8, 8, 0, 0x00, 0xDEADBEEF},
    {DATA_TYPE_BIN16, 16, 0, 0x00, 0xA5A5},    {DATA_TYPE_ASC, 8, 0, 0x00, 0x44434241},
    {DATA_TYPE_FLT, 8, 0x83, 0x90, 0x42F6E979}, {DATA_TYPE_ZB7ASC, 8, 0, 0x00, 0x00414103},
};

void BM_GetDatastring(benchmark::State& state) {
    const TypeCase& c = kTypes[state.range(0)];
    uchar value[36] = {};
    put_le32(value, c.value);
    std::memcpy(value + 4, "EFGHIJKL", 8);
    uchar text[DATA_TEXT_MAX + 1];
    for (auto _ : state) {
        get_datastring(value, c.type, c.digits, c.dec_point, c.style, 0, text);
        benchmark::DoNotOptimize(text);
    }
    state.SetLabel(std::to_string(int(c.type)));
}
BENCHMARK(BM_GetDatastring)->DenseRange(0, int(std::size(kTypes)) - 1);

// Display i of the data-type table on word i * 2 of the device kind
// dev_type (a PLC word device unless told otherwise).
sf::Bytes data_part(int i, uint8_t dev_type = 0x21, uint32_t base = 100) {
    sf::Part p(33, kForm);
    const uint8_t type = kTypes[i % std::size(kTypes)].type;
    const bool scaling_set = type == DATA_TYPE_US16 || type == DATA_TYPE_S16 || type == DATA_TYPE_US32 ||
                             type == DATA_TYPE_S32 || type == DATA_TYPE_HEX4 || type == DATA_TYPE_HEX8;
    p.u16(uint16_t(i)).u8(0).u8(0).u8(kTypes[i % std::size(kTypes)].digits).u8(0).u8(0).u8(0);
    p.font(1, 0).u8(0).u8(0x80).u8(type);
    if (scaling_set) p.u8(0);
    if (type == DATA_TYPE_S16 || type == DATA_TYPE_S32) p.u8(0);
    p.dev({0, 0, 0, dev_type, uint32_t(base + 2 * i)}).u8(0).rgb({255, 255, 255}).u8(0);
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
    p.u16(uint16_t(10 + 60 * (i % 10))).u16(uint16_t(20 + 20 * (i / 10)));
    return p.end();
}

sf::Bytes data_screen() {
    sf::ScreenFile f(1, kForm);
    for (int i = 0; i < kParts; ++i) f.add_part(data_part(i));
    return f.bytes();
}

void BM_Compile100DataParts(benchmark::State& state) {
    ScreenBench bench(data_screen());
    for (auto _ : state) {
        clear_screen_scantable();
        if (ScreendataToScantable(bench.record()) != 0) {
            state.SkipWithError("the screen did not compile");
            break;
        }
    }
    state.counters["per_part"] =
        benchmark::Counter(double(state.iterations()) * kParts, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Compile100DataParts)->Unit(benchmark::kMicrosecond);

void BM_DeviceChangeWalk100DataParts(benchmark::State& state) {
    ScreenBench bench(data_screen());
    clear_screen_scantable();
    if (ScreendataToScantable(bench.record()) != 0) {
        state.SkipWithError("the screen did not compile");
        return;
    }
    for (auto _ : state) {
        scanning(SCAN_CHANGE_DEVICE, 0);
        init_tasktable();
    }
    state.counters["per_part"] =
        benchmark::Counter(double(state.iterations()) * kParts, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DeviceChangeWalk100DataParts)->Unit(benchmark::kMicrosecond);

// The mixed screen: parts 0, 3, 6, ... lamps (on/off by a bit, 40 x 20),
// 1, 4, 7, ... momentary switches (40 x 20), 2, 5, 8, ... data displays of
// every data type in turn, laid out in rows of ten.
constexpr sf::PixelForm kPixels = PANEL_RGB565 ? sf::PixelForm::rgb565 : sf::PixelForm::code64;
constexpr int kMixedDataParts = kParts / 3;
// The data displays show panel-internal words (kept in the panel's device
// cache, so a change reaches their watchers without a PLC).
constexpr uint8_t kInternalWords = 0xA2;

sf::Box part_box(int i) {
    const int x = 10 + 60 * (i % 10), top = 30 + 40 * (i / 10);
    return sf::Box{int16_t(x), int16_t(top + 19), 39, 19};
}

sf::Bytes lamp_part(int i) {
    sf::Part p(32, kForm);
    p.u16(uint16_t(i)).u8(0).u8(0).u8(0x01);
    p.dev({0, 0, 0, 0x01, uint32_t(i)}).u8(1).u8(0);
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0);
    p.display_onoff(0, part_box(i), 0, 0);
    return p.end();
}

sf::Bytes switch_part(int i) {
    const sf::Box b = part_box(i);
    sf::Part p(34, kForm);
    p.u16(uint16_t(i)).u8(0).u8(0);
    p.u8(0x02).dev({0, 0, 0, 0x01, uint32_t(1000 + i)});
    p.u8(0);
    p.u8(1).u16(uint16_t(b.x1)).u16(uint16_t(b.y1 - 19)).u16(uint16_t(b.x1 + 39)).u16(uint16_t(b.y1));
    p.u8(0).u8(0).u8(0);
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0);
    p.display_not(0, b, 0);
    return p.end();
}

sf::Bytes mixed_screen() {
    sf::ScreenFile f(1, kForm);
    for (uint8_t code : {uint8_t(32), uint8_t(34)})
        for (uint16_t n = 0; n < 2; ++n) {
            sf::DirectoryRow r;
            r.code = code;
            r.number = n;
            r.variants = {sf::Variant{0, sf::solid_bitmap(kPixels, 10 + model::canvas_margin, 40, 20, 0x0C), {}}};
            f.add_row(r);
        }
    int data = 0;
    for (int i = 0; i < kParts; ++i) {
        if (i % 3 == 0)
            f.add_part(lamp_part(i));
        else if (i % 3 == 1)
            f.add_part(switch_part(i));
        else
            f.add_part(data_part(data++, kInternalWords, 0));
    }
    return f.bytes();
}

// The device layer's tables as the panel sets them up at start.
void init_device_cache() {
    init_device_work();
    init_read_device();
    init_read_denbun();
}

// The screen's entries and the read tables of its devices, as a screen
// change builds them.
bool compile_mixed(ScreenBench& bench) {
    clear_read_denbun();
    clear_screen_scantable();
    return ScreendataToScantable(bench.record()) == 0 && create_read_denbun() == OK &&
           read_scan_entries(get_screen_scantable()).size() > size_t(kMixedDataParts);
}

// The walks of a screen change after its compile and the drawing of what
// they queued.
void change_screen_walks() {
    machine_info.screen_changing = TRUE;
    scanning(SCAN_CHANGE_DEVICE, 0);
    scanning(SCAN_TIMER, 0);
    run_tasktable();
    clear_device_changed();
    machine_info.screen_changing = FALSE;
}

void set_per_part(benchmark::State& state) {
    state.counters["per_part"] =
        benchmark::Counter(double(state.iterations()) * kParts, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CompileMixed100PartScreen(benchmark::State& state) {
    ScreenBench bench(mixed_screen());
    init_device_cache();
    for (auto _ : state) {
        if (!compile_mixed(bench)) {
            state.SkipWithError("the screen did not compile");
            break;
        }
    }
    set_per_part(state);
}
BENCHMARK(BM_CompileMixed100PartScreen)->Unit(benchmark::kMicrosecond);

void BM_ScreenChangeMixed100PartScreen(benchmark::State& state) {
    ScreenBench bench(mixed_screen());
    init_device_cache();
    for (auto _ : state) {
        if (!compile_mixed(bench)) {
            state.SkipWithError("the screen did not compile");
            break;
        }
        change_screen_walks();
    }
    set_per_part(state);
}
BENCHMARK(BM_ScreenChangeMixed100PartScreen)->Unit(benchmark::kMicrosecond);

// The walk and drawing after one data display's device changed, timed on
// a started panel: nanoseconds per walk, or a negative code when the
// screen does not compile (-1), lacks its displays (-2) or the change does
// not reach exactly one more drawing than an idle walk (-3).
double time_one_data_part_changed(int walks) {
    ScreenBench bench(mixed_screen());
    init_device_cache();
    if (!compile_mixed(bench)) return -1;
    change_screen_walks();
    // The value device of the screen's middle data display.
    PLC_DEVICE dev{};
    int watchers = 0;
    for (const auto& e : read_scan_entries(get_screen_scantable()))
        if (e.func_code == FUNC_DATA_REFERENCE_DEVICE && watchers++ == kMixedDataParts / 2)
            std::memcpy(&dev, scan_at(e.offset) + offsetof(DATA_REFERENCE_DEVICE, Adjusted_Device), sizeof dev);
    if (watchers != kMixedDataParts) return -2;
    // Started, the watchers ask the change flags (before, every device
    // counts as changed).
    system_started();
    scanning(SCAN_CHANGE_DEVICE, 0);
    const int idle = is_exist_tasktable();
    run_tasktable();
    set_device_changed(&dev, 1);
    scanning(SCAN_CHANGE_DEVICE, 0);
    const int queued = is_exist_tasktable();
    run_tasktable();
    clear_device_changed();
    if (queued != idle + 1) return -3;
    const auto from = std::chrono::steady_clock::now();
    for (int i = 0; i < walks; ++i) {
        set_device_changed(&dev, 1);
        scanning(SCAN_CHANGE_DEVICE, 0);
        run_tasktable();
        clear_device_changed();
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - from;
    return took.count() / walks;
}

// A started panel cannot be stopped again in this process (the other
// benchmarks walk a panel that has not started): the walks are timed in a
// child process and reported as manual time.
void BM_OneDataPartChangedWalkMixed100PartScreen(benchmark::State& state) {
    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const double ns = time_one_data_part_changed(2000);
        const ssize_t n = write(fds[1], &ns, sizeof ns);
        _exit(n == ssize_t(sizeof ns) ? 0 : 1);
    }
    close(fds[1]);
    double ns = -4;
    if (pid < 0 || read(fds[0], &ns, sizeof ns) != ssize_t(sizeof ns)) ns = -4;
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    if (ns < 0) {
        state.SkipWithError(("the timed walks failed: " + std::to_string(int(ns))).c_str());
        return;
    }
    for (auto _ : state) state.SetIterationTime(ns * 1e-9);
    set_per_part(state);
}
BENCHMARK(BM_OneDataPartChangedWalkMixed100PartScreen)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
