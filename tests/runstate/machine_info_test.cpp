/*
 * Checks what the initialisers of the panel's global state write and what they leave alone. Each
 * test first fills the global with values unlike the expected ones, so a correct result must come
 * from the call and not from an earlier test. The layout test instead pins sizes, offsets and the
 * presence of model-dependent members, partly at compile time.
 */
#include "kernel/panel_main.h"
#include "kernel/machine_info.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

// Inside a template's requires expression a missing member yields false instead of a compile
// error, so the same checks build for every panel model.
template <typename T>
concept has_backlightcolor = requires(T t) { t.backlightcolor; };
template <typename T>
concept has_ether_disable = requires(T t) { t.is_ether_disable; };

}  // namespace

TEST(MachineInfo, InitClearsTheStartUpMembersAndKeepsTheRest) {
    std::memset(&machine_info, 0x5A, sizeof machine_info);
    // Set after the fill, which would otherwise overwrite them; the second group of checks expects
    // these values back.
    machine_info.run_mode = RUNMODE_SYSMENU;
    machine_info.event_id = EVENT_TOUCH_ON;
    machine_info.backlight_on = 1;
    machine_info.plc_error = 1;
    machine_info.enable_sysmenu = 1;
    // The month is the fifth value, so the last check reads 5.
    machine_info.systime = DATETIME{1, 2, 3, 4, 5, 6, 0};

    EXPECT_EQ(init_machine_info(), 0);
    EXPECT_EQ(machine_info.showing_forced, 0);
    EXPECT_EQ(machine_info.screen_changing, 0);
    EXPECT_EQ(machine_info.lang_changing, 0);
    EXPECT_EQ(machine_info.flow_lang_changing, 0);
    EXPECT_EQ(machine_info.lang_no, 0);
    EXPECT_EQ(machine_info.menu_lang_no, 0);
    EXPECT_EQ(machine_info.screen_cnt, 0);
    EXPECT_EQ(machine_info.err_retry_cnt, 0);
    EXPECT_EQ(machine_info.security_level, 0);
    EXPECT_EQ(machine_info.login_user_num, 0xFFFF);
    // Compared with the live battery state, so the test holds whether or not the battery reports
    // an error.
    EXPECT_EQ(machine_info.is_batflag_on, is_battery_error() ? 1 : 0);
    // Members outside the start-up set keep their values.
    EXPECT_EQ(machine_info.run_mode, RUNMODE_SYSMENU);
    EXPECT_EQ(machine_info.event_id, EVENT_TOUCH_ON);
    EXPECT_EQ(machine_info.backlight_on, 1);
    EXPECT_EQ(machine_info.plc_error, 1);
    EXPECT_EQ(machine_info.enable_sysmenu, 1);
    EXPECT_EQ(machine_info.systime.tm_mon, 5);
}

TEST(MachineInfo, BacklightFlagIsAnAlignedSixteenBitWord) {
    // The frame-buffer driver clears it through its address.
    static_assert(sizeof(machine_info.backlight_on) == 2);
    // An even offset gives an even address as long as the structure itself starts on one.
    EXPECT_EQ(offsetof(MACHINE_INFO, backlight_on) % 2, 0u);
    EXPECT_EQ(offsetof(MACHINE_INFO, run_mode), 0u);
    // Works in both directions: the member must exist with Ethernet and be absent without it.
    static_assert(has_ether_disable<MACHINE_INFO> == (PANEL_HAS_ETHERNET != 0));
}

TEST(CurrScreen, InitClearsAllButTheBacklightColour) {
    std::memset(&curr_screen, 0xA5, sizeof curr_screen);
    EXPECT_EQ(init_curr_screen(), 0);
    EXPECT_EQ(curr_screen.screen_no, 0);
    EXPECT_EQ(curr_screen.real_screen_no, 0);
    EXPECT_EQ(curr_screen.blink_on, 0);
    EXPECT_EQ(curr_screen.backlightblink, 0);
#if !PANEL_RGB565
    // Set to 1 and not cleared. The guard is needed because naming an absent member here would not
    // compile.
    EXPECT_EQ(curr_screen.backlightcolor, 1);
#endif
    // One backlight colour on the QV350: no such member there.
    static_assert(has_backlightcolor<CURRENT_SCREEN> == (PANEL_RGB565 == 0));
}

TEST(SysTime, DefaultClockIsNewYear2014AWednesday) {
    machine_info.systime = DATETIME{9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(init_systime_values(), 0);
    const DATETIME& t = machine_info.systime;
    // Years count from 2000 and months from 1, unlike the C library's struct tm, which uses 1900
    // and 0.
    EXPECT_EQ(t.tm_year, 14);
    EXPECT_EQ(t.tm_mon, 1);
    EXPECT_EQ(t.tm_mday, 1);
    EXPECT_EQ(t.tm_hour, 0);
    EXPECT_EQ(t.tm_min, 0);
    EXPECT_EQ(t.tm_sec, 0);
    // Weekdays count from Sunday as 0, so Wednesday is 3.
    EXPECT_EQ(t.tm_wday, 3);
}
