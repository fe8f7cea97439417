// Loading a screen's entries on a screen change: the write-device rows of
// the last user screen, the flowing messages after a language change and
// the screen compile.
#include "drivers/plc_driver.h"
#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "store/data_address.h"
#include "scan_suite.h"

namespace {

uchar screen_record[4][1];
uchar wrdev_file[1];
uchar flow_file[1];

class LoadTest : public ScanSuite {
protected:
    void SetUp() override {
        ScanSuite::SetUp();
        scan_fakes.screens = {{5, screen_record[0]}, {6, screen_record[1]}, {0xE000, screen_record[2]},
                              {0xF1FF, screen_record[3]}};
        scan_fakes.wrdev_file = wrdev_file;
        // A watch segment of one entry, as start-up leaves it.
        append_plain_entry(0x88, 0, RECORDED_FUNC);
        set_watch_scantable_eot(NexttableAddress);
    }
    // The clearing of the screen change, then the load.
    int change_to(uint16_t scr) {
        if (is_user_screen(scr) && scr != get_scan_last_screen()) {
            clear_global2_scantable();
        } else {
            clear_screen_scantable();
        }
        return load_scantable(scr);
    }
    // The screens whose write-device rows the second global segment holds.
    static std::vector<uint16_t> rows_in_table() {
        std::vector<uint16_t> screens;
        for (const ScanEntry& e : read_scan_table()) {
            if (e.func_code == FAKE_WRDEV_ROW_FUNC) screens.push_back(entry_u16(scan_at(e.offset), 6));
        }
        return screens;
    }
};

TEST_F(LoadTest, AUserScreensRowsAreAppendedOnceAcrossASystemScreen) {
    ASSERT_EQ(change_to(5), 0);
    EXPECT_EQ(rows_in_table(), std::vector<uint16_t>{5});
    ASSERT_EQ(change_to(0xE000), 0);
    EXPECT_EQ(rows_in_table(), std::vector<uint16_t>{5});
    ASSERT_EQ(change_to(5), 0);
    EXPECT_EQ(rows_in_table(), std::vector<uint16_t>{5});

    // Screen 5's rows are compiled with entries once; the system screen and
    // the return decode them again (their reads registered) without.
    EXPECT_EQ(compiler_fakes.wrdev, (std::vector<WrdevCompile>{{5, 0, 1}, {5, 0, 0}, {5, 0, 0}}));
    EXPECT_EQ(get_scan_last_screen(), 5);
}

TEST_F(LoadTest, AnotherUserScreensRowsReplaceThem) {
    ASSERT_EQ(change_to(5), 0);
    ASSERT_EQ(change_to(6), 0);
    EXPECT_EQ(rows_in_table(), std::vector<uint16_t>{6});
    EXPECT_EQ(compiler_fakes.wrdev, (std::vector<WrdevCompile>{{5, 0, 1}, {6, 0, 1}}));
    EXPECT_EQ(scan_func_codes(read_scan_table()), (std::vector<uint16_t>{RECORDED_FUNC, FAKE_WRDEV_ROW_FUNC}));
    EXPECT_EQ(get_scan_last_screen(), 6);
}

TEST_F(LoadTest, ASystemScreenBeforeAnyUserScreenDecodesNoScreensRows) {
    ASSERT_EQ(change_to(0xF1FF), 0);
    EXPECT_EQ(compiler_fakes.wrdev, (std::vector<WrdevCompile>{{-1, 0, 0}}));
    EXPECT_EQ(get_scan_last_screen(), 0xFFFF);
    EXPECT_TRUE(rows_in_table().empty());
}

TEST_F(LoadTest, TheScreenIsCompiledIntoTheScreenSegmentBehindTheRows) {
    compiler_fakes.build_screen = [] {
        append_plain_entry(0x89, 0, DUMMY_FUNC, 10);
        append_plain_entry(0x81, 0, DUMMY_FUNC, 12);
    };
    ASSERT_EQ(change_to(5), 0);
    EXPECT_EQ(compiler_fakes.screens, std::vector<uchar*>{screen_record[0]});
    EXPECT_EQ(read_scan_table(), (std::vector<ScanEntry>{{0, 6, 0x88, 0, RECORDED_FUNC},
                                                         {6, 8, 0x08, 0, FAKE_WRDEV_ROW_FUNC},
                                                         {14, 10, 0x89, 0, DUMMY_FUNC},
                                                         {24, 12, 0x81, 0, DUMMY_FUNC}}));

    // Compiled again without a clear (a reload at the end of a change): the
    // screen entries are overwritten in place, the rows not appended again.
    ASSERT_EQ(load_scantable(5), 0);
    EXPECT_EQ(read_scan_table().size(), 4u);
    EXPECT_EQ(compiler_fakes.wrdev.back(), (WrdevCompile{5, 0, 0}));
}

TEST_F(LoadTest, ACompileErrorOrAScreenNotStoredFailsTheLoad) {
    compiler_fakes.screen_result = -1;
    EXPECT_EQ(change_to(5), -1);
    compiler_fakes.screen_result = 0;
    EXPECT_EQ(change_to(7), -1);
    EXPECT_EQ(compiler_fakes.screens.size(), 1u);
}

TEST_F(LoadTest, WithoutADriverOnlyTheScreenIsCompiled) {
    plc_driver_info[plc_drv_idx] = nullptr;
    machine_info.flow_lang_changing = TRUE;
    flow_addr.valid = true;
    ASSERT_EQ(change_to(5), 0);
    EXPECT_TRUE(compiler_fakes.wrdev.empty());
    EXPECT_TRUE(compiler_fakes.flowing.empty());
    EXPECT_EQ(compiler_fakes.screens.size(), 1u);
    EXPECT_EQ(get_scan_last_screen(), 5);
}

TEST_F(LoadTest, WithoutAWriteDeviceFileNoRowsAreCompiled) {
    scan_fakes.wrdev_file = nullptr;
    ASSERT_EQ(change_to(5), 0);
    EXPECT_TRUE(compiler_fakes.wrdev.empty());
}

TEST_F(LoadTest, FlowingMessagesAreRecompiledWithoutEntriesAfterALanguageChange) {
    scan_fakes.flow_file = flow_file;
    flow_addr.valid = true;
    ASSERT_EQ(change_to(5), 0);
    EXPECT_TRUE(compiler_fakes.flowing.empty());

    machine_info.flow_lang_changing = TRUE;
    ASSERT_EQ(change_to(6), 0);
    EXPECT_EQ(compiler_fakes.flowing, std::vector<int>{0});
    EXPECT_EQ(scan_fakes.count_calls("init_flowdisplay_use"), 1);
    EXPECT_EQ(machine_info.flow_lang_changing, FALSE);

    // Not without valid flowing data.
    flow_addr.valid = false;
    machine_info.flow_lang_changing = TRUE;
    ASSERT_EQ(change_to(5), 0);
    EXPECT_EQ(compiler_fakes.flowing.size(), 1u);
}

}  // namespace
