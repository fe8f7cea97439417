// The copy screen over scripted copies: the progress words, the wait for
// the progress bar and the message part, the result message and switch,
// a failed step, the old target of an overwriting upload, and the cancel
// and close button per category.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/timer_mng.h"
#include "scan/scan_bargraph.h"
#include "scan/scan_common.h"
#include "sdcard/sd_list.h"
#include "sdmenu/fake_sd_copy.h"
#include "settings/settings_fixture.h"
#include "sysscreens/sd_menu.h"

namespace {

class CopyScreenTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        fake_sd.reset();
        init_system_menu_sd();
        put_word(182, 0);
        put_word(92, 2);
        parcentage = 0;
        custom_rep_num = 255;
    }
    void TearDown() override {
        init_sdcopy_screen();
        SettingsTest::TearDown();
    }
    // One pass of the screen's wake-up entry; whether it stays active.
    bool pass() {
        copying[2] = uchar(copying[2] & ~SCAN_ACTIVE);
        EXPECT_EQ(wakeup_sd_copying(copying.data()), OK);
        return (copying[2] & SCAN_ACTIVE) != 0;
    }
    bool cancel() {
        close[2] = uchar(close[2] & ~SCAN_ACTIVE);
        EXPECT_EQ(cancel_sd_copying(close.data()), OK);
        return (close[2] & SCAN_ACTIVE) != 0;
    }
    // From the start to the first copy step, the bar and the message drawn.
    void run_to_copying(WORD category, int files) {
        put_word(59, category);
        set_sd_file_datanum(uint16_t(files));
        ASSERT_TRUE(pass());  // start
        ASSERT_TRUE(pass());  // count
        if (get_sd_copy_status() == 2) {
            ASSERT_TRUE(pass());
            EXPECT_EQ(get_sd_copy_status(), 2) << "waits for the bar";
            parcentage = 9;
            ASSERT_TRUE(pass());
        }
        ASSERT_TRUE(pass());  // prepare
        ASSERT_TRUE(pass());
        EXPECT_EQ(get_sd_copy_status(), 4) << "waits for the message";
        custom_rep_num = uint8_t(word(92));
        ASSERT_TRUE(pass());  // first copy step
        ASSERT_EQ(get_sd_copy_status(), 5);
    }
    bool sd_error_raised() const { return (alarming_error & word_mask_pattern[8]) != 0; }
    std::vector<WORD> block() { return {word(90), word(91), word(92), word(93)}; }

    std::vector<uchar> copying = entry(0x1005, 0xAF, 90);
    std::vector<uchar> close = entry(0x110D, 0xAF, 90);
};

// Once the copy has started, the project data stay released through the
// way back to the SD menu: only loading the project again ends it.
TEST_F(CopyScreenTest, AStartedCopyKeepsTheProjectDataReleased) {
    free_user_data = FALSE;
    ASSERT_EQ(to_sd_sd_menu(nullptr), OK);
    ASSERT_TRUE(free_user_data);
    run_to_copying(1, 2);
    ASSERT_EQ(wakeup_sd_menu(nullptr), OK);
    EXPECT_TRUE(free_user_data);
    ASSERT_EQ(init_system_menu_sd(), OK);
    EXPECT_TRUE(free_user_data);
    free_user_data = FALSE;
}

