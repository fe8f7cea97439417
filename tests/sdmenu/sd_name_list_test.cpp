// The file list's wake-up and escape, the name input confirmed (names
// checked, an existing target, a full backup list, a locked PLC program),
// and the confirmation screen's buttons, over scripted SD operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/qv_error.h"
#include "scan/scan_common.h"
#include "sdcard/sd_plc_connect.h"
#include "sdmenu/fake_sd_copy.h"
#include "settings/settings_fixture.h"
#include "sysscreens/sd_menu.h"

namespace {

// Drives the handlers as the screen scan would, one pass at a time. A handler asks for another
// pass through the SCAN_ACTIVE bit in byte 2 of its entry; other effects are read from the words,
// the current screen number, the alarm bits and fake_sd.calls.
class SdNameListTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        fake_sd.reset();
        init_system_menu_sd();
        put_word(182, 1);  // the panel's backup folder: no card needed
        // A lock state left in this global would send a confirmed category 5 name to a password
        // screen instead of the copy screen, so it is cleared before and after each test.
        g_plc_pass = NOTHING_PLC_PASS;
        curr_screen.screen_no = 0xE00B;
    }
    void TearDown() override {
        g_plc_pass = NOTHING_PLC_PASS;
        SettingsTest::TearDown();
    }
    // Makes one pass and returns whether the handler wants another. The bit is cleared first, so a
    // TRUE can only come from this pass and not from the one before.
    bool run(std::vector<uchar>& e, STATUS (*handler)(uchar*), STATUS* result = nullptr) {
        e[2] = uchar(e[2] & ~SCAN_ACTIVE);
        const STATUS r = handler(e.data());
        if (result != nullptr) *result = r;
        return (e[2] & SCAN_ACTIVE) != 0;
    }
    // The keyboard leaves the typed text right-aligned in the 16 characters.
    STATUS confirm_name(const std::string& typed) {
        // The typed text may have at most 16 characters, as the subtraction is unsigned. "prog1"
        // becomes 11 blanks and 5 letters.
        put_text(80, std::string(16 - typed.size(), ' ') + typed);
        STATUS r = OK;
        run(name_ok, ok_filename, &r);
        return r;
    }
    bool sd_error_raised() const { return (alarming_error & word_mask_pattern[8]) != 0; }

    // The third argument is the word a handler works on: the name lies at 80, where confirm_name
    // puts it, and the list's message at 120.
    std::vector<uchar> name_ok = entry(0x110C, 0xAF, 80, 16);
    std::vector<uchar> list = entry(0x1006, 0xAF, 120);
    std::vector<uchar> confirm = entry(0x110B, 0xAF, 90);
};

// The name input (0xE00B, reached by To card and Prog to SD) is drawn only
// once its keyboard's steps are through: its wake-up runs on until then,
// and no longer.
TEST_F(SdNameListTest, TheNameInputsWakeUpRunsOnUntilItsKeyboardIsShown) {
    std::vector<uchar> input = entry(0x1008, 0xAF, 80, 16);
    start_keyboard = SD_KEYBOARD_REQUESTED;
    EXPECT_TRUE(run(input, wakeup_input_filename));
    EXPECT_EQ(start_keyboard, SD_KEYBOARD_SHOWN);
    EXPECT_FALSE(run(input, wakeup_input_filename));
    EXPECT_EQ(start_keyboard, SD_KEYBOARD_DONE);
    EXPECT_TRUE(is_sd_function_running);
    // A pass after DONE changes nothing and asks for no other.
    EXPECT_FALSE(run(input, wakeup_input_filename));
    EXPECT_EQ(start_keyboard, SD_KEYBOARD_DONE);
    // The wake-up leaves this global set, so it is put back for the tests that follow.
    is_sd_function_running = FALSE;
}

// The recorded call must match exactly, so one blank left in front of the name would fail the
// test. With no lock and no existing target, the name leads straight to the copy screen 0xE009.
TEST_F(SdNameListTest, ANameWithLeadingBlanksIsUsedWithoutThem) {
    put_word(59, 5);
    EXPECT_EQ(confirm_name("prog1"), OK);
    EXPECT_TRUE(fake_sd.called("target prog1"));
    EXPECT_EQ(curr_screen.screen_no, 0xE009);
    EXPECT_FALSE(sd_error_raised());
}

