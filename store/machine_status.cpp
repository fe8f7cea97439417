// Machine status step and the system menu's clock devices.
#include "store/machine_status.h"

#include "board/board_gpio.h"
#include "drivers/plc_driver.h"
#include "firmware/emmc_record.h"
#include "firmware/factory_test.h"
#include "firmware/ftp_config.h"
#include "firmware/netsetd_share.h"
#include "graphics/canvas.h"
#include "graphics/screen_message.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/rtc.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"
#include "kernel/utils.h"
#include "plccom/link_ctrl.h"
#include "plcutil/plcutil.h"
#include "plccom/plc_recv.h"
#include "recipe/plc_file.h"
#include "sdcard/sd_drv.h"
#include "store/basic_com.h"
#include "store/clock_data.h"
#include "store/config_load.h"
#include "store/countdown.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

// The earlier SD driver interface is never initialised on this platform;
// the flag stays 0 and the de-initialising calls are not made.
int SD_Port_Init_Flg = 0;

namespace {
DATETIME bak_systime;
BOOL sd_existed = FALSE;
TIMER_ID FTP_lockout_timer = -1;
// GPIO device of the factory test screen's SD lamp, opened once.
int test_gpio_fd = -1;

uint8_t last_year = 255, last_mon = 255, last_mday = 255, last_hour = 255, last_min = 255, last_sec = 255;

constexpr uint16_t SCREEN_FACTORY_TEST = 0xE020;
constexpr uint16_t SCREEN_TEST_RESULT_LANG2 = 0xE027;
constexpr uint16_t SCREEN_TEST_RESULT = 0xE028;
constexpr uint16_t SCREEN_TEST_RESULT_LANG1 = 0xE029;
constexpr uint16_t SCREEN_SD_MENU_ZB = 0xE006;
constexpr uint16_t SCREEN_SD_MENU = 0xE01A;
constexpr uint16_t SCREEN_SYSMENU_TOP = 0xE0FF;
constexpr uint16_t SCREEN_CLOCK_KEYBOARD = 0xE3FF;
constexpr unsigned SD_LAMP_GPIO = 92;
// System-menu bit device that keeps the test results from being saved as
// the settings files.
constexpr uint8_t SYSMENU_BIT_DEV_TYPE = 0x8E;
constexpr DWORD SYSMENU_BIT_NO_SAVE = 93;

#if PANEL_HAS_ETHERNET
// A failed store of a new IP setting shows as a data-store write error.
constexpr int ERR_CLASS_STORE = 7;
constexpr errcd_t ERR_STORE_WRITE = 0x10A0;
#endif
constexpr int ERR_CLASS_FTP = 14;
constexpr errcd_t ERR_FTP_BUSY = 0x1150;

constexpr WORD class_bit(int c) { return static_cast<WORD>(0x8000u >> c); }

bool is_menu_run_mode(RUN_MODE m) { return m >= RUNMODE_SYSMENU && m <= RUNMODE_SET_SHUKKA; }

#if PANEL_HAS_ETHERNET
// Shows an error of the data store's class in the error box.
void put_store_error(errcd_t code) {
    err_code_table[ERR_CLASS_STORE] = code;
    alarming_error |= class_bit(ERR_CLASS_STORE);
    put_various_error();
}

// A new IP setting handed over by the network-setting daemon goes into the
// configuration (when it carries the IP setting) or into the eMMC record,
// and the application restarts to use it. When the setting cannot be read
// or stored, the restart would come up with the old or a damaged setting
// as if all were well: the failure is shown instead and the panel runs on.
// Returns true when the step must end (restart).
bool take_ip_change_notice() {
    IP_SETTING_DATA ip{};
    if (read_netsetd_ip_setting_data(&ip) != 0) {
        put_message("IP setting change: %s cannot be read", "/dev/shm/ipsetting.dat");
        put_store_error(ERR_STORE_WRITE);
        return false;
    }
    if (machine_config.ether_setting_enable.enabled == 1) {
        PORT_PARAM_ETHER& e = machine_config.com_config.ether_port;
        e.ipv4_dhcp = ip.dhcp;
        e.ipv4_addr = ip.ip;
        e.ipv4_mask = ip.netmask;
        e.ipv4_gw = ip.gateway;
        e.ipv4_port = ip.port1;
        if (rewrite_machine_config() != 0) {
            put_message("IP setting change: %s failed", "rewrite_machine_config");
            put_store_error(ERR_STORE_WRITE);
            return false;
        }
        refresh_machine_config(0);
    } else {
        qv_ethernet_ipv4.use_DHCP = ip.dhcp;
        qv_ethernet_ipv4.ip_address = ip.ip;
        qv_ethernet_ipv4.subnet_mask = ip.netmask;
        qv_ethernet_ipv4.default_gateway = ip.gateway;
        qv_ethernet_ipv4.port_no = ip.port1;
        if (Update_EMMC_IPAddress() != 0) {
            put_message("IP setting change: %s failed", "Update_EMMC_IPAddress");
            put_store_error(ERR_STORE_WRITE);
            return false;
        }
    }
    restart(0);
    return true;
}

// A new MAC address handed over by netsetd goes into the eMMC record. A
// setting file that cannot be read (or holds no address) would store an
// all-zero address: it is noted and the notice dropped, the record stays.
void take_mac_change_notice() {
    IP_SETTING_DATA ip{};
    const uint8_t none[6] = {};
    if (read_netsetd_ip_setting_data(&ip) != 0) {
        put_message("MAC change: %s cannot be read", "/dev/shm/ipsetting.dat");
    } else if (std::memcmp(ip.mac_addr, none, sizeof none) == 0) {
        put_message("MAC change: %s holds no address", "/dev/shm/ipsetting.dat");
    } else if (emmc_macaddr_set(ip.mac_addr) != 0) {
        put_message("MAC change: %s failed", "emmc_macaddr_set");
    }
    ClearNotifyMacChange();
}
#endif

// Another unit of the multi-panel link runs (own unit left out).
bool is_other_unit_running() {
    uint32_t running = link_ctrl_value[1];
    if (plc_str_sending < 32) running &= ~(1u << plc_str_sending);
    return running != 0;
}

void check_sd_card_state() {
    if (!is_exist_sd_card()) {
        is_initialized_sd = 0;
        if (SD_Port_Init_Flg == 1) {
            SD_DEINIT_CARD();
            SD_DEINIT_PORT();
        }
        return;
    }
    if (is_initialized_sd || !lcdwork_draw_1st) return;
    if (!(machine_config.network_config.link_type & 0x01)) {
        init_sd_drive();
    } else if (is_to_own_token || touch_occupied) {
        init_sd_drive();
    } else if (!is_other_unit_running()) {
        init_sd_drive();
    } else if (link_occupied != 1) {
        init_sd_drive();
        clear_plc_recv();
    }
}

void light_sd_lamp() {
    if constexpr (!model::has_ethernet) return;
    if (test_gpio_fd < 0) {
        test_gpio_fd = board_gpio_open(O_RDONLY);
        if (test_gpio_fd < 0) {
            put_message("open(%s): %s", "/dev/gpio", strerror(errno));
            return;
        }
    }
    GPIO_PARAM param{SD_LAMP_GPIO, 0};
    if (board_gpio_ioctl(test_gpio_fd, GPIO_GET, &param) != 0) {
        put_message("ioctl(GPIO_GET): %s", strerror(errno));
        return;
    }
    if (param.val == 1) return;
    param.val = 1;
    if (board_gpio_ioctl(test_gpio_fd, GPIO_SET, &param) != 0) put_message("ioctl(GPIO_SET): %s", strerror(errno));
}

void check_factory_test_screen() {
    if (curr_screen.screen_no != SCREEN_FACTORY_TEST) return;
    light_sd_lamp();
    if (is_exist_sd_card() || !is_background_test_complete()) return;
    uint16_t scr = SCREEN_TEST_RESULT;
    switch (machine_config.sysmenu_lang_config.default_lang_no) {
    case 2:
        scr = SCREEN_TEST_RESULT_LANG2;
        break;
    case 1:
        if constexpr (model::has_ethernet) scr = SCREEN_TEST_RESULT_LANG1;
        break;
    default:
        break;
    }
    set_change_screen(scr);
    WORD no_save = 0;
    get_dev_sysmenu(SYSMENU_BIT_DEV_TYPE, SYSMENU_BIT_NO_SAVE, 0, 0, &no_save);
    if (no_save == 0) {
        write_shipment();
        write_userset();
    }
}

// Top screen of the SD menu: the one with the PLC program functions when a
// ZB driver serves a PLC model that has them.
uint16_t sd_menu_top_screen() {
#if PANEL_HAS_ETHERNET
    for (uint8_t k = 0; k < 4; ++k) {
        int idx = get_plc_drv_model_idx(k);
        if (idx != 6 && idx != 7) continue;
        uint8_t m = machine_config.plc_model_config[k].model;
        if (!is_general_model(m)) return SCREEN_SD_MENU_ZB;
    }
    return SCREEN_SD_MENU;
#else
    return get_plc_drv_model() == 6 ? SCREEN_SD_MENU_ZB : SCREEN_SD_MENU;
#endif
}

void check_sysmenu_gesture() {
    if (!machine_info.enable_sysmenu || !is_input_menu_command()) return;
    if (is_conti_beep_on()) {
        beep_off();
        wait_beep_off();
    }
    beep_x3();
    wait_beep_off();
#if PANEL_HAS_ETHERNET
    if (ftp_check_state_is_busy()) {
        err_code_table[ERR_CLASS_FTP] = ERR_FTP_BUSY;
        alarming_error |= class_bit(ERR_CLASS_FTP);
        put_various_error();
        alarming_error &= static_cast<WORD>(~class_bit(ERR_CLASS_FTP));
        return;
    }
    ftp_set_transfer_prohibited_flag();
#endif
    set_change_menu(RUNMODE_SYSMENU, SCREEN_SYSMENU_TOP);
}

#if PANEL_HAS_ETHERNET
// The FTP server's login lock-out: the panel ends it after the number of
// seconds the server wrote into the shared record.
void check_ftp_lockout() {
    if (pFtpShareData == nullptr) return;
    std::atomic_ref<uint16_t> lockout(pFtpShareData->lockout_time);
    uint16_t secs = lockout.load();
    if (secs != 0 && FTP_lockout_timer == -1) {
        FTP_lockout_timer = start_expire_timer(TIMER_ONESHOT, TIMER_COUNT(secs) * 1000u);
    } else if (secs != 0 && is_expired_timer(FTP_lockout_timer)) {
        FTP_lockout_timer = -1;
        lockout.store(0);
    } else if (secs == 0 && FTP_lockout_timer != -1) {
        kill_timer(FTP_lockout_timer);
        FTP_lockout_timer = -1;
    }
}
#endif

void write_clock_word(DWORD addr, uint8_t value) {
    WORD w = value;
    set_dev_sysmenu(CLOCK_MENU_DEV_TYPE, addr, 2, 1, &w);
}

WORD read_clock_word(DWORD addr) {
    WORD w = 0;
    get_dev_sysmenu(CLOCK_MENU_DEV_TYPE, addr, 2, 1, &w);
    return w;
}
}  // namespace

