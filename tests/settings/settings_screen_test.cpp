// The handlers of the settings, clock, LCD and test screens on the
// system-menu devices, with the board stand-ins and the data store of a
// fresh root.
#include "settings/settings_fixture.h"

#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/timer_mng.h"
#include "store/mram.h"
#include "toolcom/memcom.h"

namespace {

// Drives the screen handlers by direct calls: a test fills menu devices and globals, builds a scan
// entry, calls the handler and then reads back the devices, beep, screen number and stored files.
// Handlers return OK even when they refuse an input, so the verdict lies in those effects and not
// in the return value. CalibrationTest and SaveTest also go through save_menu_setting, which
// writes only what differs from the values init_sysmenu_dev took. Edits must therefore come after
// that fill, or they would count as the starting state. This constant and the next select the
// expected values of the model being built.
constexpr bool kScreensOnQV350 = PANEL_MODEL == MODEL_QV350;
constexpr bool kScreensOnQV310 = PANEL_MODEL == MODEL_QV310;
// Differs from the screen numbers that the handlers change to in the tests using it, so both
// staying and leaving can be seen.
constexpr uint16_t kSomeScreen = 0xE010;

// Address, mask and gateway follow each other with one octet per word: octets[4], the first mask
// octet, goes to word 64. The port takes four bytes from word 72, right after the last gateway
// octet at 71.
void put_ipv4(std::array<WORD, 12> octets, DWORD port, BYTE dhcp) {
    for (DWORD i = 0; i < 12; ++i) set_dev_sysmenu(0xAF, 60 + i, 2, 1, &octets[i]);
    set_dev_sysmenu(0xAF, 72, 4, 0x81, &port);
    set_dev_sysmenu(0x8E, 562, 1, 0, &dhcp);
}

TEST_F(SettingsTest, Ipv4ErrorStaysOnTheScreenWithCodeAndBeep) {
    curr_screen.screen_no = kSomeScreen;
    auto e = entry(0x1137, 0xAF, 60);
    put_ipv4({192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1}, 9090, 0);
    ASSERT_EQ(escape_ipv4(e.data()), OK);
    EXPECT_EQ(err_code_table[8], 0x1103);
    // The alarm bits count from the top: entry 8 of the code table has the bit 0x8000 >> 8 =
    // 0x0080.
    EXPECT_NE(alarming_error & (0x8000 >> 8), 0);
    EXPECT_EQ(buzzer_on_msec, BEEP_KIND_DOUBLE);
    EXPECT_EQ(curr_screen.screen_no, kSomeScreen);

    // The code of the first refusal has to go, or QV350, which accepts the next setting, would
    // still show 0x1103.
    err_code_table[8] = 0;
    put_ipv4({10, 0, 0, 1, 255, 0, 0, 0, 11, 0, 0, 1}, 8000, 0);
    ASSERT_EQ(escape_ipv4(e.data()), OK);
    EXPECT_EQ(err_code_table[8], kScreensOnQV350 ? 0 : 0x1102) << "QV350 has no subnet rule";
}

TEST_F(SettingsTest, Ipv4AcceptedChangesTheScreen) {
    curr_screen.screen_no = kSomeScreen;
    auto e = entry(0x1137, 0xAF, 60);
    put_ipv4({192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1}, 8000, 0);
    ASSERT_EQ(escape_ipv4(e.data()), OK);
    EXPECT_EQ(err_code_table[8], 0);
    // On QV350 this test checks just that no error code appears, not the screen number.
    if constexpr (!kScreensOnQV350) {
        EXPECT_EQ(curr_screen.screen_no, 0xE001);
    }
}

TEST_F(SettingsTest, UnitNumberTextStepsAndWraps) {
    // One entry serves both directions: the handlers are called directly, so the function code in
    // it does not select one. It covers the four characters of the number's text.
    auto up = entry(0x1148, 0xAF, 21, 4);
    set_plc_model(114);
    put_text(21, " 247");
    ASSERT_EQ(up_unit_num(up.data()), OK);
    EXPECT_EQ(text(21, 4), " 001");
    ASSERT_EQ(down_unit_num(up.data()), OK);
    EXPECT_EQ(text(21, 4), " 247");
    // The model sets both the range and the layout of the text, so it changes together with the
    // text. Here 63 wraps to 0 and is written as two digits with two blanks behind.
    set_plc_model(24);
    put_text(21, "63  ");
    ASSERT_EQ(up_unit_num(up.data()), OK);
    EXPECT_EQ(text(21, 4), "00  ");
}

TEST_F(SettingsTest, SerialIndexesAndThroughNumberWrap) {
    auto e = entry(0x1132, 0xAF, 50);
    // 4 is the last index of the speed list and 5 that of the format list, so one more step
    // returns each to 0.
    put_word(50, 4);
    change_bitrate(e.data());
    EXPECT_EQ(word(50), 0);
    auto f = entry(0x1133, 0xAF, 51);
    put_word(51, 5);
    change_format(f.data());
    EXPECT_EQ(word(51), 0);
    change_format(f.data());
    EXPECT_EQ(word(51), 1);
    auto t = entry(0x1107, 0xAF, 57);
    // The through number runs from 0 to 63 and wraps at both ends.
    put_word(57, 63);
    through_num_up(t.data());
    EXPECT_EQ(word(57), 0);
    through_num_down(t.data());
    EXPECT_EQ(word(57), 63);
}

// ---- clock ------------------------------------------------------------------------

void put_clock(int year, int month, int day, int hour, int minute, int second) {
    // The words are not in the order of time: the month number lies at 38, behind the second. Word
    // 30, the edit mark, and the month name at 31 are not touched here; tests that need the mark
    // set it themselves.
    const std::pair<DWORD, int> words[] = {{34, year}, {38, month}, {33, day}, {35, hour}, {36, minute}, {37, second}};
    for (auto [addr, v] : words) {
        WORD w = WORD(v);
        set_dev_sysmenu(0xAF, addr, 2, 1, &w);
    }
}

TEST_F(SettingsTest, ClockFieldStepMarksTheEditAndNamesTheMonth) {
    put_clock(26, 1, 31, 0, 0, 0);
    auto e = entry(0x1113, 0xAF, 38);
    // Stepping down from January wraps to 12. The handler must also renew the name at 31 and set
    // the edit mark at 30, not just the number.
    ASSERT_EQ(down_month(e.data()), OK);
    EXPECT_EQ(word(38), 12);
    EXPECT_EQ(text(31, 3), "Dec");
    EXPECT_EQ(word(30), 1);
    // The day, hour and year handlers get the month's entry and still change their own words, so
    // the address in the entry does not choose the field.
    up_day(e.data());
    EXPECT_EQ(word(33), 1);
    down_hour(e.data());
    EXPECT_EQ(word(35), 23);
    up_year(e.data());
    EXPECT_EQ(word(34), 27);
}

TEST_F(SettingsTest, SetClockIsRefusedWithoutTheOwnClock) {
    // With this setting the panel does not run on its own clock and the handler may not write it.
    machine_config.clock_config.refer.setting = 2;
    put_clock(26, 5, 10, 12, 34, 56);
    put_word(30, 1);
    auto e = entry(0x1111, 0xAF, 30);
    ASSERT_EQ(set_clock_setting(e.data()), OK);
    EXPECT_EQ(buzzer_on_msec, BEEP_KIND_DOUBLE);
    // The edit mark stays after a refusal; only an accepted setting clears it, as the next test
    // shows.
    EXPECT_EQ(word(30), 1);
    EXPECT_FALSE(is_changed_rtc());
}

TEST_F(SettingsTest, SetClockWritesTheRtc) {
    // The clock has to be initialised before the handler writes it and get_rtc_time reads it back.
    ASSERT_EQ(init_rtc(), OK);
    machine_config.clock_config.refer.setting = 1;
    put_clock(26, 5, 10, 12, 34, 56);
    put_word(30, 1);
    auto e = entry(0x1111, 0xAF, 30);
    ASSERT_EQ(set_clock_setting(e.data()), OK);
    EXPECT_EQ(buzzer_on_msec, BEEP_KIND_CLICK);
    EXPECT_EQ(word(30), 0);
    EXPECT_TRUE(is_changed_rtc());
    DATETIME t{};
    // The second is not compared, so a clock that ticks on after the write does not fail the test.
    // The minute holds for the four seconds left after 12:34:56.
    get_rtc_time(&t);
    EXPECT_EQ(t.tm_year, 26);
    EXPECT_EQ(t.tm_mon, 5);
    EXPECT_EQ(t.tm_mday, 10);
    EXPECT_EQ(t.tm_hour, 12);
    EXPECT_EQ(t.tm_min, 34);
}

TEST_F(SettingsTest, AdjustAtTheYearEndCarriesIntoEveryField) {
    ASSERT_EQ(init_rtc(), OK);
    machine_config.clock_config.refer.setting = 1;
    put_clock(99, 12, 31, 23, 59, 30);
    auto e = entry(0x1110, 0xAF, 30);
    // Works without the edit mark being set. 99-12-31 23:59:30 rounds up to 00-01-01 00:00:00, and
    // the result goes both to the devices, month name included, and to the clock.
    ASSERT_EQ(adjust_clock_setting(e.data()), OK);
    EXPECT_EQ(word(34), 0);
    EXPECT_EQ(word(38), 1);
    EXPECT_EQ(text(31, 3), "Jan");
    EXPECT_EQ(word(33), 1);
    EXPECT_EQ(word(35), 0);
    EXPECT_EQ(word(36), 0);
    EXPECT_EQ(word(37), 0);
    EXPECT_TRUE(is_changed_rtc());
    DATETIME t{};
    get_rtc_time(&t);
    EXPECT_EQ(t.tm_year, 0);
    EXPECT_EQ(t.tm_mon, 1);
    EXPECT_EQ(t.tm_mday, 1);
}

// ---- LCD adjustment -------------------------------------------------------------------

TEST_F(SettingsTest, LcdValuesStopAtTheirLimits) {
    // Waking the screen loads the working values and fills its words, so the steps below have
    // something to start from.
    auto wake = entry(0x1009, 0xAF, 120);
    ASSERT_EQ(wakeup_lcd(wake.data()), OK);
    // No shipment file: the defaults 32 (shown halved), and VCOM 210.
    EXPECT_EQ(word(120), 16);
    EXPECT_EQ(word(122), 210);

    auto vcom = entry(0x1122, 0xAF, 122);
    // 210 + 1 is above the maximum of 127, so even a step up lowers the value.
    ASSERT_EQ(up_vcom(vcom.data()), OK);
    EXPECT_EQ(word(122), 127) << "the default lies above the range: the first step clamps";
    EXPECT_EQ(vcom_val, 127);

    auto contrast = entry(0x1127, 0xAF, 120);
    // The working contrast is twice the shown one, so both are set to match: 10 and 5. Then 5 - 10
    // is held at 0 and the working value follows.
    cont_val = 10;
    put_word(120, 5);
    ASSERT_EQ(minus10_contrast(contrast.data()), OK);
    EXPECT_EQ(word(120), 0);
    EXPECT_EQ(cont_val, 0);

    auto bright = entry(0x1128, 0xAF, 121);
    // Starts less than 10 below the maximum, so the step has to be cut: 60 + 10 to 63, or 250 + 10
    // to 255.
    bright_val = kScreensOnQV350 ? 60 : 250;
    put_word(121, bright_val);
    ASSERT_EQ(plus10_brightness(bright.data()), OK);
    EXPECT_EQ(word(121), kScreensOnQV350 ? 63 : 255);
    // Above the top backlight level the backlight shows its top level.
    EXPECT_EQ(machine_info_brightness, kScreensOnQV350 ? 63 : 14);
}

TEST_F(SettingsTest, OkLcdWritesBothRecordsOutsideTheMenu) {
    // Outside the menu the handler writes the files itself, without waiting for save_menu_setting.
    machine_info.run_mode = RUNMODE_SET_SHUKKA;
    machine_config.touch_range = TOUCH_RANGE{0x0102, 0x0304, 0x0F10, 0x0E20};
    machine_config.sysmenu_lang_config.default_lang_no = 1;
    cont_val = 64;
    bright_val = 9;
    vcom_val = 100;
    auto e = entry(0x1124, 0xAF, 120);
    ASSERT_EQ(ok_lcd(e.data()), OK);
    EXPECT_EQ(curr_screen.screen_no, 0xE024);
    // Sixteen-bit values are stored low byte first, so 0x0102 appears as 02 01. The contrast is
    // stored as the working value 64, not halved as on the screen. The last byte is the default
    // language.
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x14, 0x01, 0x60, 0x00, 0x00, 0x00, 0x00,  // head
        64, 100, 9, 0,                                                                    // LCD
        0x02, 0x01, 0x04, 0x03, 0x10, 0x0F, 0x20, 0x0E,                                    // touch
        14, 1};
    EXPECT_EQ(root.read_file(kShipmentLcdFile), expected);
    std::vector<uint8_t> user = expected;
    // The two records differ in byte 9 alone, which matches the second number of their file names,
    // 60 and 61.
    user[9] = 0x61;
    EXPECT_EQ(root.read_file(kUserLcdFile), user);
}

