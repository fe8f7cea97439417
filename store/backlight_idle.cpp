// Three services on configuration settings run by the main thread: the
// backlight idle timer (and lighting the backlight again after a power
// dip), automatic paging, and the language change with its exchange of the
// language number with the PLC.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/board_fb.h"
#include "board/board_path.h"
#include "graphics/screen_message.h"
#include "kernel/change_screen.h"
#include "kernel/device_links.h"
#include "kernel/event_mng.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/panel_main.h"
#include "kernel/timer_mng.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/write_device.h"
#include "recipe/plc_file.h"
#include "store/basic_com.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/toolcom.h"

// Runs as polled state: the check functions are called repeatedly and act once a one-shot timer
// held in the globals here has expired. start_backlight_timer arms the idle timer,
// check_backlight_timer darkens the panel on expiry and sets auto_off, and auto_off then stops
// check_backlight_power from lighting it again until the timer is restarted. set_next_auto_paging
// looks up curr_screen, so it has to run once the new screen number is in place; check_auto_paging
// later requests the jump. set_change_lang stores the language first and only then redraws the
// screen or goes back to an earlier one.
TIMER_ID backlight_tmid = 0;
BOOL auto_off = 0;
uint8_t power_on_recovery_flag = 0;

TIMER_ID auto_paging_tmid = 0;
// Holds a jump target only while auto_paging_tmid is running; 0xFFFF otherwise.
uint16_t auto_paging_screen = 0xFFFF;

uint8_t curr_lang_num = 0;

