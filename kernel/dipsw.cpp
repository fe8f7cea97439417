// The DIP switch: read with a debounce, stepped through the status table at
// start-up (how the panel starts) and on every main-loop pass (the shipping
// mode's factory screens).
#include "kernel/hardware.h"

#include "board/board_gpio.h"
#include "kernel/device_links.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/timer_mng.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

DIPSW_STATUS dipsw_status = DIPSW_INIT;
// Holds the latest raw reading, stored before the debounce accepts it, so for a while it can
// differ from the pattern that drives the status table.
uint16_t dipsw_value = 0;

namespace {

// Screens the switch leads to.
constexpr uint16_t SCREEN_NORMAL_START = 0xFFFF;
constexpr uint16_t SCREEN_MEMORY_CLEAR = 0xE004;
constexpr uint16_t SCREEN_SHIPPING_TEST = 0xE005;
constexpr uint16_t SCREEN_TOUCH_TEST = 0xE013;
constexpr uint16_t SCREEN_SHIPPING = 0xE021;
#if !PANEL_RGB565
constexpr uint16_t SCREEN_MEMORY_CLEARED = 0xE105;
#endif

#if PANEL_RGB565
// Switch 1 first.
constexpr unsigned dip_lines[] = {98, 85};
constexpr TIMER_COUNT TOUCH_TEST_DELAY_MS = 3000;
// Runs only while the status is DIPSW_SHUKKA_WAITING2; -1 means no delay is pending.
TIMER_ID waiting2_tmid = -1;
#else
// The order fixes the bit weights: the first line becomes the highest bit of the switch value, the
// last line bit 0.
constexpr unsigned dip_lines[] = {104, 103, 102, 101};
#endif
constexpr int dip_switches = static_cast<int>(std::size(dip_lines));

int dip_fd = -1;
DIPSW dip_prev = DIP_ERROR;      // the previous raw pattern
DIPSW dip_accepted = DIP_ERROR;  // the accepted pattern; DIP_ERROR until the first reading
TIMER_ID dip_tmid = -1;          // debounce timer
DIPSW_STATUS dipsw_status_seen = DIPSW_INIT;  // the status the watch saw last
int dipsw_value_seen = -1;       // the value the shipping watch saw last; -1 none yet

// The -1 makes the next get_dipsw open the device and set up the lines again, so a failed access
// is retried on a later reading.
void forget_dip_fd() {
    board_gpio_close(dip_fd);
    dip_fd = -1;
}

// The direction of every line has to be set before the descriptor is kept; if one fails, the
// descriptor is closed, so get_dipsw does not read from a half-prepared device.
bool open_dip() {
    dip_fd = board_gpio_open(O_RDONLY);
    if (dip_fd < 0) {
        put_message("open(%s): %s", "/dev/gpio", std::strerror(errno));
        return false;
    }
    for (int n = 0; n < dip_switches; ++n) {
        GPIO_PARAM p{dip_lines[n], 0};
        if (board_gpio_ioctl(dip_fd, GPIO_DIR, &p) != 0) {
            if (n == 0)
                put_message("ioctl(%s): %s", "/dev/gpio", std::strerror(errno));
            else
                put_message("ioctl(GPIO_DIR): %s", std::strerror(errno));
            forget_dip_fd();
            return false;
        }
    }
    return true;
}

// The status table: next status by current status (row) and pattern
// (column; the pattern is the switch value + 1, column 0 a failed read).
constexpr auto make_status_table() {
    std::array<std::array<DIPSW_STATUS, DIP_NUM>, DIPSW_NUM> t{};
    // Each cell not set below leads to DIPSW_END, column 0 included, so a failed read ends the
    // stepping. Rows without entries, such as DIPSW_NORMAL, go there on the next step.
    for (auto& row : t) row.fill(DIPSW_END);
    auto set = [&t](DIPSW_STATUS row, int value, DIPSW_STATUS next) { t[row][value + 1] = next; };
#if PANEL_RGB565
    set(DIPSW_INIT, 0, DIPSW_NORMAL);
    set(DIPSW_INIT, 1, DIPSW_NORMAL2);
    set(DIPSW_INIT, 2, DIPSW_FROM);
    set(DIPSW_INIT, 3, DIPSW_SHUKKA_WAITING0);
    // Indexed by switch value 0 to 3. Starting with both switches on (3) enters
    // DIPSW_SHUKKA_WAITING0; value 2 then leads to DIPSW_SHUKKA_WAITING2, and value 0 from there
    // to DIPSW_SHUKKA.
    const DIPSW_STATUS waiting0[] = {DIPSW_SHUKKA, DIPSW_SHUKKA_WAITING1, DIPSW_SHUKKA_WAITING2, DIPSW_SHUKKA_WAITING0};
    const DIPSW_STATUS waiting1[] = {DIPSW_SHUKKA, DIPSW_SHUKKA_WAITING1, DIPSW_END, DIPSW_END};
    const DIPSW_STATUS waiting2[] = {DIPSW_SHUKKA, DIPSW_END, DIPSW_SHUKKA_WAITING2, DIPSW_END};
    const DIPSW_STATUS shipping[] = {DIPSW_SHUKKA, DIPSW_SHUKKA, DIPSW_SHUKKA, DIPSW_SHUKKA_BACK};
    for (int v = 0; v < 4; ++v) {
        set(DIPSW_SHUKKA_WAITING0, v, waiting0[v]);
        set(DIPSW_SHUKKA_WAITING1, v, waiting1[v]);
        set(DIPSW_SHUKKA_WAITING2, v, waiting2[v]);
        set(DIPSW_SHUKKA, v, shipping[v]);
        set(DIPSW_SHUKKA_BACK, v, shipping[v]);
    }
#else
    // Indexed by switch value. Value 3 enters the shipping sequence, which then needs all switches
    // on (15) and after that all off (0) to reach DIPSW_SHUKKA; other values in between keep the
    // status where it is.
    const DIPSW_STATUS init[16] = {
        DIPSW_NORMAL,     DIPSW_NORMAL,     DISPW_ETHER_DOWN,  DIPSW_SHUKKA_W0,
        DIPSW_NORMAL2,    DISPW_DATA_CLEAR, DISPW_DATA_CLEAR_AND_NORMAL2, DIPSW_FROM,
        DIPSW_NORMAL,     DIPSW_NORMAL,     DIPSW_NORMAL,      DIPSW_NORMAL,
        DIPSW_NORMAL,     DIPSW_TOUCH_CHECK, DIPSW_NORMAL,     DIPSW_NORMAL};
    for (int v = 0; v < 16; ++v) {
        set(DIPSW_INIT, v, init[v]);
        set(DIPSW_SHUKKA_W0, v, v == 15 ? DIPSW_SHUKKA_W1 : DIPSW_SHUKKA_W0);
        set(DIPSW_SHUKKA_W1, v, v == 0 ? DIPSW_SHUKKA : DIPSW_SHUKKA_W1);
        // Switches 3 and 4 on.
        set(DIPSW_SHUKKA, v, (v & 3) == 3 ? DIPSW_SHUKKA_BACK : DIPSW_SHUKKA);
        set(DIPSW_SHUKKA_BACK, v, DIPSW_SHUKKA_W0);
    }
#endif
    return t;
}

}  // namespace