STATUS init_machine_status() {
    init_machine_info();
    init_curr_screen();
    init_last_clock_values();
    std::memset(&bak_systime, 0, sizeof bak_systime);
    sd_existed = is_exist_sd_card() ? TRUE : FALSE;
    for (int k = 0; k < COUNTDOWN_CHANNELS; ++k) {
        counter_1s_tmid[k] = -1;
        counter_1s[k] = 0;
    }
    counter_1s_down_system_menu_stop = 0;
    counter_1s_down_restart = 0;
    FTP_lockout_timer = -1;
    // Runs once at start-up; a second run (a new board root in a test) opens
    // the GPIO device afresh.
    if (test_gpio_fd >= 0) board_gpio_close(test_gpio_fd);
    test_gpio_fd = -1;
#if PANEL_HAS_ETHERNET
    make_ftp_share_data();
#endif
    return OK;
}

int watch_machine_status() {
    check_dipsw();
    set_systime_from_rtc();
    if ((machine_config.various_config.flags & 0x02) && rtc_battery_low) set_low_battery_(0);
#if PANEL_HAS_ETHERNET
    if (IsNotifyIpChange() == 1 && take_ip_change_notice()) return 0;
    if (IsNotifyMacChange() == 1) take_mac_change_notice();
#endif
    check_timers();
    check_sd_card_state();
    check_factory_test_screen();

    RUN_MODE mode = machine_info.run_mode;
    if (is_menu_run_mode(mode)) {
        check_set_clock();
        return 0;
    }
    if (mode > RUNMODE_MAINTENANCE) return 0;

    if (sd_existed && !is_exist_sd_card()) sd_existed = FALSE;
    check_insert_sd_card_flag(0);
    // A card present since power-on opens no SD menu, but its automatic
    // download is examined once, as after an insertion.
    if (sd_existed && is_initialized_sd && automatic_download_at_power_on() == 0) clear_various_error(8);
    if (!sd_existed && is_initialized_sd) {
        bool want_sd_menu = machine_config.sd_config.conn_mode == 1;
        if (automatic_download() == 0) {
            want_sd_menu = false;
            clear_various_error(8);
        }
        if (want_sd_menu) {
            clear_various_error(8);
            set_change_menu(RUNMODE_SD_MENU, sd_menu_top_screen());
            return 0;
        }
    }
    check_sysmenu_gesture();
    return 0;
}

