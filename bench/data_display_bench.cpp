// Cost of the data display: get_datastring per data type, the compile of a
// screen holding 100 data displays, and the device-change walk over its
// entries (with no device changed: the watchers' change tests alone).
// Times per part are the totals divided by 100 (counter "per_part").
#include <benchmark/benchmark.h>

#include <cstring>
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
#include "kernel/task_table.h"
#include "scan/data_part.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "scansupport/screen_file.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "support/test_root.h"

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

sf::Bytes data_part(int i) {
    sf::Part p(33, kForm);
    const uint8_t type = kTypes[i % std::size(kTypes)].type;
    const bool scaling_set = type == DATA_TYPE_US16 || type == DATA_TYPE_S16 || type == DATA_TYPE_US32 ||
                             type == DATA_TYPE_S32 || type == DATA_TYPE_HEX4 || type == DATA_TYPE_HEX8;
    p.u16(uint16_t(i)).u8(0).u8(0).u8(kTypes[i % std::size(kTypes)].digits).u8(0).u8(0).u8(0);
    p.font(1, 0).u8(0).u8(0x80).u8(type);
    if (scaling_set) p.u8(0);
    if (type == DATA_TYPE_S16 || type == DATA_TYPE_S32) p.u8(0);
    p.dev({0, 0, 0, 0x21, uint32_t(100 + 2 * i)}).u8(0).rgb({255, 255, 255}).u8(0);
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
    p.u16(uint16_t(10 + 60 * (i % 10))).u16(uint16_t(20 + 20 * (i / 10)));
    return p.end();
}

sf::Bytes data_screen() {
    sf::ScreenFile f(1, kForm);
    for (int i = 0; i < kParts; ++i) f.add_part(data_part(i));
    return f.bytes();
}

class DataScreenBench {
public:
    DataScreenBench() : bytes_(data_screen()), mem_(new uchar[bytes_.size()]) {
        board_create_devices(*board_model_of(PANEL_MODEL), true);
        init_mmap();
        init_canvas_areas_from_mmap();
        clear_machine_config();
        init_machine_info();
        init_curr_screen();
        init_screen_addr();
        init_tasktable();
        init_scanning();
        init_global_scantable();
        std::memcpy(mem_.get(), bytes_.data(), bytes_.size());
        set_bmp_data_area(mem_.get(), bytes_.size());
        set_screen_address(1, mem_.get());
        curr_screen.screen_no = 1;
    }
    ~DataScreenBench() {
        clear_bmp_data_area(mem_.get());
        init_screen_addr();
        NexttableAddress = nullptr;
        exit_mmap();
        init_scanning();
    }
    uchar* record() { return mem_.get(); }

private:
    TestRoot root_;
    sf::Bytes bytes_;
    std::unique_ptr<uchar[]> mem_;
};

void BM_Compile100DataParts(benchmark::State& state) {
    DataScreenBench bench;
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
    DataScreenBench bench;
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

}  // namespace
