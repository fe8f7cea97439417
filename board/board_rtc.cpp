/*
 * Plays the real-time clock out of a small state file: nothing ticks here, and the time is worked
 * out at each read from the host's clock and a stored offset, or from the stored value alone while
 * the clock is held. The panel side goes through the descriptor from board_rtc_open and sees
 * injected errors, the battery flag and the counters. The host side opens the same file by path
 * for each call and works on the fields directly, so what a test writes there shows at the panel's
 * next request. Both sides share the field helpers and the calendar arithmetic.
 */
#include "board/board_rtc.h"

#include "board/board_devices.h"
#include "board/board_path.h"
#include "kernel/endian.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr std::string_view rtc_dev = "/dev/rtc0";

// These offsets must agree with the layout in board_rtc.h and stay within BOARD_RTC_STATE_BYTES;
// the last field takes bytes 40 to 43 of 48.
constexpr size_t OFF_OFFSET = 0;
constexpr size_t OFF_HELD = 8;
constexpr size_t OFF_BATTERY = 9;
constexpr size_t OFF_READ_ERR = 12;
constexpr size_t OFF_SET_ERR = 16;
constexpr size_t OFF_READS = 20;
constexpr size_t OFF_RECOVERS = 24;
constexpr size_t OFF_SETS = 28;
constexpr size_t OFF_SYS_OFFSET = 32;
constexpr size_t OFF_SYS_SETS = 40;

// Field access on the panel's open state file (through its mapping) or on
// one the host side opened by path (positioned I/O).
bool read_field(int fd, size_t off, void* data, size_t len) { return board_device_read(fd, off, data, len); }
bool write_field(int fd, size_t off, const void* data, size_t len) {
    return board_device_write(fd, off, data, len);
}

int64_t get_le64(const uint8_t* p) {
    return static_cast<int64_t>(static_cast<uint64_t>(get_le32(p)) | (static_cast<uint64_t>(get_le32(p + 4)) << 32));
}
// The shift is done on the unsigned value, so a negative offset splits cleanly: -1 becomes eight
// bytes of 0xFF, and get_le64 joins them to -1 again.
void put_le64(uint8_t* p, int64_t v) {
    put_le32(p, static_cast<uint32_t>(static_cast<uint64_t>(v)));
    put_le32(p + 4, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}

// On failure *v keeps the value the caller gave it.
bool read_i64(int fd, size_t off, int64_t* v) {
    uint8_t b[8];
    if (!read_field(fd, off, b, 8)) return false;
    *v = get_le64(b);
    return true;
}
bool write_i64(int fd, size_t off, int64_t v) {
    uint8_t b[8];
    put_le64(b, v);
    return write_field(fd, off, b, 8);
}
bool read_u32(int fd, size_t off, uint32_t* v) {
    uint8_t b[4];
    if (!read_field(fd, off, b, 4)) return false;
    *v = get_le32(b);
    return true;
}
bool write_u32(int fd, size_t off, uint32_t v) {
    uint8_t b[4];
    put_le32(b, v);
    return write_field(fd, off, b, 4);
}
bool read_u8(int fd, size_t off, uint8_t* v) { return read_field(fd, off, v, 1); }
bool write_u8(int fd, size_t off, uint8_t v) { return write_field(fd, off, &v, 1); }
bool count_up(int fd, size_t off) { return board_device_count(fd, off); }

int64_t host_seconds() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

// Civil date <-> days since 1970-01-01, in 64-bit arithmetic so that the
// stand-in holds years beyond 2038 on a 32-bit host as well.
int64_t days_from_civil(int64_t y, int m, int d) {
    // Years are counted from March, so that a leap day comes last and shifts no later month;
    // January and February belong to the year before.
    y -= m <= 2 ? 1 : 0;
    // Rounds down for negative years too, which keeps yoe within 0 to 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0, 31,
    // 61, 92 and so on.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years, 719468 the days from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 itself y is 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 -
    // 719468 gives 0.
    return era * 146097 + doe - 719468;
}
void civil_from_days(int64_t z, int64_t* y, int* m, int* d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 gives (146096 - 100 + 4 - 1) / 365 = 399, where leaving it out would give
    // year 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2 ? 1 : 0);
}
bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// mon0 indexes the table unchecked, so the caller must have limited it to 0-11.
int month_days(int mon0, int64_t year) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[mon0] + (mon0 == 1 && is_leap(year) ? 1 : 0);
}

