// Pure rules of the settings, clock and LCD adjustment screens.
#include "sysscreens/set_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

// Decides whether entered network settings may be taken and works out the next value of stepped
// fields, keeping no state between calls. The IPv4 check tests its fields in order and stops at
// the first refusal, so one error code is reported at a time. A unit number goes from text to
// value, through the wrapping step and back to text, with the PLC model choosing range and layout.
// The clock adjustment carries from minute to hour to day, and from there into month and year.
constexpr std::array<uint8_t, 9> MASK_OCTETS = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

int octet_sum(const uint8_t o[4]) { return o[0] + o[1] + o[2] + o[3]; }
bool is_all_or_none(const uint8_t o[4]) {
    const int sum = octet_sum(o);
    return sum == 0 || sum == 4 * 255;
}
bool is_bad_host(const uint8_t o[4]) { return o[3] == 0 || o[3] == 255 || is_all_or_none(o); }

// The mask must be contiguous ones from the top: a first octet of 0x80 or
// more, every octet after a full one a mask octet, every octet after a
// partial one zero, and not all ones. The first octet is held to the mask
// octets too: a first octet such as 0x81 would otherwise let the octets
// behind it pass as if it were full.
bool is_valid_mask(const uint8_t m[4]) {
    if (m[0] < 0x80 || !is_valid_mask_octet(m[0])) return false;
    for (int i = 1; i < 4; ++i) {
        if (m[i - 1] == 0xFF) {
            if (!is_valid_mask_octet(m[i])) return false;
        } else if (m[i] != 0) {
            return false;
        }
    }
    return m[3] != 0xFF;
}

bool is_valid_gateway(const IPV4_INPUT& in) {
    if (octet_sum(in.gateway) == 0) return true;  // no gateway
    // Address and gateway must lie in the same subnet. With a mask octet of 0xF0, octets 18 and 30
    // both reduce to 16 and match, while 33 reduces to 32 and is refused.
    for (int i = 0; i < 4; ++i)
        if ((in.address[i] & in.mask[i]) != (in.gateway[i] & in.mask[i])) return false;
    return true;
}

int digit_or_zero(char c) { return c < '0' ? 0 : c - '0'; }

constexpr std::array<const char*, 13> MONTH_NAMES = {"###", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool is_30_day_month(int month) { return month == 4 || month == 6 || month == 9 || month == 11; }

void next_month(CLOCK_FIELDS* f) {
    if (f->month < 12) {
        ++f->month;
    } else {
        f->month = 1;
        f->year = f->year >= 99 ? 0 : f->year + 1;
    }
}

void next_day(CLOCK_FIELDS* f) {
    bool month_end = false;
    if (f->month == 2 && f->day == 28) {
        // Year 0 counts as a leap year here, so February 28 goes on to 29; in year 1 it rolls over
        // to March 1.
        if (f->year % 4 == 0) {
            f->day = 29;
            return;
        }
        month_end = true;
    } else if (f->month == 2 && f->day == 29) {
        month_end = true;
    } else if (is_30_day_month(f->month) && f->day == 30) {
        month_end = true;
    } else if (f->day >= 31) {
        month_end = true;
    }
    if (month_end) {
        f->day = 1;
        next_month(f);
    } else {
        ++f->day;
    }
}

}  // namespace

bool is_valid_mask_octet(uint8_t octet) {
    return std::find(MASK_OCTETS.begin(), MASK_OCTETS.end(), octet) != MASK_OCTETS.end();
}

