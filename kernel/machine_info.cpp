/*
 * Defines the two shared state records, already holding usable values before any init call, and
 * the functions that later put parts of them back to start-up values.
 */
#include "kernel/machine_info.h"

#include "kernel/panel_main.h"
#include "kernel/rtc.h"

#include <cstring>

MACHINE_INFO machine_info = [] {
    MACHINE_INFO mi{};
    mi.run_mode = RUNMODE_INITIAL;
    // The zero fill alone would name operator 0 as logged in.
    mi.login_user_num = 0xFFFF;
    return mi;
}();

CURRENT_SCREEN curr_screen = [] {
    CURRENT_SCREEN cs{};
#if !PANEL_RGB565
    cs.backlightcolor = 1;
#endif
    return cs;
}();

STATUS init_machine_info() {
    machine_info.showing_forced = 0;
    machine_info.screen_changing = 0;
    machine_info.lang_changing = 0;
    machine_info.flow_lang_changing = 0;
    machine_info.lang_no = 0;
    machine_info.menu_lang_no = 0;
    machine_info.screen_cnt = 0;
    machine_info.err_retry_cnt = 0;
    machine_info.is_batflag_on = is_battery_error() ? 1 : 0;
    machine_info.security_level = 0;
    machine_info.login_user_num = 0xFFFF;
    return 0;
}

STATUS init_curr_screen() {
    std::memset(&curr_screen, 0, sizeof curr_screen);
#if !PANEL_RGB565
    // Must follow the memset, which wipes the colour to 0, itself a valid colour.
    curr_screen.backlightcolor = 1;
#endif
    return 0;
}

STATUS init_systime_values() {
    DATETIME& t = machine_info.systime;
    // Years count from 2000 and months from 1, unlike the C library's struct tm.
    t.tm_year = 14;
    t.tm_mon = 1;
    t.tm_mday = 1;
    t.tm_hour = 0;
    t.tm_min = 0;
    t.tm_sec = 0;
    // Derived from the date fields, so they must be set first.
    t.tm_wday = get_wday(t.tm_year, t.tm_mon, t.tm_mday);
    return 0;
}