int check_timers() {
    check_backlight_timer();
    check_security_timer();
    check_plc_file_timer();
    if (is_show_screen_message) check_screen_msg_timer();
    check_1s_timer();
#if PANEL_HAS_ETHERNET
    check_ftp_lockout();
#endif
    return 0;
}

BOOL is_changed_systime() {
    if (std::memcmp(&bak_systime, &machine_info.systime, sizeof bak_systime) == 0) return FALSE;
    bak_systime = machine_info.systime;
    return TRUE;
}

void init_last_clock_values() {
    last_year = last_mon = last_mday = last_hour = last_min = last_sec = 255;
}

void set_last_from_machine_info() {
    const DATETIME& t = machine_info.systime;
    last_year = t.tm_year;
    last_mon = t.tm_mon;
    last_mday = t.tm_mday;
    last_hour = t.tm_hour;
    last_min = t.tm_min;
    last_sec = t.tm_sec;
}

void set_clock_values() {
    const DATETIME& t = machine_info.systime;
    if (t.tm_year != last_year) {
        write_clock_word(CLOCK_MENU_YEAR, t.tm_year);
        last_year = t.tm_year;
    }
    if (t.tm_mon != last_mon) {
        write_clock_word(CLOCK_MENU_MON, t.tm_mon);
        char name[4];
        std::memcpy(name, mon_name[t.tm_mon >= 13 ? 0 : t.tm_mon], sizeof name);
        set_dev_sysmenu(CLOCK_MENU_DEV_TYPE, CLOCK_MENU_MON_NAME, 3, 5, name);
        last_mon = t.tm_mon;
    }
    if (t.tm_mday != last_mday) {
        write_clock_word(CLOCK_MENU_MDAY, t.tm_mday);
        last_mday = t.tm_mday;
    }
    if (t.tm_hour != last_hour) {
        write_clock_word(CLOCK_MENU_HOUR, t.tm_hour);
        last_hour = t.tm_hour;
    }
    if (t.tm_min != last_min) {
        write_clock_word(CLOCK_MENU_MIN, t.tm_min);
        last_min = t.tm_min;
    }
    if (t.tm_sec != last_sec) {
        write_clock_word(CLOCK_MENU_SEC, t.tm_sec);
        last_sec = t.tm_sec;
    }
}