errcd_t check_ipv4(const IPV4_INPUT& in) {
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        // QV350 does not look at the dhcp flag, and an all-zero gateway is refused here, unlike on
        // the other panels.
        if (is_bad_host(in.address)) return ERRCD_IPV4_ADDRESS;
        if (is_all_or_none(in.mask)) return ERRCD_IPV4_MASK;
        if (is_bad_host(in.gateway)) return ERRCD_IPV4_GATEWAY;
        if (in.port < 1025 || in.port > 32767 || in.port == 9090) return ERRCD_IPV4_PORT;
        return 0;
    } else {
        // DHCP skips the address, mask and gateway tests, but the port is still checked.
        if (!in.dhcp) {
            if (is_bad_host(in.address)) return ERRCD_IPV4_ADDRESS;
            if (!is_valid_mask(in.mask)) return ERRCD_IPV4_MASK;
            if (!is_valid_gateway(in)) return ERRCD_IPV4_GATEWAY;
        }
        if (in.port <= 1023 || in.port > 0xFFFE || in.port == 9090) return ERRCD_IPV4_PORT;
        return 0;
    }
}

int get_unit_max(uint8_t model) {
    if (model == 24 || model == 25 || model == 26) return 63;
    if (model == 114) return 247;
    return 31;
}

int get_unit_min(uint8_t model) { return model == 114 ? 1 : 0; }

int parse_unit_text(uint8_t model, const char text[4]) {
    if (model == 114) {
        int v = 0;
        // Characters other than digits are skipped, so the leading blank does no harm: " 047"
        // gives 47.
        for (int i = 0; i < 4; ++i)
            if (text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i] - '0');
        return v;
    }
    return digit_or_zero(text[0]) * 10 + digit_or_zero(text[1]);
}

void format_unit_text(uint8_t model, int value, char text[4]) {
    if (model == 114) {
        char buf[8];
        // The clamp guarantees exactly four digits for the 4-byte copy, which takes no terminator.
        // 7 becomes "0007" and then " 007".
        std::snprintf(buf, sizeof buf, "%04d", std::clamp(value, 0, 9999));
        std::memcpy(text, buf, 4);
        text[0] = ' ';
        return;
    }
    const int v = std::clamp(value, 0, 99);
    text[0] = char('0' + v / 10);
    text[1] = char('0' + v % 10);
    text[2] = ' ';
    text[3] = ' ';
}

int step_unit_num(uint8_t model, int value, bool up) {
    return step_wrap(value, get_unit_min(model), get_unit_max(model), up);
}

int step_wrap(int value, int lo, int hi, bool up) {
    // The top value and values outside the range share one result: in 0..31, both 31 and 40 step
    // up to 0.
    if (up) return value >= lo && value < hi ? value + 1 : lo;
    return value > lo && value <= hi ? value - 1 : hi;
}

const char* get_month_name(int month) { return month >= 1 && month <= 12 ? MONTH_NAMES[size_t(month)] : MONTH_NAMES[0]; }

void adjust_clock_fields(CLOCK_FIELDS* f) {
    const bool round_up = f->second >= 30;
    f->second = 0;
    // The seconds are already cleared, so 29 seconds just drop away. At 23:59:30 on December 31 of
    // year 99 the carries run through to 00:00:00 on January 1 of year 0.
    if (!round_up) return;
    if (f->minute < 59) {
        ++f->minute;
        return;
    }
    f->minute = 0;
    if (f->hour < 23) {
        ++f->hour;
        return;
    }
    f->hour = 0;
    next_day(f);
}

int get_user_brightness_led(int level) {
    if constexpr (PANEL_MODEL == MODEL_QV350) return 4 * level + 7;
    return level;
}

int get_user_brightness_of_led(int led) {
    // The division rounds down: backlight level 40 gives (40 - 7) / 4 = 8, and user level 8 lights
    // 39.
    if constexpr (PANEL_MODEL == MODEL_QV350) led = led < 7 ? 0 : (led - 7) / 4;
    return std::clamp(led, 0, USER_BRIGHT_MAX);
}

int limit_lcd_value(int value, int d, int max) { return std::clamp(value + d, 0, max); }

int get_backlight_level(int bright_val) { return std::clamp(bright_val, 0, BRIGHTNESS_MAX); }
