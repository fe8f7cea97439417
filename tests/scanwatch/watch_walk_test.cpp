// The watch segment that the start-up builds from the machine
// configuration, walked through the application's own scan-function table.
#include <gtest/gtest.h>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "scansupport/scan_entries.h"
#include "store/countdown.h"
#include "store/machine_config.h"
#include "store/watch_segment.h"
#include "support/test_root.h"

namespace {

class WatchWalkTest : public RootTest {
protected:
    void SetUp() override {
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
        ASSERT_EQ(init_mmap(), OK);
        clear_machine_config();
        init_machine_info();
        init_curr_screen();
        // The start-up order: the table, then the builders' cursor.
        ASSERT_EQ(init_scanning(), OK);
        ASSERT_EQ(init_global_scantable(), OK);
        counter_1s_down_restart = 0;
    }
    void TearDown() override {
        NexttableAddress = nullptr;
        exit_mmap();
        init_scanning();
    }
};

TEST_F(WatchWalkTest, TheCountdownEntryOfTheWatchSegmentRunsItsHandler) {
    machine_config.countdown_config.setting = 1;
    machine_config.clock_config.refer.setting = 1;  // the panel's own clock: no PLC clock area
    ASSERT_EQ(MachineconfToScantable(), nullptr);
    // Basic-communication word and bit areas, the backlight, then the
    // count-down control device; the segment ends behind them and the
    // screen segment starts there.
    const auto entries = read_scan_table();
    EXPECT_EQ(scan_func_codes(entries), (std::vector<uint16_t>{0x2B, 0x2C, 0x7B, 0x35}));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(get_screen_scantable(), scan_at(entries[3].offset + static_cast<size_t>(entries[3].tbl_bytes)));

    // The handler starts by taking the restart request, whatever the device.
    counter_1s_down_restart = 1;
    EXPECT_EQ(scanning(0x08, 0), 0);
    EXPECT_EQ(counter_1s_down_restart, 0);

    // A screen change clears behind the watch segment, which stays.
    EXPECT_EQ(clear_global2_scantable(), OK);
    EXPECT_EQ(scan_func_codes(read_scan_table()), (std::vector<uint16_t>{0x2B, 0x2C, 0x7B, 0x35}));
    counter_1s_down_restart = 1;
    EXPECT_EQ(scanning(0x08, 0), 0);
    EXPECT_EQ(counter_1s_down_restart, 0);
}

TEST_F(WatchWalkTest, WithoutACountdownDeviceTheWalkLeavesTheCountdownAlone) {
    machine_config.clock_config.refer.setting = 1;
    ASSERT_EQ(MachineconfToScantable(), nullptr);
    EXPECT_EQ(scan_func_codes(read_scan_table()), (std::vector<uint16_t>{0x2B, 0x2C, 0x7B}));
    counter_1s_down_restart = 1;
    for (int attr : {0x08, 0x20, 0x02, 0x04, 0x40}) EXPECT_EQ(scanning(attr, 0), 0);
    EXPECT_EQ(counter_1s_down_restart, 1);
    EXPECT_FALSE(is_full_scantable());
}

}  // namespace
