// The system-menu devices: words of the 0xAE and 0xAF areas and bits of the
// 0x8E area that the system screens show and edit, and their fill at every
// entry into the system menu.
#include "sysscreens/sysmenu.h"

#include <algorithm>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <vector>
#include <unistd.h>

#include "board/board_net.h"
#include "drivers/plc_driver.h"
#include "firmware/emmc_image.h"
#include "firmware/emmc_record.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/write_device.h"
#include "board/board_path.h"
#include "kernel/utils.h"
#include "plccom/plc_info_table.h"
#include "plcutil/plcutil.h"
#include "store/data_file.h"
#include "store/machine_config.h"
#include "store/machine_status.h"
#include "sysscreens/plc_list.h"
#include "sysscreens/save_setting.h"
#include "sysscreens/set_check.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_port.h"

namespace {

constexpr int WORDS_E = 0xAE;
constexpr int WORDS_F = 0xAF;
constexpr int BITS = 0x8E;
constexpr int FORMAT_WORD = 1;
constexpr int FORMAT_TEXT = 5;
constexpr int VERSION_TEXT_LEN = 20;
constexpr int DRIVER_SLOTS_SHOWN = PANEL_MODEL == MODEL_QV350 ? 1 : 4;

PLC_DEVICE make_sysmenu_device(int type, DWORD addr) {
#ifndef PLC_IFACE_OLD
    return make_plc_device(0, uint8_t(type), addr, 0, 0);
#else
    return make_plc_device(0, uint8_t(type), addr);
#endif
}

void set_word(DWORD addr, WORD v) { set_dev_sysmenu(WORDS_F, addr, 2, FORMAT_WORD, &v); }
void set_bit(DWORD addr, BYTE v) { set_dev_sysmenu(BITS, addr, 1, 0, &v); }
void set_text(DWORD addr, const char* text, int len) {
    char buf[VERSION_TEXT_LEN + 2] = {};
    std::memcpy(buf, text, strnlen(text, size_t(std::min<int>(len, VERSION_TEXT_LEN))));
    set_dev_sysmenu(WORDS_F, addr, len, FORMAT_TEXT, buf);
}

void clear_words(int type, DWORD first, DWORD count) {
    std::vector<BYTE> zeros(size_t(count) * 2, 0);
    set_dev_sysmenu(type, first, int(count * 2), FORMAT_WORD, zeros.data());
}

// Zeroes words first to count - 1 of a system-menu area in the value cache
// only, as clear_hmx_device does below a boundary: backup memory and change
// flags are left alone (the menu's screens are drawn anew anyway).
void clear_upper_words(int type, DWORD first, DWORD count) {
    PLC_DEVICE dev = make_sysmenu_device(type, first);
    const int len = int(count - first) * 2;
    if (uint8_t* p = search_device_value(&dev, len)) std::memset(p, 0, size_t(len));
}

// The version text of a driver slot, padded with NULs.
void version_text(uint16_t ver, char out[VERSION_TEXT_LEN]) {
    std::memset(out, 0, VERSION_TEXT_LEN);
    ver_to_str(ver, out);
}

// Slot i matches when it holds a driver of the kind its configured PLC
// model expects (slot 0: the general serial ZB models 24-26 count as 6).
bool is_matching_driver(int slot) {
    const PLC_DRIVER* drv = get_plc_driver(slot);
    if (drv == nullptr) return false;
#if !PANEL_HAS_ETHERNET
    // One configured PLC and one driver: a loaded driver is the one.
    return true;
#else
    uint8_t expected = machine_config.plc_model_config[slot].model;
    if (slot == 0 && (expected == 24 || expected == 25 || expected == 26)) expected = 6;
    return plc_drv_model_of(drv) == expected;
#endif
}

void fill_driver_rows() {
    bool any = false;
    char name[VERSION_TEXT_LEN];
    char ver[VERSION_TEXT_LEN];
    for (int i = 0; i < DRIVER_SLOTS_SHOWN; ++i) {
        const bool match = is_matching_driver(i);
        if constexpr (PANEL_MODEL != MODEL_QV350) set_bit(592 + DWORD(i), match ? 1 : 0);
        std::memset(name, 0, sizeof name);
        std::memset(ver, 0, sizeof ver);
        if (match) {
            any = true;
            const PLC_DRIVER* drv = get_plc_driver(i);
            std::memcpy(name, drv->drv_name, std::min<size_t>(sizeof name, sizeof drv->drv_name));
            version_text(drv->drv_ver, ver);
        }
        if (i == 0) {
            set_text(140, name, VERSION_TEXT_LEN);
            set_text(10, ver, VERSION_TEXT_LEN);
        } else {
            set_text(DWORD(220 + 20 * i), name, VERSION_TEXT_LEN);
            set_text(DWORD(210 + 20 * i), ver, VERSION_TEXT_LEN);
        }
    }
    if (!any) {
        char none[VERSION_TEXT_LEN] = "No PLC Driver";
        set_text(140, none, VERSION_TEXT_LEN);
        set_text(10, "", VERSION_TEXT_LEN);
        if constexpr (PANEL_MODEL != MODEL_QV350) set_bit(592, 1);
    }
}

void fill_ethernet() {
#if PANEL_HAS_ETHERNET
    const SET_IPV4& ip = qv_ethernet_ipv4;
    set_bit(562, ip.use_DHCP == 1 ? 1 : 0);
    const uint32_t parts[3] = {ip.ip_address, ip.subnet_mask, ip.default_gateway};
    const DWORD port = ip.port_no;
#else
    const ETHER_CONFIG& ip = machine_config.net_config;
    set_bit(562, ip.dhcp_use == 1 ? 1 : 0);
    const uint32_t parts[3] = {ip.ip_addr, ip.sub_mask, ip.def_gw};
    const DWORD port = ip.port_no;
#endif
    for (int p = 0; p < 3; ++p)
        for (int o = 0; o < 4; ++o) set_word(DWORD(60 + 4 * p + o), WORD((parts[p] >> (24 - 8 * o)) & 0xFF));
    init_sysmenu_dev_mac();
    set_bit(560, 1);
    set_bit(561, 0);
    set_bit(576, 0);
    set_dev_sysmenu(WORDS_F, 72, 4, 0x81, &port);
}

// The configured PLC model of a driver slot (255 none).
uint8_t get_configured_model(int slot) {
#if PANEL_HAS_ETHERNET
    return slot >= 0 && slot < PLC_MODEL_SLOT_MAX ? machine_config.plc_model_config[slot].model : 255;
#else
    (void)slot;
    return machine_config.basic_config.plc_model;
#endif
}

bool is_general_serial_zb(uint8_t model) { return model == 24 || model == 25 || model == 26; }

// Monitor entries: the ZB monitor for the ZB driver kinds, the ZB7 monitor
// for its kinds or without a driver.
void fill_monitor_bits() {
    BYTE zb = 0, zb7 = 0;
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        const uint8_t k = plc_drv_model_of(get_plc_driver(0));
        // Without a driver both entries are offered.
        zb = k == 6 || k == 9 || k == 10 || k == 255 ? 1 : 0;
        zb7 = k == 11 || k == 12 || k == 255 ? 1 : 0;
    } else {
        const uint8_t slot = select_plc.model_idx;
        const uint8_t k = plc_drv_model_of(get_plc_driver(slot));
        if (k == 6 || k == 7 || k == 9) {
            zb = is_general_serial_zb(get_configured_model(slot)) ? 0 : 1;
        } else if (k == 11 || k == 12 || k == 255) {
            zb7 = 1;
        }
    }
    set_bit(544, zb);
    set_bit(545, zb7);
}

