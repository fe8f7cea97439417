// Saving the system-menu settings and the LCD-and-touch records.
#include "sysscreens/save_setting.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "firmware/emmc_record.h"
#include "kernel/endian.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "plccom/plc_info_table.h"
#include "plcutil/plcutil.h"
#include "store/config_load.h"
#include "store/data_file.h"
#include "store/data_sector.h"
#include "store/ip_file.h"
#include "store/machine_config.h"
#include "sysscreens/set_check.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysmenu.h"

// Brightness from a downloaded configuration (set by its decoder).
BYTE write_userset_brightness;
BYTE write_userset_contrast_brightness_flag;

namespace {

constexpr int WORDS_F = 0xAF;
constexpr BYTE LED_BRIGHTNESS_OUTSIDE_MENU = 14;

// Serial speed index of word 50 and character index of word 51 to the
// codes of the PLC port's SIO_PARAM.
constexpr std::array<uint8_t, 5> SPEED_CODES = {3, 5, 7, 8, 10};
constexpr std::array<uint8_t, 6> CHARACTER_CODES = {0x00, 0x01, 0x02, 0x80, 0x81, 0x82};

struct ChangeFlags {
    bool setting;
    bool brightness;
    bool touch;
    bool ether;
    bool unit_num;
    bool rtc;
};
ChangeFlags changed{};
uint16_t menu_lang_at_fill = 0;
int level_before_edit = -1;
int level_to_write = -1;


uint8_t get_configured_plc_model() {
#if PANEL_HAS_ETHERNET
    return machine_config.plc_model_config[0].model;
#else
    return machine_config.basic_config.plc_model;
#endif
}

uint8_t get_serial_src_unit() {
#if PANEL_HAS_ETHERNET
    const PLC_INFO_DATA* st = get_plc_info(64);
    return st != nullptr ? st->src_unit : machine_config.com_config.com_port.src_unit;
#else
    return machine_config.com_config.com_port.src_unit;
#endif
}

// The index a code is shown with (the fill's mapping); a code the screen
// cannot show is shown as index 0.
WORD get_speed_index(uint8_t code) {
    for (size_t i = 1; i < SPEED_CODES.size(); ++i)
        if (SPEED_CODES[i] == code) return WORD(i);
    return 0;
}
WORD get_character_index(uint8_t code) {
    return WORD(((code & 0x80) ? 3 : 0) + std::min<int>(code & 0x0F, 2));
}

// A word still showing the configured code's index leaves the code alone,
// so that a code the screen cannot show (another speed, a character code
// with other bits) is not replaced when nothing was edited.
void take_serial_settings() {
    SIO_PARAM& sp = machine_config.com_config.com_port.speed;
    const WORD speed = sysmenu_word(50);
    if (speed < SPEED_CODES.size() && speed != get_speed_index(sp.baudrate)) {
        sp.baudrate = SPEED_CODES[speed];
        changed.setting = true;
    }
    const WORD character = sysmenu_word(51);
    if (character < CHARACTER_CODES.size() && character != get_character_index(sp.character)) {
        sp.character = CHARACTER_CODES[character];
        changed.setting = true;
    }
}

void take_unit_number() {
    char text[4] = {};
    get_dev_sysmenu(WORDS_F, 21, 4, 5, text);
    const uint8_t model = get_configured_plc_model();
    const uint8_t number = uint8_t(parse_unit_text(model, text) & 0xFF);
    if ((machine_config.network_config.link_type & 0x01) != 0 && number != plc_str_sending) {
        plc_str_sending = number;
        changed.unit_num = true;
        return;
    }
    const bool own_number = model == 24 || model == 25 || model == 26 || model == 114;
    if (!own_number || number == get_serial_src_unit()) return;
#if PANEL_HAS_ETHERNET
    if (PLC_INFO_DATA* st = get_plc_info(64)) st->src_unit = number;
#endif
    machine_config.com_config.com_port.src_unit = number;
    changed.setting = true;
}

uint32_t get_ip_part(DWORD first) {
    uint32_t v = 0;
    for (DWORD i = 0; i < 4; ++i) v = (v << 8) | (sysmenu_word(first + i) & 0xFF);
    return v;
}

// The new value of a field; marks a difference (fields may be packed, so
// they are passed by value).
template <typename T, typename V>
T take_value(T current, V value, bool* ether) {
    if (current != T(value)) *ether = true;
    return T(value);
}

void take_ip_setting() {
    const uint8_t dhcp = sysmenu_bit(562) != 0 ? 1 : 0;
    const uint32_t addr = get_ip_part(60), mask = get_ip_part(64), gw = get_ip_part(68);
    DWORD port = 0;
    get_dev_sysmenu(WORDS_F, 72, 4, 0x81, &port);
    bool ether = false;
#if PANEL_HAS_ETHERNET
    SET_IPV4& ip = qv_ethernet_ipv4;
    ip.use_DHCP = take_value(ip.use_DHCP, dhcp, &ether);
    ip.ip_address = take_value(ip.ip_address, addr, &ether);
    ip.subnet_mask = take_value(ip.subnet_mask, mask, &ether);
    ip.default_gateway = take_value(ip.default_gateway, gw, &ether);
    ip.port_no = take_value(ip.port_no, port, &ether);
    if (ether) changed.setting = true;
    if (machine_config.ether_setting_enable.enabled == 1) {
        PORT_PARAM_ETHER& ep = machine_config.com_config.ether_port;
        ep.ipv4_dhcp = dhcp;
        ep.ipv4_addr = addr;
        ep.ipv4_mask = mask;
        ep.ipv4_gw = gw;
        ep.ipv4_port = uint16_t(port);
    }
#else
    // This panel keeps its IP setting in the IP-address file only.
    ETHER_CONFIG& ip = machine_config.net_config;
    ip.dhcp_use = take_value(ip.dhcp_use, dhcp, &ether);
    ip.ip_addr = take_value(ip.ip_addr, addr, &ether);
    ip.sub_mask = take_value(ip.sub_mask, mask, &ether);
    ip.def_gw = take_value(ip.def_gw, gw, &ether);
    ip.port_no = take_value(ip.port_no, port, &ether);
#endif
    if (ether) changed.ether = true;
}

void take_sd_mode() {
    const uint8_t mode = sysmenu_bit(48) != 0 ? 1 : 0;
    if (machine_config.sd_config.conn_mode != mode) {
        machine_config.sd_config.conn_mode = mode;
        changed.setting = true;
    }
}

// The stored record (user file, else factory file); false when neither is
// stored.
bool get_stored_record(MACHINE_SETTING* rec) {
    if (is_exist_usersetlcd_data()) {
        const BYTE* src = get_usersetlcd_data_address();
        if (src == nullptr) return false;
        std::memcpy(rec, src, sizeof *rec);
        return true;
    }
    if (is_exist_shipment_data()) {
        *rec = *get_shipment_data_address();
        return true;
    }
    return false;
}

void set_user_brightness() {
    if (level_to_write != level_before_edit) {
        changed.brightness = true;
        return;
    }
    MACHINE_SETTING rec;
    if (get_stored_record(&rec) && rec.LED_brightness != machine_info_brightness) changed.brightness = true;
}

void put_record_header(MACHINE_SETTING* rec, BYTE file_code) {
    put_be32(rec->file_header, MACHINE_SETTING_SIZE - 4);
    put_be32(rec->file_header + 4, MACHINE_SETTING_SIZE - 8);
    rec->file_header[8] = LOCATION_SYSTEM;
    rec->file_header[9] = file_code;
    put_be32(rec->file_header + 10, 0);
}

struct RecordKind {
    BYTE file_code;
    int (*erase)();
    BOOL (*is_vacant)(uint32_t);
    int (*write)(const BYTE*, uint32_t, BYTE);
};
const RecordKind USER_RECORD{FILECODE_USERSETLCD, erase_usersetlcd_data, is_vacant_usersetlcd_data,
                             write_usersetlcd_data};
const RecordKind SHIPMENT_RECORD{FILECODE_SHIPMENT, erase_shipment_data, is_vacant_shipment_data,
                                 write_shipment_data};

// Replaces a stored record. The old file is held aside before the area is
// erased and the new one is written under a work name and renamed over it
// when complete, so that a cut or a failed write keeps the old calibration.
STATUS store_record(const RecordKind& kind, MACHINE_SETTING* rec) {
    put_record_header(rec, kind.file_code);
    const std::string path = get_filename(1, kind.file_code, 0);
    if (!hold_stored_file(path.c_str())) return NG;
    if (kind.erase() != 0 || !kind.is_vacant(MACHINE_SETTING_SIZE) ||
        kind.write(reinterpret_cast<const BYTE*>(rec), MACHINE_SETTING_SIZE, BLOCK_SINGLE) != 0) {
        abort_from_write();
        return NG;
    }
    return OK;
}

}  // namespace

