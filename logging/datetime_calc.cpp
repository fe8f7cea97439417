/*
 * Turns dates into a running day total and back, and carries times of day field by field, so that
 * sample times can be moved, multiplied and divided across day, month and year ends. add_datetime,
 * sub_datetime and get_next_time pack a unit and count into a DATA_LOG_TIME and hand over to their
 * detail forms; the next sample time comes from a quotient followed by a multiple. The file-change
 * tests walk day by day towards the system time and add what they find to the area's commit_cnt in
 * data_log_status. The sampling timers share one id array, which init_data_logging_time_lib has to
 * fill before a timer is started or checked.
 */
#include "logging/datetime_calc.h"

#include <array>

#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/timer_mng.h"
#include "logging/logging_schedule.h"

TIMER_ID data_logging_timer_id[DATA_LOG_AREA_MAX];

namespace {

constexpr std::array<int, 12> nouru = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<int, 12> uruu = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Lengths of the four years of each cycle, starting with 2005.
constexpr std::array<int, 4> year_days = {365, 365, 365, 366};
// The epoch follows a leap year, so the leap year is the last of each four-year cycle. year_days
// and the division in daytotal both depend on this and would have to change with it.
constexpr int EPOCH_YEAR = 2005;

const std::array<int, 12>& month_table(int year) { return year % 4 == 0 ? uruu : nouru; }

// The add and subtract steps clear their buffer before they read the input date, so a pointer they
// returned must not be passed straight back to the same operation: it would read zeros. Nested
// operations fill several buffers; get_next_time also overwrites next_detail_buf, mul_detail_buf
// and interval_sec_buf.
DATETIME add_detail_buf;
DATETIME sub_detail_buf;
DATETIME interval_sec_buf;
DATETIME mul_detail_buf;
DATETIME mul_buf;
DATETIME next_detail_buf;
DATETIME next_buf;

// The amount that puts `count` into the byte of its unit; false for an
// unknown unit.
bool amount_of(int unit, int count, DATA_LOG_TIME* amount) {
    *amount = {};
    const auto byte = static_cast<uint8_t>(count);
    switch (unit) {
    case DATETIME_UNIT_SEC: amount->sec = byte; return true;
    case DATETIME_UNIT_MIN: amount->min = byte; return true;
    case DATETIME_UNIT_HOUR: amount->hour = byte; return true;
    default: return false;
    }
}

// A unit code no setting can hold: an internal fault that stops the panel.
void stop_on_unit(int unit) {
    put_message("data logging: unit type %d is not supported.", unit);
    set_backlight(1);
    pause_plc(nullptr);
}

// `date` moved by `days` days (the year stored back as years since 2000).
void move_days(DATETIME* out, const DATETIME& date, int days) {
    int y = 0, m = 0, d = 0;
    dayAdd2(&y, &m, &d, date.tm_year + 2000, date.tm_mon, date.tm_mday, days);
    out->tm_year = static_cast<uint8_t>(y - 2000);
    out->tm_mon = static_cast<uint8_t>(m);
    out->tm_mday = static_cast<uint8_t>(d);
}

// Field-by-field addition with carries; all sums are unsigned bytes.
void add_fields(DATETIME* out, const DATETIME& date, uint8_t hour, uint8_t min, uint8_t sec, int extra_days) {
    *out = {};
    uint8_t s = static_cast<uint8_t>(date.tm_sec + sec);
    uint8_t carry = 0;
    if (s >= 60) {
        carry = static_cast<uint8_t>(s / 60);
        s = static_cast<uint8_t>(s % 60);
    }
    uint8_t mi = static_cast<uint8_t>(carry + date.tm_min + min);
    carry = 0;
    if (mi >= 60) {
        carry = static_cast<uint8_t>(mi / 60);
        mi = static_cast<uint8_t>(mi % 60);
    }
    uint8_t h = static_cast<uint8_t>(carry + date.tm_hour + hour);
    // A sum of 24 hours or more becomes whole days. Adding 24 hours to 10:00 gives 34, that is one
    // day and 10:00 again, which is how count_days steps to the same time on the next day.
    int days = 0;
    if (h >= 24) {
        days = h / 24;
        h = static_cast<uint8_t>(h % 24);
    }
    out->tm_sec = s;
    out->tm_min = mi;
    out->tm_hour = h;
    move_days(out, date, days + extra_days);
}

// Widened to 64 bits because mul_time_detail multiplies the result by a sample count before
// narrowing it.
int64_t seconds_of(const DATA_LOG_TIME& t) { return int64_t(t.hour) * 3600 + int64_t(t.min) * 60 + t.sec; }

bool later(const DATETIME& a, const DATETIME& b) { return compare_time(&a, &b) == COMPARE_LEFT_LARGE; }

DATETIME midnight(const DATETIME& d) {
    DATETIME m = d;
    m.tm_hour = m.tm_min = m.tm_sec = 0;
    return m;
}

// The day loop of the file-change counts: from d, one day at a time (at
// most 365), while the system time is later than the next day.
void count_days(DATETIME d, const DATA_LOG_COMMIT& commit, DATA_LOG_STATUS& st) {
    const DATETIME& now = machine_info.systime;
    for (int i = 0; i < 365; ++i) {
        const DATETIME d2 = *add_datetime(&d, DATETIME_UNIT_HOUR, 24);
        // Strictly later: a day that ends exactly at the system time is not counted yet.
        if (!later(now, d2)) break;
        // For a monthly commit only steps into another month count. From 30 January 00:00 to 2
        // February 10:00 three steps are taken, giving 3 for daily but 1 for monthly.
        if (commit.unit_type == COMMIT_UNIT_DAILY ? d2.tm_mday != d.tm_mday : d2.tm_mon != d.tm_mon) ++st.commit_cnt;
        d = d2;
    }
}

bool is_calendar_commit(const DATA_LOG_COMMIT& commit) {
    return commit.unit_type == COMMIT_UNIT_DAILY || commit.unit_type == COMMIT_UNIT_MONTHLY;
}

}  // namespace