// ---- touch calibration -------------------------------------------------------------------

struct Target {
    // A position on the display. kTargets lists the targets in step order: left top, right bottom,
    // left bottom, centre, right top.
    short x, y;
};
// A point inside each target (its corner plus 3), by model.
constexpr std::array<Target, 5> kTargets = kScreensOnQV350   ? std::array<Target, 5>{{{62, 62}, {733, 413}, {62, 413}, {398, 238}, {733, 62}}}
                                           : kScreensOnQV310 ? std::array<Target, 5>{{{27, 27}, {458, 170}, {27, 170}, {243, 99}, {458, 27}}}
                                                    : std::array<Target, 5>{{{27, 27}, {618, 218}, {27, 218}, {323, 123}, {618, 27}}};

// Plays the touches of the calibration screen through set_touch_value. Word 110 holds the step as
// shown and bit 93 switches to checking only. The first two steps of a new calibration take raw
// readings, the other three a display position, hence the two kinds of touch helper.
class CalibrationTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        machine_info.run_mode = RUNMODE_SYSMENU;
        // Set before the two calls below, so that the active range and the values the save
        // compares with both start from it.
        machine_config.touch_range = TOUCH_RANGE{100, 100, 3900, 3900};
        restore_touch_val();
        // The menu's devices as entering the menu fills them: what the
        // save compares with.
        ASSERT_EQ(init_sysmenu_dev(), OK);
        // Cleared after the fill, so each test starts at step 0 and in the mode that makes a new
        // range.
        put_bit(93, 0);
        put_word(110, 0);
    }
    std::vector<uchar> e = entry(0x1109, 0xAF, 110);
    // The display position is zeroed, so a step that judged it instead of the raw reading would
    // miss its target. A failed ASSERT ends just this helper; the calling test runs on into its
    // own checks.
    void touch_raw(int16_t x, int16_t y) {
        touch_x_val = x;
        touch_y_val = y;
        curr_touch_pos = POINT{0, 0};
        ASSERT_EQ(set_touch_value(e.data()), OK);
    }
    void touch_at(int step) { touch(kTargets[size_t(step)].x, kTargets[size_t(step)].y); }
    // The raw readings keep their last values; only the position counts for the steps that check a
    // target.
    void touch(short x, short y) {
        curr_touch_pos = POINT{x, y};
        ASSERT_EQ(set_touch_value(e.data()), OK);
    }
};

