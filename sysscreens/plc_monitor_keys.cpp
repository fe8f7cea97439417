// The PLC monitor's keys that open screens of their own: the value keyboard
// and the bit keys of a row or of the system register, the display-style
// keys, the device-type keys that open the device-setting screen and the
// storing of that setting, entering and leaving the monitor, and the bit
// switches the screen compiler binds to the rows. Main loop only.
#include <cstring>

#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_com.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_info_table.h"
#include "plccom/station_error.h"
#include "plccom/write_device.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/save_setting.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysmenu_entry.h"
#include "sysscreens/sysscreen_func.h"

uint8_t setting_dev_list_index = 0;

namespace {

constexpr WORD SCREEN_MENU = 0xE500;
constexpr WORD SCREEN_KEYBOARD = 0xE506;
constexpr WORD SCREEN_BITKEY = 0xE507;
constexpr WORD SCREEN_EASY = 0xE508;
constexpr WORD SCREEN_DEVSET = 0xE509;
constexpr WORD SCREEN_ENTRY = 0xE50A;
constexpr WORD SCREEN_FORCED = 0xE50B;

constexpr int FORMAT_WORD = 1;
constexpr int FORMAT_DWORD = 129;
// The bit keys' words of the 0xAE area: the value read, the value edited.
constexpr int BITKEY_AREA = 0xAE;
constexpr DWORD BITKEY_READ = 32;
constexpr DWORD BITKEY_EDIT = 33;
// Driver slots of the built-in ZB and ZB7 drivers.
constexpr int ZB_DRIVER_SLOT = 4;
constexpr int ZB7_DRIVER_SLOT = 5;
constexpr int STYLE_LAST = BC2_STYLE;

bool is_bit_kind(int kind) { return kind >= T_DEVICE && kind <= L_DEVICE; }

// A keyboard is not opened over a PLC communication error (class 0) or a
// class-11 error.
bool is_keyboard_blocked() {
    return (alarming_error & (word_mask_pattern[ERR_CLASS_PLC] | word_mask_pattern[ERR_CLASS_MONITOR])) != 0;
}

// The current value of a monitor device from the device cache.
DWORD read_moni_value(const PLC_DEVICE& dev, int bytes) {
    DWORD v = 0;
    set_index_refdata_moni();
    get_device_value(&dev, &v, bytes, 1, uint8_t(bytes == 4 ? FORMAT_DWORD : FORMAT_WORD));
    reset_index_refdata_moni();
    return v;
}

void open_monitor_screen(WORD next) {
    plc_moni_back_scr = curr_screen.screen_no;
    plc_moni_next_scr = next;
    set_change_screen(next);
}

// A PLC device of the easy row `row`: kind word 208 + 3 row, address word
// 206 + 3 row; of the entry row: words 236 + 4 row and 234 + 4 row.
PLC_DEVICE get_moni_dev_easy(int row) {
    return make_moni_device(change_plc_mon_datatype(sysmenu_word(DWORD(208 + 3 * row))),
                            get_moni_dword(DWORD(206 + 3 * row)));
}
PLC_DEVICE get_moni_dev_entry(int row) {
    return make_moni_device(change_plc_mon_datatype(sysmenu_word(DWORD(236 + 4 * row))),
                            get_moni_dword(DWORD(234 + 4 * row)));
}

// A style stored with a row: 10 (bit row) as 0 for word kinds, NO_STYLE
// for every bit kind.
WORD stored_style(int kind, WORD style) {
    if (kind > WL_DEVICE) return NO_STYLE;
    return style >= NO_STYLE ? WORD(US1_STYLE) : style;
}

// Shows the device-setting screen for an address, kind and style.
void open_devsetting(DWORD addr, WORD kind, WORD style) {
    // Over a pending PLC error the field is written twice so that its
    // display changes and is drawn again.
    if (is_moni_plc_error_pending()) set_moni_dword(305, addr - 1);
    set_moni_dword(305, addr);
    set_sysmenu_word(232, kind);
    set_sysmenu_word(233, style);
    set_change_screen(SCREEN_DEVSET);
}

STATUS open_entry_devsetting(uchar* entry, int row) {
    if (entry != nullptr) set_device_dev = get_entry_device(entry).device;
    setting_dev_list_index = uint8_t(row);
    const DWORD base = DWORD(234 + 4 * row);
    WORD kind = sysmenu_word(base + 2);
    WORD style = sysmenu_word(base + 3);
    if (kind == ADD_DEVICE) kind = DT_DEVICE;
    if (style >= NO_STYLE) style = US1_STYLE;
    open_devsetting(get_moni_dword(base), kind, style);
    return OK;
}

STATUS open_forced_devsetting(uchar* entry, int row) {
    if (entry != nullptr) set_device_dev = get_entry_device(entry).device;
    setting_dev_list_index = uint8_t(row);
    const DWORD base = DWORD(266 + 4 * row);
    WORD kind = sysmenu_word(base + 2);
    if (kind == ADD_DEVICE) kind = R_DEVICE;
    open_devsetting(get_moni_dword(base), kind, NO_STYLE);
    return OK;
}

// The style word named by the pressed switch steps: "up" goes to the
// previous style, "down" to the next, both wrapping within 0-9.
STATUS step_style(uchar* entry, int dir) {
    if (entry == nullptr) return OK;
    const DWORD word = get_entry_device(entry).device.dev_addr_org;
    int style = sysmenu_word(word);
    if (dir < 0)
        style = style <= 0 || style > STYLE_LAST ? STYLE_LAST : style - 1;
    else
        style = style >= STYLE_LAST ? 0 : style + 1;
    set_sysmenu_word(word, WORD(style));
    if (curr_screen.screen_no == SCREEN_EASY) {
        set_all_devaddr_easy_moni(get_moni_dword(206), sysmenu_word(208), style);
        mark_moni_rows_changed(206, 3);
    } else if (curr_screen.screen_no == SCREEN_ENTRY) {
        entry_monitor.entry_device[entry_list_index].style_format = STYLE_FORMAT(style);
        moni_draw_stat = STAT_MONI_DENBUN_RESET;
        mark_moni_rows_changed(234, 4);
        if (search_event_queue(EVENT_CHANGE_DEVICE) == 0) post_event(EVENT_CHANGE_DEVICE);
    }
    return OK;
}

// The selected PLC's station (the serial station 64 when it is on the PLC
// port, driver slot 0) takes the line.
void request_selected_station() {
#if PANEL_HAS_ETHERNET
    set_req_plc_index(select_plc.model_idx != 0 ? uint8_t(select_plc.plc_idx & 0xFF) : PLC_INFO_SERIAL);
    change_plc_com();
#endif
}

// Puts the station of the selected PLC on the line and its own driver
// slot back in charge.
void restore_plc_station() {
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        change_plc_drv(0);
    } else {
        request_selected_station();
        change_plc_drv(PLC_DRV_CURRENT_STATION);
    }
}

