/*
 * Keeps the sampling schedule of each area as a set of dates: the window's start and end, the end
 * of the window before it, the previous and next sample and the grace limit. For a time-of-day
 * area set_data_logging_start_time lays out the window first, calc_start_logging_time_rtc then
 * picks the next sample inside it, and further calls step on from there or move everything to the
 * next day. Interval areas derive their next sample from the clock alone. The trigger edge
 * detectors and the data of the sample now being taken live here too, in globals other code can
 * reach.
 */
#include "logging/logging_schedule.h"

#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "logging/datetime_calc.h"

DATA_LOG_DATE data_log_date[DATA_LOG_AREA_MAX];
DATA_LOG_STATUS data_log_status[DATA_LOG_AREA_MAX];
BOOL is_data_logging_stop[DATA_LOG_AREA_MAX];
// TRUE when the window had already begun as it was laid out; the next calc_start_logging_time_rtc
// uses it up.
BOOL is_current_start_over[DATA_LOG_AREA_MAX];
BOOL area_first_flag[DATA_LOG_AREA_MAX];
int running_area_index = 0;
int data_log_loss_cnt = 0;
DATETIME data_log_datetime;

namespace {

// Schedules run through many interval steps; an interval of no length
// would never move on, and one this long cannot come from a day's
// schedule.
constexpr int MAX_STEPS = 400000;

bool is_area(int area) { return area >= 0 && area < DATA_LOG_AREA_MAX; }
const PLC_DATA_LOGGING_CONFIG& cfg(int area) { return logging_config[area]; }
bool is_interval(int area) { return cfg(area).trig_type == TRIG_TYPE_INTERVAL; }
bool is_time(int area) { return cfg(area).trig_type == TRIG_TYPE_TIME; }

bool later(const DATETIME& a, const DATETIME& b) { return compare_time(&a, &b) == COMPARE_LEFT_LARGE; }
bool earlier(const DATETIME& a, const DATETIME& b) { return compare_time(&a, &b) == COMPARE_LEFT_SMALL; }
bool same(const DATETIME& a, const DATETIME& b) { return compare_time(&a, &b) == COMPARE_SAME; }

// d plus the area's interval (interval or time-of-day); d itself for
// other kinds.
DATETIME plus_interval(int area, const DATETIME& d) {
    if (is_interval(area)) {
        const DATA_LOG_READ_PLC& s = cfg(area).trig.interval.sampling_int;
        return *add_datetime(&d, s.unit_type, s.int_time);
    }
    if (is_time(area)) return *add_datetime_detail(&d, &cfg(area).trig.time.int_time);
    return d;
}

DATETIME minus_interval(int area, const DATETIME& d) {
    if (is_interval(area)) {
        const DATA_LOG_READ_PLC& s = cfg(area).trig.interval.sampling_int;
        return *sub_datetime(&d, s.unit_type, s.int_time);
    }
    if (is_time(area)) return *sub_datetime_detail(&d, &cfg(area).trig.time.int_time);
    return d;
}

DATETIME plus_day(const DATETIME& d) { return *add_datetime(&d, DATETIME_UNIT_HOUR, 24); }
DATETIME minus_day(const DATETIME& d) { return *sub_datetime(&d, DATETIME_UNIT_HOUR, 24); }
DATETIME plus_days(DATETIME d, int n) {
    for (int i = 0; i < n; ++i) d = plus_day(d);
    return d;
}

// Adds intervals to d until it is later than `axis`.
void step_past(int area, DATETIME* d, const DATETIME& axis) {
    for (int i = 0; i < MAX_STEPS && !later(*d, axis); ++i) {
        const DATETIME n = plus_interval(area, *d);
        // A step that does not move forward, as for an interval of 0 or an area kind without one,
        // ends the loop at once, and d may then still not be past the axis.
        if (!later(n, *d)) break;
        *d = n;
    }
}

// The date of `d` at the time-of-day area's start time.
DATETIME at_start_time(int area, const DATETIME& d) {
    DATETIME s = d;
    s.tm_wday = 0;
    s.tm_hour = cfg(area).trig.time.start_time.hour;
    s.tm_min = cfg(area).trig.time.start_time.min;
    s.tm_sec = cfg(area).trig.time.start_time.sec;
    return s;
}

// One edge detector: true once when the condition turns true.
BOOL edge(uint8_t* memory, bool condition) {
    if (*memory != 0) {
        if (!condition) *memory = 0;
        return FALSE;
    }
    if (!condition) return FALSE;
    *memory = 1;
    return TRUE;
}

}  // namespace