// The kernel's check of a time handed to the RTC.
bool valid_rtc_time(const RTC_TIME& t) {
    // The month is checked before month_days uses it as an index. A leap second (60) is refused
    // further down.
    if (t.tm_year < 70 || t.tm_mon < 0 || t.tm_mon > 11) return false;
    if (t.tm_mday < 1 || t.tm_mday > month_days(t.tm_mon, int64_t(t.tm_year) + 1900)) return false;
    return t.tm_hour >= 0 && t.tm_hour < 24 && t.tm_min >= 0 && t.tm_min < 60 && t.tm_sec >= 0 && t.tm_sec < 60;
}

int64_t seconds_of(const RTC_TIME& t) {
    int64_t days = days_from_civil(int64_t(t.tm_year) + 1900, t.tm_mon + 1, t.tm_mday);
    return days * 86400 + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

void time_of(int64_t secs, RTC_TIME* t) {
    // Rounds down, so that rest stays within 0 to 86399: -1 second is day -1 with rest 86399,
    // which is 1969-12-31 23:59:59.
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rest = secs - days * 86400;
    int64_t y = 0;
    int m = 0, d = 0;
    civil_from_days(days, &y, &m, &d);
    t->tm_sec = static_cast<int>(rest % 60);
    t->tm_min = static_cast<int>(rest / 60 % 60);
    t->tm_hour = static_cast<int>(rest / 3600);
    t->tm_mday = d;
    t->tm_mon = m - 1;
    t->tm_year = static_cast<int>(y - 1900);
    // days % 7 can be as low as -6; adding 11 (4 for Thursday plus 7) keeps the sum positive. Day
    // 0 gives 4, day -1 gives 3.
    t->tm_wday = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    t->tm_yday = static_cast<int>(days - days_from_civil(y, 1, 1));
    t->tm_isdst = 0;
}

int rtc_read(int fd, RTC_TIME* tm) {
    uint32_t err = 0;
    uint8_t battery = 0, held = 0;
    int64_t offset = 0;
    if (!read_u32(fd, OFF_READ_ERR, &err) || !read_u8(fd, OFF_BATTERY, &battery) || !read_u8(fd, OFF_HELD, &held) ||
        !read_i64(fd, OFF_OFFSET, &offset))
        return -1;
    // An injected error wins over the battery flag, and neither kind of failure counts as a read
    // or touches *tm.
    if (err != 0) {
        errno = static_cast<int>(err);
        return -1;
    }
    if (battery != 0) {
        errno = EINVAL;
        return -1;
    }
    time_of(held ? offset : host_seconds() + offset, tm);
    count_up(fd, OFF_READS);
    return 0;
}

// Keeps the held state as it is, since that decides what the offset field means. With the host at
// 1000, setting 1600 stores 600 on a running clock and 1600 on a held one.
int rtc_set(int fd, const RTC_TIME* tm) {
    uint32_t err = 0;
    uint8_t held = 0;
    if (!read_u32(fd, OFF_SET_ERR, &err) || !read_u8(fd, OFF_HELD, &held)) return -1;
    if (err != 0) {
        errno = static_cast<int>(err);
        return -1;
    }
    if (!valid_rtc_time(*tm)) {
        errno = EINVAL;
        return -1;
    }
    int64_t secs = seconds_of(*tm);
    // The battery flag is cleared only once the new time is stored; if that write fails, a clock
    // that had lost its time goes on refusing reads.
    if (!write_i64(fd, OFF_OFFSET, held ? secs : secs - host_seconds()) || !write_u8(fd, OFF_BATTERY, 0)) return -1;
    count_up(fd, OFF_SETS);
    return 0;
}

// Host side: one open of the state file around a few field transfers.
struct state_file {
    int fd;
    // Opens without O_CREAT: until the state file exists, ok() is false and the host-side calls
    // fail.
    state_file() : fd(::open(board_path(rtc_dev).c_str(), O_RDWR | O_CLOEXEC)) {}
    ~state_file() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same descriptor a second time.
    state_file(const state_file&) = delete;
    state_file& operator=(const state_file&) = delete;
    bool ok() const { return fd >= 0; }
};

}  // namespace

int board_rtc_open(int /*flags*/) {
    // The panel opens the RTC read-only and still sets it through the
    // descriptor; the state file is always opened for reading and writing.
    return board_open_device(rtc_dev, O_RDWR);
}

int board_rtc_ioctl(int fd, unsigned long request, RTC_TIME* tm) {
    board_refresh_device(fd);
    switch (request) {
    case RTC_RD_TIME:
        if (tm == nullptr) break;
        return rtc_read(fd, tm);
    case RTC_SET_TIME:
        if (tm == nullptr) break;
        return rtc_set(fd, tm);
    // Only counted: the time and the battery flag stay as they are, and tm is ignored.
    case RTC_RECOVER:
        return count_up(fd, OFF_RECOVERS) ? 0 : -1;
    default:
        break;
    }
    errno = EINVAL;
    return -1;
}

