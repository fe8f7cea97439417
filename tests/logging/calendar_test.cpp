// The calendar library: every expected date below is worked out by hand
// from the epoch (1 January 2005 is day 1), the plain four-year leap rule
// and the field-by-field carries.
#include <gtest/gtest.h>

#include <ostream>

#include "kernel/machine_info.h"
#include "logging/datetime_calc.h"
#include "logging/logging_schedule.h"

namespace {

// y is the full year.
DATETIME dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    // The year is stored as an offset from 2000 in one byte, so dt(2100, 1, 1) holds 100 and a
    // year before 2000 would wrap. The last field, the weekday, is 0, and the expected values
    // below depend on that.
    return DATETIME{static_cast<uint8_t>(s),  static_cast<uint8_t>(mi), static_cast<uint8_t>(h),
                    static_cast<uint8_t>(d),  static_cast<uint8_t>(mo), static_cast<uint8_t>(y - 2000), 0};
}

// Adds 2000 back to the year and prints the weekday too, so two dates that differ only in weekday
// give different texts.
std::string show(const DATETIME& d) {
    // A normal date takes 22 characters and the terminator, as in "2024-12-31 23:59:59 w0"; the
    // spare room covers byte fields that run to three digits.
    char b[40];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d w%d", d.tm_year + 2000, d.tm_mon, d.tm_mday, d.tm_hour,
                  d.tm_min, d.tm_sec, d.tm_wday);
    return b;
}

// Compares the printed forms, so a failure shows readable dates. The weekday is part of the text,
// which means a result must carry weekday 0 to match a value built by dt().
#define EXPECT_DATE(actual, expected) EXPECT_EQ(show(actual), show(expected))

class Calendar : public ::testing::Test {
protected:
    // The schedule state is global, so it is set up anew before each test and no result hangs on
    // the order in which tests run.
    void SetUp() override { init_logging_schedule(); }
};

TEST_F(Calendar, CompareTimeOrdersFieldsFromYearToSecondIgnoringWeekday) {
    // In the first pair the left side has the smaller day, hour, minute and second, yet is larger
    // because March beats February: the first field that differs, counted from the year, decides.
    struct Case {
        DATETIME a, b;
        COMPARE_RESULT r;
    } cases[] = {
        {dt(2024, 3, 1), dt(2024, 2, 29, 23, 59, 59), COMPARE_LEFT_LARGE},
        {dt(2024, 2, 29, 23, 59, 59), dt(2024, 3, 1), COMPARE_LEFT_SMALL},
        {dt(2023, 12, 31, 23, 59, 59), dt(2024, 1, 1), COMPARE_LEFT_SMALL},
        {dt(2024, 1, 1, 10, 0, 1), dt(2024, 1, 1, 10, 0, 0), COMPARE_LEFT_LARGE},
        {dt(2024, 1, 1, 10), dt(2024, 1, 1, 10), COMPARE_SAME},
    };
    for (const auto& c : cases) EXPECT_EQ(compare_time(&c.a, &c.b), c.r) << show(c.a) << " vs " << show(c.b);
    DATETIME monday = dt(2024, 1, 1, 10);
    // Only the weekday differs from the plain date below, 1 against 0, so any result but
    // COMPARE_SAME would mean it took part.
    monday.tm_wday = 1;
    const DATETIME plain = dt(2024, 1, 1, 10);
    EXPECT_EQ(compare_time(&monday, &plain), COMPARE_SAME);
}

