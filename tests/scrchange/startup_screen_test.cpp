// Start-up run modes: from the start-up screen to regular operation.
#include "kernel/startup_screen.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "kernel/timer_mng.h"
#include "plccom/link_ctrl.h"
#include "plcutil/plcutil.h"
#include "scrchange/fakes.h"
#include "store/machine_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the start-up sequence by hand: set_startup_screen() enters run mode 1, and repeated
// check_startup_screen() calls move on until run mode 10. A call returns -1 while its mode has to
// wait and 0 otherwise. Tests release each wait through what it depends on: the timer count, the
// token mode, the count of unanswered writes or the completed read cycle. Without a link, modes 2
// and 3 are left out. The fixture begins in RUNMODE_INITIAL with link settings present, start
// screen 5 and no delay.
class StartupScreenTest : public ::testing::Test {
protected:
    PLC_CONFIG link_settings{};
    void SetUp() override {
        // Must come first: the reset clears com_config, so setting the pointer before it would
        // leave start-up without link settings.
        reset_scrchange_state();
        machine_info.run_mode = RUNMODE_INITIAL;
        com_config = &link_settings;
        machine_config.startup_screen.screen_no = 5;
        machine_config.startup_screen.delay_sec = 0;
    }
    // Time stands still unless a test moves it, so delays can be checked to the exact count
    // without sleeping.
    void at(TIMER_COUNT now) { app_timer_cnt = now; }
    // Run modes seen while stepping, starting with the current one; stops
    // at run mode 10 or after `passes` steps.
    static std::vector<int> step(int passes = 12) {
        std::vector<int> modes{machine_info.run_mode};
        // The pass limit ends the loop when a mode never gets released; the returned list then
        // stops short of 10 and the comparison fails instead of hanging.
        for (int i = 0; i < passes && machine_info.run_mode != RUNMODE_REGULAR; ++i) {
            check_startup_screen();
            // Looks only after each check, so a mode that is entered and left within one call does
            // not appear in the list.
            if (machine_info.run_mode != modes.back()) modes.push_back(machine_info.run_mode);
        }
        return modes;
    }
    // Keeps the order and the repeats of the log, not the order of the names passed in, so the
    // result can prove a sequence.
    std::vector<std::string> calls_among(const std::vector<std::string>& names) const {
        std::vector<std::string> out;
        for (const auto& c : fake.calls)
            for (const auto& n : names)
                if (c == n) out.push_back(c);
        return out;
    }
};

TEST_F(StartupScreenTest, StartScreenAndInitialWritesInOrder) {
    machine_config.hold_device.plc.hold = 1;
    EXPECT_EQ(set_startup_screen(), 0);
    EXPECT_EQ(curr_screen.screen_no, 5);
    EXPECT_EQ(machine_info.run_mode, RUNMODE_SHOW_STARTUP);
    // Compares the whole log, so an additional call fails as well as a wrong order. The last entry
    // is there because hold is set to 1.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"set_basic_com_bitdev", "set_init_alarm_ctrl_device",
                                                    "set_init_line_ctrl_device", "send_init_security_level",
                                                    "send_init_sd_error_device", "check_sd_free_space",
                                                    "send_hold_value"}));
}

TEST_F(StartupScreenTest, PendingSdErrorAndNoHoldDevices) {
    alarming_error = 0x0080;  // class 8 (SD)
    set_startup_screen();
    EXPECT_EQ(fake.count("send_sd_error_device 1"), 1);
    EXPECT_EQ(fake.count("send_init_sd_error_device"), 0);
    EXPECT_EQ(fake.count("send_hold_value"), 0);
}

TEST_F(StartupScreenTest, WithoutScreenDataTheStartScreenIsNoData) {
    machine_info.screen_cnt = 0;
    set_startup_screen();
    EXPECT_EQ(curr_screen.screen_no, 0xE102);
    fake.read_rounded = true;
    // Having no screen data changes only the screen shown; the run modes still go through to
    // regular operation.
    EXPECT_EQ(step(), (std::vector<int>{1, 4, 5, 10}));
}

TEST_F(StartupScreenTest, WithoutLinkSkipsTheLinkModes) {
    set_startup_screen();
    EXPECT_EQ(check_startup_screen(), 0);  // a delay of 0 s leaves run mode 1 at once
    EXPECT_EQ(machine_info.run_mode, RUNMODE_WRITE_INIT_DEVICE);
    EXPECT_EQ(check_startup_screen(), 0);
    EXPECT_EQ(machine_info.run_mode, RUNMODE_READ_INIT_DEVICE);
    // With read_rounded false the mode is held however often the check runs, and system_started()
    // must not be called early.
    EXPECT_EQ(check_startup_screen(), -1);  // the read cycle is not complete
    EXPECT_EQ(check_startup_screen(), -1);
    EXPECT_EQ(fake.count("system_started"), 0);
    fake.read_rounded = true;
    EXPECT_EQ(check_startup_screen(), 0);
    EXPECT_EQ(machine_info.run_mode, RUNMODE_REGULAR);
    EXPECT_EQ(fake.count("system_started"), 1);
    EXPECT_EQ(fake.count("start_data_logging_timers"), 1);
    EXPECT_EQ(check_startup_screen(), 0);  // nothing more to do
    EXPECT_EQ(fake.count("system_started"), 1);
    EXPECT_TRUE(fake.non_com_timer_ms.empty());
}