TEST_F(SdNameListTest, NamesThatAreNotOneFileOrFolderNameAreRefused) {
    put_word(59, 1);
    // The name ".. " keeps its trailing blank when it is right-aligned (13 blanks, then 3
    // characters), so the check has to look past blanks on both sides.
    for (const char* bad : {"a/b", "..", ".", "x\\y", "/", ".. ", "\\"}) {
        fake_sd.calls.clear();
        // Without this the alarm raised by the name before would satisfy the check for this one.
        alarming_error = 0;
        curr_screen.screen_no = 0xE00B;
        EXPECT_EQ(confirm_name(bad), NG) << bad;
        EXPECT_TRUE(sd_error_raised()) << bad;
        EXPECT_EQ(err_code_table[8], 0x1001) << bad;
        EXPECT_TRUE(fake_sd.calls.empty()) << bad << ": nothing prepared";
        EXPECT_EQ(curr_screen.screen_no, 0xE00B);
    }
    // Dots are refused only when they make up the whole name "." or ".."; a longer name may begin
    // with them.
    fake_sd.calls.clear();
    EXPECT_EQ(confirm_name("...x"), OK);
    EXPECT_TRUE(fake_sd.called("target ...x"));
    // Only blanks: an empty name goes to the SD-card subsystem as it is.
    fake_sd.calls.clear();
    EXPECT_EQ(confirm_name(""), OK);
    EXPECT_TRUE(fake_sd.called("target "));
}

// The overwrite mark is set before the answer is known: the name input opens the confirmation
// 0xE008, with word 57 telling it what to ask, instead of the copy screen.
TEST_F(SdNameListTest, AnExistingTargetAsksBeforeItIsReplaced) {
    put_word(59, 1);
    fake_sd.exists = TRUE;
    EXPECT_EQ(confirm_name("screens"), OK);
    EXPECT_TRUE(fake_sd.called("overwrite"));
    EXPECT_EQ(curr_screen.screen_no, 0xE008);
    EXPECT_EQ(word(57), 1);
}

// The target does not exist yet, so the upload would need a new entry in the full list. The user
// stays on the name input.
TEST_F(SdNameListTest, AFullBackupListRefusesANewUploadWith0x1001) {
    put_word(59, 7);
    fake_sd.list_full = TRUE;
    EXPECT_EQ(confirm_name("regs"), NG);
    EXPECT_EQ(err_code_table[8], 0x1001);
    EXPECT_TRUE(sd_error_raised());
    EXPECT_EQ(curr_screen.screen_no, 0xE00B);
}

// Each lock state has its own password screen. As the three numbers differ, a screen left over
// from the case before cannot pass for the right one.
TEST_F(SdNameListTest, ALockedProgramAsksForItsPasswordFirst) {
    const std::pair<PLC_PASSWORD, uint16_t> cases[] = {
        {LOCKED_PLC_PASS, 0xE01E}, {LOCKED_4DIGIT_PLC_PASS, 0xE01F}, {LOCKED_32DIGIT_PLC_PASS_AES, 0xE02B}};
    put_word(59, 5);
    for (auto [state, screen] : cases) {
        g_plc_pass = state;
        EXPECT_EQ(confirm_name("p"), OK);
        EXPECT_EQ(curr_screen.screen_no, screen);
    }
}

// Unlike a refused name, this one passes the checks and fails only when the target is prepared.
TEST_F(SdNameListTest, AFailedTargetRaisesTheSdError) {
    put_word(59, 1);
    fake_sd.target_result = -1;
    EXPECT_EQ(confirm_name("x"), NG);
    EXPECT_TRUE(sd_error_raised());
}

TEST_F(SdNameListTest, TheFileListLoadsItsCategorysListThenWaitsForTheMessage) {
    const std::pair<WORD, const char*> cases[] = {
        {0, "load folders"}, {2, "load programs"}, {4, "load programs"}, {8, "load programs"},
        {6, "load registers"}, {9, "load registers"}, {1, "load folders"}};
    for (auto [category, load] : cases) {
        fake_sd.calls.clear();
        // Every category starts from a freshly initialised menu, not from where the last list
        // ended.
        init_system_menu_sd();
        put_word(59, category);
        // Any value but 0 will do here: it shows that the wake-up itself writes message 0 later
        // on.
        put_word(120, 0x77);
        EXPECT_TRUE(run(list, wakeup_select_file));
        // The load is only looked for after the second pass; the third writes the message number
        // and sets custom_rep_num to 255, meaning nothing drawn yet.
        EXPECT_TRUE(run(list, wakeup_select_file));
        EXPECT_TRUE(fake_sd.called(load)) << category;
        EXPECT_TRUE(run(list, wakeup_select_file));
        EXPECT_EQ(word(120), 0);
        EXPECT_EQ(custom_rep_num, 255);
        EXPECT_TRUE(run(list, wakeup_select_file)) << "waits for the message";
        // Plays the part of the message being drawn: the wait ends once this number equals word
        // 120, here 0.
        custom_rep_num = 0;
        EXPECT_FALSE(run(list, wakeup_select_file)) << category;
    }
}