TEST_F(Calendar, DayTotalCountsFromTheEpoch) {
    // The totals count the date itself: 1 January 2005 gives 1, not 0. A four-year cycle is 4 x
    // 365 + 1 = 1461 days, so 31 December 2024 closes the fifth cycle at 5 x 1461 = 7305.
    struct Case {
        int y, m, d, total;
    } cases[] = {
        {2005, 1, 1, 1},
        {2005, 12, 31, 365},
        {2008, 2, 29, 3 * 365 + 31 + 29},  // 1155
        {2008, 12, 31, 1461},              // end of the first cycle
        {2009, 1, 1, 1462},
        {2024, 12, 31, 20 * 365 + 5},  // 5 leap years 2008-2024
    };
    for (const auto& c : cases) EXPECT_EQ(daytotal(c.y, c.m, c.d), c.total) << c.y << "-" << c.m << "-" << c.d;
    // The difference is the second date minus the first. In 2024 the 29th lies between the two
    // dates and makes it 2; swapping the arguments only turns the sign.
    EXPECT_EQ(dayDiff2(2024, 2, 28, 2024, 3, 1), 2);
    EXPECT_EQ(dayDiff2(2023, 2, 28, 2023, 3, 1), 1);
    EXPECT_EQ(dayDiff2(2024, 3, 1, 2024, 2, 28), -2);
}

TEST_F(Calendar, DayAddWalksYearsAndMonths) {
    struct Case {
        int y1, m1, d1, n, y, m, d;
    } cases[] = {
        {2024, 2, 28, 1, 2024, 2, 29},   {2024, 2, 28, 2, 2024, 3, 1},  {2023, 2, 28, 1, 2023, 3, 1},
        {2005, 1, 1, 365, 2006, 1, 1},   {2005, 1, 1, 1460, 2008, 12, 31}, {2008, 12, 31, 1, 2009, 1, 1},
        {2024, 3, 1, -1, 2024, 2, 29},   {2025, 1, 1, -1, 2024, 12, 31},
    };
    for (const auto& c : cases) {
        int y = 0, m = 0, d = 0;
        // The new date comes back through the three pointers, while the return value is the day
        // total of the starting date. For 1 January 2005 plus 365 it returns 1, and day 366 is
        // written as 1 January 2006.
        EXPECT_EQ(dayAdd2(&y, &m, &d, c.y1, c.m1, c.d1, c.n), daytotal(c.y1, c.m1, c.d1));
        EXPECT_EQ((std::array<int, 3>{y, m, d}), (std::array<int, 3>{c.y, c.m, c.d}))
            << c.y1 << "-" << c.m1 << "-" << c.d1 << " + " << c.n;
    }
}

