// Real-time clock: reading with summer time, setting, the battery check at
// start-up and the operating system's clock.
#include "kernel/rtc.h"

#include "board/board_rtc.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"
#include "store/machine_config.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

int rtc_fd = -1;
int rtc_battery_low = 0;

namespace {
constexpr const char* rtc_device = "/dev/rtc0";

// The last good reading and how many readings succeeded so far.
RTC_TIME rtc_last{};
uint32_t rtc_read_cnt = 0;
// The operating system's clock is set from every 100,000th reading.
constexpr uint32_t os_clock_readings = 100000;

#if PANEL_MODEL == MODEL_QV350
// After a reading at second 19, 39 or 59 the RTC is left alone for 1.1 s:
// 1000 ms with the kept reading, then 100 ms with its second advanced.
enum { RTC_READ_NORMAL, RTC_READ_HOLD, RTC_READ_ADVANCED };
int rtc_read_step = RTC_READ_NORMAL;
TIMER_ID rtc_read_timer = -1;
#endif

struct tm tm_of(const RTC_TIME& t) {
    struct tm tm {};
    tm.tm_sec = t.tm_sec;
    tm.tm_min = t.tm_min;
    tm.tm_hour = t.tm_hour;
    tm.tm_mday = t.tm_mday;
    tm.tm_mon = t.tm_mon;
    tm.tm_year = t.tm_year;
    tm.tm_wday = t.tm_wday;
    tm.tm_yday = t.tm_yday;
    tm.tm_isdst = t.tm_isdst;
    return tm;
}

void fill_datetime(DATETIME* dt, const RTC_TIME& t) {
    dt->tm_sec = static_cast<uint8_t>(t.tm_sec);
    dt->tm_min = static_cast<uint8_t>(t.tm_min);
    dt->tm_hour = static_cast<uint8_t>(t.tm_hour);
    dt->tm_mday = static_cast<uint8_t>(t.tm_mday);
    dt->tm_mon = static_cast<uint8_t>(t.tm_mon + 1);
    dt->tm_year = static_cast<uint8_t>(t.tm_year - 100);
    dt->tm_wday = static_cast<uint8_t>(t.tm_wday);
}

int summer_area() { return machine_config.various_config.summer_time; }

// One summer-time area: the months and day offsets of its two transition
// Sundays (the Sunday lies in days offset + 1 to offset + 7) and the
// standard-time hours of the changes.
struct SUMMER_RULE {
    int start_mon, start_ofs, start_hour;
    int end_mon, end_ofs, end_hour;
};

bool summer_rule_of(int st_area, int year, SUMMER_RULE* rule) {
    switch (st_area) {
    case 1:
        // The old rule held up to 2006: first Sunday of April to the last
        // Sunday of October; since then the second Sunday of March to the
        // first Sunday of November.
        if (year == 6)
            *rule = {4, 0, 2, 10, 24, 1};
        else
            *rule = {3, 7, 2, 11, 0, 1};
        return true;
    case 2:
        *rule = {3, 24, 1, 10, 24, 0};
        return true;
    case 3:
        *rule = {3, 24, 2, 10, 24, 2};
        return true;
    default:
        return false;
    }
}
}  // namespace

STATUS init_rtc() {
    // Runs once at start-up; a second call (a new board root in a test)
    // starts over without leaking the first descriptor.
    if (rtc_fd >= 0) board_rtc_close(rtc_fd);
    rtc_battery_low = 0;
    rtc_last = RTC_TIME{};
    rtc_read_cnt = 0;
#if PANEL_MODEL == MODEL_QV350
    if (rtc_read_timer != -1) kill_timer(rtc_read_timer);
    rtc_read_timer = -1;
    rtc_read_step = RTC_READ_NORMAL;
#endif
    rtc_fd = board_rtc_open(O_RDONLY);
    if (rtc_fd < 0) put_message("open(%s): %s", rtc_device, strerror(errno));
    return OK;
}

STATUS start_rtc() {
    init_rtc();
    init_timer();
    start_timer();
    return OK;
}

