// The DIP switch on the GPIO stand-in: start-up modes, the debounce and the
// shipping mode's screens.
#include "board/board_gpio.h"
#include "board/board_models.h"
#include "fakes.h"
#include "kernel/device_links.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "support/this_model.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class DipSwitch : public DeviceTest {
protected:
    // An ASSERT in a helper leaves only the helper, so after a failed set the test is marked
    // failed but its body runs on with the old switches.
    void set_switches(unsigned value) { ASSERT_TRUE(board_dip_set_value(this_model, value)); }
    // Turns the switches to `value` and runs the main-loop watch until the
    // change is accepted (a first reading, then one 200 ms later).
    void settle(unsigned value) {
        set_switches(value);
        check_dipsw();
        // The changed value is not read again while the debounce timer runs. Without this step the
        // second check_dipsw would still return the old pattern and the status would not move on
        // the new one.
        fake.now += DIPSW_DEBOUNCE_MS;
        check_dipsw();
    }
};

// One start: the switch setting, then what check_dipsw_startup must leave in the status and in
// machine_info. The last field is the screen number it returns, 0xFFFF for a plain start.
struct START_CASE {
    int value;  // -1: the switch cannot be read
    DIPSW_STATUS status;
    RUN_MODE run_mode;
    uint8_t sysmenu;
    // Compared only on models with Ethernet.
    uint8_t ether_off;
    uint16_t screen;
};

}  // namespace

TEST_F(DipSwitch, TheSwitchAtPowerOnChoosesHowThePanelStarts) {
    // The loop puts RUNMODE_INITIAL into run_mode before each start, so this value in a row means
    // that the start left the mode alone.
    const RUN_MODE same = RUNMODE_INITIAL;
#if PANEL_RGB565
    // An unreadable switch ends in DIPSW_END, yet it gives the same run mode and screen as value
    // 3.
    const START_CASE cases[] = {
        {0, DIPSW_NORMAL, same, 1, 0, 0xFFFF},
        {1, DIPSW_NORMAL2, same, 0, 0, 0xFFFF},
        {2, DIPSW_FROM, RUNMODE_CLEAR_MEMORY, 1, 0, 0xE004},
        {3, DIPSW_SHUKKA_WAITING0, RUNMODE_SET_SHUKKA, 1, 0, 0xE021},
        {-1, DIPSW_END, RUNMODE_SET_SHUKKA, 1, 0, 0xE021},
    };
#else
    // Values 1, 8 to 12, 14 and 15 start just like 0. Value 6 combines the cleared system-menu
    // flag of 4 with the Ethernet-off flag of 2, and unlike 5 it returns no screen.
    const START_CASE cases[] = {
        {0, DIPSW_NORMAL, same, 1, 0, 0xFFFF},
        {1, DIPSW_NORMAL, same, 1, 0, 0xFFFF},
        {2, DISPW_ETHER_DOWN, same, 1, 1, 0xFFFF},
        {3, DIPSW_SHUKKA_W0, RUNMODE_SET_SHUKKA, 1, 0, 0xE021},
        {4, DIPSW_NORMAL2, same, 0, 0, 0xFFFF},
        {5, DISPW_DATA_CLEAR, same, 1, 0, 0xE105},
        {6, DISPW_DATA_CLEAR_AND_NORMAL2, same, 0, 1, 0xFFFF},
        {7, DIPSW_FROM, RUNMODE_CLEAR_MEMORY, 1, 0, 0xE004},
        {8, DIPSW_NORMAL, same, 1, 0, 0xFFFF},
        {9, DIPSW_NORMAL, same, 1, 0, 0xFFFF},
        {10, DIPSW_NORMAL, same, 1, 0, 0xFFFF},
        {11, DIPSW_NORMAL, same, 1, 0, 0xFFFF},
        {12, DIPSW_NORMAL, same, 1, 0, 0xFFFF},
        {13, DIPSW_TOUCH_CHECK, RUNMODE_SET_SHUKKA, 1, 0, 0xE013},
        {14, DIPSW_NORMAL, same, 1, 0, 0xFFFF},
        {15, DIPSW_NORMAL, same, 1, 0, 0xFFFF},
        {-1, DIPSW_END, RUNMODE_SET_SHUKKA, 1, 0, 0xE021},
    };
#endif
    for (const START_CASE& c : cases) {
        // A new GPIO file and cleared state for each row keep the switches, timers and logged
        // calls of one start out of the next.
        ASSERT_TRUE(board_gpio_create(true));
        reset_device_state();
        if (c.value >= 0)
            set_switches(static_cast<unsigned>(c.value));
        else
            ASSERT_EQ(::unlink(root.path("/dev/gpio").c_str()), 0);
        // Has to follow reset_device_state, which leaves RUNMODE_REGULAR.
        machine_info.run_mode = RUNMODE_INITIAL;
        // 7 is neither of the expected values 0 and 1, so a start that does not write the flag
        // fails the check.
        machine_info.enable_sysmenu = 7;
#if PANEL_HAS_ETHERNET
        // Starting from 1 shows that the rows expecting 0 really clear the flag.
        machine_info.is_ether_disable = 1;
#endif
        EXPECT_EQ(check_dipsw_startup(), c.screen) << c.value;
        EXPECT_EQ(dipsw_status, c.status) << c.value;
        EXPECT_EQ(machine_info.run_mode, c.run_mode) << c.value;
        EXPECT_EQ(machine_info.enable_sysmenu, c.sysmenu) << c.value;
#if PANEL_HAS_ETHERNET
        EXPECT_EQ(machine_info.is_ether_disable, c.ether_off) << c.value;
#endif
        // An unreadable switch has no value to compare.
        if (c.value >= 0) {
            EXPECT_EQ(dipsw_value, c.value);
        }
#if PANEL_RGB565
        // The reset at the top of the loop empties the call log, so the count belongs to this
        // start alone: one call when the shipping screen 0xE021 is returned, otherwise none.
        EXPECT_EQ(fake.count("firmupdate_shipment"), c.screen == 0xE021 ? 1 : 0) << c.value;
#endif
    }
    // This works because the unreadable switch is the last row. A row added after it would clear
    // the message through reset_device_state.
    EXPECT_TRUE(fake.has_message("open(/dev/gpio): No such file or directory"));
}

