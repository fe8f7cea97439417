// Calendar arithmetic of data logging, the logging graph and the line graph
// on the panel's DATETIME {second, minute, hour, day, month 1-12, year -
// 2000, weekday}: comparison, day counts from 1 January 2005 (day 1) with a
// plain four-year leap cycle (every year divisible by 4 is a leap year; the
// range is 2005-2099), adding and subtracting amounts, multiples and
// quotients of intervals, alignment to the start of a minute, hour or day,
// month ends, and the per-area expiry timers of high-speed and recorder
// sampling. No operating-system time function is used.
//
// Every operation that answers a DATETIME pointer answers its own static
// buffer, cleared before use (so the weekday is always 0) and overwritten by
// its next call: copy the result at once. add_datetime shares the buffer of
// add_datetime_detail, sub_datetime that of sub_datetime_detail.
//
// A count given in a unit travels in the one-byte field of that unit, so
// only its low eight bits take part. Main-loop thread only (the line-graph
// thread uses the pure comparisons and day counts only).
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "logging/data_logging.h"

typedef enum _COMPARE_RESULT : int32_t {
    COMPARE_SAME = 0,
    COMPARE_LEFT_LARGE = 1,  // the first time is later
    COMPARE_LEFT_SMALL = 2,
} COMPARE_RESULT;

// Unit codes of a count.
inline constexpr int DATETIME_UNIT_SEC = 0;
inline constexpr int DATETIME_UNIT_MIN = 1;
inline constexpr int DATETIME_UNIT_HOUR = 2;

COMPARE_RESULT compare_time(const DATETIME* a, const DATETIME* b);
// Days since the epoch of a full-year date (2005-01-01 is day 1).
int daytotal(int year, int month, int day);
int dayDiff2(int y1, int m1, int d1, int y2, int m2, int d2);
// The full-year date n days after y1-m1-d1 (n may be negative); answers the
// day count of the start date.
int dayAdd2(int* y, int* m, int* d, int y1, int m1, int d1, int n);

DATETIME* add_datetime_detail(const DATETIME* date, const DATA_LOG_TIME* amount);
DATETIME* sub_datetime_detail(const DATETIME* date, const DATA_LOG_TIME* amount);
// A unit other than 0-2 stops the panel (internal fault).
DATETIME* add_datetime(const DATETIME* date, int unit, int count);
DATETIME* sub_datetime(const DATETIME* date, int unit, int count);
int add_datetime_milli(const DATETIME* srce, int srce_milli, int add_milli, DATETIME* result, int* result_milli);
int sub_datetime_milli(const DATETIME* srce, int srce_milli, int sub_milli, DATETIME* result, int* result_milli);
DATETIME* add_interval_sec(const DATETIME* date, uint32_t seconds);
// date + cnt intervals; a count below 0 counts as 0.
DATETIME* mul_time_detail(const DATETIME* date, const DATA_LOG_TIME* interval, int cnt);
DATETIME* mul_datetime(const DATETIME* date, int unit, int count, int cnt);
// Whole intervals from `from` to `to`, truncated towards zero; 0 for an
// interval of no length.
int divide_time_detail(const DATETIME* from, const DATETIME* to, const DATA_LOG_TIME* interval);
int divide_time(const DATETIME* from, const DATETIME* to, int unit, int count);
// The first point of start + k intervals after `now`.
DATETIME* get_next_time_detail(const DATETIME* start, const DATA_LOG_TIME* interval, const DATETIME* now);
DATETIME* get_next_time(const DATETIME* start, int unit, int count, const DATETIME* now);
// Type 0: start of the minute; 1: of the hour; 2: of the day; other: copy.
int get_logging_just_time(int type, const DATETIME* in, DATETIME* out);
BOOL is_date_invalid(const DATETIME* date);
int get_month_end_day(const DATETIME* date, int* day);
BOOL is_month_end_date(const DATETIME* date);
// Days or months passed since a record date or a window end, counted into
// the area's commit_cnt: OK once it reaches the commit count, else NG (and
// NG for a commit unit other than daily or monthly).
STATUS compare_day_time(const DATETIME* first, const DATA_LOG_COMMIT* commit, int area);
STATUS compare_day_mon(const DATETIME* end, const DATA_LOG_COMMIT* commit, int area);

// The per-area expiry timers (-1 none).
extern TIMER_ID data_logging_timer_id[DATA_LOG_AREA_MAX];
int init_data_logging_time_lib();
int start_data_logging_timer(int area);
int check_data_logging_timer(int area);