BOOL is_rtc_down() {
    RTC_TIME t{};
    if (board_rtc_ioctl(rtc_fd, RTC_RD_TIME, &t) == 0 || errno != EINVAL) return FALSE;
    rtc_battery_low = 1;
    DATETIME def{};
    def.tm_year = 14;
    def.tm_mon = 1;
    def.tm_mday = 1;
    def.tm_wday = 3;
    set_rtc_time(&def);
    return TRUE;
}

STATUS run_rtc(int mode) {
    BOOL down = is_rtc_down();
    if (down || mode == 1) {
        init_systime_values();
        init_systime();
    }
    return OK;
}

STATUS check_rtc_running() { return rtc_fd == -1 ? NG : OK; }

STATUS init_systime() { return set_rtc(&machine_info.systime); }

STATUS set_systime_from_rtc() {
    get_rtc_time(&machine_info.systime);
    addisp_smtime(summer_area());
    return OK;
}

void get_rtc_time(DATETIME* datetime) {
#if PANEL_MODEL == MODEL_QV350
    if (rtc_read_step == RTC_READ_HOLD) {
        if (is_expired_timer(rtc_read_timer)) {
            if (rtc_last.tm_sec <= 58) ++rtc_last.tm_sec;
            rtc_read_timer = start_expire_timer(TIMER_ONESHOT, 100);
            rtc_read_step = rtc_read_timer == -1 ? RTC_READ_NORMAL : RTC_READ_ADVANCED;
        }
        fill_datetime(datetime, rtc_last);
        return;
    }
    if (rtc_read_step == RTC_READ_ADVANCED) {
        if (!is_expired_timer(rtc_read_timer)) {
            fill_datetime(datetime, rtc_last);
            return;
        }
        rtc_read_timer = -1;
        rtc_read_step = RTC_READ_NORMAL;
    }
#endif
    RTC_TIME t{};
    if (board_rtc_ioctl(rtc_fd, RTC_RD_TIME, &t) != 0) {
        // The chip's recovery request; the previous reading stands.
        board_rtc_ioctl(rtc_fd, RTC_RECOVER, nullptr);
    } else {
#if PANEL_MODEL == MODEL_QV350
        // This RTC can come up a century ahead: take it back and store the
        // corrected time.
        if (t.tm_year >= 200) {
            t.tm_year -= 100;
            t.tm_wday = get_wday(t.tm_year - 100, t.tm_mon + 1, t.tm_mday);
            if (board_rtc_ioctl(rtc_fd, RTC_SET_TIME, &t) == 0) {
                struct tm tm = tm_of(t);
                set_os_system_time(&tm);
            }
        }
#endif
        rtc_last = t;
        if (rtc_read_cnt % os_clock_readings == 0) {
            struct tm tm = tm_of(rtc_last);
            set_os_system_time(&tm);
        }
        ++rtc_read_cnt;
#if PANEL_MODEL == MODEL_QV350
        if (rtc_last.tm_sec == 19 || rtc_last.tm_sec == 39 || rtc_last.tm_sec == 59) {
            rtc_read_timer = start_expire_timer(TIMER_ONESHOT, 1000);
            if (rtc_read_timer != -1) rtc_read_step = RTC_READ_HOLD;
        }
#endif
    }
    fill_datetime(datetime, rtc_last);
}

STATUS set_rtc(DATETIME* datetime) {
    if (machine_config.clock_config.refer.setting == 1)
        adset_smtime(summer_area());
    else
        set_rtc_time(datetime);
    set_systime_from_rtc();
    return OK;
}

void set_rtc_time(const DATETIME* datetime) {
    RTC_TIME t{};
    t.tm_sec = datetime->tm_sec;
    t.tm_min = datetime->tm_min;
    t.tm_hour = datetime->tm_hour;
    t.tm_mday = datetime->tm_mday;
    t.tm_mon = datetime->tm_mon - 1;
    t.tm_year = datetime->tm_year + 100;
    t.tm_wday = datetime->tm_wday;
    if (board_rtc_ioctl(rtc_fd, RTC_SET_TIME, &t) != 0) return;
    struct tm tm = tm_of(t);
    set_os_system_time(&tm);
}

