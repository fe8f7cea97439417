// Pure rules of the settings, clock and LCD adjustment screens: the IPv4
// setting check, the own unit number's range and stepping, the clock
// fields' stepping and the nearest-minute adjustment, and the LCD value
// limits. Nothing here touches a device, file or the hardware, so the
// handlers (set_screen.cpp, clock_screen.cpp) stay thin. Any thread.
#pragma once

#include <cstdint>

#include "kernel/lcd.h"
#include "kernel/model.h"
#include "kernel/types.h"

// ---- IPv4 setting ---------------------------------------------------------------

// Error codes of the IPv4 check; they go to error class 8.
inline constexpr errcd_t ERRCD_IPV4_ADDRESS = 0x1100;
inline constexpr errcd_t ERRCD_IPV4_MASK = 0x1101;
inline constexpr errcd_t ERRCD_IPV4_GATEWAY = 0x1102;
inline constexpr errcd_t ERRCD_IPV4_PORT = 0x1103;
inline constexpr int ERR_CLASS_SETTING = 8;

// The IPv4 words of the settings screen: octets first octet first.
typedef struct _IPV4_INPUT {
    bool dhcp;
    uint8_t address[4];
    uint8_t mask[4];
    uint8_t gateway[4];
    uint32_t port;
} IPV4_INPUT;

// 0 when the setting may be taken, else the error code of the first field
// that is refused.
errcd_t check_ipv4(const IPV4_INPUT& in);
// A subnet-mask octet the mask check accepts.
bool is_valid_mask_octet(uint8_t octet);

// ---- own unit number ------------------------------------------------------------

// Range of the own unit number by the configured PLC model: 24-26 0-63,
// 114 1-247, every other model 0-31.
int get_unit_max(uint8_t model);
int get_unit_min(uint8_t model);
// The 4-character unit-number text of words 21-22 and its value: model 114
// decimal with the first of four digits blank; others two digits and two
// blanks (a character below "0" counts as 0).
int parse_unit_text(uint8_t model, const char text[4]);
void format_unit_text(uint8_t model, int value, char text[4]);
// One step up or down, wrapping at the model's range.
int step_unit_num(uint8_t model, int value, bool up);

// ---- clock fields ----------------------------------------------------------------

// The clock words of the clock screen; year 0-99.
typedef struct _CLOCK_FIELDS {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
} CLOCK_FIELDS;

// One step of a field through lo..hi, wrapping at both ends. A value
// outside the range (a word written from elsewhere) steps back into it: up
// from outside gives lo, down from outside gives hi.
int step_wrap(int value, int lo, int hi, bool up);
// Three-letter month name; "###" for 0 and every value above 12.
const char* get_month_name(int month);
// Moves the fields to the nearest whole minute with the carries into hour,
// day, month and year (February 29 in years divisible by 4).
void adjust_clock_fields(CLOCK_FIELDS* f);

// ---- LCD values -------------------------------------------------------------------

inline constexpr int CONTRAST_SHOWN_MAX = 127;
inline constexpr int VCOM_MAX = 127;
// The brightness working value: 0-255, on QV350 0-63.
inline constexpr int LCD_BRIGHT_MAX = PANEL_MODEL == MODEL_QV350 ? 63 : 255;
// The user brightness screen's levels 0-14.
inline constexpr int USER_BRIGHT_MAX = 14;
// The backlight level a user level lights: QV350 drives one LED with 64
// levels, which the 15 user levels spread over (4 x level + 7); the other
// panels take the user level itself. And back: the user level a backlight
// level is shown with (the nearest level at or below it, within 0-14).
int get_user_brightness_led(int level);
int get_user_brightness_of_led(int led);
// value + d limited to 0..max.
int limit_lcd_value(int value, int d, int max);
// The backlight level a brightness working value is shown with: the
// backlight has BRIGHTNESS_MAX + 1 levels, a working value above the top
// level lights as the top level (as the stored LCD files read it back).
int get_backlight_level(int bright_val);
