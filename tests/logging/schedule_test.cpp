// Sampling schedules of interval and time-of-day areas, their daily
// windows, the trigger edge detectors and stop/resume. Expected dates are
// worked out by hand from the alignment and window rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/machine_info.h"
#include "logging/datetime_calc.h"
#include "logging/logging_schedule.h"

namespace {

// The year is stored as an offset from 2000 in one byte, so y has to lie in 2000 to 2255. The last
// field stays 0.
DATETIME dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DATETIME{static_cast<uint8_t>(s),  static_cast<uint8_t>(mi), static_cast<uint8_t>(h),
                    static_cast<uint8_t>(d),  static_cast<uint8_t>(mo), static_cast<uint8_t>(y - 2000), 0};
}

// Dates are compared as text, so a failure prints both in readable form. The last DATETIME field
// is left out and never causes a mismatch.
std::string show(const DATETIME& d) {
    char b[40];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", d.tm_year + 2000, d.tm_mon, d.tm_mday, d.tm_hour,
                  d.tm_min, d.tm_sec);
    return b;
}

// A macro and not a function, so that a failure is reported at the line of the test that used it.
#define EXPECT_DATE(actual, expected) EXPECT_EQ(show(actual), show(expected))

// Not 0, so code that used the first entry in place of the area's own would be noticed. The edge
// test also uses AREA + 1.
constexpr int AREA = 3;

// Tests fill the area's configuration entry, call the schedule functions with a chosen time and
// read the results from the global date table. As configuration and dates are globals, the order
// of calls within a test matters.
class Schedule : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared ahead of init_logging_schedule, so the schedule is set up with no area
        // configured. TearDown clears it again because other tests in the program share this
        // global.
        std::memset(&logging_config, 0, sizeof logging_config);
        init_logging_schedule();
    }
    void TearDown() override { std::memset(&logging_config, 0, sizeof logging_config); }

    PLC_DATA_LOGGING_CONFIG& cfg() { return logging_config[AREA]; }
    // Units are 0 for seconds, 1 for minutes and 2 for hours. The entry is reset first, so nothing
    // of the previous table row stays behind.
    void interval(uint8_t unit, uint16_t count, uint8_t commit_unit = COMMIT_UNIT_COUNT) {
        cfg() = {};
        cfg().is_valid = TRUE;
        cfg().trig_type = TRIG_TYPE_INTERVAL;
        cfg().trig.interval.sampling_int = {unit, count};
        cfg().trig.interval.commit = {commit_unit, 1, 0};
    }
    // The first sample falls on the start itself, so a window lasts cnt - 1 intervals: 10 samples
    // an hour apart from 08:00 end at 17:00.
    void time_of_day(DATA_LOG_TIME start, DATA_LOG_TIME iv, uint16_t cnt, uint8_t commit_unit = COMMIT_UNIT_DAILY) {
        cfg() = {};
        cfg().is_valid = TRUE;
        cfg().trig_type = TRIG_TYPE_TIME;
        cfg().trig.time.start_time = start;
        cfg().trig.time.int_time = iv;
        cfg().trig.time.cnt = cnt;
        cfg().trig.time.commit = {commit_unit, 1, 0};
    }
    DATA_LOG_DATE& dates() { return data_log_date[AREA]; }
};