// The system menu's way into the monitor: the built-in driver of the
// family takes the line, then the monitor opens.
STATUS enter_monitor_with(int slot, bool request_station) {
    save_menu_setting();
    if constexpr (PANEL_MODEL != MODEL_QV350) {
        if (request_station) request_selected_station();
        change_plc_drv(slot);
    } else {
        (void)slot;
        (void)request_station;
    }
    if (token_mode == 0) token_mode = -1;
    change_plc_monitor_screen();
    return OK;
}

}  // namespace

BOOL is_moni_plc_error_pending() {
    return (alarming_error & word_mask_pattern[ERR_CLASS_PLC]) != 0 || is_retrying_send() ? TRUE : FALSE;
}

void mark_moni_rows_changed(DWORD first_word, int stride) {
    for (int row = 0; row < MONI_ROWS; ++row) {
#ifndef PLC_IFACE_OLD
        PLC_DEVICE w = make_plc_device(0, 0xAF, first_word + DWORD(stride * row), 0, 0);
#else
        PLC_DEVICE w = make_plc_device(0, 0xAF, first_word + DWORD(stride * row));
#endif
        set_device_changed(&w, 1);
    }
}

void set_all_devaddr_easy_moni(DWORD addr, int kind, int style) {
    update_all_devaddr_easy_moni(addr, kind, style);
    moni_draw_stat = STAT_MONI_DENBUN_RESET;
}