void init_changed_sysset() {
    changed = ChangeFlags{};
    menu_lang_at_fill = machine_info.menu_lang_no;
}

BOOL is_changed_set() { return changed.setting ? TRUE : FALSE; }
void set_changed_setting_touch() { changed.touch = true; }
void set_changed_rtc() { changed.rtc = true; }
BOOL is_changed_rtc() { return changed.rtc ? TRUE : FALSE; }
void clear_changed_rtc() { changed.rtc = false; }

void set_user_brightness_before(int level) { level_before_edit = level; }
void set_user_brightness_to_write(int level) { level_to_write = level; }
int get_user_brightness_to_write() { return level_to_write; }

STATUS set_machine_config() {
    take_serial_settings();
    take_unit_number();
    take_ip_setting();
    take_sd_mode();
    (void)sysmenu_word(20);  // shown by the menu screens only
    set_user_brightness();
    return OK;
}

STATUS save_menu_setting() {
    set_machine_config();
    if (machine_info.menu_lang_no != menu_lang_at_fill) {
        machine_config.sysmenu_lang_config.default_lang_no = uint8_t(machine_info.menu_lang_no);
        menu_lang_at_fill = machine_info.menu_lang_no;
        changed.setting = true;
    }
    if (changed.setting) rewrite_machine_config();
    if (changed.touch || changed.brightness || is_changed_set()) write_userset();
    if (changed.ether) {
#if PANEL_HAS_ETHERNET
        Update_EMMC_IPAddress();
#else
        Set_FROM_IPAddress();
#endif
    }
    if (changed.unit_num) Set_FROM_UnitNumber();
    changed = ChangeFlags{};
    return OK;
}