TEST_F(CalibrationTest, FiveTouchesMakeANewRangeThatTheSaveStores) {
    curr_screen.screen_no = kSomeScreen;
    touch_raw(300, 400);
    EXPECT_EQ(word(110), 1);
    EXPECT_EQ(buzzer_on_msec, BEEP_KIND_CLICK);
    touch_raw(3500, 3300);
    EXPECT_EQ(word(110), 2);
    // A copy, so the range from the first two touches can be compared with what the later steps
    // and the save make of it.
    const TOUCH_RANGE made = base_touch_val;
    EXPECT_NE(made.top_x, 100) << "the new range is active from the second touch";
    touch_at(2);
    // The centre is the fourth target; the range is not yet in the configuration while the last
    // target is open.
    touch_at(3);
    EXPECT_EQ(word(110), 4);
    touch_at(4);
    EXPECT_EQ(word(110), 0);
    EXPECT_EQ(curr_screen.screen_no, 0xE000);
    EXPECT_EQ(machine_config.touch_range.top_x, made.top_x);
    EXPECT_EQ(machine_config.touch_range.bottom_y, made.bottom_y);

    ASSERT_EQ(save_menu_setting(), OK);
    const std::vector<uint8_t> user = root.read_file(kUserLcdFile);
    ASSERT_EQ(user.size(), 28u);
    // The range follows 14 head bytes and 4 LCD bytes, so it starts at byte 18, as four values of
    // two bytes each.
    EXPECT_EQ(get_le16(&user[18]), uint16_t(made.top_x));
    EXPECT_EQ(get_le16(&user[20]), uint16_t(made.top_y));
    EXPECT_EQ(get_le16(&user[22]), uint16_t(made.bottom_x));
    EXPECT_EQ(get_le16(&user[24]), uint16_t(made.bottom_y));
    EXPECT_EQ(user[9], 0x61);
}