int change_plc_monitor_keyboard(const PLC_DEVICE* dev, int style) {
    if (is_keyboard_blocked()) return -1;
    set_device_dev = *dev;
    const int bytes = get_devsize_from_styleval(style);
    const DWORD v = read_moni_value(set_device_dev, bytes);
    const int type = bytes == 4 ? FORMAT_DWORD : FORMAT_WORD;
    set_dev_sysmenu(SYSMENU_DEV_WORDS_F, 202, bytes, type, &v);
    set_dev_sysmenu(SYSMENU_DEV_WORDS_F, 204, bytes, type, &v);
    open_monitor_screen(SCREEN_KEYBOARD);
    return 0;
}

int change_plc_monitor_bitkey(const PLC_DEVICE* dev) {
    if (is_keyboard_blocked()) return -1;
    set_device_dev = *dev;
    const WORD v = WORD(read_moni_value(set_device_dev, 2));
    set_dev_sysmenu(BITKEY_AREA, BITKEY_READ, 2, FORMAT_WORD, &v);
    set_dev_sysmenu(BITKEY_AREA, BITKEY_EDIT, 2, FORMAT_WORD, &v);
    open_monitor_screen(SCREEN_BITKEY);
    return 0;
}

int change_moni_key_from_easy(int row) {
    const WORD style = sysmenu_word(230);
    set_sysmenu_word(300, style);
    const PLC_DEVICE dev = get_moni_dev_easy(row);
    return change_plc_monitor_keyboard(&dev, style);
}

int change_moni_key_from_entry(int row) {
    const WORD style = sysmenu_word(DWORD(237 + 4 * row));
    set_sysmenu_word(300, style);
    const PLC_DEVICE dev = get_moni_dev_entry(row);
    return change_plc_monitor_keyboard(&dev, style);
}

int change_moni_key_from_sysreg(int style) {
    const PLC_DEVICE dev = make_moni_device(MONI_TYPE_SYSREG, sysmenu_word(196));
    set_sysmenu_word(300, WORD(style));
    if (style == BIN_STYLE) return change_plc_monitor_bitkey(&dev);
    return change_plc_monitor_keyboard(&dev, style);
}

void write_moni_keyboard_value(const uchar* v) {
    const WORD style = sysmenu_word(300);
    uchar value[4];
    std::memcpy(value, v, sizeof value);
    PLC_DEVICE dev = set_device_dev;
    set_write_device_(&dev, get_devsize_from_styleval(style), get_devtype_from_styleval(style), value, TRUE, FALSE);
    set_change_screen(plc_moni_back_scr);
}

bool is_moni_devaddr_ok(DWORD addr) {
    DWORD max = 0, min = 0;
    get_devaddr_max_min(sysmenu_word(232), &max, &min);
    return addr >= min && addr <= max && is_valid_bit_addr(addr);
}

STATUS push_system_register_value(uchar*) {
    change_moni_key_from_sysreg(change_style_sysreg2common(sysmenu_word(197)));
    return OK;
}

STATUS push_system_register_ent(uchar*) {
    beep_touch();
    WORD v = 0;
    get_dev_sysmenu(BITKEY_AREA, BITKEY_EDIT, 2, FORMAT_WORD, &v);
    PLC_DEVICE dev = set_device_dev;
    set_write_device_(&dev, 2, FORMAT_WORD, &v, TRUE, FALSE);
    set_change_screen(plc_moni_back_scr);
    return OK;
}