void get_shipment_param(MACHINE_SETTING* rec) {
    const bool in_menu = machine_info.run_mode == RUNMODE_SYSMENU;
    rec->lcd_param.contrast = machine_config.lcd_config.contrast;
    rec->lcd_param.vcom = machine_config.lcd_config.vcom;
    // The level chosen on the brightness screen is stored as the backlight
    // level it lights, which the start-up applies (QV350: 4 x level + 7 of
    // its 64).
    const int chosen = level_to_write >= 0 ? get_user_brightness_led(level_to_write) : machine_config.lcd_config.bright;
    rec->lcd_param.bright = BYTE(in_menu ? chosen : machine_config.lcd_config.bright);
    rec->reserve = 0;
    const TOUCH_RANGE& t = machine_config.touch_range;
    put_le16(rec->lcd_touch.lefttop.x, uint16_t(t.top_x));
    put_le16(rec->lcd_touch.lefttop.y, uint16_t(t.top_y));
    put_le16(rec->lcd_touch.rightbottom.x, uint16_t(t.bottom_x));
    put_le16(rec->lcd_touch.rightbottom.y, uint16_t(t.bottom_y));
    rec->LED_brightness = in_menu ? rec->lcd_param.bright : LED_BRIGHTNESS_OUTSIDE_MENU;
    rec->default_menu_lang = machine_config.sysmenu_lang_config.default_lang_no;
}

STATUS write_userset() {
    MACHINE_SETTING rec{};
    get_shipment_param(&rec);
    return store_record(USER_RECORD, &rec);
}

STATUS write_shipment() {
    MACHINE_SETTING rec{};
    get_shipment_param(&rec);
    return store_record(SHIPMENT_RECORD, &rec);
}

STATUS write_userset_contrast_brightness() {
    if (write_userset_contrast_brightness_flag == 0) return OK;
    load_touch_lcd_param();
    MACHINE_SETTING rec{};
    get_shipment_param(&rec);
    if (write_userset_contrast_brightness_flag & 0x02) {
        rec.lcd_param.bright = write_userset_brightness;
        rec.LED_brightness = write_userset_brightness;
        level_to_write = write_userset_brightness;
    } else {
        rec.LED_brightness = machine_info_brightness;
    }
    if (store_record(USER_RECORD, &rec) != OK) return NG;
    load_lcd_file(0);
    return OK;
}
