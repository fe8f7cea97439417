// The root the screen-compile benchmarks run in: a fresh root with the
// memory map, the canvases and an empty scan table, and the screen file
// held in a heap block registered as screen 1 of the data image.
#pragma once

#include <cstring>
#include <memory>

#include "board/board_devices.h"
#include "board/board_models.h"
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
#include "support/panel_memory.h"
#include "support/test_root.h"

class ScreenBench {
public:
    // `configure` sets the machine configuration the screen needs, after
    // it is cleared and before the machine state is taken from it.
    explicit ScreenBench(screenfile::Bytes bytes, void (*configure)() = nullptr)
        : bytes_(std::move(bytes)), mem_(new uchar[bytes_.size()]) {
        board_create_devices(*board_model_of(PANEL_MODEL), true);
        init_mmap();
        init_canvas_areas_from_mmap();
        clear_machine_config();
        if (configure != nullptr) configure();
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
    // Leaves no screen shown and nothing pointing into the memory map, as
    // before: a benchmark that runs next (a main-loop pass) starts from the
    // same state whatever ran before it.
    ~ScreenBench() {
        clear_bmp_data_area(mem_.get());
        init_screen_addr();
        init_curr_screen();
        NexttableAddress = nullptr;
        unmap_panel_memory();
        init_scanning();
    }
    ScreenBench(const ScreenBench&) = delete;
    ScreenBench& operator=(const ScreenBench&) = delete;
    uchar* record() { return mem_.get(); }

private:
    TestRoot root_;
    screenfile::Bytes bytes_;
    std::unique_ptr<uchar[]> mem_;
};