TEST_F(CalibrationTest, AMissedTargetGoesBackToStepZeroAndTheThirdAbandons) {
    curr_screen.screen_no = kSomeScreen;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        touch_raw(300, 400);
        touch_raw(3500, 3300);
        ASSERT_EQ(word(110), 2);
        // Cleared after the two good touches, so the double beep can only come from the miss.
        buzzer_on_msec = 0;
        touch(kTargets[3].x, kTargets[3].y);  // the centre, at the left-bottom step
        EXPECT_EQ(word(110), 0) << attempt;
        EXPECT_EQ(buzzer_on_msec, BEEP_KIND_DOUBLE) << attempt;
        // The first two misses keep the screen and allow another attempt; the third gives up and
        // changes to 0xE015.
        EXPECT_EQ(curr_screen.screen_no, attempt < 3 ? kSomeScreen : 0xE015) << attempt;
    }
    // The configured calibration is the active one again and unchanged.
    EXPECT_EQ(machine_config.touch_range.top_x, 100);
    EXPECT_EQ(base_touch_val.top_x, machine_config.touch_range.top_x);
    EXPECT_EQ(base_touch_val.bottom_y, machine_config.touch_range.bottom_y);
    // After giving up nothing differs from the values taken at the start, so the save creates no
    // user file.
    ASSERT_EQ(save_menu_setting(), OK);
    EXPECT_FALSE(exists(kUserLcdFile));
}

