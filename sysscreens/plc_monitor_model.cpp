// The PLC monitor's model: device kinds and codes, address limits, the two
// address forms of X, Y, R and L, display styles, the rows of the easy,
// entry and forced monitors and the monitor's state. Main loop only.
#include <algorithm>
#include <array>
#include <cstdio>

#include "drivers/plc_driver.h"
#include "kernel/screen_links.h"
#include "plccom/device_ref.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"

namespace {

// Translates device kinds, addresses and display styles for the monitor screens and holds the
// state those screens share. Kinds and styles index two fixed tables, and an index outside them
// gets a fallback value. Screen values pass through the system-menu words, so a row's address or
// status is read and written there by word number. Address steps are made in a linear form: packed
// addresses are converted, moved with wrap-around and packed again. The list functions return a
// new position and leave storing it to the caller.
constexpr int SYSMENU_WORDS = 0xAF;
constexpr int FORMAT_WORD = 1;
constexpr int FORMAT_DWORD = 129;

struct KindInfo {
    uint8_t code;
    // Highest address in the form shown on screen. For the last four kinds that is packed digits,
    // 0x999F, and not a count; linear_max converts it before arithmetic.
    DWORD max;
};
// Indexed by DATA_TYPE 0-16.
constexpr std::array<KindInfo, 17> KIND_TABLE{{
    {38, 99999}, {39, 99999}, {40, 9999}, {41, 9999}, {42, 99999}, {162, 9999}, {166, 9999},
    {32, 9999}, {33, 9999}, {34, 9999}, {35, 9999}, {4, 9999}, {5, 9999},
    {0, 0x999F}, {1, 0x999F}, {2, 0x999F}, {3, 0x999F},
}};

struct StyleInfo {
    // Bytes per value; 4 makes the easy monitor advance two addresses per row.
    uint8_t size;
    uint8_t type;
    uint8_t digits;
};
// Indexed by STYLE_FORMAT 0-11.
constexpr std::array<StyleInfo, 12> STYLE_TABLE{{
    {2, 1, 5}, {2, 17, 6}, {4, 129, 10}, {4, 145, 11}, {2, 2, 4}, {4, 18, 8},
    {2, 4, 19}, {2, 5, 2}, {2, 32, 4}, {4, 16, 8}, {2, 1, 1}, {2, 1, 1},
}};

constexpr int EASY_ROW_WORD = 206;
constexpr int EASY_ROW_STRIDE = 3;

bool is_kind(int kind) { return kind >= 0 && kind < int(KIND_TABLE.size()); }

// The highest address of a kind in the form arithmetic works in.
long linear_max(int kind) {
    if (!is_kind(kind)) return 0;
    DWORD max = KIND_TABLE[size_t(kind)].max;
    return long(is_moni_bit_hex_kind(kind) ? conv_bit_addr_dec(max) : max);
}

}  // namespace

ENTRY_MONITOR entry_monitor{};
FORCED_BITS forced_bits{};
uint8_t entry_list_index = 0;
uint8_t forced_list_index = 0;
// The password check opens the next screen when it passes; escaping from password input returns to
// the back screen.
WORD plc_moni_back_scr = 0xFFFF;
WORD plc_moni_next_scr = 0xFFFF;
BOOL is_plc_set_pass = FALSE;
BOOL is_plc_opend = FALSE;
BOOL is_plc_8digit = FALSE;
BOOL is_plc_32digit = FALSE;
BOOL is_moni_no_update = FALSE;
MONI_DRAW_STAT moni_draw_stat = STAT_MONI_DRAW_NORMAL;

// Second number is a system-menu word, third its size in bytes. Entries 2 to 9 are the easy
// monitor's row addresses, so they must agree with EASY_ROW_WORD and EASY_ROW_STRIDE.
const MONI_INDEX_ENTRY plc_monitor_index[PLC_MONITOR_INDEX_NUM] = {
    {0, 196, 2},  {1, 298, 4},  {2, 206, 4},  {3, 209, 4},  {4, 212, 4},  {5, 215, 4},
    {6, 218, 4},  {7, 221, 4},  {8, 224, 4},  {9, 227, 4},  {10, 234, 4}, {11, 238, 4},
    {12, 242, 4}, {13, 246, 4}, {14, 250, 4}, {15, 254, 4}, {16, 258, 4}, {17, 262, 4},
};

DWORD get_moni_dword(DWORD addr) {
    DWORD v = 0;
    get_dev_sysmenu(SYSMENU_WORDS, addr, 4, FORMAT_DWORD, &v);
    return v;
}
void set_moni_dword(DWORD addr, DWORD v) { set_dev_sysmenu(SYSMENU_WORDS, addr, 4, FORMAT_DWORD, &v); }

uint8_t change_plc_mon_datatype(int kind) {
    if (!is_kind(kind)) return KIND_TABLE[DT_DEVICE].code;
    return KIND_TABLE[size_t(kind)].code;
}