TEST_F(Schedule, IntervalAreasStartOnTheNextAlignedBoundary) {
    struct Case {
        const char* name;
        uint8_t unit;
        uint16_t count;
        uint8_t commit_unit;
        // next lies strictly after now: 10:00:45 on a 15 s grid gives 10:01:00. grace is counted
        // from next: one interval with files by count, one day with daily files, 31 days with
        // monthly ones.
        DATETIME now, next, grace;
    } cases[] = {
        {"15 s, files by count", 0, 15, COMMIT_UNIT_COUNT, dt(2024, 1, 31, 10, 0, 7), dt(2024, 1, 31, 10, 0, 15),
         dt(2024, 1, 31, 10, 0, 30)},
        {"15 s, daily files", 0, 15, COMMIT_UNIT_DAILY, dt(2024, 1, 31, 10, 0, 7), dt(2024, 1, 31, 10, 0, 15),
         dt(2024, 2, 1, 10, 0, 15)},
        // 31 days after 31 January in a leap year: 2 March
        {"15 s, monthly files", 0, 15, COMMIT_UNIT_MONTHLY, dt(2024, 1, 31, 10, 0, 7), dt(2024, 1, 31, 10, 0, 15),
         dt(2024, 3, 2, 10, 0, 15)},
        {"15 s on a boundary", 0, 15, COMMIT_UNIT_COUNT, dt(2024, 1, 31, 10, 0, 45), dt(2024, 1, 31, 10, 1),
         dt(2024, 1, 31, 10, 1, 15)},
        {"2 h from 00:00", 2, 2, COMMIT_UNIT_COUNT, dt(2024, 1, 31, 13, 20), dt(2024, 1, 31, 14), dt(2024, 1, 31, 16)},
        {"2 h past the last of the day", 2, 2, COMMIT_UNIT_COUNT, dt(2024, 2, 29, 23, 0, 1), dt(2024, 3, 1),
         dt(2024, 3, 1, 2)},
        // 7 minutes restart in every hour: 56 past, then 56 + 7 = 3 past the next hour
        {"7 min after :56", 1, 7, COMMIT_UNIT_COUNT, dt(2024, 1, 31, 10, 56, 30), dt(2024, 1, 31, 11, 3),
         dt(2024, 1, 31, 11, 10)},
        {"7 min in the new hour", 1, 7, COMMIT_UNIT_COUNT, dt(2024, 1, 31, 11, 3), dt(2024, 1, 31, 11, 7),
         dt(2024, 1, 31, 11, 14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        interval(c.unit, c.count, c.commit_unit);
        calc_start_logging_time_rtc(AREA, &c.now);
        EXPECT_DATE(dates().next, c.next);
        EXPECT_DATE(dates().grace, c.grace);
        DATETIME out{};
        // The same boundary, delivered to the caller's date instead of the area's entry.
        calc_next_period_set(AREA, &c.now, &out);
        EXPECT_DATE(out, c.next);
    }
}

TEST_F(Schedule, DueChecksNarrowGraceToOneIntervalAndPreviousIsOneIntervalBack) {
    interval(1, 5, COMMIT_UNIT_DAILY);
    const DATETIME now = dt(2024, 1, 31, 23, 58, 10);
    // Unlike calc_start_logging_time_rtc, this sets grace one interval after next even with daily
    // files: 00:00 + 5 min, not a day later.
    calc_next_period(AREA, &now);
    EXPECT_DATE(dates().next, dt(2024, 2, 1));
    EXPECT_DATE(dates().grace, dt(2024, 2, 1, 0, 5));
    DATETIME prev{};
    // Stepping back 5 minutes from midnight has to cross both the day and the month.
    calc_prev_period_date(AREA, &dates().next, &prev);
    EXPECT_DATE(prev, dt(2024, 1, 31, 23, 55));
    // Grace is counted from now and not from the aligned next, so the odd 23:58:10 is kept and
    // only the day moves on.
    calc_grace_period_start_int(AREA, &now);  // resume with daily files
    EXPECT_DATE(dates().grace, dt(2024, 2, 1, 23, 58, 10));
}

TEST_F(Schedule, TimeOfDayWindows) {
    struct Case {
        const char* name;
        DATA_LOG_TIME start, iv;
        uint16_t cnt;
        // yesterday_end is the window's end minus one day in each row, even where the window runs
        // over midnight: end 1 March 04:00 gives 29 February 04:00.
        DATETIME base, start_at, end_at, yesterday_end;
        // TRUE when base lies inside the chosen window, that is, when its start has already
        // passed.
        BOOL over;
    } cases[] = {
        {"before today's window", {8, 0, 0}, {1, 0, 0}, 10, dt(2024, 1, 31, 7, 59), dt(2024, 1, 31, 8),
         dt(2024, 1, 31, 17), dt(2024, 1, 30, 17), FALSE},
        {"inside today's window", {8, 0, 0}, {1, 0, 0}, 10, dt(2024, 1, 31, 8, 30), dt(2024, 1, 31, 8),
         dt(2024, 1, 31, 17), dt(2024, 1, 30, 17), TRUE},
        {"after today's window: tomorrow's, over the month end", {8, 0, 0}, {1, 0, 0}, 10, dt(2024, 1, 31, 17, 30),
         dt(2024, 2, 1, 8), dt(2024, 2, 1, 17), dt(2024, 1, 31, 17), FALSE},
        // 22:00 + 3 x 2 h = 04:00 the next day; at 01:00 the window that began
        // yesterday still runs.
        {"across midnight, checked after midnight", {22, 0, 0}, {2, 0, 0}, 4, dt(2024, 3, 1, 1), dt(2024, 2, 29, 22),
         dt(2024, 3, 1, 4), dt(2024, 2, 29, 4), TRUE},
        {"across midnight, checked before the start", {22, 0, 0}, {2, 0, 0}, 4, dt(2024, 3, 1, 5),
         dt(2024, 3, 1, 22), dt(2024, 3, 2, 4), dt(2024, 3, 1, 4), FALSE},
        {"across midnight, checked after the start", {22, 0, 0}, {2, 0, 0}, 4, dt(2024, 3, 1, 23),
         dt(2024, 3, 1, 22), dt(2024, 3, 2, 4), dt(2024, 3, 1, 4), TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        time_of_day(c.start, c.iv, c.cnt);
        // Also sets prev to the window's start, which the idle check test relies on to notice a
        // recompute.
        set_data_logging_start_time(AREA, &c.base);
        EXPECT_DATE(dates().start, c.start_at);
        EXPECT_DATE(dates().end, c.end_at);
        EXPECT_DATE(dates().yesterday_end, c.yesterday_end);
        EXPECT_DATE(dates().prev, c.start_at);
        EXPECT_EQ(is_current_start_over[AREA], c.over);
    }
}

TEST_F(Schedule, TimeOfDayFirstSample) {
    struct Case {
        const char* name;
        uint16_t cnt;
        // computed is when the window was worked out, started when logging began. With the window
        // known before 08:00, a start at 08:00:01 still takes the 08:00 sample; with the window
        // worked out at 08:30 the first sample is 09:00. In the last row 10:00 would be past the
        // end, so next is the window's last sample, 09:00.
        DATETIME computed, started, next;
    } cases[] = {
        {"window computed before its start, started late", 10, dt(2024, 1, 31, 7, 50), dt(2024, 1, 31, 8, 0, 1),
         dt(2024, 1, 31, 8)},
        {"window already running when computed", 10, dt(2024, 1, 31, 8, 30), dt(2024, 1, 31, 8, 30),
         dt(2024, 1, 31, 9)},
        {"next beyond the window end", 2, dt(2024, 1, 31, 7, 50), dt(2024, 1, 31, 9, 30), dt(2024, 1, 31, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        time_of_day({8, 0, 0}, {1, 0, 0}, c.cnt);
        set_data_logging_start_time(AREA, &c.computed);
        calc_start_logging_time_rtc(AREA, &c.started);
        EXPECT_DATE(dates().next, c.next);
        // The second row enters with the flag TRUE, so this shows that calc_start_logging_time_rtc
        // resets it.
        EXPECT_EQ(is_current_start_over[AREA], FALSE);
        // Unit 2 is hours, so this adds 24 h to the start time, not to next.
        EXPECT_DATE(dates().grace, *add_datetime(&c.started, 2, 24));  // daily files: now + 1 day
    }
    time_of_day({8, 0, 0}, {1, 0, 0}, 10, COMMIT_UNIT_MONTHLY);
    // 31 days are added here as for interval areas: 31 January plus 31 days in a leap year is 2
    // March.
    const DATETIME now = dt(2024, 1, 31, 8);
    calc_grace_period_start_time(AREA, &now);
    EXPECT_DATE(dates().grace, dt(2024, 3, 2, 8));
}

TEST_F(Schedule, WindowMovesOnADayAndIdleChecks) {
    time_of_day({8, 0, 0}, {0, 30, 0}, 3);  // 08:00, 08:30, 09:00
    const DATETIME base = dt(2024, 2, 29, 7);
    set_data_logging_start_time(AREA, &base);
    calc_start_logging_time_rtc(AREA, &base);
    // Moves the whole window one day on, here from 29 February to 1 March. next becomes the new
    // start instead of 08:30, and grace ends one interval after it although the files are daily.
    calc_after_sampling_logging_datetime(AREA);
    EXPECT_DATE(dates().start, dt(2024, 3, 1, 8));
    EXPECT_DATE(dates().end, dt(2024, 3, 1, 9));
    EXPECT_DATE(dates().yesterday_end, dt(2024, 2, 29, 9));
    EXPECT_DATE(dates().next, dt(2024, 3, 1, 8));
    EXPECT_DATE(dates().grace, dt(2024, 3, 1, 8, 30));

    // Each check starts from the window of 1 March, whose yesterday_end is 29 February 09:00. A
    // window of several samples is over as soon as its end is reached. With one sample, start and
    // end are both 08:00, so it is over only after that moment; otherwise it would end just when
    // its sample is due.
    struct Check {
        const char* name;
        uint16_t cnt;
        DATETIME now;
        bool recomputed;
    } checks[] = {
        {"clock went back before yesterday's end", 3, dt(2024, 2, 29, 8), true},
        {"window not ended", 3, dt(2024, 3, 1, 8, 59, 59), false},
        {"window end reached", 3, dt(2024, 3, 1, 9), true},
        {"one-sample window at its end", 1, dt(2024, 3, 1, 8), false},
        {"one-sample window passed", 1, dt(2024, 3, 1, 8, 0, 1), true},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.name);
        time_of_day({8, 0, 0}, {0, 30, 0}, c.cnt);
        const DATETIME day = dt(2024, 3, 1, 7);
        set_data_logging_start_time(AREA, &day);
        const DATA_LOG_DATE before = dates();
        // A marker date that no window here can produce: if it is still there after the check,
        // nothing was recomputed.
        dates().prev = dt(2024, 1, 1);  // a recompute sets it to the start again
        check_data_logging_rtc_yesterday(AREA, &c.now);
        EXPECT_EQ(show(dates().prev) != show(dt(2024, 1, 1)), c.recomputed);
        if (!c.recomputed) {
            EXPECT_DATE(dates().start, before.start);
        }
    }
}

TEST_F(Schedule, TriggerEdgesFireOncePerEntryIntoTheCondition) {
    // Only the low byte of the value counts: 0x0101 meets condition 0 (equal to 1) and 0x0100
    // meets condition 1 (equal to 0). Condition 0x21 acts like 1 here.
    struct Case {
        uint8_t condition;
        uint32_t value;
        BOOL on;
    } conditions[] = {{0, 1, TRUE},     {0, 0x0101, TRUE}, {0, 0, FALSE},  {0, 2, FALSE},
                      {0x21, 0, TRUE},  {1, 0x0100, TRUE}, {1, 1, FALSE},  {2, 1, FALSE}};
    for (const auto& c : conditions)
        EXPECT_EQ(is_trig_condition_on(c.value, c.condition), c.on) << int(c.condition) << " " << c.value;

    // The detectors remember the last state, so each result depends on the calls before it. Both
    // begin as not met: the end trigger fires on the very first 0, then not again until a 1 has
    // come between.
    const uint32_t values[] = {0, 1, 1, 0, 1, 1};
    const BOOL start_edges[] = {FALSE, TRUE, FALSE, FALSE, TRUE, FALSE};
    const BOOL end_edges_on_zero[] = {TRUE, FALSE, FALSE, TRUE, FALSE, FALSE};
    for (size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(is_occured_smp_start_trig(AREA, values[i], 0), start_edges[i]) << i;
        EXPECT_EQ(is_occured_smp_end_trig(AREA, values[i], 1), end_edges_on_zero[i]) << i;
    }
    // The save trigger compares low bytes with the entry's value.
    EXPECT_TRUE(is_occured_smp_sd_trig(AREA, 0x0205, 0x0105));
    // The low byte 05 still matches, but the condition was already met, so there is no new edge.
    // The 04 that follows releases it, and the next 05 fires again.
    EXPECT_FALSE(is_occured_smp_sd_trig(AREA, 0x0305, 0x0105));
    EXPECT_FALSE(is_occured_smp_sd_trig(AREA, 0x0004, 0x0105));
    EXPECT_TRUE(is_occured_smp_sd_trig(AREA, 0x0005, 0x0105));
    EXPECT_FALSE(is_occured_smp_start_trig(AREA + 1, 0, 0));
}

TEST_F(Schedule, StopAndResume) {
    interval(0, 15);
    // The resume below reads this clock, so it has to be set first.
    machine_info.systime = dt(2024, 1, 31, 10, 0, 7);
    EXPECT_EQ(set_is_data_logging_stop(AREA, TRUE), OK);
    EXPECT_EQ(is_data_logging_stop[AREA], TRUE);
    EXPECT_FALSE(data_log_status[AREA].cancel_sampling_stop);
    EXPECT_EQ(set_is_data_logging_stop(AREA, FALSE), OK);
    EXPECT_EQ(is_data_logging_stop[AREA], FALSE);
    EXPECT_TRUE(data_log_status[AREA].cancel_sampling_stop);
    // Counted from the moment of resuming: 10:00:07 + 15 s, not from the aligned boundary
    // 10:00:15.
    EXPECT_DATE(dates().grace, dt(2024, 1, 31, 10, 0, 22));
    // Takes the current time as the sample's date and marks the area as the running one.
    set_data_logging_start_info(AREA);
    EXPECT_DATE(data_log_datetime, machine_info.systime);
    EXPECT_EQ(running_area_index, AREA);
}

TEST_F(Schedule, RecorderIntervalAndAutomaticSaving) {
    struct Case {
        uint8_t trig, unit;
        uint16_t count;
        // Milliseconds: 5 minutes are 5 x 60 x 1000 = 300000, and unit 3 is already in
        // milliseconds. Hours and other trigger types give 0.
        uint32_t ms;
    } cases[] = {{TRIG_TYPE_RECORDER, 0, 5, 5000}, {TRIG_TYPE_RECORDER, 1, 5, 300000},
                 {TRIG_TYPE_RECORDER, 3, 250, 250}, {TRIG_TYPE_RECORDER, 2, 1, 0},
                 {TRIG_TYPE_HIGH, 0, 5, 0}};
    for (const auto& c : cases) {
        // is_valid stays 0 in both loops; the results do not depend on it.
        cfg() = {};
        cfg().trig_type = c.trig;
        cfg().trig.recorder.sampling_int = {c.unit, c.count};
        // The casts print the byte fields as numbers; without them they would appear as
        // characters.
        EXPECT_EQ(get_sampling_int_recorder(AREA), c.ms) << int(c.trig) << " " << int(c.unit);
    }
    // A non-zero setting alone does not turn saving on: 0x02 is on for an interval area but off
    // for a recorder, so the trigger type has a say too.
    struct Auto {
        uint8_t trig, setting;
        BOOL on;
    } autos[] = {{TRIG_TYPE_HIGH, 0x01, TRUE},     {TRIG_TYPE_RECORDER, 0x02, FALSE},
                 {TRIG_TYPE_INTERVAL, 0x02, TRUE}, {TRIG_TYPE_DEVICE, 0x01, FALSE}};
    for (const auto& a : autos) {
        cfg() = {};
        cfg().trig_type = a.trig;
        cfg().save.setting = a.setting;
        EXPECT_EQ(is_data_logging_sd_auto(AREA), a.on) << int(a.trig);
    }
}

}  // namespace