TEST_F(CalibrationTest, VerifyModeOnlyChecksTheTargets) {
    // In this mode steps 0 and 1 also judge a display position instead of recording a corner, so
    // all five touches use targets and no range is made.
    put_bit(93, 1);
    for (int step = 0; step < 5; ++step) touch_at(step);
    EXPECT_EQ(word(110), 0);
    EXPECT_EQ(machine_config.touch_range.top_x, 100);
    ASSERT_EQ(save_menu_setting(), OK);
    EXPECT_FALSE(exists(kUserLcdFile));
}

TEST_F(CalibrationTest, HalfTurnedLcdShowsTheStepsExchanged) {
    is_lcd_halfturn = TRUE;
    // Turning by 180 degrees exchanges opposite corners: left top (0) with right bottom (1), and
    // left bottom (2) with right top (4). The centre (3) stays. The exchange is its own inverse,
    // so both conversions use the same pairs.
    const std::pair<int, int> shown[] = {{0, 1}, {1, 0}, {2, 4}, {3, 3}, {4, 2}};
    for (auto [step, dev] : shown) {
        EXPECT_EQ(touch_point_to_dev(step), dev);
        EXPECT_EQ(dev_to_touch_point(dev), step);
    }
    // The screen starts at step 0, shown as 1 on a turned panel.
    put_word(110, 3);
    init_sysmenu_dev_touch();
    EXPECT_EQ(word(110), 1);
    is_lcd_halfturn = FALSE;
    init_sysmenu_dev_touch();
    EXPECT_EQ(word(110), 0);
    is_lcd_halfturn = TRUE;
    // Step 0 (shown 1) records the second corner on a turned panel.
    put_word(110, 1);
    // Cleared so that the corner recorded can be told from the other one, which must stay 0.
    work_touch_val = TOUCH_RANGE{};
    touch_raw(300, 400);
    EXPECT_EQ(word(110), 0) << "step 1 is shown as 0";
    EXPECT_EQ(work_touch_val.bottom_x, 300);
    EXPECT_EQ(work_touch_val.top_x, 0);
}

// ---- memory clear ---------------------------------------------------------------------------