// Speed and character words of the settings screen from the PLC port.
void fill_serial_settings() {
    const SIO_PARAM sp = machine_config.com_config.com_port.speed;
    WORD speed = 0;
    switch (sp.baudrate) {
        case SIO_SPEED_19200: speed = 1; break;
        case SIO_SPEED_38400: speed = 2; break;
        case SIO_SPEED_57600: speed = 3; break;
        case SIO_SPEED_115200: speed = 4; break;
        default: speed = 0; break;
    }
    set_word(50, speed);
    const WORD parity = std::min<WORD>(sp.character & 0x0F, 2);
    set_word(51, WORD(((sp.character & 0x80) ? 3 : 0) + parity));
}

// The panel's own unit number toward the serial station.
uint8_t get_serial_src_unit() {
#if PANEL_HAS_ETHERNET
    const PLC_INFO_DATA* st = get_plc_info(64);
    return st != nullptr ? st->src_unit : 0;
#else
    return machine_config.com_config.com_port.src_unit;
#endif
}

void fill_unit_number() {
    char text[4] = {' ', ' ', ' ', ' '};
    WORD na = 0;
    const uint8_t model = get_configured_model(0);
    if (machine_config.network_config.link_type & 0x01) {
        std::memcpy(text, dec_to_asc[plc_str_sending % 100], 2);
    } else if (is_general_serial_zb(model)) {
        std::memcpy(text, dec_to_asc[get_serial_src_unit() % 100], 2);
    } else if (model == 114) {
        const unsigned n = get_serial_src_unit();
        text[1] = char('0' + n / 100 % 10);
        text[2] = char('0' + n / 10 % 10);
        text[3] = char('0' + n % 10);
    } else {
        na = 1;
    }
    set_dev_sysmenu(WORDS_F, 21, 4, FORMAT_TEXT, text);
    set_word(23, na);
}