// Clears the edge memories as well, so a trigger condition that is already on at the first check
// counts as an edge.
int init_logging_schedule() {
    for (int a = 0; a < DATA_LOG_AREA_MAX; ++a) {
        data_log_date[a] = {};
        data_log_status[a] = {};
        is_data_logging_stop[a] = FALSE;
        is_current_start_over[a] = FALSE;
        area_first_flag[a] = FALSE;
    }
    running_area_index = 0;
    data_log_loss_cnt = 0;
    data_log_datetime = {};
    return 0;
}

// For areas other than interval ones the result is the start time on base's date, which may lie
// after base.
int get_just_time_data_log(int area, const DATETIME* base, DATETIME* out) {
    if (is_interval(area)) return get_logging_just_time(cfg(area).trig.interval.sampling_int.unit_type, base, out);
    *out = at_start_time(area, *base);
    return 0;
}

// An interval area starts again from the axis, while a time-of-day area steps on from its stored
// next sample and so keeps its phase; that date has to be set beforehand. With next 08:00, steps
// of 2 hours and axis 08:00, next becomes 10:00 and grace 12:00.
int calc_next_period(int area, const DATETIME* axis) {
    if (!is_area(area)) return 0;
    DATA_LOG_DATE& dd = data_log_date[area];
    if (is_interval(area)) {
        get_just_time_data_log(area, axis, &dd.next);
        step_past(area, &dd.next, *axis);
    } else if (is_time(area)) {
        step_past(area, &dd.next, *axis);
    } else {
        return 0;
    }
    return calc_grace_period(area);
}

// Gives a next date without touching the area's schedule. The local copy keeps base intact for the
// stepping even when out is the same object.
int calc_next_period_set(int area, const DATETIME* base, DATETIME* out) {
    if (!is_area(area)) return 0;
    DATETIME d;
    get_just_time_data_log(area, base, &d);
    step_past(area, &d, *base);
    *out = d;
    return 0;
}

int set_next_period(int area, const DATETIME* date) {
    if (is_area(area)) data_log_date[area].next = *date;
    return 0;
}

// Leaves the result unwritten for area kinds without an interval.
int calc_prev_period_date(int area, const DATETIME* base, DATETIME* result) {
    if (is_area(area) && (is_interval(area) || is_time(area))) *result = minus_interval(area, *base);
    return 0;
}

// One interval after the next sample; for kinds without an interval grace equals next.
int calc_grace_period(int area) {
    if (!is_area(area)) return 0;
    data_log_date[area].grace = plus_interval(area, data_log_date[area].next);
    return 0;
}

// calc_next_period writes a grace of one interval, so the daily and monthly limits must be set
// after it. With next at 10:15 on the 3rd, daily gives 10:15 on the 4th; monthly adds 31 days
// whatever the month's length.
int calc_next_period_start_int(int area, const DATETIME* now) {
    if (!is_area(area)) return 0;
    DATA_LOG_DATE& dd = data_log_date[area];
    switch (cfg(area).trig.interval.commit.unit_type) {
    case COMMIT_UNIT_COUNT: calc_next_period(area, now); break;
    case COMMIT_UNIT_DAILY:
        calc_next_period(area, now);
        dd.grace = plus_day(dd.next);
        break;
    case COMMIT_UNIT_MONTHLY:
        calc_next_period(area, now);
        dd.grace = plus_days(dd.next, 31);
        break;
    default: break;
    }
    return 0;
}

// Counts the grace from now instead of from the next sample, which stays unchanged.
int calc_grace_period_start_int(int area, const DATETIME* now) {
    if (!is_area(area)) return 0;
    DATA_LOG_DATE& dd = data_log_date[area];
    switch (cfg(area).trig.interval.commit.unit_type) {
    case COMMIT_UNIT_DAILY: dd.grace = plus_day(*now); break;
    case COMMIT_UNIT_MONTHLY: dd.grace = plus_days(*now, 31); break;
    case COMMIT_UNIT_COUNT: dd.grace = plus_interval(area, *now); break;
    default: break;
    }
    return 0;
}

int calc_grace_period_start_time(int area, const DATETIME* now) {
    if (!is_area(area)) return 0;
    DATA_LOG_DATE& dd = data_log_date[area];
    switch (cfg(area).trig.time.commit.unit_type) {
    case COMMIT_UNIT_DAILY: dd.grace = plus_day(*now); break;
    case COMMIT_UNIT_MONTHLY: dd.grace = plus_days(*now, 31); break;
    default: break;
    }
    return 0;
}

