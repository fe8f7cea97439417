// Clock data: the panel clock (machine_info.systime) for clock parts, and
// the PLC clock areas that set the RTC or receive the panel clock.
#pragma once

#include "kernel/types.h"

// Clock-part type codes: bit 7 asks for a leading blank instead of a
// leading zero; the other bits select the field.
inline constexpr uint8_t CLOCK_TYPE_BLANK = 0x80;
inline constexpr uint8_t CLOCK_TYPE_YEAR = 0;
inline constexpr uint8_t CLOCK_TYPE_MON = 1;
inline constexpr uint8_t CLOCK_TYPE_MDAY = 2;
inline constexpr uint8_t CLOCK_TYPE_HOUR = 3;
inline constexpr uint8_t CLOCK_TYPE_MIN = 4;
inline constexpr uint8_t CLOCK_TYPE_SEC = 5;
inline constexpr uint8_t CLOCK_TYPE_WDAY_NAME = 8;
inline constexpr uint8_t CLOCK_TYPE_MON_NAME = 17;
inline constexpr uint8_t CLOCK_TYPE_HOUR12 = 19;

// Month names by month number (index 0 stands for no month) and weekday
// names from Sunday.
extern const char* const mon_name[13];
extern const char* const week_name[7];

// PLC clock area in packed-BCD bytes (high nibble tens, low nibble units).
typedef struct _CLOCKTIME {
    uint8_t tm_sec;
    uint8_t tm_min;
    uint8_t tm_hour;
    uint8_t tm_mday;
    uint8_t tm_mon;
    uint8_t tm_year; // two digits
    uint8_t tm_wday;
    uint8_t tm_dmy;  // spare, written 0
} PACKED CLOCKTIME;
static_assert(sizeof(CLOCKTIME) == 8);

// PLC clock area in seven 16-bit words, least significant byte first.
typedef struct _CLOCKTIME_ZB7 {
    uint8_t tm_year[2]; // two digits
    uint8_t tm_mon[2];
    uint8_t tm_mday[2];
    uint8_t tm_hour[2];
    uint8_t tm_min[2];
    uint8_t tm_sec[2];
    uint8_t tm_wday[2];
} PACKED CLOCKTIME_ZB7;
static_assert(sizeof(CLOCKTIME_ZB7) == 14);

// The clock-reference and clock-output setting that selects the seven-word
// layout; other values (but the ones that switch the function off) select
// the BCD layout.
inline constexpr uint8_t CLOCK_SETTING_WORDS = 2;

// The field a clock-part type selects (bit 7 ignored): 0 year, 1 and 17
// month, 2 day, 3 and 19 hour (24-hour value), 4 minute, 5 second, 8
// weekday; -1 for any other code.
int16_t get_clock_value(uint8_t type);
// `last` differs from the field the type selects; false for codes that
// select no field.
BOOL is_clock_changed(uint8_t type, int16_t last);
// The field as text, in one static buffer valid until the next call.
const char* get_clockstring(uint8_t type);

// Sets the RTC from a PLC clock area as read (seven words for clock
// reference setting 2, else BCD bytes); every field is forced into range.
// Returns 0.
STATUS set_rtc_from_device(const void* dev_clock);
// The panel clock in the layout of the clock-output setting, in a static
// buffer refilled on every call: 14 bytes (setting 2) or 8.
const void* get_output_clock();
// Queues the forced write of the output buffer to the clock-output device.
// Returns 0.
STATUS set_output_clock();