TEST_F(StartupScreenTest, WithLinkWaitsForTheToken) {
    machine_config.network_config.link_type = 0x01;
    machine_config.network_config.non_com_timeout_wakeup = 5;
    plc_str_sending = 2;
    set_startup_screen();
    EXPECT_EQ(check_startup_screen(), 0);
    EXPECT_EQ(machine_info.run_mode, RUNMODE_START_NETWORK);
    EXPECT_EQ(fake.count("clear_plc_recv"), 1);

    EXPECT_EQ(check_startup_screen(), -1);
    EXPECT_EQ(machine_info.run_mode, RUNMODE_CHECK_NETWORK);
    // 5 s of configured timeout plus 1100 ms for each of the 2 in plc_str_sending gives 7200 ms.
    EXPECT_EQ(fake.non_com_timer_ms, std::vector<long>{5 * 1000 + 2 * 1100});
    EXPECT_EQ(check_startup_screen(), -1);
    EXPECT_EQ(machine_info.run_mode, RUNMODE_CHECK_NETWORK);

    // The faked link never produces a token, so the test sets the mode itself to end the wait in
    // run mode 3.
    token_mode = 1;
    fake.read_rounded = true;
    EXPECT_EQ(step(), (std::vector<int>{3, 4, 5, 10}));
    EXPECT_EQ(calls_among({"clear_link_ctrl", "send_token_cycle"}),
              (std::vector<std::string>{"clear_link_ctrl", "send_token_cycle"}));
    // Still one entry: neither the repeated checks in run mode 3 nor the steps after it start the
    // timer again.
    EXPECT_EQ(fake.non_com_timer_ms.size(), 1u);
}

TEST_F(StartupScreenTest, TokenAlreadyRunningPassesTwoAndThreeInOneStep) {
    machine_config.network_config.link_type = 0x01;
    token_mode = 1;
    fake.read_rounded = true;
    set_startup_screen();
    // Mode 3 is absent because one check goes from 2 straight to 4 when the token is already
    // there.
    EXPECT_EQ(step(), (std::vector<int>{1, 2, 4, 5, 10}));
}

TEST_F(StartupScreenTest, StartupDelayHoldsRunModeOne) {
    machine_config.startup_screen.delay_sec = 2;
    at(1000);
    set_startup_screen();
    // One count short of the delay: 2999 - 1000 is 1999, below the 2000 that 2 s stand for. At
    // 3000 the delay is reached exactly, and that is enough.
    at(2999);
    EXPECT_EQ(check_startup_screen(), -1);
    EXPECT_EQ(machine_info.run_mode, RUNMODE_SHOW_STARTUP);
    at(3000);
    EXPECT_EQ(check_startup_screen(), 0);
    EXPECT_EQ(machine_info.run_mode, RUNMODE_WRITE_INIT_DEVICE);
}

TEST_F(StartupScreenTest, UnansweredInitialWritesHoldRunModeFour) {
    set_startup_screen();
    check_startup_screen();
    // Stands for two initial writes still without an answer; any such write keeps run mode 4 until
    // the count is back at 0.
    startup_device_cnt = 2;
    EXPECT_EQ(check_startup_screen(), -1);
    EXPECT_EQ(machine_info.run_mode, RUNMODE_WRITE_INIT_DEVICE);
    startup_device_cnt = 0;
    EXPECT_EQ(check_startup_screen(), 0);
    EXPECT_EQ(machine_info.run_mode, RUNMODE_READ_INIT_DEVICE);
}

TEST_F(StartupScreenTest, FullLoggingHistoryRaisesItsErrorInsteadOfStartingTimers) {
    fake.logging_hist_full = true;
    fake.read_rounded = true;
    set_startup_screen();
    step();
    // The full history does not stop start-up: regular operation is reached, with an error raised
    // in place of the timers.
    EXPECT_EQ(machine_info.run_mode, RUNMODE_REGULAR);
    EXPECT_EQ(err_code_table[6], 0x1045);
    // Masked, so other alarm bits may be set without failing the test.
    EXPECT_EQ(alarming_error & 0x0200, 0x0200);
    EXPECT_EQ(fake.count("put_various_error"), 1);
    EXPECT_EQ(fake.count("start_data_logging_timers"), 0);
}

TEST_F(StartupScreenTest, MissingLinkSettingsStopWithMessageBeepAndLight) {
    com_config = nullptr;
    set_startup_screen();
    check_startup_screen();
    // Has to be an ASSERT, since front() on an empty vector is undefined and the test must end
    // here.
    ASSERT_FALSE(fake.messages.empty());
    EXPECT_EQ(fake.messages.front(), "'com_config' is not initialized.");
    EXPECT_EQ(calls_among({"beep_on", "backlight_on", "pause_plc"}),
              (std::vector<std::string>{"beep_on", "backlight_on", "pause_plc"}));
}

TEST_F(StartupScreenTest, OtherRunModesAreLeftAlone) {
    for (RUN_MODE mode : {RUNMODE_STOPPED, RUNMODE_SYSMENU, RUNMODE_TRANSFER, RUNMODE_REGULAR}) {
        machine_info.run_mode = mode;
        // The answer 0 also covers modes this step does not handle, so it does not by itself mean
        // that start-up advanced.
        EXPECT_EQ(check_startup_screen(), 0);
        EXPECT_EQ(machine_info.run_mode, mode);
    }
}

}  // namespace
