// The security check, the level output and the two timers.
#include "security/device_fixture.h"

namespace {

// The first two fields are put into the configuration and the machine state, the next two are
// passed to the check, and the last is its result.
struct CheckCase {
    uint8_t setting;
    uint8_t current;
    uint8_t part_level;
    uint8_t denied;
    uint8_t expected;
};

class SecurityCheck : public DeviceSecurityTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(SecurityCheck, ResultFollowsLevelsAndDeniedAction) {
    const CheckCase& c = GetParam();
    machine_config.security_config.setting = c.setting;
    machine_info.security_level = c.current;
    EXPECT_EQ(check_security_action(c.part_level, c.denied, 2), c.expected);
}

// 255 means allowed. The first three rows carry denied action 2, which would give 16 on a refusal,
// so they also show that the action counts only when the level is too low: 3 against 3 passes, 3
// against 4 does not.
INSTANTIATE_TEST_SUITE_P(Table, SecurityCheck,
                         ::testing::Values(CheckCase{0, 0, 15, 2, 255},   // security off
                                           CheckCase{1, 0, 0, 2, 255},    // level-0 part
                                           CheckCase{1, 3, 3, 2, 255},    // own level
                                           CheckCase{1, 3, 4, 2, 16},     // login screen
                                           CheckCase{1, 3, 4, 3, 16},     // any other action
                                           CheckCase{1, 3, 4, 0, 0},      // silent
                                           CheckCase{1, 3, 4, 1, 1}));    // error beep

TEST_F(DeviceSecurityTest, LevelGoesToTheLevelDeviceOnlyWhenOutputIsOn) {
    security_on();
    EXPECT_EQ(send_init_security_level(), OK);
    EXPECT_EQ(level_out(), 0);
    set_send_security_level(7);
    EXPECT_EQ(machine_info.security_level, 7);
    EXPECT_EQ(level_out(), 7);
    // With the output off, the new level 2 is kept in the machine state while the device stays at
    // 7.
    machine_config.security_config.output_level = 0;
    set_send_security_level(2);
    EXPECT_EQ(machine_info.security_level, 2);
    EXPECT_EQ(level_out(), 7);
}

TEST_F(DeviceSecurityTest, LogoutComesInUnitsOfTenSecondsAfterTheLastRelease) {
    security_on(6);
    set_send_security_level(4);
    app_timer_cnt = 1000 + 30000;
    // Restarts the 6 x 10 s at 31000, so the logout is due at 91000. Counted from the login at
    // 1000 it would be due at 61000, and the check at 90999 would already log out.
    restart_security_timer();  // a touch release
    app_timer_cnt = 31000 + 59999;
    check_security_timer();
    EXPECT_EQ(machine_info.security_level, 4);
    app_timer_cnt = 31000 + 60000;
    check_security_timer();
    EXPECT_EQ(machine_info.security_level, 0);
    EXPECT_EQ(machine_info.login_user_num, SECURITY_NO_USER);
    EXPECT_EQ(level_out(), 0);
    // -1 is the value of a stopped timer.
    EXPECT_EQ(get_security_logout_timer(), -1);
}

TEST_F(DeviceSecurityTest, SystemMenuRunModeStopsTheLogoutTimerWithoutLogout) {
    security_on(1);
    set_send_security_level(4);
    machine_info.run_mode = RUNMODE_SYSMENU;
    // The 10 s are just over here, so outside the system menu this check would log out.
    app_timer_cnt = 1000 + 10000;
    check_security_timer();
    EXPECT_EQ(machine_info.security_level, 4);
    EXPECT_EQ(get_security_logout_timer(), -1);
    EXPECT_EQ(level_out(), 4);
}

TEST_F(DeviceSecurityTest, LevelZeroNeverStartsTheLogoutTimer) {
    security_on(1);
    // Neither a start nor a restart may set the timer while nobody is logged in.
    start_security_logout_timer();
    restart_security_timer();
    EXPECT_EQ(get_security_logout_timer(), -1);
}

TEST_F(DeviceSecurityTest, OpenLoginScreenSuspendsTheLogout) {
    security_on(1);
    set_send_security_level(4);
    is_display_login = TRUE;
    // Twice the 10 s delay has passed, yet the level stays while the login screen is open.
    app_timer_cnt = 1000 + 20000;
    check_security_timer();
    EXPECT_EQ(machine_info.security_level, 4);
}

}  // namespace