COMPARE_RESULT compare_time(const DATETIME* a, const DATETIME* b) {
    // Ordered from the most significant field down, so the first difference decides. The weekday
    // is left out, since calculated dates carry 0 there and would otherwise differ from clock
    // dates.
    const uint8_t av[] = {a->tm_year, a->tm_mon, a->tm_mday, a->tm_hour, a->tm_min, a->tm_sec};
    const uint8_t bv[] = {b->tm_year, b->tm_mon, b->tm_mday, b->tm_hour, b->tm_min, b->tm_sec};
    for (size_t i = 0; i < sizeof av; ++i) {
        if (av[i] > bv[i]) return COMPARE_LEFT_LARGE;
        if (av[i] < bv[i]) return COMPARE_LEFT_SMALL;
    }
    return COMPARE_SAME;
}

int daytotal(int year, int month, int day) {
    const int years = year - EPOCH_YEAR;
    // 1461 is the length of a four-year cycle. The remaining years of a cycle are all ordinary
    // ones, and a leap day in the current year comes in through the month table: 2008-12-31 gives
    // 3 * 365 + 366 = 1461, and 2009-01-01 gives 1462.
    int total = years / 4 * 1461 + years % 4 * 365;
    const auto& table = month_table(year);
    for (int m = 1; m < month && m <= 12; ++m) total += table[static_cast<size_t>(m - 1)];
    return total + day;
}

int dayDiff2(int y1, int m1, int d1, int y2, int m2, int d2) { return daytotal(y2, m2, d2) - daytotal(y1, m1, d1); }

int dayAdd2(int* y, int* m, int* d, int y1, int m1, int d1, int n) {
    const int start = daytotal(y1, m1, d1);
    int rest = start + n;
    int year = EPOCH_YEAR;
    // Strips whole years while the rest exceeds the current one; equality stays, as it is 31
    // December. A total of 1462 loses 365, 365, 365 and 366 and ends as day 1 of 2009. The search
    // only runs forward from 2005, so start + n has to be at least 1.
    for (size_t i = 0; rest > year_days[i % 4]; ++i) {
        rest -= year_days[i % 4];
        ++year;
    }
    const auto& table = month_table(year);
    int month = 1;
    while (month < 12 && rest > table[static_cast<size_t>(month - 1)]) {
        rest -= table[static_cast<size_t>(month - 1)];
        ++month;
    }
    *y = year;
    *m = month;
    *d = rest;
    return start;
}