TEST_F(SettingsTest, BackupMemoryClearNeedsConfirmAndTwoScansAndLeavesTheMarker) {
    // The backup memory and a marker of a finished start must exist first, so that the change of
    // the marker can be seen.
    ASSERT_EQ(init_mram_backup(), OK);
    ASSERT_EQ(write_first_startup(FIRST_STARTUP_DONE), OK);
    auto e = entry(0x1130, 0xAF, 40);
    // Word 40 carries the state: 0 idle, 1 waiting for confirmation, 2 clearing, 3 done.
    put_word(40, 0);
    holding_data_clear(e.data());
    EXPECT_EQ(word(40), 1) << "the first press only asks to confirm";
    holding_data_clear(e.data());
    EXPECT_EQ(word(40), 2);
    EXPECT_TRUE(active(e));
    EXPECT_TRUE(is_sd_function_running);
    // Clears the active mark between scans, so finding it set after the next call proves that this
    // call asked for another scan.
    clear_scan_active(e.data());
    holding_data_clear(e.data());  // first scan: the clearing state is drawn
    EXPECT_EQ(word(40), 2);
    EXPECT_TRUE(active(e));
    std::vector<uint8_t> mram = root.read_file("/dev/mtd0");
    // Guards the reads of bytes 8640 and 8641. After the first scan the old marker must still
    // stand, as the clear waits for the second.
    ASSERT_GT(mram.size(), 8641u);
    EXPECT_EQ(get_le16(&mram[8640]), FIRST_STARTUP_DONE);
    clear_scan_active(e.data());
    holding_data_clear(e.data());  // second scan: the clear
    EXPECT_EQ(word(40), 3);
    EXPECT_FALSE(active(e));
    mram = root.read_file("/dev/mtd0");
    // The bytes 5A A5, low byte first, are the marker 0xA55A, which read_first_startup below
    // reports as FIRST_STARTUP_CLEAR.
    EXPECT_EQ(mram[8640], 0x5A);
    EXPECT_EQ(mram[8641], 0xA5);
    // The next start reads the marker and clears the held data.
    ASSERT_EQ(read_first_startup(), OK);
    EXPECT_EQ(first_startup, FIRST_STARTUP_CLEAR);
    EXPECT_TRUE(is_first_startup_read());

    auto esc = entry(0x1136, 0xAF, 41);
    put_word(41, 0);
    // Leaving the screen also releases the SD function flag, which has been set since the
    // confirming press.
    ASSERT_EQ(escape_clear_mem(esc.data()), OK);
    EXPECT_FALSE(is_sd_function_running);
    EXPECT_EQ(curr_screen.screen_no, 0xE000);
}

// ---- saving -----------------------------------------------------------------------------------

class SaveTest : public SettingsTest {
protected:
    // The order matters: the configuration file is written, the fill takes the values to compare
    // with, the user file is written, and only then are contents and stamps noted. Noting them
    // sooner would make the setup's own writes look like writes by the save.
    void SetUp() override {
        SettingsTest::SetUp();
        machine_info.run_mode = RUNMODE_SYSMENU;
        // The menu's language and the default must agree, or leaving the menu would count as a
        // language edit.
        machine_info.menu_lang_no = 0;
        machine_config.sysmenu_lang_config.default_lang_no = 0;
        // The user's top level lit, as a start-up from the user file leaves
        // it; the fill takes it as the level before editing and to keep, and
        // the user file holds it as the menu writes it.
        machine_info_brightness = uchar(get_user_brightness_led(USER_BRIGHT_MAX));
        user_area_brightness = machine_info_brightness;
        ASSERT_EQ(rewrite_machine_config(), OK);
        ASSERT_EQ(init_sysmenu_dev(), OK);
        ASSERT_EQ(write_userset(), OK);
        config_before = root.read_file(kConfigFile);
        user_before = root.read_file(kUserLcdFile);
        config_time = mtime(kConfigFile);
        user_time = mtime(kUserLcdFile);
    }
    // A file's identity and time: the store writes a file anew and renames
    // it into place, so a rewrite shows as another inode even within one
    // tick of the file-time clock.
    struct FileStamp {
        ino_t ino = 0;
        timespec time{};
    };
    // Works on the path below the test's root. The structure starts zeroed so that a file that is
    // not there does not give a random stamp.
    FileStamp mtime(const char* path) const {
        struct stat st {};
        ::stat(board_path(path).c_str(), &st);
        return FileStamp{st.st_ino, st.st_mtim};
    }
    static bool same(const FileStamp& a, const FileStamp& b) {
        return a.ino == b.ino && a.time.tv_sec == b.time.tv_sec && a.time.tv_nsec == b.time.tv_nsec;
    }
    std::vector<uint8_t> config_before, user_before;
    FileStamp config_time{}, user_time{};
};

TEST_F(SaveTest, LeavingWithoutAnEditWritesNothing) {
    // Without this, two empty reads of a missing file would compare as equal and the test would
    // prove nothing.
    ASSERT_FALSE(config_before.empty());
    ASSERT_EQ(user_before.size(), 28u);
    ASSERT_EQ(save_menu_setting(), OK);
    EXPECT_EQ(root.read_file(kConfigFile), config_before);
    EXPECT_EQ(root.read_file(kUserLcdFile), user_before);
    EXPECT_TRUE(same(mtime(kConfigFile), config_time));
    EXPECT_TRUE(same(mtime(kUserLcdFile), user_time));
}