// The first sample falls on the base itself, hence the count less one: 5 samples an hour apart
// from 08:00 end at 12:00. Other area kinds get the base back.
DATETIME* get_end_time_data_log(int area, const DATETIME* base) {
    static constexpr DATA_LOG_TIME none{0, 0, 0};
    if (!is_area(area) || !is_time(area)) return mul_time_detail(base, &none, 0);
    const DATA_LOG_TRIG_TIME& t = cfg(area).trig.time;
    return mul_time_detail(base, &t.int_time, int(t.cnt) - 1);
}

// A window whose end equals base counts as over: for 08:00 to 12:00, a base of 12:00 gives 08:00
// tomorrow, while 11:59 still gives today's start.
int calc_data_logging_start_time(int area, const DATETIME* base, DATETIME* start) {
    if (!is_area(area)) return 0;
    DATETIME s = at_start_time(area, *base);
    const DATETIME end = *get_end_time_data_log(area, &s);
    if (!later(end, *base)) {
        // Today's window has ended: tomorrow's, or the one that runs on
        // past midnight starts on its end's date.
        s = s.tm_mday == end.tm_mday ? plus_day(s) : at_start_time(area, end);
    }
    *start = s;
    return 0;
}

int set_data_logging_start_time(int area, const DATETIME* base) {
    if (!is_area(area)) return 0;
    DATA_LOG_DATE& dd = data_log_date[area];
    calc_data_logging_start_time(area, base, &dd.start);
    dd.end = *get_end_time_data_log(area, &dd.start);
    dd.yesterday_end = minus_day(dd.end);
    // Take a window from 22:00 to 02:00 and a base of 01:00 on the 6th. The first result starts at
    // 22:00 on the 6th, but yesterday_end is 02:00 on the 6th, still ahead, so all three dates
    // move back a day and the window starts at 22:00 on the 5th.
    if (later(dd.yesterday_end, *base)) {
        // The window that began the day before is still running.
        dd.yesterday_end = minus_day(dd.yesterday_end);
        dd.end = minus_day(dd.end);
        dd.start = minus_day(dd.start);
    }
    dd.prev = dd.start;
    is_current_start_over[area] = later(dd.start, *base) ? FALSE : TRUE;
    return 0;
}

// A time-of-day area needs start, end and is_current_start_over from set_data_logging_start_time
// before this call.
int calc_start_logging_time_rtc(int area, const DATETIME* now) {
    if (!is_area(area)) return 0;
    DATA_LOG_DATE& dd = data_log_date[area];
    if (is_time(area)) {
        const DATA_LOG_TIME& iv = cfg(area).trig.time.int_time;
        dd.next = *get_next_time_detail(&dd.start, &iv, now);
        const DATETIME second = *add_datetime_detail(&dd.start, &iv);
        // The window's first sample is taken at its start even when the
        // start is checked a little late.
        if (same(dd.next, second) && is_current_start_over[area] == FALSE) dd.next = dd.start;
        // The flag holds for one call only, so later windows again take their first sample at the
        // start.
        is_current_start_over[area] = FALSE;
        // No sample is planned beyond the window's end.
        if (earlier(dd.end, dd.next)) dd.next = dd.end;
    } else if (is_interval(area)) {
        get_just_time_data_log(area, now, &dd.next);
        step_past(area, &dd.next, *now);
    }
    dd.prev = dd.start;
    if (is_time(area)) {
        calc_grace_period_start_time(area, now);
    } else if (is_interval(area)) {
        // Works out next once more for the commit units it knows; for other units the value from
        // above stands.
        calc_next_period_start_int(area, now);
    }
    return 0;
}

// Moves the whole window on by a day with every time of day kept. Grace is not shifted but taken
// anew from the moved next sample.
int calc_after_sampling_logging_datetime(int area) {
    if (!is_area(area)) return 0;
    DATA_LOG_DATE& dd = data_log_date[area];
    dd.start = plus_day(dd.start);
    dd.end = plus_day(dd.end);
    dd.yesterday_end = plus_day(dd.yesterday_end);
    dd.prev = plus_day(dd.prev);
    dd.next = plus_day(dd.next);
    dd.grace = plus_interval(area, dd.next);
    return 0;
}

int check_data_logging_rtc_yesterday(int area, const DATETIME* now) {
    if (!is_area(area)) return 0;
    const DATA_LOG_DATE& dd = data_log_date[area];
    bool recompute = false;
    if (earlier(*now, dd.yesterday_end)) {
        recompute = true;  // the clock went back
    } else if (same(dd.start, dd.end)) {
        // A window of one sample has start equal to end, so it is over only once the clock has
        // passed that moment; otherwise it would be replaced at the very second of its sample.
        // Longer windows count as over at the end itself.
        recompute = later(*now, dd.end);
    } else {
        recompute = !earlier(*now, dd.end);
    }
    if (recompute) set_data_logging_start_time(area, now);
    return 0;
}