DATETIME* add_datetime_detail(const DATETIME* date, const DATA_LOG_TIME* amount) {
    add_fields(&add_detail_buf, *date, amount->hour, amount->min, amount->sec, 0);
    return &add_detail_buf;
}

// Signed fields let a negative difference show as a borrow from the next larger field. 00:00:10
// minus 30 seconds gives second 40, minute 59 and hour 23, with one day left for move_days to take
// off.
DATETIME* sub_datetime_detail(const DATETIME* date, const DATA_LOG_TIME* amount) {
    sub_detail_buf = {};
    // The data-logging parts subtract one interval or 24 hours; a larger
    // field borrows as often as needed rather than leaving a field out of
    // range.
    int s = date->tm_sec - amount->sec;
    int borrow = 0;
    while (s < 0) {
        s += 60;
        ++borrow;
    }
    int mi = date->tm_min - (borrow + amount->min);
    borrow = 0;
    while (mi < 0) {
        mi += 60;
        ++borrow;
    }
    int h = date->tm_hour - (borrow + amount->hour);
    int days = 0;
    while (h < 0) {
        h += 24;
        ++days;
    }
    sub_detail_buf.tm_sec = static_cast<uint8_t>(s);
    sub_detail_buf.tm_min = static_cast<uint8_t>(mi);
    sub_detail_buf.tm_hour = static_cast<uint8_t>(h);
    move_days(&sub_detail_buf, *date, -days);
    return &sub_detail_buf;
}

DATETIME* add_datetime(const DATETIME* date, int unit, int count) {
    DATA_LOG_TIME amount;
    if (!amount_of(unit, count, &amount)) {
        stop_on_unit(unit);
        // The caller still gets a defined result after the stop: the unchanged date, with the
        // weekday at 0 as in a normal result.
        add_detail_buf = *date;
        add_detail_buf.tm_wday = 0;
        return &add_detail_buf;
    }
    return add_datetime_detail(date, &amount);
}

DATETIME* sub_datetime(const DATETIME* date, int unit, int count) {
    DATA_LOG_TIME amount;
    if (!amount_of(unit, count, &amount)) {
        stop_on_unit(unit);
        sub_detail_buf = *date;
        sub_detail_buf.tm_wday = 0;
        return &sub_detail_buf;
    }
    return sub_datetime_detail(date, &amount);
}

int add_datetime_milli(const DATETIME* srce, int srce_milli, int add_milli, DATETIME* result, int* result_milli) {
    // 900 ms plus 250 ms is 1150, so one second is added and 150 ms remain. The sum must not be
    // negative, because the seconds are passed on unsigned.
    const int s = srce_milli + add_milli;
    *result_milli = s % 1000;
    *result = *add_interval_sec(srce, static_cast<uint32_t>(s / 1000));
    return 0;
}

int sub_datetime_milli(const DATETIME* srce, int srce_milli, int sub_milli, DATETIME* result, int* result_milli) {
    const int d = srce_milli - sub_milli;
    if (d >= 0) {
        *result = *srce;
        *result_milli = d % 1000;
        return 0;
    }
    const int x = -d;
    // Rounds the missing time up to whole seconds, and the milliseconds then give back the excess.
    // For 200 ms minus 1500 ms, x is 1300: two seconds are taken off and 700 ms remain. When x is
    // an exact multiple of 1000, the outer remainder turns 1000 ms into 0.
    const int secs = (x + 999) / 1000;
    DATETIME r = *srce;
    // The seconds field is one byte, so a long span is taken off in steps of at most 59 seconds;
    // 130 seconds go as 59, 59 and 12.
    for (int left = secs; left > 0; left -= 59) {
        const DATA_LOG_TIME step{0, 0, static_cast<uint8_t>(left > 59 ? 59 : left)};
        r = *sub_datetime_detail(&r, &step);
    }
    *result = r;
    *result_milli = (1000 - x % 1000) % 1000;
    return 0;
}