TEST_F(SaveTest, OnlyTheLanguageRewritesConfigurationAndUserFile) {
    // The language is not edited through a device: the save compares the menu's current language
    // with the default and takes it over.
    machine_info.menu_lang_no = 2;
    ASSERT_EQ(save_menu_setting(), OK);
    EXPECT_EQ(machine_config.sysmenu_lang_config.default_lang_no, 2);
    // The language itself is kept in the user file; the configuration file
    // is written again all the same.
    EXPECT_FALSE(same(mtime(kConfigFile), config_time));
    const std::vector<uint8_t> user = root.read_file(kUserLcdFile);
    ASSERT_EQ(user.size(), 28u);
    EXPECT_EQ(user[27], 2);
    EXPECT_FALSE(is_changed_set()) << "the flags are cleared after the save";
}

TEST_F(SaveTest, OnlyTheSerialSpeedRewritesConfigurationAndUserFile) {
    // Word 50 holds the position in the speed list, not the stored code: position 4 becomes code
    // 10 in the configuration.
    put_word(50, 4);
    ASSERT_EQ(save_menu_setting(), OK);
    EXPECT_EQ(machine_config.com_config.com_port.speed.baudrate, 10);
    EXPECT_NE(root.read_file(kConfigFile), config_before);
    EXPECT_EQ(root.read_file(kUserLcdFile), user_before) << "same values, written again";
    EXPECT_FALSE(same(mtime(kUserLcdFile), user_time));
}

TEST_F(SaveTest, UserBrightnessLevelIsWrittenWhenChanged) {
    auto wake = entry(0x101A, 0xAF, 160);
    // The user's backlight level: user level 5 (QV350: its LED level 4 x 5 + 7).
    user_area_brightness = kScreensOnQV350 ? 4 * 5 + 7 : 5;
    // Shows the stored backlight level as a user level: on QV350 27 gives (27 - 7) / 4 = 5.
    ASSERT_EQ(wakeup_contrast_brightness(wake.data()), OK);
    EXPECT_EQ(word(160), 5);
    auto up = entry(0x113E, 0xAF, 160);
    // Twelve steps from 5 would reach 17, so the limit of 14 is met on the way. On QV350 the level
    // then lit is 4 x 14 + 7 = 63.
    for (int i = 0; i < 12; ++i) up_user_brightness(up.data());
    EXPECT_EQ(word(160), 14) << "no wrap above 14";
    EXPECT_EQ(machine_info_brightness, kScreensOnQV350 ? 4 * 14 + 7 : 14);
    ASSERT_EQ(save_menu_setting(), OK);
    const std::vector<uint8_t> user = root.read_file(kUserLcdFile);
    ASSERT_EQ(user.size(), 28u);
    // Stored as the backlight level the start-up lights again.
    EXPECT_EQ(user[16], kScreensOnQV350 ? 4 * 14 + 7 : 14);
    EXPECT_EQ(root.read_file(kConfigFile), config_before) << "a brightness is no configuration value";
}

// ---- test and shipment screens ------------------------------------------------------------------

TEST_F(SettingsTest, ShipmentStartWithoutAShipmentFileBeepsAndSetsNothing) {
    ASSERT_EQ(init_sysmenu_dev(), OK);
    // The fill puts 2 here when there is no shipment file, and the start handler refuses in that
    // state.
    ASSERT_EQ(word(25), 2);
    auto e = entry(0x11AF, 0xAF, 25);
    ASSERT_EQ(shipping_shukka_test(e.data()), OK);
    EXPECT_EQ(buzzer_on_msec, BEEP_KIND_DOUBLE);
    EXPECT_FALSE(bit(93));
    EXPECT_EQ(word(25), 2);

    // Sets the state that allows a start, without creating a file. The start moves it on to 1 and
    // switches on bit 93.
    put_word(25, 0);
    // Set beforehand so that its clearing by the start can be seen.
    qvmem_write_default_lang_no_enable = TRUE;
    ASSERT_EQ(shipping_shukka_test(e.data()), OK);
    EXPECT_EQ(buzzer_on_msec, BEEP_KIND_CLICK);
    EXPECT_TRUE(bit(93));
    EXPECT_EQ(word(25), 1);
    EXPECT_FALSE(qvmem_write_default_lang_no_enable);
}

TEST_F(SettingsTest, LcdTestPressWithin100msIsRefused) {
    auto wake = entry(0x1019, 0xAF, 180);
    auto press = entry(0x1157, 0xAF, 180);
    ASSERT_EQ(wakeup_shipment_lcd_test(wake.data()), OK);
    // No time has passed since waking, so the press is refused and the step stays at 0.
    ASSERT_EQ(shipping_test_lcd(press.data()), OK);
    EXPECT_EQ(buzzer_on_msec, BEEP_KIND_DOUBLE);
    EXPECT_EQ(word(180), 0);
    // Moves the timer count past the 100 ms limit by hand, so the test does not have to wait.
    app_timer_cnt += 150;
    ASSERT_EQ(shipping_test_lcd(press.data()), OK);
    EXPECT_EQ(buzzer_on_msec, BEEP_KIND_CLICK);
    EXPECT_EQ(word(180), 1);
}