// Reverse of change_plc_mon_datatype. The codes in the table are all different, so each kind
// survives the round trip; an unknown code becomes DT_DEVICE.
int change_plc_mon_datatype_for_machine(uint8_t code) {
    for (size_t k = 0; k < KIND_TABLE.size(); ++k) {
        if (KIND_TABLE[k].code == code) return int(k);
    }
    return DT_DEVICE;
}

int get_devaddr_max_min(int kind, DWORD* max, DWORD* min) {
    *min = 0;
    *max = is_kind(kind) ? KIND_TABLE[size_t(kind)].max : 0;
    return FORMAT_DWORD;
}

// Packed form to linear: three decimal digits of word number, then one hexadecimal digit of bit
// number. The subtractions reduce the digit weights 256 and 4096 to 160 and 1600. Example: 0x123F
// is 4671; 4671 - 18 * 96 - 1 * 960 = 1983, which is 123 * 16 + 15.
DWORD conv_bit_addr_dec(DWORD v) { return v - (v >> 8) * 96 - (v >> 12) * 960; }

// Inverse of conv_bit_addr_dec: 1983 gives word 123 and bit 15, packed as 0x123F. Word numbers
// above 999 do not fit the three decimal digits.
DWORD get_bit_addr_hex(DWORD linear) {
    const DWORD w = linear / 16;
    const DWORD b = linear % 16;
    DWORD v = (w / 100) * 16 + (w / 10) % 10;
    v = (v << 4) | (w % 10);
    return (v << 4) | b;
}

BOOL is_valid_bit_addr(DWORD addr) {
    WORD kind = 0;
    get_dev_sysmenu(SYSMENU_WORDS, 232, 2, FORMAT_WORD, &kind);
    if (!is_moni_bit_hex_kind(kind)) return TRUE;
    // The lowest digit is the bit number and may be 0 to F, so checking starts at the second:
    // 0x12F passes, 0x1A0 fails.
    for (int shift = 4; shift <= 12; shift += 4) {
        if (((addr >> shift) & 0xF) > 9) return FALSE;
    }
    return TRUE;
}

int get_devsize_from_styleval(int style) {
    return style >= 0 && style < int(STYLE_TABLE.size()) ? STYLE_TABLE[size_t(style)].size : 2;
}
int get_devtype_from_styleval(int style) {
    return style >= 0 && style < int(STYLE_TABLE.size()) ? STYLE_TABLE[size_t(style)].type : 1;
}
int get_devdigit_from_styleval(int style) {
    return style >= 0 && style < int(STYLE_TABLE.size()) ? STYLE_TABLE[size_t(style)].digits : 1;
}

int change_style_sysreg2common(int style) {
    if (style == 0) return BIN_STYLE;
    if (style == 2) return H1_STYLE;
    return US1_STYLE;
}

// Combines the three entered words into one address and stores it at word 298, where entry 1 of
// plc_monitor_index points.
void create_share_memory_index_dev() {
    WORD slot = 0, bank = 0, addr = 0;
    get_dev_sysmenu(SYSMENU_WORDS, 198, 2, FORMAT_WORD, &slot);
    get_dev_sysmenu(SYSMENU_WORDS, 199, 2, FORMAT_WORD, &bank);
    get_dev_sysmenu(SYSMENU_WORDS, 200, 2, FORMAT_WORD, &addr);
    DWORD v = create_share_memory_addr(slot, bank, addr);
    set_dev_sysmenu(SYSMENU_WORDS, 298, 4, FORMAT_DWORD, &v);
}

// Addresses one row covers: 8 for the kinds from T_DEVICE to L_DEVICE whatever the style,
// otherwise 2 for a four-byte style and 1 for a two-byte one. 0 reports an unusable style.
int get_easy_moni_step(int kind, int style) {
    if (kind >= T_DEVICE && kind <= L_DEVICE) return 8;
    if (style < 0 || style > BC2_STYLE) return 0;
    return get_devsize_from_styleval(style) == 4 ? 2 : 1;
}

DWORD move_moni_devaddr(DWORD addr, int kind, long delta) {
    const bool hex = is_moni_bit_hex_kind(kind);
    const long max = linear_max(kind);
    long v = long(hex ? conv_bit_addr_dec(addr) : addr) + delta;
    // Past either end the address continues from the other, wrapping once, so delta must stay
    // within one full range. Example: 0x999F is 15999 linear; plus 8 is 16007, which wraps to 7.
    if (v > max) v = v - max - 1;
    if (v < 0) v = max + v + 1;
    return hex ? get_bit_addr_hex(DWORD(v)) : DWORD(v);
}