#if !PANEL_RGB565
TEST_F(DipSwitch, TheDataClearStartEmptiesTheStoredData) {
    set_switches(5);
    // With an empty buffer get_mmap_address would answer null. The zeros make it visible that the
    // start fills the whole frame with 0xFF.
    fake.lcd.assign(LCD_FRAME_BYTES, 0);
    EXPECT_EQ(check_dipsw_startup(), 0xE105);
    // The whole log is compared, so both the order and the absence of other logged calls count.
    // The stored data is erased twice, with different second arguments, around the FTP and PLC
    // steps.
    const std::vector<std::string> want{"set_system_initial", "erase_all_from_data(1,0)", "ftp_init_inetd_config",
                                        "ClearSelectPLC", "erase_all_from_data(1,1)"};
    EXPECT_EQ(fake.calls, want);
    EXPECT_EQ(std::count(fake.lcd.begin(), fake.lcd.end(), 0xFF), static_cast<long>(LCD_FRAME_BYTES));
}
#endif

TEST_F(DipSwitch, AChangeCountsOnlyWhenTwoReadings200msApartAgree) {
    set_switches(0);
    // The first reading after a reset is taken at once. Patterns are numbered one above the switch
    // value, so value 0 gives DIP_PTN1 and value 2 gives DIP_PTN3.
    EXPECT_EQ(get_dipsw(), DIP_PTN1);
    set_switches(2);
    EXPECT_EQ(get_dipsw(), DIP_PTN1);  // not yet
    // The raw value follows the reading immediately; only the returned pattern waits for the
    // debounce.
    EXPECT_EQ(dipsw_value, 2);
    // 199 ms is one short of the due time. The fake timer expires when the clock reaches it, so
    // the next millisecond is enough.
    fake.now += DIPSW_DEBOUNCE_MS - 1;
    EXPECT_EQ(get_dipsw(), DIP_PTN1);  // not read while the timer runs
    fake.now += 1;
    EXPECT_EQ(get_dipsw(), DIP_PTN3);

    // A flicker that lasts one reading is not taken: the reading 200 ms
    // later decides, and it differs again.
    set_switches(1);
    // From here value 2 is the accepted one. Reading 1 starts a wait, the reading 200 ms later is
    // 2 and differs from 1, so another wait follows, and the next 2 confirms what was already
    // accepted. DIP_PTN3 is returned throughout.
    EXPECT_EQ(get_dipsw(), DIP_PTN3);
    set_switches(2);
    fake.now += DIPSW_DEBOUNCE_MS;
    EXPECT_EQ(get_dipsw(), DIP_PTN3);
    fake.now += DIPSW_DEBOUNCE_MS;
    EXPECT_EQ(get_dipsw(), DIP_PTN3);
    EXPECT_EQ(dipsw_value, 2);
}