namespace {

constexpr TIMER_COUNT MS_PER_MINUTE = 60000;
constexpr uint16_t NO_SCREEN = 0xFFFF;
// The system menu's language device: internal kind 0xAF, word 220.
constexpr int SYSMENU_LANG_DEV_TYPE = 0xAF;
constexpr DWORD SYSMENU_LANG_DEV_ADDR = 220;

// ---- screen classes of the language change ---------------------------------

bool is_keyboard_window(uint16_t scr) { return (scr & 0xF0FF) == 0xF0FF; }

// System-menu screens and the system's keyboard windows.
bool is_menu_screen(uint16_t scr) {
    if (scr >= 0xE000 && scr <= 0xE0FF) return true;
    // Keyboard windows have the form 0xFxFF; only those from 0xF8FF up count as the system's own,
    // so 0xF7FF is not a menu screen while 0xF9FF is.
    if (is_keyboard_window(scr) && scr > 0xF8FE) return true;
    // Matches 0xExFF whatever the second digit is, for example 0xE3FF, which the range test above
    // misses.
    return (scr & 0xF0FF) == 0xE0FF;
}

// These numbers fall outside is_menu_screen, so set_change_lang has to test for them separately.
bool is_plc_monitor_screen(uint16_t scr) { return scr >= 0xE500 && scr <= 0xE513; }

// The fb0 power-detect interrupt request; false (message printed) on failure.
bool fb_power_irq(int fd, uintptr_t hold_off) {
    // The request takes the number itself in the pointer argument, not the address of a variable.
    if (board_fb_ioctl(fd, FBIO_MX2FB_PWR_DET_IRQ_DISABLE, reinterpret_cast<void*>(hold_off)) < 0) {
        std::fprintf(stderr, "ioctl(FBIO_MX2FB_PWR_DET_IRQ_DISABLE): %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// Both words of the language device from the read cache (0 when not cached).
void get_lang_device_words(int16_t words[2]) {
    words[0] = words[1] = 0;
    get_device_value(&machine_config.various_config.lang_device, words, 2, 2, 0);
}

}  // namespace

// ---- backlight idle timer ---------------------------------------------------

BOOL is_backlight_auto_off() { return auto_off; }

// Called again on each restart: it clears auto_off even when no idle time is configured, which
// lets check_backlight_power relight the panel again.
int start_backlight_timer() {
    auto_off = 0;
    int minutes = machine_config.various_config.backlight_min;
    // Zero minutes disables the idle switch-off: with the handle at 0, check_backlight_timer has
    // no timer to test.
    if (minutes == 0) {
        backlight_tmid = 0;
        return 0;
    }
    TIMER_COUNT ms = static_cast<TIMER_COUNT>(minutes) * MS_PER_MINUTE;
    // A timer that already exists is given the full interval again, so 5 minutes becomes 300000
    // ms; a new one is started only when there is none or the change is refused.
    if (backlight_tmid > 0 && change_timer_interval(backlight_tmid, ms) == OK) return 0;
    backlight_tmid = start_expire_timer(TIMER_ONESHOT, ms);
    // A failed start is stored as 0, so that "no timer" has a single value.
    if (backlight_tmid < 0) backlight_tmid = 0;
    return 0;
}

STATUS set_backlight_on() {
    if (!is_power_on()) return -1;
    // While the backlight test runs, neither the light nor the idle timer is touched, yet the call
    // still returns 0.
    if (!backlight_testing) {
        set_backlight(1);
        start_backlight_timer();
    }
    return 0;
}

int check_backlight_timer() {
    // The light goes out only when the screen is not held disabled, the PLC does not control the
    // backlight and no PLC error or retry is pending. The expiry test stands last, so it is made
    // only when nothing else blocks the switch-off.
    if (!is_sw_disable_show && !is_enabled_backlight_basic_com() && backlight_tmid > 0 && !machine_info.plc_error &&
        machine_info.err_retry_cnt == 0 && is_expired_timer(backlight_tmid)) {
        set_backlight(0);
        backlight_tmid = 0;
        // Marks the dark panel as intended; without it the next check_backlight_power would see
        // the light off and turn it on again.
        auto_off = 1;
        return 0;
    }
    check_backlight_power();
    return 0;
}

int check_backlight_power() {
    power_on_recovery_flag = 1;
    // Relights only a panel that is dark without a reason: idle switch-off, PLC control and the
    // off phase of a blinking screen each leave it dark.
    if (is_power_on() && machine_info.backlight_on == 0 && auto_off == 0 && !is_enabled_backlight_basic_com() &&
        (curr_screen.backlightblink == 0 || curr_screen.blink_on == 1)) {
        int fd = ::open(board_path("/dev/fb0").c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "open(FB_DEVICE) : %s\n", std::strerror(errno));
        } else {
            // The interrupt is held off with 1 while the light is switched and released with 0
            // afterwards; if holding it off fails, the light is not switched.
            if (fb_power_irq(fd, 1)) {
                set_backlight(1);
                fb_power_irq(fd, 0);
            }
            ::close(fd);
        }
    }
    power_on_recovery_flag = 0;
    return 0;
}

// ---- automatic paging -------------------------------------------------------

STATUS init_auto_paging() {
    auto_paging_tmid = 0;
    auto_paging_screen = NO_SCREEN;
    return OK;
}

int set_next_auto_paging() {
    const AUTO_PAGING& ap = machine_config.auto_paging;
    if (ap.group_cnt == 0) return 0;
    // The old timer is stopped before the lookup, so that a jump planned for the previous screen
    // cannot fire on this one.
    if (auto_paging_tmid > 0) kill_timer(auto_paging_tmid);
    init_auto_paging();
    // Limits the configured count to the size of the group array, so the loop stays inside it.
    int rows = ap.group_cnt < AUTO_PAGING_GROUP_MAX ? ap.group_cnt : AUTO_PAGING_GROUP_MAX;
    for (int i = 0; i < rows; ++i) {
        if (ap.group[i].curr_screen != curr_screen.screen_no) continue;
        // The first row for this screen wins, as the loop ends after it; a display time of 10 s
        // gives 10000 ms. If the timer cannot be started, paging stays reset.
        TIMER_ID id = start_expire_timer(TIMER_ONESHOT, static_cast<TIMER_COUNT>(ap.group[i].disp_sec) * 1000);
        if (id > 0) {
            auto_paging_tmid = id;
            auto_paging_screen = ap.group[i].jump_screen;
        }
        break;
    }
    return 0;
}

int check_auto_paging() {
    if (machine_config.auto_paging.group_cnt == 0) return 0;
    // The timer is not tested while a screen change is under way, so a second change is not
    // requested on top of it.
    if (machine_info.screen_changing) return -1;
    if (auto_paging_tmid > 0) return check_paging_timeup();
    return 0;
}

int check_paging_timeup() {
    if (is_expired_timer(auto_paging_tmid)) {
        set_change_screen(auto_paging_screen);
        // The reset comes after the request because it erases the target screen; it also keeps one
        // expiry from asking twice.
        init_auto_paging();
    }
    return 0;
}

// ---- language -----------------------------------------------------------------

STATUS init_change_lang() { return OK; }

int8_t get_plc_lang_number() {
    int16_t words[2];
    get_lang_device_words(words);
    // Only 0 to 15 are accepted; a device value of 16 or -1 gives language 0.
    if (words[0] < 0 || words[0] > 15) return 0;
    return static_cast<int8_t>(words[0]);
}

int8_t get_hmx_lang_number() {
    int16_t words[2];
    get_lang_device_words(words);
    return static_cast<int8_t>(words[1]);
}

int set_hmx_lang_number(int8_t lang_no) {
    PLC_DEVICE dev = machine_config.various_config.lang_device;
    // The address is moved on a copy, so the configured device keeps pointing at the PLC's word.
    set_dev_addr(&dev, get_dev_addr(&dev) + 1);
    int16_t value = lang_no;
    set_write_device_(&dev, 2, 0, &value, TRUE, FALSE);
    return 0;
}

STATUS set_change_lang(int8_t lang_no) {
    const uint16_t scr = curr_screen.screen_no;
    const bool menu = is_menu_screen(scr);
    const uint16_t number = static_cast<uint16_t>(lang_no);
    // With linkage on, user screens and menu change language together; otherwise only the side
    // that the current screen belongs to changes.
    if (machine_config.sysmenu_lang_config.user_lang_linkage) {
        machine_info.lang_no = number;
        machine_info.menu_lang_no = number;
    } else if (menu || is_plc_monitor_screen(scr)) {
        machine_info.menu_lang_no = number;
    } else {
        machine_info.lang_no = number;
    }
    if (menu) {
        WORD value = number;
        set_dev_sysmenu(SYSMENU_LANG_DEV_TYPE, SYSMENU_LANG_DEV_ADDR, 2, 1, &value);
    }
    curr_lang_num = static_cast<uint8_t>(lang_no);
    linegraph_scr_num = 0xFFFF;
    machine_info.lang_changing = 1;
    machine_info.flow_lang_changing = 1;

    uint16_t target;
    if (is_keyboard_window(scr)) {
        // With no screen to go back to, the new language is already stored but no redraw is
        // requested.
        target = get_prev_keyboard_screen();
        if (target == NO_SCREEN) return 0;
    } else if (is_login_screen(scr)) {
        target = prev_screen_login;
    } else if (is_change_password_screen(scr)) {
        target = prev_screen_change_password;
    } else if (scr >= 0xE210 && scr <= 0xE212) {
        target = prev_screen_plc_file;
    } else {
        chgscr_for_redraw();
        return 0;
    }
    // The language numbers and flags are already set here; -1 reports only that the screen change
    // was not started.
    if (is_draw_transferring()) return -1;
    curr_screen.screen_no = target;
    post_event(EVENT_CHANGE_SCREEN);
    return 0;
}