int check_data_logging_rtc_device(int area, const DATETIME* now) {
    if (!is_area(area)) return 0;
    // Returning before prev is touched keeps a backward clock jump detectable once the SD error is
    // gone.
    if ((alarming_error & word_mask_pattern[ERR_CLASS_SD]) != 0) return 0;
    DATA_LOG_DATE& dd = data_log_date[area];
    if (earlier(*now, dd.prev)) {
        // The emptied date is earlier than any valid clock, so one jump creates one TIM file
        // rather than one per check.
        dd.prev = {};
        create_tim_file(area, now);
    }
    return 0;
}

// Unit 1 with int_time 5 gives 300000, and unit 3 passes the number through. A result of 0 stands
// for a wrong area, another trigger kind or a unit not handled here.
uint32_t get_sampling_int_recorder(int area) {
    if (!is_area(area) || cfg(area).trig_type != TRIG_TYPE_RECORDER) return 0;
    const DATA_LOG_READ_PLC& s = cfg(area).trig.recorder.sampling_int;
    switch (s.unit_type) {
    case 0: return uint32_t(s.int_time) * 1000;
    case 1: return uint32_t(s.int_time) * 60000;
    case 3: return s.int_time;
    default: return 0;
    }
}

BOOL is_data_logging_sd_auto(int area) {
    if (!is_area(area)) return FALSE;
    const uint8_t t = cfg(area).trig_type;
    // High and recorder areas keep their automatic-save choice in a bit of its own.
    const uint8_t bit = (t == TRIG_TYPE_HIGH || t == TRIG_TYPE_RECORDER) ? SAVE_SETTING_AUTO_HIGH : SAVE_SETTING_AUTO;
    return (cfg(area).save.setting & bit) != 0 ? TRUE : FALSE;
}

// These three return pointers into the live schedule: a write through them changes it, and the
// area index is not checked.
DATETIME* get_prev_period(int area) { return &data_log_date[area].prev; }
DATETIME* get_data_log_start_date(int area) { return &data_log_date[area].start; }
DATETIME* get_data_log_end_date(int area) { return &data_log_date[area].end; }

// Only the low byte of the value and the low four bits of the condition count: 0x0101 meets
// condition 0, while a value of 2 meets neither condition.
BOOL is_trig_condition_on(uint32_t value, uint8_t condition) {
    const uint8_t low = static_cast<uint8_t>(value);
    switch (condition & 0x0F) {
    case 0: return low == 1 ? TRUE : FALSE;
    case 1: return low == 0 ? TRUE : FALSE;
    default: return FALSE;
    }
}

BOOL is_occured_smp_start_trig(int area, uint32_t value, uint8_t condition) {
    if (!is_area(area)) return FALSE;
    return edge(&data_log_status[area].trig.is_start_started, is_trig_condition_on(value, condition));
}

BOOL is_occured_smp_end_trig(int area, uint32_t value, uint8_t condition) {
    if (!is_area(area)) return FALSE;
    return edge(&data_log_status[area].trig.is_end_started, is_trig_condition_on(value, condition));
}

// Fires when the low byte comes to equal that of start_val, with its own memory apart from the
// start and end triggers.
BOOL is_occured_smp_sd_trig(int area, uint32_t value, uint32_t start_val) {
    if (!is_area(area)) return FALSE;
    return edge(&data_log_status[area].trig.is_sd_started, static_cast<uint8_t>(value) == static_cast<uint8_t>(start_val));
}

STATUS set_is_data_logging_stop(int area, BOOL is_stop) {
    if (!is_area(area)) return OK;
    is_data_logging_stop[area] = is_stop;
    // Only the release of a stop touches the schedule. Grace restarts from now, as the old limit
    // may have run out during the stop; the next sample date stays.
    if (is_stop == 0) {
        data_log_status[area].cancel_sampling_stop = TRUE;
        const DATETIME now = machine_info.systime;
        if (is_interval(area)) {
            calc_grace_period_start_int(area, &now);
        } else if (is_time(area)) {
            calc_grace_period_start_time(area, &now);
        }
    }
    return OK;
}

// Records the clock, the area and a loss count of 0 for the sample about to be taken. There is one
// set for all areas, so the next call overwrites it.
int set_data_logging_start_info(int area) {
    data_log_datetime = machine_info.systime;
    data_log_loss_cnt = 0;
    running_area_index = area;
    return 0;
}