DATETIME* add_interval_sec(const DATETIME* date, uint32_t seconds) {
    // Splitting off days, hours and minutes first keeps the byte sums in add_fields small, at most
    // 119 for valid times. 90061 seconds become 1 day and 01:01:01.
    const uint32_t days = seconds / 86400;
    const uint32_t rest = seconds % 86400;
    add_fields(&interval_sec_buf, *date, static_cast<uint8_t>(rest / 3600), static_cast<uint8_t>(rest / 60 % 60),
               static_cast<uint8_t>(rest % 60), static_cast<int>(days));
    return &interval_sec_buf;
}

DATETIME* mul_time_detail(const DATETIME* date, const DATA_LOG_TIME* interval, int cnt) {
    // A negative count is held at 0, so the result is never earlier than date.
    const int64_t secs = (cnt < 0 ? 0 : int64_t(cnt)) * seconds_of(*interval);
    mul_detail_buf = *add_interval_sec(date, static_cast<uint32_t>(secs));
    return &mul_detail_buf;
}

DATETIME* mul_datetime(const DATETIME* date, int unit, int count, int cnt) {
    int64_t mult = 0;
    switch (unit) {
    case DATETIME_UNIT_SEC: mult = 1; break;
    case DATETIME_UNIT_MIN: mult = 60; break;
    case DATETIME_UNIT_HOUR: mult = 3600; break;
    default:
        stop_on_unit(unit);
        mul_buf = *date;
        mul_buf.tm_wday = 0;
        return &mul_buf;
    }
    // Works on the full count rather than a one-byte field, so 300 seconds stay 300 here.
    const int64_t secs = int64_t(count) * cnt * mult;
    mul_buf = *add_interval_sec(date, static_cast<uint32_t>(secs < 0 ? 0 : secs));
    return &mul_buf;
}

int divide_time_detail(const DATETIME* from, const DATETIME* to, const DATA_LOG_TIME* interval) {
    const int64_t days = dayDiff2(from->tm_year + 2000, from->tm_mon, from->tm_mday, to->tm_year + 2000, to->tm_mon,
                                  to->tm_mday);
    const int64_t hours = days * 24 + to->tm_hour - from->tm_hour;
    // Only fields down to the interval's smallest used unit take part. With a one-hour interval,
    // 08:00 to 10:45 counts as 10 - 8 = 2. The zero test guards the hour division; the later
    // divisors cannot be 0, because minutes or seconds are set by then.
    if (interval->sec == 0 && interval->min == 0) {
        if (interval->hour == 0) return 0;
        return static_cast<int>(hours / interval->hour);
    }
    const int64_t minutes = hours * 60 + to->tm_min - from->tm_min;
    if (interval->sec == 0) return static_cast<int>(minutes / (int64_t(interval->hour) * 60 + interval->min));
    return static_cast<int>((minutes * 60 + to->tm_sec - from->tm_sec) / seconds_of(*interval));
}

int divide_time(const DATETIME* from, const DATETIME* to, int unit, int count) {
    DATA_LOG_TIME amount;
    // Unlike the functions that answer a date, an unknown unit gives 0 here without stopping the
    // panel.
    if (!amount_of(unit, count, &amount)) return 0;
    return divide_time_detail(from, to, &amount);
}

DATETIME* get_next_time_detail(const DATETIME* start, const DATA_LOG_TIME* interval, const DATETIME* now) {
    // The added 1 moves past a point that equals now: from 08:00 every 15 minutes, now 08:30 gives
    // a quotient of 2 and the answer 08:45.
    next_detail_buf = *mul_time_detail(start, interval, divide_time_detail(start, now, interval) + 1);
    return &next_detail_buf;
}

DATETIME* get_next_time(const DATETIME* start, int unit, int count, const DATETIME* now) {
    DATA_LOG_TIME amount;
    if (!amount_of(unit, count, &amount)) {
        stop_on_unit(unit);
        next_buf = *start;
        next_buf.tm_wday = 0;
        return &next_buf;
    }
    next_buf = *get_next_time_detail(start, &amount, now);
    return &next_buf;
}

