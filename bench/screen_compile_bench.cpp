// Cost of compiling a screen record whose head is large: 100 base areas
// (each one 16 x 8 bitmap drawn into the base canvas) and 100 part-bitmap
// directory rows, with an end record as its only part record; and of the
// head walk that finds its bitmap data (the pop-up drawer's and the
// compiler's first step), which steps over all 200 head records.
#include <benchmark/benchmark.h>

#include <cstring>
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
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "scansupport/screen_file.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "support/test_root.h"

namespace {

namespace sf = screenfile;

constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr sf::PixelForm kPixels = PANEL_RGB565 ? sf::PixelForm::rgb565 : sf::PixelForm::code64;
constexpr int kAreas = 100;
constexpr int kRows = 100;

sf::Bytes large_head_screen() {
    sf::ScreenFile f(1, kForm);
    f.attribute.back_color = {0, 0, 3};
    f.attribute.pattern = 10;
    for (int i = 0; i < kAreas; ++i) {
        // Ten rows of ten 16 x 8 areas from LCD (0, 0) on.
        const int left = 20 * (i % 10), top = 10 * (i / 10);
        sf::BaseArea a;
        a.variants = {sf::Variant{0, sf::solid_bitmap(kPixels, left + model::canvas_margin, 16, 8, 0x30),
                                  sf::Box{int16_t(left), int16_t(top + 7), int16_t(left + 15), int16_t(top)}}};
        f.add_base_area(a);
    }
    for (int i = 0; i < kRows; ++i) {
        sf::DirectoryRow row;
        row.code = 32;
        row.number = uint16_t(i);
        row.variants = {sf::Variant{0, sf::Bytes(24, uint8_t(i)), {}}};
        f.add_row(row);
    }
    return f.bytes();
}

// A fresh root with the memory map, the canvases and an empty scan table,
// and the screen held in a heap block registered as screen 1 of the data
// image.
class ScreenBench {
public:
    ScreenBench() : bytes_(large_head_screen()), mem_(new uchar[bytes_.size()]) {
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
    ~ScreenBench() {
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

void BM_CompileScreenWith100BaseAreasAndRows(benchmark::State& state) {
    ScreenBench bench;
    for (auto _ : state) {
        clear_screen_scantable();
        if (ScreendataToScantable(bench.record()) != 0) {
            state.SkipWithError("the screen did not compile");
            break;
        }
    }
}
BENCHMARK(BM_CompileScreenWith100BaseAreasAndRows)->Unit(benchmark::kMicrosecond);

void BM_SearchAddressBasebitOver100BaseAreasAndRows(benchmark::State& state) {
    ScreenBench bench;
    COLOR_FACT colours{};
    uchar* part_bitmaps = nullptr;
    int base_bank = 0, part_bank = 0;
    for (auto _ : state) {
        uchar* base = SearchAddressBasebit(bench.record(), &colours, &part_bitmaps, &base_bank, &part_bank);
        if (base == nullptr) {
            state.SkipWithError("the head walk found nothing");
            break;
        }
        benchmark::DoNotOptimize(base);
        benchmark::DoNotOptimize(part_bitmaps);
    }
}
BENCHMARK(BM_SearchAddressBasebitOver100BaseAreasAndRows);

}  // namespace
