// Clock values for clock parts, and the PLC clock areas.
#include "store/clock_data.h"

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/rtc.h"
#include "plccom/device_work.h"
#include "plccom/write_device.h"
#include "store/machine_config.h"

#include <cstdio>
#include <cstring>

// Translates the panel clock between its fields in machine_info.systime, short display text and
// the two PLC layouts, BCD bytes or 16-bit words. Clock parts use get_clock_value through
// is_clock_changed to detect a change and get_clockstring for the text. set_rtc_from_device brings
// a PLC clock in, while set_output_clock sends the panel clock out from a buffer that
// get_output_clock fills. Text and output live in static buffers, so each new call overwrites the
// earlier result.
const char* const mon_name[13] = {"###", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const week_name[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {
// Room for three characters and the terminator, enough for the names in the tables.
char clock_str[4];
CLOCKTIME clock_out;
CLOCKTIME_ZB7 clock_out_zb7;

// The data type the clock areas are written with: text, so that the bytes
// reach the PLC in the order they stand in the buffer.
constexpr int CLOCK_DATA_TYPE = 5;

// Reads 0x59 as 59; an invalid 0x1F becomes 25, which is why the caller still limits the range.
int from_bcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
// Holds for 0 to 99, two decimal digits: 59 becomes 0x59.
uint8_t to_bcd(int v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

void set_text(const char* s) {
    std::strncpy(clock_str, s, sizeof clock_str - 1);
    // strncpy writes no terminator when the text fills the space it is given.
    clock_str[sizeof clock_str - 1] = '\0';
}
}  // namespace

int16_t get_clock_value(uint8_t type) {
    const DATETIME& t = machine_info.systime;
    // Drops the leading-blank bit, so 0x83 selects the hour just like 3.
    switch (type & 0x7F) {
    case CLOCK_TYPE_YEAR:
        return t.tm_year;
    case CLOCK_TYPE_MON:
    case CLOCK_TYPE_MON_NAME:
        return t.tm_mon;
    case CLOCK_TYPE_MDAY:
        return t.tm_mday;
    case CLOCK_TYPE_HOUR:
    case CLOCK_TYPE_HOUR12:
        return t.tm_hour;
    case CLOCK_TYPE_MIN:
        return t.tm_min;
    case CLOCK_TYPE_SEC:
        return t.tm_sec;
    case CLOCK_TYPE_WDAY_NAME:
        return t.tm_wday;
    default:
        return -1;
    }
}

BOOL is_clock_changed(uint8_t type, int16_t last) {
    int16_t now = get_clock_value(type);
    // An unknown type must be caught here, or its -1 would differ from the last value and count as
    // a change.
    if (now == -1) return FALSE;
    return now != last ? TRUE : FALSE;
}

const char* get_clockstring(uint8_t type) {
    const DATETIME& t = machine_info.systime;
    // For the value 7 this gives " 7" with the blank bit set and "07" without it.
    const char* form = (type & CLOCK_TYPE_BLANK) ? "%2d" : "%02d";
    switch (type & 0x7F) {
    case CLOCK_TYPE_YEAR:
    case CLOCK_TYPE_MON:
    case CLOCK_TYPE_MDAY:
    case CLOCK_TYPE_HOUR:
    case CLOCK_TYPE_MIN:
    case CLOCK_TYPE_SEC:
        std::snprintf(clock_str, sizeof clock_str, form, get_clock_value(type));
        break;
    case CLOCK_TYPE_HOUR12: {
        int hour = t.tm_hour;
        // Hour 0 and hour 12 both show as 12, since the remainder would give 0; 13 shows as 1 and
        // 23 as 11. No morning or afternoon mark is added.
        hour = (hour == 0 || hour == 12) ? 12 : hour % 12;
        std::snprintf(clock_str, sizeof clock_str, form, hour);
        break;
    }
    case CLOCK_TYPE_WDAY_NAME:
        // Keeps a weekday outside the name table from being used as an index; three blanks keep
        // the width of a name.
        if (t.tm_wday >= 7) {
            put_message("illegal wday data (%d)", t.tm_wday);
            set_text("   ");
        } else {
            set_text(week_name[t.tm_wday]);
        }
        break;
    case CLOCK_TYPE_MON_NAME:
        // Month 0 passes this test and shows the "###" entry.
        if (t.tm_mon >= 13) {
            put_message("illegal mon data (%d)", t.tm_mon);
            set_text("   ");
        } else {
            set_text(mon_name[t.tm_mon]);
        }
        break;
    default:
        put_message("get_clockstring: illegal type [%d]", type & 0xFF);
        set_text("  ");
        break;
    }
    return clock_str;
}

STATUS set_rtc_from_device(const void* dev_clock) {
    const auto* p = static_cast<const uint8_t*>(dev_clock);
    DATETIME t{};
    if (machine_config.clock_config.refer.setting == CLOCK_SETTING_WORDS) {
        // Fetches word i from its two bytes, so the PLC buffer needs no 16-bit alignment.
        auto word = [p](int i) { return static_cast<int>(get_le16(p + 2 * i)); };
        // Values out of range wrap instead of being refused: month 14 becomes 1, and month 13
        // becomes 0, which is raised to 1 further down.
        t.tm_mon = static_cast<uint8_t>(word(1) % 13);
        t.tm_mday = static_cast<uint8_t>(word(2) & 0x1F);
        // The remainder also accepts a four-digit year: 2024 is stored as 24.
        t.tm_year = static_cast<uint8_t>(word(0) % 100);
        t.tm_hour = static_cast<uint8_t>(word(3) % 24);
        t.tm_min = static_cast<uint8_t>(word(4) % 60);
        t.tm_sec = static_cast<uint8_t>(word(5) % 60);
        t.tm_wday = static_cast<uint8_t>(word(6) % 7);
    } else {
        // No digit check: a nibble above 9 just counts as its value.
        t.tm_mon = static_cast<uint8_t>(from_bcd(p[4]) % 13);
        // The mask keeps 1 to 31 unchanged and turns 32 into 0; whether the month has that day is
        // not checked.
        t.tm_mday = static_cast<uint8_t>(from_bcd(p[3]) & 0x1F);
        t.tm_year = static_cast<uint8_t>(from_bcd(p[5]) % 100);
        t.tm_hour = static_cast<uint8_t>(from_bcd(p[2]) % 24);
        t.tm_min = static_cast<uint8_t>(from_bcd(p[1]) % 60);
        t.tm_sec = static_cast<uint8_t>(from_bcd(p[0]) % 60);
        t.tm_wday = static_cast<uint8_t>(from_bcd(p[6]) % 7);
    }
    // Wrapping, or an area still holding zeros, can leave month or day at 0, which no date has, so
    // both are raised to 1 before the RTC is set.
    if (t.tm_mon == 0) t.tm_mon = 1;
    if (t.tm_mday == 0) t.tm_mday = 1;
    set_rtc(&t);
    return OK;
}

const void* get_output_clock() {
    const DATETIME& t = machine_info.systime;
    // set_output_clock picks its byte count by the same test; both must change together, or the
    // length would not fit the buffer returned.
    if (machine_config.clock_config.output.setting == CLOCK_SETTING_WORDS) {
        put_le16(clock_out_zb7.tm_year, t.tm_year);
        put_le16(clock_out_zb7.tm_mon, t.tm_mon);
        put_le16(clock_out_zb7.tm_mday, t.tm_mday);
        put_le16(clock_out_zb7.tm_hour, t.tm_hour);
        put_le16(clock_out_zb7.tm_min, t.tm_min);
        put_le16(clock_out_zb7.tm_sec, t.tm_sec);
        put_le16(clock_out_zb7.tm_wday, t.tm_wday);
        return &clock_out_zb7;
    }
    clock_out.tm_sec = to_bcd(t.tm_sec);
    clock_out.tm_min = to_bcd(t.tm_min);
    clock_out.tm_hour = to_bcd(t.tm_hour);
    clock_out.tm_mday = to_bcd(t.tm_mday);
    clock_out.tm_mon = to_bcd(t.tm_mon);
    clock_out.tm_year = to_bcd(t.tm_year);
    clock_out.tm_wday = to_bcd(t.tm_wday);
    clock_out.tm_dmy = 0;
    return &clock_out;
}

STATUS set_output_clock() {
    CLOCK_OUTPUT& out = machine_config.clock_config.output;
    // Gives 14 bytes for the word layout and 8 for BCD.
    int bytes = out.setting == CLOCK_SETTING_WORDS ? int(sizeof(CLOCKTIME_ZB7)) : int(sizeof(CLOCKTIME));
    // Forced: the clock goes out even while a PLC error is pending.
    set_write_device_(&out.device, bytes, CLOCK_DATA_TYPE, get_output_clock(), TRUE, FALSE);
    return OK;
}