TEST_F(SettingsTest, BacklightTestCyclesColoursAndLevelsThenReturns) {
    curr_screen.screen_no = kSomeScreen;
    backlight_testing = TRUE;
    if constexpr (kScreensOnQV350) {
        // QV350 changes only the level, between 15 and 63, one change per tick.
        const int levels[] = {15, 63, 15, 63};
        for (int level : levels) {
            backlight_test_tick();
            EXPECT_EQ(machine_info_brightness, level);
        }
    } else {
        struct Step {
            WORD shown;
            uchar colour;
            int level;
        };
        // Each of the two colours is shown at level 14 and then at 7, one row per tick, while word
        // 100 counts from 0 to 3.
        const Step steps[] = {{0, 1, 14}, {1, 1, 7}, {2, 2, 14}, {3, 2, 7}};
        for (const Step& s : steps) {
            backlight_test_tick();
            EXPECT_EQ(word(100), s.shown);
            EXPECT_EQ(machine_info_backlightcolor, s.colour) << s.shown;
            EXPECT_EQ(machine_info_brightness, s.level) << s.shown;
        }
        // Cleared so that the click can only come from the fifth tick, which ends the test by
        // itself and changes the screen.
        buzzer_on_msec = 0;
        backlight_test_tick();
        EXPECT_EQ(buzzer_on_msec, BEEP_KIND_CLICK);
        EXPECT_FALSE(backlight_testing.load());
        EXPECT_EQ(word(100), 0);
        EXPECT_EQ(curr_screen.screen_no, 0xE020);
    }
    // A tick with the flag off restores the normal light: colour 1 at the top level.
    backlight_testing = FALSE;
    backlight_test_tick();
    EXPECT_EQ(machine_info_backlightcolor, 1);
    EXPECT_EQ(machine_info_brightness, kScreensOnQV350 ? 63 : 14);
}

}  // namespace

namespace {

// The user file is replaced only by a complete new one: a write that cannot
// be finished keeps the stored calibration.
TEST_F(SettingsTest, FailedUserFileWriteKeepsTheStoredRecord) {
    machine_info.run_mode = RUNMODE_SET_SHUKKA;
    machine_config.touch_range = TOUCH_RANGE{10, 20, 3000, 3100};
    // Stores a good record first; without one there would be nothing for the failed write to keep.
    ASSERT_EQ(write_userset(), OK);
    const std::vector<uint8_t> stored = root.read_file(kUserLcdFile);
    ASSERT_EQ(stored.size(), 28u);
    EXPECT_EQ(get_le16(&stored[18]), 10);

    // The work file's name is taken by a folder: the new file cannot be made.
    make_board_dirs(std::string(kUserLcdFile) + "-PART");
    // Differs from the stored range, so a partly successful write would show in the file.
    machine_config.touch_range = TOUCH_RANGE{99, 99, 99, 99};
    EXPECT_EQ(write_userset(), NG);
    EXPECT_EQ(root.read_file(kUserLcdFile), stored);
    // A failed write must not leave a renamed old file beside the kept one either.
    EXPECT_FALSE(exists("/qv/data/system/01-61-00000000-OLD"));
}

}  // namespace

namespace {

// A speed the screen cannot show (2400, code 1) is shown as index 0; leaving
// without an edit keeps it and writes nothing.
TEST_F(SaveTest, UnshownSerialSpeedIsKeptWithoutAnEdit) {
    machine_config.com_config.com_port.speed.baudrate = 1;
    // Filled again because the setup took its values with another speed. The save then finds word
    // 50 unchanged at 0 and does not replace code 1 by the speed of index 0.
    ASSERT_EQ(init_sysmenu_dev(), OK);
    ASSERT_EQ(word(50), 0);
    ASSERT_EQ(save_menu_setting(), OK);
    EXPECT_EQ(machine_config.com_config.com_port.speed.baudrate, 1);
    EXPECT_TRUE(same(mtime(kConfigFile), config_time));
    EXPECT_TRUE(same(mtime(kUserLcdFile), user_time));
}

}  // namespace