TEST_F(Calendar, AddAndSubCarryAcrossLeapDaysMonthEndsAndYears) {
    // Unit 0 is seconds, 1 minutes and 2 hours. The count is positive in both directions; the add
    // flag picks the function.
    struct Case {
        const char* name;
        bool add;
        DATETIME date;
        int unit, count;
        DATETIME result;
    } cases[] = {
        {"leap day reached", true, dt(2024, 2, 28, 23), 2, 2, dt(2024, 2, 29, 1)},
        {"no leap day", true, dt(2023, 2, 28, 23), 2, 2, dt(2023, 3, 1, 1)},
        {"year end", true, dt(2024, 12, 31, 23, 59, 59), 0, 1, dt(2025, 1, 1)},
        {"minutes into next month", true, dt(2024, 1, 31, 23, 30), 1, 45, dt(2024, 2, 1, 0, 15)},
        {"one day", true, dt(2023, 12, 31, 12), 2, 24, dt(2024, 1, 1, 12)},
        // 300 seconds travel in one byte: 300 - 256 = 44.
        {"count above 255", true, dt(2024, 1, 1, 10), 0, 300, dt(2024, 1, 1, 10, 0, 44)},
        {"24 hours back over leap day", false, dt(2024, 3, 1), 2, 24, dt(2024, 2, 29)},
        {"24 hours back, common year", false, dt(2023, 3, 1), 2, 24, dt(2023, 2, 28)},
        {"seconds back over year end", false, dt(2024, 1, 1, 0, 0, 30), 0, 45, dt(2023, 12, 31, 23, 59, 45)},
        {"a minute back", false, dt(2024, 5, 1, 10), 1, 1, dt(2024, 5, 1, 9, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DATETIME in = c.date;
        in.tm_wday = 4;  // the result never carries a weekday
        // The functions return a pointer to a buffer they use again, so the result is copied out
        // at once.
        const DATETIME r = c.add ? *add_datetime(&in, c.unit, c.count) : *sub_datetime(&in, c.unit, c.count);
        EXPECT_DATE(r, c.result);
    }
    // Hours, minutes, seconds. Adding gives 30 + 45 = 75 s, so 15 carry 1; 40 + 30 + 1 = 71 min,
    // so 11 carry 1; 22 + 1 + 1 = 24 h, so 0 and the next day, 1 March.
    const DATA_LOG_TIME amount{1, 30, 45};
    const DATETIME d = dt(2024, 2, 29, 22, 40, 30);
    EXPECT_DATE(*add_datetime_detail(&d, &amount), dt(2024, 3, 1, 0, 11, 15));
    EXPECT_DATE(*sub_datetime_detail(&d, &amount), dt(2024, 2, 29, 21, 9, 45));
}

TEST_F(Calendar, EachOperationHandsOutItsOwnBuffer) {
    const DATETIME d = dt(2024, 1, 1, 10);
    const DATETIME* a = add_datetime(&d, 0, 1);
    const DATETIME* s = sub_datetime(&d, 0, 1);
    EXPECT_NE(a, s);
    EXPECT_EQ(a, add_datetime(&d, 1, 1));  // the next call overwrites it
    const DATA_LOG_TIME one{0, 0, 1};
    // The detailed form of the addition shares the buffer of add_datetime, so a caller that needs
    // both results must copy the first before making the second call.
    EXPECT_EQ(a, add_datetime_detail(&d, &one));
}

TEST_F(Calendar, SecondsMultiplesAndMilliseconds) {
    const DATETIME d = dt(2024, 2, 28, 12);
    // 3661 s is 1 h 1 min 1 s, and two days on from 28 February 2024 is 1 March because of the
    // leap day.
    EXPECT_DATE(*add_interval_sec(&d, 2 * 86400 + 3661), dt(2024, 3, 1, 13, 1, 1));
    const DATA_LOG_TIME ninety{1, 30, 0};
    const DATETIME start = dt(2024, 1, 1, 8);
    // Three times 1 h 30 min is 4 h 30 min, from 08:00 to 12:30. A factor of 0 must hand back the
    // start unchanged.
    EXPECT_DATE(*mul_time_detail(&start, &ninety, 3), dt(2024, 1, 1, 12, 30));
    EXPECT_DATE(*mul_time_detail(&start, &ninety, 0), start);
    // Unit 1 is minutes: 7 x 9 = 63 minutes, which carries into the hour.
    EXPECT_DATE(*mul_datetime(&start, 1, 7, 9), dt(2024, 1, 1, 9, 3));

    DATETIME r{};
    int ms = 0;
    const DATETIME last = dt(2024, 12, 31, 23, 59, 59);
    // 800 + 300 = 1100 ms leaves 100 ms and carries one second, which here runs through every
    // field up to the year.
    add_datetime_milli(&last, 800, 300, &r, &ms);
    EXPECT_DATE(r, dt(2025, 1, 1));
    EXPECT_EQ(ms, 100);
    const DATETIME ten = dt(2024, 1, 1, 10);
    sub_datetime_milli(&ten, 200, 1500, &r, &ms);  // 10:00:00.200 - 1.5 s
    EXPECT_DATE(r, dt(2024, 1, 1, 9, 59, 58));
    EXPECT_EQ(ms, 700);
    // 900 - 400 stays above zero, so no second is borrowed and the date must come back as it was.
    sub_datetime_milli(&ten, 900, 400, &r, &ms);
    EXPECT_DATE(r, ten);
    EXPECT_EQ(ms, 500);
}

TEST_F(Calendar, DivideCountsWholeIntervalsAtTheIntervalsGranularity) {
    // The smallest unit the interval uses sets the precision. From 10:59:59 to 11:00:00 is one
    // second, yet one whole hour step, because only the hours are compared. An interval of zero
    // length gives 0 instead of a division by zero.
    struct Case {
        const char* name;
        DATETIME from, to;
        DATA_LOG_TIME iv;
        int n;
    } cases[] = {
        {"minutes ignore seconds", dt(2024, 1, 1, 10), dt(2024, 1, 1, 10, 3, 30), {0, 1, 0}, 3},
        {"whole hours ignore minutes", dt(2024, 1, 1, 10, 59, 59), dt(2024, 1, 1, 11), {1, 0, 0}, 1},
        {"seconds", dt(2024, 1, 1, 10), dt(2024, 1, 1, 10, 0, 44), {0, 0, 15}, 2},
        // (2 days x 24 + 2 - 22) / 2 over the leap day
        {"two-hour steps over days", dt(2024, 2, 28, 22), dt(2024, 3, 1, 2), {2, 0, 0}, 14},
        {"backwards truncates to zero", dt(2024, 1, 1, 10, 0, 10), dt(2024, 1, 1, 10), {0, 0, 7}, -1},
        {"no length", dt(2024, 1, 1, 10), dt(2024, 1, 1, 11), {0, 0, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(divide_time_detail(&c.from, &c.to, &c.iv), c.n) << c.name;
    const DATETIME a = dt(2024, 1, 1, 10), b = dt(2024, 1, 1, 10, 3, 30);
    // The unit-and-count form with one minute must agree with the {0, 1, 0} interval of the first
    // case.
    EXPECT_EQ(divide_time(&a, &b, 1, 1), 3);
}

TEST_F(Calendar, NextTimeIsTheFirstSeriesPointAfterNow) {
    const DATETIME start = dt(2024, 1, 1, 8);
    const DATA_LOG_TIME hour{1, 0, 0};
    // The result lies strictly after now: at 08:00 exactly the next point is 09:00, not 08:00. At
    // 07:30, before the series begins, it is the start itself.
    struct Case {
        DATETIME now, next;
    } cases[] = {
        {dt(2024, 1, 1, 8), dt(2024, 1, 1, 9)},
        {dt(2024, 1, 1, 8, 59, 59), dt(2024, 1, 1, 9)},
        {dt(2024, 1, 1, 23, 10), dt(2024, 1, 2, 0)},
        {dt(2024, 1, 1, 7, 30), dt(2024, 1, 1, 8)},
    };
    for (const auto& c : cases) EXPECT_DATE(*get_next_time_detail(&start, &hour, &c.now), c.next);
    const DATETIME now = dt(2024, 1, 1, 8, 20, 5);
    // Quarter hours from 08:00 fall at 08:15 and 08:30; 08:20:05 is past the first, so the second
    // is next.
    EXPECT_DATE(*get_next_time(&start, 1, 15, &now), dt(2024, 1, 1, 8, 30));
}

TEST_F(Calendar, AlignmentAndDateChecks) {
    const DATETIME in = dt(2024, 2, 29, 13, 47, 21);
    DATETIME out{};
    // Type 0 clears the seconds, 1 the minutes as well, 2 the whole time of day; type 3 leaves the
    // date untouched.
    const std::pair<int, DATETIME> aligned[] = {{0, dt(2024, 2, 29, 13, 47)},
                                                {1, dt(2024, 2, 29, 13)},
                                                {2, dt(2024, 2, 29)},
                                                {3, in}};
    for (const auto& [type, expected] : aligned) {
        get_logging_just_time(type, &in, &out);
        EXPECT_DATE(out, expected) << "type " << type;
    }

    // The year has a lower bound, 2006, and 2100 is already out of range. Days are checked against
    // the length of their month, leap years included. Hour 24 is rejected, while a minute or
    // second of 60 does not make a date invalid.
    struct Invalid {
        DATETIME d;
        BOOL invalid;
    } checks[] = {
        {dt(2005, 12, 31), TRUE},      {dt(2006, 1, 1), FALSE},        {dt(2100, 1, 1), TRUE},
        {dt(2024, 0, 1), TRUE},        {dt(2024, 13, 1), TRUE},        {dt(2024, 1, 0), TRUE},
        {dt(2023, 2, 29), TRUE},       {dt(2024, 2, 29), FALSE},       {dt(2024, 4, 31), TRUE},
        {dt(2024, 1, 1, 24), TRUE},    {dt(2024, 1, 1, 23, 60, 60), FALSE},
    };
    for (const auto& c : checks) EXPECT_EQ(is_date_invalid(&c.d), c.invalid) << show(c.d);

    // 28 February is a month end in 2023 but not in 2024, so the last day has to come from the
    // year as well as the month.
    struct MonthEnd {
        DATETIME d;
        int last;
        BOOL end;
    } ends[] = {
        {dt(2024, 2, 29), 29, TRUE},  {dt(2023, 2, 28), 28, TRUE}, {dt(2024, 2, 28), 29, FALSE},
        {dt(2024, 4, 30), 30, TRUE},  {dt(2024, 12, 31), 31, TRUE},
    };
    for (const auto& c : ends) {
        int last = 0;
        get_month_end_day(&c.d, &last);
        EXPECT_EQ(last, c.last) << show(c.d);
        EXPECT_EQ(is_month_end_date(&c.d), c.end) << show(c.d);
    }
}

TEST_F(Calendar, DayAndMonthCountsAfterAPowerLoss) {
    // The second field is how many days or months make up a commit; the functions return OK once
    // the count reaches it. With monthly set to 2, one month change counts 1 and gives NG, two
    // give OK.
    const DATA_LOG_COMMIT daily{COMMIT_UNIT_DAILY, 1, 0};
    const DATA_LOG_COMMIT monthly{COMMIT_UNIT_MONTHLY, 2, 0};
    const DATA_LOG_COMMIT by_count{COMMIT_UNIT_COUNT, 1, 0};
    struct Case {
        const char* name;
        bool from_end;  // compare_day_mon
        DATETIME first, now;
        const DATA_LOG_COMMIT* commit;
        int counted;
        STATUS result;
    } cases[] = {
        {"midnight itself is not past the day", false, dt(2024, 1, 1, 10), dt(2024, 1, 2), &daily, 0, NG},
        {"one second past midnight", false, dt(2024, 1, 1, 10), dt(2024, 1, 2, 0, 0, 1), &daily, 1, OK},
        {"month change counts once", false, dt(2024, 1, 31, 10), dt(2024, 2, 1, 0, 0, 1), &monthly, 1, NG},
        {"two month changes", false, dt(2024, 1, 31, 10), dt(2024, 3, 2), &monthly, 2, OK},
        {"not a calendar commit", false, dt(2024, 1, 1), dt(2024, 2, 1), &by_count, 0, NG},
        {"window end not passed", true, dt(2024, 1, 1, 17), dt(2024, 1, 1, 17), &daily, 0, NG},
        // one for passing the end, one for the day from 1 Jan 17:00 to 2 Jan 17:00
        {"window end passed by a day", true, dt(2024, 1, 1, 17), dt(2024, 1, 2, 17, 0, 1), &daily, 2, OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses area 5 and expects a count of its own, so the state is set up again for
        // each one.
        init_logging_schedule();
        // The functions take the present time from the global machine clock, not from an argument,
        // so it must be set before the call.
        machine_info.systime = c.now;
        const STATUS r = c.from_end ? compare_day_mon(&c.first, c.commit, 5) : compare_day_time(&c.first, c.commit, 5);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(data_log_status[5].commit_cnt, c.counted);
    }
}

}  // namespace