void init_menu_values() {
    init_last_clock_values();
    set_clock_values();
}

void check_set_clock() {
    if (curr_screen.screen_no == SCREEN_CLOCK_KEYBOARD && read_clock_word(CLOCK_MENU_HOLD) == 1) return;
    set_clock_values();
}

STATUS set_systime_from_menu() {
    if (machine_config.clock_config.refer.setting != 1) return NG;
    DATETIME& t = machine_info.systime;
    t.tm_year = static_cast<uint8_t>(read_clock_word(CLOCK_MENU_YEAR));
    t.tm_mon = static_cast<uint8_t>(read_clock_word(CLOCK_MENU_MON));
    t.tm_mday = static_cast<uint8_t>(read_clock_word(CLOCK_MENU_MDAY));
    t.tm_hour = static_cast<uint8_t>(read_clock_word(CLOCK_MENU_HOUR));
    t.tm_min = static_cast<uint8_t>(read_clock_word(CLOCK_MENU_MIN));
    t.tm_sec = static_cast<uint8_t>(read_clock_word(CLOCK_MENU_SEC));
    if (!is_valid_date()) return NG;
    t.tm_wday = get_wday(t.tm_year, t.tm_mon, t.tm_mday);
    set_last_from_machine_info();
    set_rtc(&machine_info.systime);
    return OK;
}

BOOL is_valid_date() {
    const DATETIME& t = machine_info.systime;
    int mon = t.tm_mon, mday = t.tm_mday;
    if (mday == 31 && (mon == 2 || mon == 4 || mon == 6 || mon == 9 || mon == 11)) return FALSE;
    if (mon == 2 && mday == 30) return FALSE;
    if (mon == 2 && mday == 29 && (t.tm_year & 3) != 0) return FALSE;
    return TRUE;
}