int get_logging_just_time(int type, const DATETIME* in, DATETIME* out) {
    *out = *in;
    switch (type) {
    case 0: out->tm_sec = 0; break;
    case 1: out->tm_min = out->tm_sec = 0; break;
    case 2: out->tm_hour = out->tm_min = out->tm_sec = 0; break;
    default: break;
    }
    return 0;
}

BOOL is_date_invalid(const DATETIME* date) {
    // A date that passes lies at least a year after the epoch, so stepping back a day or an
    // interval keeps the day total positive.
    if (date->tm_year < 6 || date->tm_year >= 100) return TRUE;
    if (date->tm_mon == 0 || date->tm_mon > 12) return TRUE;
    int last = 0;
    get_month_end_day(date, &last);
    if (date->tm_mday == 0 || date->tm_mday > last) return TRUE;
    return date->tm_hour > 23 ? TRUE : FALSE;
}

int get_month_end_day(const DATETIME* date, int* day) {
    const int mon = date->tm_mon;
    *day = (mon >= 1 && mon <= 12) ? month_table(date->tm_year + 2000)[static_cast<size_t>(mon - 1)] : 0;
    return 0;
}

BOOL is_month_end_date(const DATETIME* date) {
    int last = 0;
    get_month_end_day(date, &last);
    return date->tm_mday == last ? TRUE : FALSE;
}

STATUS compare_day_time(const DATETIME* first, const DATA_LOG_COMMIT* commit, int area) {
    if (area < 0 || area >= DATA_LOG_AREA_MAX || !is_calendar_commit(*commit)) return NG;
    DATA_LOG_STATUS& st = data_log_status[area];
    // Counting from midnight makes calendar days count, not spans of 24 hours. A record of 3 March
    // 22:00 checked on 5 March at 01:00 gives 2. The days are added to the commit_cnt already
    // there, so repeating the call with the same date counts them again.
    count_days(midnight(*first), *commit, st);
    return st.commit_cnt >= commit->cnt ? OK : NG;
}

STATUS compare_day_mon(const DATETIME* end, const DATA_LOG_COMMIT* commit, int area) {
    if (area < 0 || area >= DATA_LOG_AREA_MAX || !is_calendar_commit(*commit)) return NG;
    DATA_LOG_STATUS& st = data_log_status[area];
    if (later(machine_info.systime, *end)) {
        // The period that closed at end counts as one by itself, and count_days adds those after
        // it. A daily window ending 5 May 17:00, checked on 7 May at 09:00, gives 1 + 1 = 2.
        ++st.commit_cnt;
        count_days(*end, *commit, st);
    }
    return st.commit_cnt >= commit->cnt ? OK : NG;
}

int init_data_logging_time_lib() {
    // Static storage starts at 0, which is not the mark for no timer; without this loop the first
    // start would kill timer 0.
    for (TIMER_ID& id : data_logging_timer_id) id = -1;
    return 0;
}

int start_data_logging_timer(int area) {
    if (area < 0 || area >= DATA_LOG_AREA_MAX) return 0;
    TIMER_ID& id = data_logging_timer_id[area];
    // The timer is cyclic, so a restart has to kill the old one before its id is overwritten.
    if (id != -1) kill_timer(id);
    const PLC_DATA_LOGGING_CONFIG& cfg = logging_config[area];
    // trig is a union: its high member is read only for a high-speed area, and any other kind gets
    // its period from get_sampling_int_recorder.
    const TIMER_COUNT period = cfg.trig_type == TRIG_TYPE_HIGH ? cfg.trig.high.sampling_int.int_time
                                                               : get_sampling_int_recorder(area);
    id = start_expire_timer(TIMER_CYCLIC, period);
    return 0;
}

int check_data_logging_timer(int area) {
    if (area < 0 || area >= DATA_LOG_AREA_MAX || data_logging_timer_id[area] == -1) return 0;
    return get_timer_expired_cnt(data_logging_timer_id[area]);
}
