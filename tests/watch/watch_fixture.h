// A fresh root with the board's devices and the memory map laid out, a
// cleared configuration, start-up run-time records, an empty timer table
// at a chosen millisecond count, and the recording stand-ins reset.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "board/board_devices.h"
#include "compiler/scantable_build.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"
#include "store/machine_config.h"
#include "support/test_root.h"
#include "watch/fakes.h"

class WatchTest : public RootTest {
protected:
    void SetUp() override {
        reset_watch_fakes();
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
        ASSERT_EQ(init_mmap(), OK);
        clear_machine_config();
        init_machine_info();
        init_curr_screen();
        machine_info.run_mode = RUNMODE_REGULAR;
        std::fill(std::begin(timer_table), std::end(timer_table), TIMER_TABLE{});
        at(1000);
        NexttableAddress = scan_top();
    }
    void TearDown() override {
        NexttableAddress = nullptr;
        exit_mmap();
    }
    static uchar* scan_top() { return static_cast<uchar*>(get_mmap_address(MMAP_ID_SCAN_TABLE)); }
    static void at(TIMER_COUNT now) { app_timer_cnt = now; }
};