TEST_F(DipSwitch, ReadingFailuresGiveTheErrorPatternAndTheNextReadingOpensAgain) {
    set_switches(1);
    EXPECT_EQ(get_dipsw(), DIP_PTN2);
    // The emptied file can still be opened but its requests fail, which reaches another error path
    // than a missing file does.
    ASSERT_EQ(::truncate(root.path("/dev/gpio").c_str(), 0), 0);
    EXPECT_EQ(get_dipsw(), DIP_ERROR);
    EXPECT_TRUE(fake.has_message("ioctl(GPIO_GET): Input/output error"));
    ASSERT_TRUE(board_gpio_create(true));
    set_switches(1);
    // The clock has not moved since the failure, so the first good reading after an error is taken
    // without a debounce.
    EXPECT_EQ(get_dipsw(), DIP_PTN2);
    // No free timer for the debounce: reported, the old pattern stays.
    fake.timers_exhausted = true;
    set_switches(0);
    EXPECT_EQ(get_dipsw(), DIP_PTN2);
    EXPECT_TRUE(fake.has_message("dip switch timer not started."));
}

TEST_F(DipSwitch, AfterANormalStartTheWatchOnlyKeepsTheValueCurrent) {
    set_switches(0);
    ASSERT_EQ(check_dipsw_startup(), 0xFFFF);
    // Turns 1 once the watch has moved the status on to DIPSW_END.
    EXPECT_EQ(is_dipsw_no_change(), 0);
    check_dipsw();
    EXPECT_EQ(dipsw_status, DIPSW_END);
    EXPECT_EQ(is_dipsw_no_change(), 1);
    // Value 3 selects the shipping mode at power-on. In DIPSW_END it changes dipsw_value and
    // nothing else: no screen, no click.
    settle(3);
    EXPECT_EQ(dipsw_status, DIPSW_END);
    EXPECT_EQ(dipsw_value, 3);
    EXPECT_TRUE(fake.screens.empty());
    EXPECT_EQ(fake.count("beep_touch"), 0);
}

#if !PANEL_RGB565
TEST_F(DipSwitch, TheShippingModeCyclesThroughItsScreens) {
    set_switches(3);
    ASSERT_EQ(check_dipsw_startup(), 0xE021);
    check_dipsw();  // the first value seen: no click
    EXPECT_EQ(dipsw_status, DIPSW_SHUKKA_W0);
    EXPECT_EQ(fake.count("beep_touch"), 0);

    settle(15);  // all on
    EXPECT_EQ(dipsw_status, DIPSW_SHUKKA_W1);
    EXPECT_EQ(fake.count("beep_touch"), 1);  // the switches moved while waiting
    // Set by hand to show that entering DIPSW_SHUKKA clears it.
    backlight_testing = 1;
    settle(0);  // all off
    EXPECT_EQ(dipsw_status, DIPSW_SHUKKA);
    EXPECT_EQ(fake.screens, std::vector<uint16_t>{0xE005});
    EXPECT_EQ(backlight_testing, 0);
    settle(3);  // switches 3 and 4 on
    EXPECT_EQ(dipsw_status, DIPSW_SHUKKA_BACK);
    EXPECT_EQ(fake.screens, (std::vector<uint16_t>{0xE005, 0xE021}));
    // One call without a switch change is enough, because DIPSW_SHUKKA_BACK goes to
    // DIPSW_SHUKKA_W0 for each switch value.
    check_dipsw();  // the cycle starts again
    EXPECT_EQ(dipsw_status, DIPSW_SHUKKA_W0);
    EXPECT_EQ(fake.screens.size(), 2u);

    // On the touch-test screen each step clicks.
    curr_screen.screen_no = 0xE013;
    int clicks = fake.count("beep_touch");
    settle(15);
    EXPECT_EQ(dipsw_status, DIPSW_SHUKKA_W1);
    // settle runs the watch twice and two clicks are added here, where the same move gave one
    // click before screen 0xE013 was current.
    EXPECT_EQ(fake.count("beep_touch"), clicks + 2);

    // An unreadable switch ends the shipping states.
    ASSERT_EQ(::truncate(root.path("/dev/gpio").c_str(), 0), 0);
    fake.now += DIPSW_DEBOUNCE_MS;
    check_dipsw();
    EXPECT_EQ(dipsw_status, DIPSW_END);
}
#else
TEST_F(DipSwitch, TheShippingModeShowsTheTestScreens) {
    set_switches(3);
    ASSERT_EQ(check_dipsw_startup(), 0xE021);
    // The start only returns the screen number and the fake screen change does not touch
    // curr_screen, so the test makes the screen current itself.
    curr_screen.screen_no = 0xE021;
    check_dipsw();
    EXPECT_EQ(dipsw_status, DIPSW_SHUKKA_WAITING0);

    settle(2);
    EXPECT_EQ(dipsw_status, DIPSW_SHUKKA_WAITING2);
    EXPECT_EQ(fake.count("beep_touch"), 1);  // a step on the shipping screen
    // The 3 s wait began with the step into DIPSW_SHUKKA_WAITING2 at the second reading in settle,
    // so 2999 ms shows nothing and one more brings up 0xE013.
    fake.now += 2999;
    check_dipsw();
    EXPECT_TRUE(fake.screens.empty());
    fake.now += 1;
    check_dipsw();
    EXPECT_EQ(fake.screens, std::vector<uint16_t>{0xE013});

    settle(0);
    EXPECT_EQ(dipsw_status, DIPSW_SHUKKA);
    EXPECT_EQ(fake.screens, (std::vector<uint16_t>{0xE013, 0xE005}));
    settle(3);
    EXPECT_EQ(dipsw_status, DIPSW_SHUKKA_BACK);
    // Going to DIPSW_SHUKKA_BACK asks for no new screen, so 0xE005 is still the last one.
    EXPECT_EQ(fake.screens.back(), 0xE005);
    settle(1);
    EXPECT_EQ(dipsw_status, DIPSW_SHUKKA);

    // Leaving the second waiting state before its 3 s stops the timer.
    reset_device_state();
    set_switches(3);
    check_dipsw_startup();
    settle(2);
    ASSERT_EQ(dipsw_status, DIPSW_SHUKKA_WAITING2);
    settle(1);
    EXPECT_EQ(dipsw_status, DIPSW_END);
    // Well past the 3 s, so a timer left running would have shown the screen.
    fake.now += 5000;
    check_dipsw();
    EXPECT_TRUE(fake.screens.empty());
    // Covers the debounce timer too: no slot may stay in use.
    EXPECT_EQ(std::count_if(std::begin(fake.timers), std::end(fake.timers),
                            [](const DeviceFakes::TIMER& t) { return t.used; }),
              0);
}
#endif