const std::array<std::array<DIPSW_STATUS, DIP_NUM>, DIPSW_NUM> dipsw_staus_tbl = make_status_table();

// A new pattern counts only when two readings in a row agree, with the debounce time between them.
// With 1 accepted and 4 read, the timer starts and 1 is returned; if 4 is read again after expiry,
// it is accepted. The very first reading is accepted at once, as start-up needs an answer without
// waiting. A failed read returns DIP_ERROR but leaves the accepted pattern alone.
DIPSW get_dipsw() {
    if (dip_tmid != -1 && !is_expired_timer(dip_tmid)) return dip_accepted;
    dip_tmid = -1;

    if (dip_fd < 0 && !open_dip()) return DIP_ERROR;
    int on[4] = {0, 0, 0, 0};
    for (int n = 0; n < dip_switches; ++n) {
        GPIO_PARAM p{dip_lines[n], 0};
        if (board_gpio_ioctl(dip_fd, GPIO_GET, &p) != 0) {
            put_message("ioctl(GPIO_GET): %s", std::strerror(errno));
            forget_dip_fd();
            return DIP_ERROR;
        }
        on[n] = p.val == 0 ? 1 : 0;  // a switch that is on pulls its line low
    }
    uint16_t value = 0;
    // Shifts the switches in from the first to the last: on, on, off, on gives binary 1101, which
    // is 13, and pattern 14 in the table.
    for (int n = 0; n < dip_switches; ++n) value = static_cast<uint16_t>((value << 1) | on[n]);
    dipsw_value = value;
    DIPSW raw = static_cast<DIPSW>(value + 1);

    if (dip_accepted == DIP_ERROR || raw == dip_prev) {
        dip_accepted = raw;
    } else {
        dip_tmid = start_expire_timer(TIMER_ONESHOT, DIPSW_DEBOUNCE_MS);
        if (dip_tmid == -1) put_message("dip switch timer not started.");
    }
    dip_prev = raw;
    return dip_accepted;
}

// Each call takes one step in the table, so it is no plain query: from DIPSW_INIT, value 0 gives
// DIPSW_NORMAL and a second call already gives DIPSW_END. Read dipsw_status to look without
// stepping.
DIPSW_STATUS get_dipsw_status() {
    DIPSW pattern = get_dipsw();
    dipsw_status = dipsw_staus_tbl[dipsw_status][pattern];
    return dipsw_status;
}

BOOL is_dipsw_no_change() { return dipsw_status == DIPSW_END ? 1 : 0; }