STATUS easy_monitor_change_devval1(uchar*) { return change_moni_key_from_easy(0) == 0 ? OK : NG; }
STATUS easy_monitor_change_devval2(uchar*) { return change_moni_key_from_easy(1) == 0 ? OK : NG; }
STATUS easy_monitor_change_devval3(uchar*) { return change_moni_key_from_easy(2) == 0 ? OK : NG; }
STATUS easy_monitor_change_devval4(uchar*) { return change_moni_key_from_easy(3) == 0 ? OK : NG; }
STATUS easy_monitor_change_devval5(uchar*) { return change_moni_key_from_easy(4) == 0 ? OK : NG; }
STATUS easy_monitor_change_devval6(uchar*) { return change_moni_key_from_easy(5) == 0 ? OK : NG; }
STATUS easy_monitor_change_devval7(uchar*) { return change_moni_key_from_easy(6) == 0 ? OK : NG; }
STATUS easy_monitor_change_devval8(uchar*) { return change_moni_key_from_easy(7) == 0 ? OK : NG; }
STATUS entry_monitor_change_devval1(uchar*) { return change_moni_key_from_entry(0) == 0 ? OK : NG; }
STATUS entry_monitor_change_devval2(uchar*) { return change_moni_key_from_entry(1) == 0 ? OK : NG; }
STATUS entry_monitor_change_devval3(uchar*) { return change_moni_key_from_entry(2) == 0 ? OK : NG; }
STATUS entry_monitor_change_devval4(uchar*) { return change_moni_key_from_entry(3) == 0 ? OK : NG; }
STATUS entry_monitor_change_devval5(uchar*) { return change_moni_key_from_entry(4) == 0 ? OK : NG; }
STATUS entry_monitor_change_devval6(uchar*) { return change_moni_key_from_entry(5) == 0 ? OK : NG; }
STATUS entry_monitor_change_devval7(uchar*) { return change_moni_key_from_entry(6) == 0 ? OK : NG; }
STATUS entry_monitor_change_devval8(uchar*) { return change_moni_key_from_entry(7) == 0 ? OK : NG; }

STATUS up_style_common(uchar* entry) { return step_style(entry, -1); }
STATUS down_style_common(uchar* entry) { return step_style(entry, 1); }

STATUS push_easy_monitor_device_type(uchar* entry) {
    if (entry != nullptr) set_device_dev = get_entry_device(entry).device;
    WORD style = sysmenu_word(230);
    if (style == NO_STYLE) style = US1_STYLE;
    open_devsetting(get_moni_dword(206), sysmenu_word(208), style);
    return OK;
}

STATUS push_entry_monitor_device_type1(uchar* e) { return open_entry_devsetting(e, 0); }
STATUS push_entry_monitor_device_type2(uchar* e) { return open_entry_devsetting(e, 1); }
STATUS push_entry_monitor_device_type3(uchar* e) { return open_entry_devsetting(e, 2); }
STATUS push_entry_monitor_device_type4(uchar* e) { return open_entry_devsetting(e, 3); }
STATUS push_entry_monitor_device_type5(uchar* e) { return open_entry_devsetting(e, 4); }
STATUS push_entry_monitor_device_type6(uchar* e) { return open_entry_devsetting(e, 5); }
STATUS push_entry_monitor_device_type7(uchar* e) { return open_entry_devsetting(e, 6); }
STATUS push_entry_monitor_device_type8(uchar* e) { return open_entry_devsetting(e, 7); }
STATUS push_forced_monitor_device_type1(uchar* e) { return open_forced_devsetting(e, 0); }
STATUS push_forced_monitor_device_type2(uchar* e) { return open_forced_devsetting(e, 1); }
STATUS push_forced_monitor_device_type3(uchar* e) { return open_forced_devsetting(e, 2); }
STATUS push_forced_monitor_device_type4(uchar* e) { return open_forced_devsetting(e, 3); }
STATUS push_forced_monitor_device_type5(uchar* e) { return open_forced_devsetting(e, 4); }
STATUS push_forced_monitor_device_type6(uchar* e) { return open_forced_devsetting(e, 5); }
STATUS push_forced_monitor_device_type7(uchar* e) { return open_forced_devsetting(e, 6); }
STATUS push_forced_monitor_device_type8(uchar* e) { return open_forced_devsetting(e, 7); }