void update_all_devaddr_easy_moni(DWORD addr, int kind, int style) {
    const int step = get_easy_moni_step(kind, style);
    DWORD v = addr;
    for (int row = 0; row < MONI_ROWS; ++row) {
        if (row > 0) {
            // With no usable step, every row receives the starting address.
            if (step == 0)
                std::puts("styleval e-moni setall err");
            else
                v = move_moni_devaddr(v, kind, step);
        }
        set_dev_sysmenu(SYSMENU_WORDS, DWORD(EASY_ROW_WORD + EASY_ROW_STRIDE * row), 4, FORMAT_DWORD, &v);
    }
}

int get_entry_list_index_down(int index, int entry_num) {
    if constexpr (MONI_ROWS == 1) {
        return index <= ENTRY_DEVICE_MAX - 2 && entry_num >= index + 1 ? index + 1 : index;
    }
    // Moves by three, and may land on the free position just after the last entry: from 24 with 27
    // entries it reaches 27, with 26 it stays. From 27 the move is cut to 29.
    if (index > 28 || entry_num < index + 3) return index;
    return index == 27 ? 29 : index + 3;
}

int get_entry_list_index_up(int index) {
    if (index <= 0) return index;
    if constexpr (MONI_ROWS == 1) return index - 1;
    // Undoes the shortened last move from 29 to 27; near the top, 1 or 2 goes to 0.
    return index == 29 ? 27 : std::max(index - 3, 0);
}

int get_forced_list_index_down(int index, int forced_num) {
    // The window of MONI_ROWS rows must end inside the array, and may show at most one free row
    // after the last entry.
    if (index > FORCED_DEVICE_MAX - MONI_ROWS - 1 || forced_num < index + MONI_ROWS) return index;
    return index + 1;
}

int get_forced_list_index_up(int index) { return index > 0 ? index - 1 : index; }

PLC_DEVICE make_moni_device(uint8_t type_code, DWORD addr) {
#ifndef PLC_IFACE_OLD
    return make_plc_device(0, type_code, addr, select_plc.model_idx, uint8_t(select_plc.plc_idx));
#else
    return make_plc_device(0xEE, type_code, addr);
#endif
}

BOOL get_forced_status_qv() {
    // The second bound keeps the loop inside the array even if forced_num is larger than it.
    for (int i = 0; i < forced_bits.forced_num && i < FORCED_DEVICE_MAX; ++i) {
        FORCED_STATUS s = forced_bits.forced_device[i].stat;
        if (s != FORCED_NONE && s != FORCED_ADD) return TRUE;
    }
    return FALSE;
}

void clear_forced_status() {
    for (int i = 0; i < forced_bits.forced_num && i < FORCED_DEVICE_MAX; ++i)
        forced_bits.forced_device[i].stat = FORCED_NONE;
}

void set_forced_status_free() {
    clear_forced_status();
    for (int row = 0; row < MONI_ROWS; ++row) {
        const DWORD word = DWORD(269 + 4 * row);
        WORD stat = 0;
        get_dev_sysmenu(SYSMENU_WORDS, word, 2, FORMAT_WORD, &stat);
        // A row waiting as FORCED_ADD keeps its status on screen, although clear_forced_status has
        // already reset every listed entry.
        if (stat == FORCED_ADD) continue;
        stat = FORCED_NONE;
        set_dev_sysmenu(SYSMENU_WORDS, word, 2, FORMAT_WORD, &stat);
    }
}

BOOL is_plc_monitor() {
    constexpr WORD MENU_SCREEN = 0xE500;
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        const uint8_t kind = get_plc_drv_model();
        if (kind != 6 && kind != 9 && kind != 11 && kind != 12) return FALSE;
        return get_screen_address(MENU_SCREEN) != nullptr ? TRUE : FALSE;
    } else {
#if PANEL_HAS_ETHERNET
        const uint8_t slot = select_plc.model_idx;
        const uint8_t kind = plc_drv_model_of(get_plc_driver(slot));
        if (kind != 6 && kind != 7 && kind != 9) return FALSE;
        if (get_screen_address(MENU_SCREEN) == nullptr) return FALSE;
        // The slot must be in range before it indexes plc_model_config below; the general models
        // are refused there even when their driver kind was accepted.
        if (slot >= PLC_MODEL_SLOT_MAX) return FALSE;
        const uint8_t model = machine_config.plc_model_config[slot].model;
        if (model == PLC_MODEL_GENERAL_24 || model == PLC_MODEL_GENERAL_25 || model == PLC_MODEL_GENERAL_26)
            return FALSE;
        return TRUE;
#else
        return FALSE;
#endif
    }
}

// Resets only drawing and error-message state; the password flags and the back and next screens
// keep their values.
STATUS init_plc_monitor_init_app() {
    switch_error_denbun = nullptr;
    is_moni_no_update = FALSE;
    moni_draw_stat = STAT_MONI_DRAW_NORMAL;
    return OK;
}
