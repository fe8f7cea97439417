// The system-menu devices: words of the 0xAE and 0xAF areas and bits of the
// 0x8E area that the system screens show and edit, and their fill at every
// entry into the system menu.
#include "sysscreens/sysmenu.h"

#include <algorithm>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <vector>
#include <unistd.h>

#include "board/board_net.h"
#include "drivers/plc_driver.h"
#include "firmware/emmc_image.h"
#include "firmware/emmc_record.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/write_device.h"
#include "store/machine_config.h"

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

STATUS init_sysmenu_dev() {
    clear_words(WORDS_F, 351, 351);
    clear_words(WORDS_E, 41, 41);
    for (DWORD b = 0; b < 4; ++b) set_bit(b, 0);

    char text[VERSION_TEXT_LEN];
    version_text(get_firm_version(), text);
    set_text(0, text, VERSION_TEXT_LEN);
    fill_driver_rows();
    set_word(220, machine_info.menu_lang_no);

    set_word(20, 0);
    set_bit(95, 1);
    set_word(30, 0);
    for (DWORD w : {40u, 41u, 42u, 43u}) set_word(w, 0);
    fill_ethernet();

    set_word(58, 1);
    set_word(92, 2);
    set_word(93, 2);
    set_word(90, 0);
    set_word(91, 100);
    clear_words(WORDS_F, 80, 8);
    set_bit(176, 0);
    clear_words(WORDS_F, 121, 4);
    set_bit(512, 0);
    clear_words(WORDS_F, 192, 4);
    set_bit(112, 1);

    const BYTE in_menu = machine_info.run_mode == RUNMODE_SYSMENU ? 1 : 0;
    set_bit(97, in_menu);
    if constexpr (PANEL_MODEL != MODEL_QV350) set_bit(96, 0);
    set_bit(94, in_menu);
    return OK;
}