// Expects dipsw_status to be DIPSW_INIT, since the first step picks the start mode. The status is
// also noted as seen, so check_dipsw reacts only to later changes.
uint16_t check_dipsw_startup() {
#if PANEL_HAS_ETHERNET
    machine_info.is_ether_disable = 0;
#endif
    DIPSW_STATUS status = get_dipsw_status();
    dipsw_status_seen = status;
    switch (status) {
    case DIPSW_NORMAL:
        machine_info.enable_sysmenu = 1;
        return SCREEN_NORMAL_START;
    case DIPSW_NORMAL2:
        machine_info.enable_sysmenu = 0;
        return SCREEN_NORMAL_START;
    case DIPSW_FROM:
        set_run_mode(RUNMODE_CLEAR_MEMORY);
        machine_info.enable_sysmenu = 1;
        return SCREEN_MEMORY_CLEAR;
#if !PANEL_RGB565
    case DISPW_ETHER_DOWN:
        machine_info.enable_sysmenu = 1;
        machine_info.is_ether_disable = 1;
        return SCREEN_NORMAL_START;
    // No stored data is erased in this case; it differs from DIPSW_NORMAL2 only by disabling
    // Ethernet.
    case DISPW_DATA_CLEAR_AND_NORMAL2:
        machine_info.enable_sysmenu = 0;
        machine_info.is_ether_disable = 1;
        return SCREEN_NORMAL_START;
    case DIPSW_TOUCH_CHECK:
        set_run_mode(RUNMODE_SET_SHUKKA);
        machine_info.enable_sysmenu = 1;
        return SCREEN_TOUCH_TEST;
    case DISPW_DATA_CLEAR:
        machine_info.enable_sysmenu = 1;
        lcd_mem_full_white_int();
        set_system_initial();
        // This pass spares the backup folder; the second one, after the FTP and PLC selection
        // resets, includes it.
        erase_all_from_data(1, 0);
        ftp_init_inetd_config();
        ClearSelectPLC();
        erase_all_from_data(1, 1);
        return SCREEN_MEMORY_CLEARED;
#endif
    default:
        // The shipping mode (also when the switch cannot be read).
        set_run_mode(RUNMODE_SET_SHUKKA);
        machine_info.enable_sysmenu = 1;
#if PANEL_RGB565
        firmupdate_shipment();
#endif
        return SCREEN_SHIPPING;
    }
}

void check_dipsw() {
    if (dipsw_status == DIPSW_END) {
        // The status steps no further, but reading goes on so that dipsw_value keeps following the
        // switch.
        get_dipsw();
        return;
    }
    DIPSW_STATUS status = get_dipsw_status();
#if PANEL_RGB565
    if (status == dipsw_status_seen) {
        // Requests the touch test once, after the status has held for 3000 ms; clearing the id
        // stops later passes from requesting it again.
        if (status == DIPSW_SHUKKA_WAITING2 && waiting2_tmid != -1 && is_expired_timer(waiting2_tmid)) {
            waiting2_tmid = -1;
            set_change_screen(SCREEN_TOUCH_TEST);
        }
        return;
    }
    if (curr_screen.screen_no == SCREEN_SHIPPING || curr_screen.screen_no == SCREEN_TOUCH_TEST) beep_touch();
    // Leaving the waiting status early must stop the delay, or its id would still be pending when
    // the status is entered again.
    if (dipsw_status_seen == DIPSW_SHUKKA_WAITING2 && waiting2_tmid != -1) {
        kill_timer(waiting2_tmid);
        waiting2_tmid = -1;
    }
    if (status == DIPSW_SHUKKA_WAITING2) waiting2_tmid = start_expire_timer(TIMER_ONESHOT, TOUCH_TEST_DELAY_MS);
    if (status == DIPSW_SHUKKA || status == DIPSW_SHUKKA_BACK) set_change_screen(SCREEN_SHIPPING_TEST);
#else
    if (status == dipsw_status_seen) {
        if (status == DIPSW_SHUKKA_W0 || status == DIPSW_SHUKKA_W1) {
            // Clicks whenever the raw value moves during the shipping sequence, even if the status
            // stays the same. The first pass has nothing to compare with and only records the
            // value.
            if (dipsw_value_seen != -1 && dipsw_value != dipsw_value_seen) beep_touch();
            dipsw_value_seen = dipsw_value;
        }
        return;
    }
    if (curr_screen.screen_no == SCREEN_TOUCH_TEST) beep_touch();
    if (status == DIPSW_SHUKKA) {
        backlight_testing = 0;
        set_change_screen(SCREEN_SHIPPING_TEST);
    } else if (status == DIPSW_SHUKKA_BACK) {
        backlight_testing = 0;
        set_change_screen(SCREEN_SHIPPING);
    }
#endif
    // Updated last because the code above compares against the previous status.
    dipsw_status_seen = status;
}

// Returns to the state before the first reading: the next get_dipsw opens the device anew and
// accepts its pattern without debounce, and check_dipsw_startup can choose a start mode again.
void reset_dipsw_state() {
    if (dip_fd >= 0) forget_dip_fd();
    dip_prev = DIP_ERROR;
    dip_accepted = DIP_ERROR;
    dip_tmid = -1;
    dipsw_status = DIPSW_INIT;
    dipsw_status_seen = DIPSW_INIT;
    dipsw_value = 0;
    dipsw_value_seen = -1;
#if PANEL_RGB565
    waiting2_tmid = -1;
#endif
}