void set_os_system_time(struct tm* tm) {
    struct timespec ts {};
    ts.tv_sec = mktime(tm);
    ts.tv_nsec = 0;
    board_set_system_clock(&ts);
}

STATUS set_rtc_memcom(DATETIME* datetime) {
    DATETIME& t = machine_info.systime;
    t.tm_year = datetime->tm_year;
    t.tm_mon = datetime->tm_mon;
    t.tm_mday = datetime->tm_mday;
    t.tm_hour = datetime->tm_hour;
    t.tm_min = datetime->tm_min;
    t.tm_sec = datetime->tm_sec;
    t.tm_wday = get_wday(t.tm_year, t.tm_mon, t.tm_mday);
    adset_smtime(summer_area());
    return OK;
}

uchar get_wday(int year, int mon, int mday) {
    static constexpr int T[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int y = 2000 + year - (mon < 3 ? 1 : 0);
    // A month outside 1-12 (a damaged clock area) must not index past T.
    int m = mon >= 1 && mon <= 12 ? mon : 1;
    int w = (y + y / 4 - y / 100 + y / 400 + T[m - 1] + mday) % 7;
    return static_cast<uchar>(w < 0 ? w + 7 : w);
}

BOOL is_summer_time(int st_area, int useway) {
    if (st_area == 0 || machine_config.clock_config.refer.setting != 1) return FALSE;
    const DATETIME& t = machine_info.systime;
    SUMMER_RULE r{};
    if (!summer_rule_of(st_area, t.tm_year, &r)) return FALSE;
    int mon = t.tm_mon, wday = t.tm_wday, hour = t.tm_hour;

    if (mon > r.start_mon && mon < r.end_mon) return TRUE;
    if (mon == r.start_mon) {
        int d = t.tm_mday - r.start_ofs;
        if (d > 7) return TRUE;
        if (d >= 1) {
            if (wday == 0) return hour >= r.start_hour + (useway == 1 ? 1 : 0) ? TRUE : FALSE;
            return d - wday > 0 ? TRUE : FALSE;
        }
    }
    if (mon == r.end_mon) {
        int e = t.tm_mday - r.end_ofs;
        if (e <= 0) return TRUE;
        if (e <= 7) {
            if (wday == 0) return hour < r.end_hour ? TRUE : FALSE;
            return e - wday <= 0 ? TRUE : FALSE;
        }
    }
    return FALSE;
}

STATUS addisp_smtime(int st_area) {
    if (!is_summer_time(st_area, 0)) return OK;
    DATETIME& t = machine_info.systime;
    if (t.tm_hour < 23) {
        ++t.tm_hour;
        return OK;
    }
    t.tm_hour = 0;
    t.tm_wday = static_cast<uint8_t>(t.tm_wday >= 6 ? 0 : t.tm_wday + 1);
    bool short_month = t.tm_mon == 4 || t.tm_mon == 6 || t.tm_mon == 9 || t.tm_mon == 11;
    if (t.tm_mday == 31 || (t.tm_mday == 30 && short_month)) {
        t.tm_mday = 1;
        ++t.tm_mon;
    } else {
        ++t.tm_mday;
    }
    return OK;
}

STATUS adset_smtime(int st_area) {
    DATETIME t = machine_info.systime;
    if (is_summer_time(st_area, 1)) {
        if (t.tm_hour >= 1) {
            --t.tm_hour;
        } else {
            t.tm_hour = 23;
            t.tm_wday = static_cast<uint8_t>(t.tm_wday == 0 ? 6 : t.tm_wday - 1);
            if (t.tm_mday == 1) {
                bool after_short = t.tm_mon == 5 || t.tm_mon == 7 || t.tm_mon == 10 || t.tm_mon == 12;
                t.tm_mday = after_short ? 30 : 31;
                --t.tm_mon;
            } else {
                --t.tm_mday;
            }
        }
    }
    set_rtc_time(&t);
    return OK;
}

STATUS reset_rtc() { return OK; }
STATUS set_rtc_correctval() { return OK; }
STATUS reset_rtc_correctval() { return OK; }
STATUS set_rtc_24hour() { return OK; }