TEST_F(CopyScreenTest, ACardToPanelCopyCountsItsStepsAndShowsTheResult) {
    put_word(59, 0);
    set_sd_file_datanum(3);
    fake_sd.steps = 100;
    fake_sd.answers = {SD_COPY_OK, SD_COPY_OK, SD_COPY_NOT_COPY, SD_COPY_OK};
    ASSERT_TRUE(pass());
    ASSERT_TRUE(pass());
    // 100 steps: the bar starts at 100 / 50 + 1 = 3 of 103.
    EXPECT_EQ(word(90), 3);
    EXPECT_EQ(word(91), 103);
    ASSERT_TRUE(pass());
    ASSERT_TRUE(pass());
    EXPECT_EQ(get_sd_copy_status(), 2);
    parcentage = 3;
    ASSERT_TRUE(pass());
    ASSERT_TRUE(pass());
    // The message of the work (0: copying) goes to D + 2 and is waited for.
    EXPECT_EQ(word(92), 0);
    EXPECT_EQ(custom_rep_num, 255);
    ASSERT_TRUE(pass());
    EXPECT_FALSE(fake_sd.called("copy first"));
    custom_rep_num = 0;
    ASSERT_TRUE(pass());
    EXPECT_EQ(word(90), 4);
    // The first step took a file; then OK, NOT_COPY (no progress), OK.
    ASSERT_TRUE(pass());
    EXPECT_EQ(word(90), 5);
    ASSERT_TRUE(pass());
    EXPECT_EQ(word(90), 5);
    ASSERT_TRUE(pass());
    EXPECT_EQ(word(90), 6);
    EXPECT_FALSE(fake_sd.called("end walk"));
    ASSERT_TRUE(pass());  // no file left: the walk ends
    EXPECT_TRUE(fake_sd.called("end walk"));
    EXPECT_FALSE(pass());  // finished: the value goes 10 past the steps
    EXPECT_EQ(get_sd_copy_status(), 7);
    EXPECT_EQ(block(), (std::vector<WORD>{16, 103, 1, 1}));
    EXPECT_FALSE(sd_error_raised());
    EXPECT_FALSE(pass()) << "done: nothing more";
}

TEST_F(CopyScreenTest, AFailedStepOfAnUploadIsUndoneAndRaisesTheSdError) {
    fake_sd.answers = {SD_COPY_OK, SD_COPY_NG};
    run_to_copying(1, 4);
    EXPECT_FALSE(pass());
    EXPECT_EQ(get_sd_copy_status(), 10);
    EXPECT_TRUE(fake_sd.called("undo"));
    EXPECT_TRUE(sd_error_raised());
    EXPECT_EQ(word(93), 0);
    EXPECT_FALSE(pass());
}

TEST_F(CopyScreenTest, StepsThatCannotBeCountedFail) {
    put_word(59, 0);
    fake_sd.steps = -1;
    ASSERT_TRUE(pass());
    EXPECT_FALSE(pass());
    EXPECT_EQ(get_sd_copy_status(), 10);
    EXPECT_TRUE(sd_error_raised());
    // Not an upload: nothing to undo.
    EXPECT_FALSE(fake_sd.called("undo"));
}

TEST_F(CopyScreenTest, AnOverwritingProgramUploadDeletesTheOldProgramsAfterItsMessage) {
    fake_sd.message = 3;
    fake_sd.sw = 0;
    // Programs count from 0 with no bar slice and no wait for the bar.
    ASSERT_EQ(plc_sd_sd_menu(nullptr), OK);
    EXPECT_EQ(word(59), 5);
    set_sd_file_datanum(1);
    fake_sd.steps = 8;
    ASSERT_TRUE(pass());
    ASSERT_TRUE(pass());
    EXPECT_EQ(word(90), 0);
    EXPECT_EQ(word(91), 8);
    EXPECT_EQ(get_sd_copy_status(), 3);
    ASSERT_TRUE(pass());
    EXPECT_EQ(word(92), 6);  // the message of an upload from the PLC
    custom_rep_num = 6;
    ASSERT_TRUE(pass());
    EXPECT_EQ(word(90), 1);
    ASSERT_TRUE(pass());  // the walk ends
    ASSERT_TRUE(pass());  // message 3 shown: wait for it to be drawn
    EXPECT_EQ(get_sd_copy_status(), 8);
    EXPECT_EQ(block()[2], 3);
    EXPECT_EQ(block()[3], 0);
    ASSERT_TRUE(pass());
    EXPECT_EQ(get_sd_copy_status(), 8);
    custom_rep_num = 3;
    ASSERT_TRUE(pass());
    EXPECT_FALSE(pass());
    EXPECT_TRUE(fake_sd.called("remove old programs"));
    EXPECT_EQ(word(57), 6);
    EXPECT_EQ(get_sd_copy_status(), 7);
    EXPECT_EQ(block(), (std::vector<WORD>{11, 8, 1, 1}));
}