void fill_sd_menu() {
    set_bit(48, machine_config.sd_config.conn_mode ? 1 : 0);
    bool downloaded = false;
    for (int i = 0; i < DRIVER_SLOTS_SHOWN; ++i) downloaded = downloaded || get_plc_driver(i) != nullptr;
    set_word(136, !downloaded || trans_ban_flag == 1 ? 1 : 0);
    const uint8_t slot = PANEL_MODEL == MODEL_QV350 ? 0 : select_plc.model_idx;
    const uint8_t k = plc_drv_model_of(get_plc_driver(slot));
    const WORD no_zb = (k != 6 && k != 7) || is_general_serial_zb(get_configured_model(slot)) ? 1 : 0;
    set_word(180, no_zb);
    set_word(181, no_zb);
    set_word(182, 0);
}

bool is_exist_shipment_file() {
    struct stat st;
    return ::stat(board_path(get_filename(1, FILECODE_SHIPMENT, 0)).c_str(), &st) == 0;
}

}  // namespace

void ver_to_str(uint16_t version, char* text) {
    constexpr char hex[] = "0123456789ABCDEF";
    text[0] = hex[(version >> 12) & 0xF];
    text[1] = '.';
    text[2] = hex[(version >> 8) & 0xF];
    text[3] = hex[(version >> 4) & 0xF];
    text[4] = (version & 0xF) == 0 ? ' ' : hex[version & 0xF];
}

int set_dev_sysmenu(int dev_type, DWORD dev_addr, int len, int type, const void* val) {
    PLC_DEVICE dev = make_sysmenu_device(dev_type, dev_addr);
    set_write_device_(&dev, len, type, val, FALSE, FALSE);
    return 0;
}

int get_dev_sysmenu(int dev_type, DWORD dev_addr, int len, int type, void* val) {
    PLC_DEVICE dev = make_sysmenu_device(dev_type, dev_addr);
    const bool quad = type == 6 || type == 16 || type == 18 || type == 129 || type == 145;
    const int unit = quad ? 4 : 2;
    const int num = len / unit + (len % unit != 0 ? 1 : 0);
    if ((dev_type & DEVTYPE_SIZE_MASK) == DEVTYPE_SIZE_BIT) return get_device_value(&dev, val, 1, 1, uint8_t(type));
    // The cache copies whole units: collect them aside and give len bytes.
    std::vector<BYTE> buf(size_t(num * unit), 0);
    STATUS s = get_device_value(&dev, buf.data(), unit, num, uint8_t(type));
    std::memcpy(val, buf.data(), size_t(len));
    std::fill(buf.begin(), buf.end(), BYTE(0));
    return s;
}

// Word 137 and the version text of words 150-159: the Ethernet interface
// version the PC tool last reported (command 112), 20 "*" while it is 0,
// 20 blanks without a configured Ethernet port.
STATUS set_sysmenu_ether_ver() {
    char text[VERSION_TEXT_LEN];
#if PANEL_HAS_ETHERNET
    const bool configured = machine_config.com_config.ether_port.setting != 0;
#else
    const bool configured = false;
#endif
    set_word(137, configured ? 1 : 0);
    if (!configured) {
        std::memset(text, ' ', sizeof text);
    } else if (ether_ver == 0) {
        std::memset(text, '*', sizeof text);
    } else {
        std::memset(text, 0, sizeof text);
        ver_to_str(ether_ver, text);
    }
    set_dev_sysmenu(WORDS_F, 150, VERSION_TEXT_LEN, FORMAT_TEXT, text);
    return OK;
}