TEST_F(DipSwitch, TheStatusTableStepsAsSpecified) {
    // A few rows read straight from the table.
#if PANEL_RGB565
    EXPECT_EQ(dipsw_staus_tbl[DIPSW_SHUKKA_WAITING0][DIP_ERROR], DIPSW_END);
    EXPECT_EQ(dipsw_staus_tbl[DIPSW_SHUKKA_WAITING0][DIP_PTN2], DIPSW_SHUKKA_WAITING1);
    EXPECT_EQ(dipsw_staus_tbl[DIPSW_SHUKKA_WAITING1][DIP_PTN3], DIPSW_END);
    EXPECT_EQ(dipsw_staus_tbl[DIPSW_SHUKKA_WAITING2][DIP_PTN3], DIPSW_SHUKKA_WAITING2);
    EXPECT_EQ(dipsw_staus_tbl[DIPSW_SHUKKA_BACK][DIP_PTN4], DIPSW_SHUKKA_BACK);
    EXPECT_EQ(dipsw_staus_tbl[DIPSW_FROM][DIP_PTN1], DIPSW_END);
#else
    for (int v = 0; v < 16; ++v) {
        // Column v + 1 belongs to switch value v. The test v & 3 looks at the two low switches
        // only, so 3, 7, 11 and 15 lead back and the other twelve values stay.
        EXPECT_EQ(dipsw_staus_tbl[DIPSW_SHUKKA][v + 1], (v & 3) == 3 ? DIPSW_SHUKKA_BACK : DIPSW_SHUKKA) << v;
        EXPECT_EQ(dipsw_staus_tbl[DIPSW_SHUKKA_BACK][v + 1], DIPSW_SHUKKA_W0) << v;
        EXPECT_EQ(dipsw_staus_tbl[DIPSW_TOUCH_CHECK][v + 1], DIPSW_END) << v;
    }
    EXPECT_EQ(dipsw_staus_tbl[DIPSW_SHUKKA][DIP_ERROR], DIPSW_END);
    EXPECT_EQ(dipsw_staus_tbl[DIPSW_SHUKKA_W1][DIP_PTN1], DIPSW_SHUKKA);
    EXPECT_EQ(dipsw_staus_tbl[DIPSW_SHUKKA_W1][DIP_PTN2], DIPSW_SHUKKA_W1);
#endif
}