TEST_F(SdNameListTest, AFailedLoadRaisesTheSdError) {
    put_word(59, 0);
    fake_sd.load_result = -1;
    run(list, wakeup_select_file);
    // The same second pass that loads the list reports its failure.
    run(list, wakeup_select_file);
    EXPECT_TRUE(sd_error_raised());
}

// For category 5 the way back depends on word 182: 1 leads to 0xE014 and 0 to 0xE01A. Category 6
// goes to 0xE014 even with 0.
TEST_F(SdNameListTest, LeavingTheFileListGoesBackByCategory) {
    const std::tuple<WORD, WORD, uint16_t> cases[] = {
        {0, 0, 0xE01A}, {6, 0, 0xE014}, {5, 1, 0xE014}, {5, 0, 0xE01A}, {2, 0, 0xE01A}};
    for (auto [category, backup, screen] : cases) {
        put_word(59, category);
        put_word(182, backup);
        ASSERT_EQ(escape_select_file(nullptr), OK);
        EXPECT_EQ(curr_screen.screen_no, screen) << category;
    }
}

// A result of 0 keeps the button running, 1 ends it and 2 ends it with the SD error. The error
// case comes after the check that no error is raised, because the alarm bit stays set.
TEST_F(SdNameListTest, TheConfirmationStartsTheOperationAndStepsItWhileItAsks) {
    fake_sd.operate_result = 0;
    EXPECT_TRUE(run(confirm, ok_sd_copy));
    fake_sd.operate_result = 1;
    EXPECT_FALSE(run(confirm, ok_sd_copy));
    EXPECT_FALSE(sd_error_raised());
    fake_sd.operate_result = 2;
    EXPECT_FALSE(run(confirm, ok_sd_copy));
    EXPECT_TRUE(sd_error_raised());
    fake_sd.calls.clear();
    fake_sd.operate_result = 1;
    run(confirm, no_lower_firm);
    // Comparing the whole list also fixes the order: the firmware must be dropped before the
    // operation is stepped.
    EXPECT_EQ(fake_sd.calls, (std::vector<std::string>{"without firmware", "operate"}));
}

TEST_F(SdNameListTest, LeavingTheConfirmationAfterAProgramDownload) {
    put_word(59, 4);
    // The copy screen's close button leaves 8 in word 57 after a finished category 4 operation, so
    // this is the state in which the user arrives here.
    put_word(57, 8);
    put_word(182, 1);
    ASSERT_EQ(escape_sd_copy(nullptr), OK);
    EXPECT_EQ(curr_screen.screen_no, 0xE014);
}

// Without a firmware file on the card the split fails: the SD error, back
// to the SD menu. The first wake-up only lets the screen be drawn.
TEST_F(SdNameListTest, TheFirmwareCopyDrawsItsScreenFirstAndReportsAFailedSplit) {
    std::vector<uchar> firm = entry(0x100A, 0xAF, 90);
    STATUS r = OK;
    // Starts on another screen than the expected 0xE006, so the return to the menu is visible.
    curr_screen.screen_no = 0xE009;
    EXPECT_TRUE(run(firm, wakeup_sd_copy_firm, &r));
    EXPECT_EQ(r, OK);
    EXPECT_FALSE(sd_error_raised());
    EXPECT_FALSE(run(firm, wakeup_sd_copy_firm, &r));
    EXPECT_EQ(r, NG);
    EXPECT_TRUE(sd_error_raised());
    EXPECT_EQ(curr_screen.screen_no, 0xE006);
}

TEST_F(SdNameListTest, TheAutomaticDownloadsButtonsHandOnToIt) {
    ASSERT_EQ(wakeup_auto_reaff(nullptr), OK);
    ASSERT_EQ(ok_auto_copy(nullptr), OK);
    ASSERT_EQ(escape_auto_copy(nullptr), OK);
    ASSERT_EQ(cancel_auto_copying(nullptr), OK);
    // Escape and cancel both end in the same call, hence "auto cancel" twice.
    EXPECT_EQ(fake_sd.calls, (std::vector<std::string>{"auto fill", "auto ok", "auto cancel", "auto cancel"}));
}

}  // namespace
