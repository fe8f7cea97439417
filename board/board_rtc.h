// Host stand-in for the board's battery-backed real-time clock "/dev/rtc0"
// and for setting the operating system's clock.
//
// The clock runs on the host's time plus a stored offset, so it advances as
// a real RTC does; a test can hold it still at a given time instead. Times
// are kept as seconds since 1970 of a broken-down time read as UTC, so the
// host's time zone never enters.
//
// State file layout (little-endian, one positioned transfer per field):
//   0  int64  RTC offset: running, RTC = host time + offset;
//             held, the RTC stands at this many seconds
//   8  u8     1: held (the RTC does not advance)
//   9  u8     1: the battery ran down and the RTC lost its time; every read
//             fails with EINVAL until the time is set again
//  10  u16    spare
//  12  u32    errno every read fails with (0: reads work)
//  16  u32    errno every set fails with (0: sets work)
//  20  u32    successful reads
//  24  u32    recovery requests (0x7012) seen
//  28  u32    successful sets
//  32  int64  system-clock offset: what setting the operating system's
//             clock would have changed (system clock = host time + offset)
//  40  u32    system-clock sets
//  44  u32    spare
// A new file holds a running RTC on host time with a good battery.
#pragma once

#include <cstdint>
#include <ctime>

// The RTC driver's time record: nine ints as the kernel's RTC requests
// carry them (month 0-11, years since 1900).
typedef struct _RTC_TIME {
    int tm_sec;
    int tm_min;
    int tm_hour;
    int tm_mday;
    int tm_mon;
    int tm_year;
    int tm_wday;
    int tm_yday;
    int tm_isdst;
} RTC_TIME;
static_assert(sizeof(RTC_TIME) == 36);

constexpr unsigned long RTC_RD_TIME = 0x80247009;  // read the time into an RTC_TIME
constexpr unsigned long RTC_SET_TIME = 0x4024700A; // set the time from an RTC_TIME
constexpr unsigned long RTC_RECOVER = 0x7012;      // the RTC chip's private recovery request (no argument)

constexpr size_t BOARD_RTC_STATE_BYTES = 48;

// Panel side, in place of open/ioctl/close on "/dev/rtc0". board_rtc_open
// returns a descriptor or -1 (errno set). board_rtc_ioctl returns 0, or -1
// with errno: EINVAL for an unknown request, a null record, a time the RTC
// cannot hold (as the kernel checks it: years from 1970, month 0-11, a day
// of that month, hour, minute and second in range) or a read while the
// battery is down; the injected errno; or the error of the state transfer.
int board_rtc_open(int flags);
int board_rtc_ioctl(int fd, unsigned long request, RTC_TIME* tm);
int board_rtc_close(int fd);

// In place of clock_settime(CLOCK_REALTIME, ts): the host clock is left
// alone; the offset is recorded in the RTC's state file. Returns 0, or -1
// with errno.
int board_set_system_clock(const struct timespec* ts);

// Host side, for tools and tests. Return false when the state file cannot
// be used.
bool board_rtc_create(bool replace);
// Sets the RTC to a broken-down time (`tm` as struct tm: month 0-11, years
// since 1900; weekday and day of year ignored) and clears the battery flag.
// With `hold` the RTC stands still there, else it runs on from it.
bool board_rtc_set(const struct tm& tm, bool hold);
// The RTC's current time; false also while the battery is down.
bool board_rtc_get(struct tm* tm);
bool board_rtc_set_battery_down(bool down);
bool board_rtc_get_battery_down(bool* down);
// Makes every read (or set) fail with `err` (0 ends it).
bool board_rtc_fail_reads(int err);
bool board_rtc_fail_sets(int err);
bool board_rtc_counts(uint32_t* reads, uint32_t* recovers, uint32_t* sets);
// The system clock as the panel last set it (host time plus the recorded
// offset), and how often it was set.
bool board_system_clock_get(struct tm* tm, uint32_t* sets);