int board_rtc_close(int fd) { return board_close_device(fd); }

int board_set_system_clock(const struct timespec* ts) {
    if (ts == nullptr) {
        errno = EINVAL;
        return -1;
    }
    state_file f;
    if (!f.ok()) return -1;
    // Whole seconds only; tv_nsec is dropped. The RTC's own offset is a separate field and does
    // not move.
    if (!write_i64(f.fd, OFF_SYS_OFFSET, static_cast<int64_t>(ts->tv_sec) - host_seconds())) return -1;
    return count_up(f.fd, OFF_SYS_SETS) ? 0 : -1;
}

bool board_rtc_create(bool replace) {
    return board_create_state_file(rtc_dev, BOARD_RTC_STATE_BYTES, 0, replace);
}

// Unlike the panel's rtc_set, this ignores an injected set error, leaves the set counter alone and
// chooses the held state itself.
bool board_rtc_set(const struct tm& tm, bool hold) {
    RTC_TIME t{tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon, tm.tm_year, 0, 0, 0};
    if (!valid_rtc_time(t)) return false;
    state_file f;
    if (!f.ok()) return false;
    int64_t secs = seconds_of(t);
    return write_u8(f.fd, OFF_HELD, hold ? 1 : 0) && write_i64(f.fd, OFF_OFFSET, hold ? secs : secs - host_seconds()) &&
           write_u8(f.fd, OFF_BATTERY, 0);
}

// Neither looks at the injected read error nor counts as a read, so a test can check the clock
// without changing what it measures.
bool board_rtc_get(struct tm* tm) {
    state_file f;
    if (!f.ok()) return false;
    uint8_t battery = 0, held = 0;
    int64_t offset = 0;
    if (!read_u8(f.fd, OFF_BATTERY, &battery) || !read_u8(f.fd, OFF_HELD, &held) ||
        !read_i64(f.fd, OFF_OFFSET, &offset) || battery != 0)
        return false;
    RTC_TIME t{};
    time_of(held ? offset : host_seconds() + offset, &t);
    *tm = {};
    tm->tm_sec = t.tm_sec;
    tm->tm_min = t.tm_min;
    tm->tm_hour = t.tm_hour;
    tm->tm_mday = t.tm_mday;
    tm->tm_mon = t.tm_mon;
    tm->tm_year = t.tm_year;
    tm->tm_wday = t.tm_wday;
    tm->tm_yday = t.tm_yday;
    return true;
}

// The offset is left in place, so putting the flag back to false brings back the earlier time,
// without a set.
bool board_rtc_set_battery_down(bool down) {
    state_file f;
    return f.ok() && write_u8(f.fd, OFF_BATTERY, down ? 1 : 0);
}

bool board_rtc_get_battery_down(bool* down) {
    state_file f;
    uint8_t v = 0;
    if (!f.ok() || !read_u8(f.fd, OFF_BATTERY, &v)) return false;
    *down = v != 0;
    return true;
}

bool board_rtc_fail_reads(int err) {
    state_file f;
    return f.ok() && write_u32(f.fd, OFF_READ_ERR, static_cast<uint32_t>(err));
}

bool board_rtc_fail_sets(int err) {
    state_file f;
    return f.ok() && write_u32(f.fd, OFF_SET_ERR, static_cast<uint32_t>(err));
}

bool board_rtc_counts(uint32_t* reads, uint32_t* recovers, uint32_t* sets) {
    state_file f;
    if (!f.ok()) return false;
    uint32_t r = 0, c = 0, s = 0;
    // All three are read before any is handed out, so a failure leaves the caller's values
    // untouched.
    if (!read_u32(f.fd, OFF_READS, &r) || !read_u32(f.fd, OFF_RECOVERS, &c) || !read_u32(f.fd, OFF_SETS, &s))
        return false;
    if (reads) *reads = r;
    if (recovers) *recovers = c;
    if (sets) *sets = s;
    return true;
}

bool board_system_clock_get(struct tm* tm, uint32_t* sets) {
    state_file f;
    if (!f.ok()) return false;
    int64_t offset = 0;
    uint32_t n = 0;
    if (!read_i64(f.fd, OFF_SYS_OFFSET, &offset) || !read_u32(f.fd, OFF_SYS_SETS, &n)) return false;
    // The panel sets the system clock from local time (mktime), so the
    // clock it set reads back as local time.
    time_t secs = static_cast<time_t>(host_seconds() + offset);
    if (tm != nullptr && ::localtime_r(&secs, tm) == nullptr) return false;
    if (sets != nullptr) *sets = n;
    return true;
}