STATUS push_devsetting_set(uchar*) {
    const WORD origin = get_before_dev_mon_screen();
    const DWORD addr = get_moni_dword(305);
    const int kind = sysmenu_word(232);
    const WORD style = stored_style(kind, sysmenu_word(233));
    const int row = setting_dev_list_index;
    const PLC_DEVICE dev = make_moni_device(change_plc_mon_datatype(kind), addr);
    if (origin == SCREEN_EASY) {
        set_all_devaddr_easy_moni(addr, kind, style);
        for (int r = 0; r < MONI_ROWS; ++r) set_sysmenu_word(DWORD(208 + 3 * r), WORD(kind));
        set_sysmenu_word(230, style);
    } else if (origin == SCREEN_ENTRY && row < 8 && entry_list_index + row < ENTRY_DEVICE_MAX) {
        const DWORD base = DWORD(234 + 4 * row);
        set_moni_dword(base, addr);
        set_sysmenu_word(base + 2, WORD(kind));
        set_sysmenu_word(base + 3, style);
        const int pos = entry_list_index + row;
        entry_monitor.entry_device[pos] = MONITOR_DEVICE{dev, STYLE_FORMAT(style)};
        if (pos >= entry_monitor.entry_num) ++entry_monitor.entry_num;
    } else if (origin == SCREEN_FORCED && row < 8 && forced_list_index + row < FORCED_DEVICE_MAX) {
        const DWORD base = DWORD(266 + 4 * row);
        set_moni_dword(base, addr);
        set_sysmenu_word(base + 2, WORD(kind));
        set_sysmenu_word(base + 3, FORCED_NONE);
        const int pos = forced_list_index + row;
        forced_bits.forced_device[pos] = FORCED_DEVICE{dev, FORCED_NONE};
        if (pos >= forced_bits.forced_num) ++forced_bits.forced_num;
    }
    set_change_screen(origin);
    return OK;
}

STATUS push_devsetting_esc(uchar*) {
    // The value keyboard and the bit keys serve the same Back: they return
    // to the monitor screen that opened them (monitor screens are not in
    // the screen history, so a plain "previous screen" would leave the
    // monitor).
    const WORD screen = curr_screen.screen_no;
    if (screen == SCREEN_KEYBOARD || screen == SCREEN_BITKEY) {
        set_change_screen(plc_moni_back_scr);
        return OK;
    }
    set_change_screen(get_before_dev_mon_screen());
    return OK;
}

void init_plc_monitor() {
    init_plc_monitor_data();
    init_plc_monitor_com_mng();
    plc_moni_back_scr = 0xFFFF;
}

void init_plc_monitor_data() {}

int change_plc_monitor_screen() {
    if (set_change_screen(SCREEN_MENU) != 0) return -1;
    init_plc_monitor();
    init_plc_monitor_device();
    return 0;
}

STATUS push_monimenu_esc(uchar*) {
    if (setsave_plc_monitor_setting() != 0) {
        raise_moni_error(0xF000);
        beep_on_error();
        return NG;
    }
    // Nothing of a password stays in memory once the operator has left.
    wipe_plc_monitor_secrets();
    clear_error_code();
    restore_plc_station();
    init_system_menu();
    beep_touch();
    set_change_prev_screen();
    return OK;
}

STATUS wakeup_zb_monitor_screen(uchar*) { return enter_monitor_with(ZB_DRIVER_SLOT, true); }
STATUS wakeup_zb7_monitor_screen(uchar*) { return enter_monitor_with(ZB7_DRIVER_SLOT, false); }

void change_monitor_switch_dev(PLC_DEVICE* dev) {
    const WORD screen = curr_screen.screen_no;
    if (dev == nullptr || (screen != SCREEN_EASY && screen != SCREEN_ENTRY)) return;
    if ((dev->dev_type & DEVTYPE_INTERNAL) != 0 || dev->dev_type != change_plc_mon_datatype(R_DEVICE)) return;
    // The placeholder's address holds the row (above bit 3) and the bit.
    const DWORD row = dev->dev_addr_org >> 3;
    const DWORD bit = dev->dev_addr_org & 7;
    if (row >= 8) return;
    const bool easy = screen == SCREEN_EASY;
    const int kind = sysmenu_word(easy ? DWORD(208 + 3 * row) : DWORD(236 + 4 * row));
    if (!is_bit_kind(kind)) return;
    DWORD addr = get_moni_dword(easy ? DWORD(206 + 3 * row) : DWORD(234 + 4 * row));
    if (is_moni_bit_hex_kind(kind)) addr = conv_bit_addr_dec(addr);
    dev->dev_type = change_plc_mon_datatype(kind);
    dev->dev_addr_org = addr + bit;
}