STATUS init_sysmenu_dev_mac() {
    BYTE mac[6] = {};
    int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock >= 0) {
        struct ifreq ifr {};
        std::strncpy(ifr.ifr_name, "eth0", sizeof ifr.ifr_name - 1);
        if (board_net_ioctl(sock, SIOCGIFHWADDR, &ifr) == 0) std::memcpy(mac, ifr.ifr_hwaddr.sa_data, sizeof mac);
        ::close(sock);
    }
    for (int i = 0; i < 6; ++i) set_word(DWORD(74 + i), mac[i]);
    return OK;
}

STATUS init_sysmenu_dev_password() {
    clear_words(WORDS_F, WORD_SD_PASSWORD, SD_PASSWORD_WORDS);
    return OK;
}

STATUS init_sysmenu_dev() {
    clear_upper_words(WORDS_F, 351, SYSMENU_DEV_WORDS_F_NUM);
    clear_upper_words(WORDS_E, 41, SYSMENU_DEV_WORDS_E_NUM);
    init_menu_values();
    fill_monitor_bits();
    for (DWORD b = 0; b < 4; ++b) set_bit(b, 0);

    char text[VERSION_TEXT_LEN];
    version_text(get_firm_version(), text);
    text[5] = ' ';
    set_text(0, text, VERSION_TEXT_LEN);
    char kernel[VERSION_TEXT_LEN + 1] = {};
    ver_to_str(get_kernel_version(), kernel);
    kernel[5] = ' ';
    add_kernel_extra_version(kernel, sizeof kernel);
    // The extra text is a line of its file: its line end is not shown.
    for (char& c : kernel)
        if (c == '\n' || c == '\r') c = '\0';
    set_text(210, kernel, VERSION_TEXT_LEN);
    fill_driver_rows();
    set_sysmenu_ether_ver();
    set_word(220, machine_info.menu_lang_no);

    set_word(20, 0);
    set_bit(95, 1);
    set_word(30, 0);
    for (DWORD w : {40u, 41u, 42u, 43u}) set_word(w, 0);
    fill_serial_settings();
    fill_unit_number();
    fill_ethernet();
    fill_sd_menu();

    set_word(58, 1);
    set_word(92, 2);
    set_word(93, 2);
    set_word(90, 0);
    set_word(91, 100);
    clear_words(WORDS_F, 80, 8);
    set_bit(176, 0);
    init_sysmenu_dev_password();
    set_bit(512, 0);
    clear_words(WORDS_F, 192, 4);

    set_bit(112, 1);
    const bool no_sd_test = PANEL_MODEL == MODEL_QV310 ? (ZEF_model == ':' || ZEF_model == 'n')
                                                       : (ZEF_model == 'I' || ZEF_model == 'n');
    set_word(101, no_sd_test ? 0 : 3);
    init_sysmenu_dev_touch();
    // Brightness: the level lit now is the one before editing, the user's
    // stored level the one a save keeps (so that a save of the LCD
    // adjustment in the menu does not replace the user's level).
    const int lit = get_user_brightness_of_led(machine_info_brightness);
    set_user_brightness_before(lit);
    set_user_brightness_to_write(get_user_brightness_of_led(user_area_brightness));
    set_word(160, WORD(lit));
    set_word(100, 0);

    const BYTE in_menu = machine_info.run_mode == RUNMODE_SYSMENU ? 1 : 0;
    set_bit(97, in_menu);
    set_word(25, is_exist_shipment_file() ? 0 : 2);
    if constexpr (PANEL_MODEL != MODEL_QV350) {
        // Which target-PLC lists the selection screen can show.
        set_word(184, plc_list_port_enable != 0 ? 1 : 0);
        set_word(185, (plc_list_port_enable & PORT_BIT_COM) != 0 ? 1 : 0);
        set_word(186, (plc_list_port_enable & PORT_BIT_LAN) != 0 ? 1 : 0);
        set_bit(96, 0);
    }
    set_bit(94, in_menu);
    init_changed_sysset();
    return OK;
}