TEST_F(CopyScreenTest, CancelDuringACardToPanelCopyWaitsForItsEnd) {
    fake_sd.answers = {SD_COPY_OK, SD_COPY_OK};
    run_to_copying(0, 2);
    EXPECT_FALSE(cancel());
    EXPECT_FALSE(fake_sd.called("cancel"));
    EXPECT_EQ(get_sd_copy_status(), 5);
    curr_screen.screen_no = 0xE009;
    while (pass()) {
    }
    ASSERT_EQ(get_sd_copy_status(), 7);
    EXPECT_FALSE(cancel());
    EXPECT_TRUE(fake_sd.called("complete"));
    EXPECT_EQ(get_sd_copy_status(), 0);
    EXPECT_EQ(block(), (std::vector<WORD>{0, 100, 2, 2}));
    EXPECT_EQ(curr_screen.screen_no, 0xE01A);
}

TEST_F(CopyScreenTest, CancelDuringAPanelToCardCopyShowsItsMessageThenUndoes) {
    fake_sd.answers = {SD_COPY_OK, SD_COPY_OK};
    fake_sd.cancel_answers = {0, 1};
    run_to_copying(1, 3);
    // First the cancel message: the button runs again, the screen waits.
    EXPECT_TRUE(cancel());
    EXPECT_FALSE(pass());
    EXPECT_EQ(get_sd_copy_status(), 5);
    EXPECT_FALSE(cancel());
    EXPECT_EQ(get_sd_copy_status(), 0);
    EXPECT_EQ(curr_screen.screen_no, 0xE01A);
    EXPECT_EQ(block(), (std::vector<WORD>{0, 100, 2, 2}));
}

struct CloseCase {
    WORD category;
    int backup;
    uint16_t screen;
    WORD confirm;  // word 57 afterwards
};

TEST_F(CopyScreenTest, TheCloseButtonAfterAFinishedOperationGoesOnByCategory) {
    const CloseCase cases[] = {
        {4, 0, 0xE008, 8}, {5, 1, 0xE014, 0}, {5, 0, 0xE01A, 0},
        {6, 0, 0xE014, 0}, {7, 0, 0xE014, 0}, {1, 0, 0xE01A, 0x55},
    };
    for (const CloseCase& c : cases) {
        fake_sd.reset();
        init_sdcopy_screen();
        put_word(57, 0x55);
        put_word(182, WORD(c.backup));
        run_to_copying(c.category, 0);
        while (pass()) {
        }
        ASSERT_EQ(get_sd_copy_status(), 7) << c.category;
        EXPECT_FALSE(cancel());
        EXPECT_EQ(curr_screen.screen_no, c.screen) << c.category;
        if (c.category != 5) {
            EXPECT_EQ(word(57), c.confirm) << c.category;
        }
    }
}

TEST_F(CopyScreenTest, OnlyTheScreensOwnRefreshTimerIsReplaced) {
    const TIMER_ID foreign = start_expire_timer(TIMER_CYCLIC, 5000);
    ASSERT_GE(foreign, 0);
    put_word(59, 0);
    ASSERT_TRUE(pass());
    ASSERT_TRUE(pass());
    EXPECT_TRUE(timer_table[foreign].is_use);
    init_sdcopy_screen();
    ASSERT_TRUE(pass());
    ASSERT_TRUE(pass());
    EXPECT_TRUE(timer_table[foreign].is_use);
    kill_timer(foreign);
}

}  // namespace
