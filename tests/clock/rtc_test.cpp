#include "clock_fixture.h"

#include "kernel/model.h"
#include "kernel/timer_mng.h"

#include <cerrno>

namespace {

// ---- weekday -----------------------------------------------------------------

struct WdayCase {
    int year, mon, mday;
    int wday;
};

TEST(GetWday, KnownDates) {
    // Weekdays counted from 2014-01-01, a Wednesday, and from 2000-01-01, a
    // Saturday.
    const WdayCase cases[] = {
        {14, 1, 1, 3},   {0, 2, 29, 2},  {0, 1, 1, 6},    {0, 3, 1, 3},   {14, 3, 9, 0},
        {14, 3, 30, 0},  {14, 10, 26, 0}, {14, 11, 2, 0}, {14, 4, 30, 3}, {6, 4, 2, 0},
        {6, 10, 29, 0},  {25, 12, 31, 3}, {24, 2, 29, 4}, {99, 12, 31, 4}, {1, 3, 4, 0},
    };
    for (const WdayCase& c : cases)
        EXPECT_EQ(get_wday(c.year, c.mon, c.mday), c.wday) << c.year << "-" << c.mon << "-" << c.mday;
}

TEST(GetWday, MonthOutOfRangeStaysInsideTheTable) {
    // A damaged clock area may carry month 0 or 13; the weekday is then
    // meaningless but must be a weekday.
    EXPECT_LT(get_wday(14, 0, 1), 7);
    EXPECT_LT(get_wday(14, 13, 1), 7);
    EXPECT_LT(get_wday(14, 255, 31), 7);
}

// ---- summer-time rule --------------------------------------------------------

struct SummerCase {
    int area;
    int year, mon, mday, hour, wday;
    int useway;
    bool summer;
};

class SummerTime : public ClockTest {};

TEST_F(SummerTime, TransitionsOfEachArea) {
    const SummerCase cases[] = {
        // Area 1 from 2007 on: second Sunday of March 2:00 to first Sunday of
        // November 1:00 (2014: March 9, November 2).
        {1, 2014, 3, 1, 12, 6, 0, false},
        {1, 2014, 3, 8, 23, 6, 0, false},
        {1, 2014, 3, 9, 1, 0, 0, false},
        {1, 2014, 3, 9, 2, 0, 0, true},
        {1, 2014, 3, 10, 0, 1, 0, true},
        {1, 2014, 3, 15, 0, 6, 0, true},
        {1, 2014, 7, 15, 12, 2, 0, true},
        {1, 2014, 11, 1, 23, 6, 0, true},
        {1, 2014, 11, 2, 0, 0, 0, true},
        {1, 2014, 11, 2, 1, 0, 0, false},
        {1, 2014, 11, 3, 0, 1, 0, false},
        {1, 2014, 12, 1, 0, 1, 0, false},
        {1, 2014, 2, 28, 12, 5, 0, false},
        // Area 1 in 2006: first Sunday of April (April 2) to the last Sunday
        // of October (October 29).
        {1, 2006, 3, 20, 12, 1, 0, false},
        {1, 2006, 4, 1, 12, 6, 0, false},
        {1, 2006, 4, 2, 1, 0, 0, false},
        {1, 2006, 4, 2, 2, 0, 0, true},
        {1, 2006, 10, 28, 12, 6, 0, true},
        {1, 2006, 10, 29, 0, 0, 0, true},
        {1, 2006, 10, 29, 1, 0, 0, false},
        {1, 2006, 10, 30, 0, 1, 0, false},
        {1, 2006, 11, 1, 0, 3, 0, false},
        // Area 2: last Sunday of March 1:00 to last Sunday of October 0:00
        // (2014: March 30, October 26).
        {2, 2014, 3, 29, 23, 6, 0, false},
        {2, 2014, 3, 30, 0, 0, 0, false},
        {2, 2014, 3, 30, 1, 0, 0, true},
        {2, 2014, 3, 31, 0, 1, 0, true},
        {2, 2014, 10, 25, 23, 6, 0, true},
        {2, 2014, 10, 26, 0, 0, 0, false},
        {2, 2014, 10, 27, 0, 1, 0, false},
        // Area 3: last Sunday of March 2:00 to last Sunday of October 2:00.
        {3, 2014, 3, 30, 1, 0, 0, false},
        {3, 2014, 3, 30, 2, 0, 0, true},
        {3, 2014, 10, 26, 1, 0, 0, true},
        {3, 2014, 10, 26, 2, 0, 0, false},
        {3, 2014, 10, 31, 0, 5, 0, false},
        // A time already shown in summer time starts one hour later; the end
        // hour is the same for both readings.
        {1, 2014, 3, 9, 2, 0, 1, false},
        {1, 2014, 3, 9, 3, 0, 1, true},
        {1, 2014, 11, 2, 0, 0, 1, true},
        {1, 2014, 11, 2, 1, 0, 1, false},
        {3, 2014, 3, 30, 2, 0, 1, false},
        {3, 2014, 3, 30, 3, 0, 1, true},
        // No area, or an unknown one: never.
        {0, 2014, 7, 15, 12, 2, 0, false},
        {4, 2014, 7, 15, 12, 2, 0, false},
    };
    for (const SummerCase& c : cases) {
        machine_info.systime = make_dt(c.year, c.mon, c.mday, c.hour, 30, 0, c.wday);
        EXPECT_EQ(is_summer_time(c.area, c.useway) != 0, c.summer)
            << "area " << c.area << " " << c.year << "-" << c.mon << "-" << c.mday << " " << c.hour << ":30 useway "
            << c.useway;
    }
}

TEST_F(SummerTime, OnlyWithThePanelsOwnClock) {
    machine_info.systime = make_dt(2014, 7, 15, 12, 0, 0, 2);
    EXPECT_TRUE(is_summer_time(3, 0));
    machine_config.clock_config.refer.setting = 2;
    EXPECT_FALSE(is_summer_time(3, 0));
    machine_config.clock_config.refer.setting = 0;
    EXPECT_FALSE(is_summer_time(3, 0));
}

// ---- reading the clock with the summer hour ------------------------------------

struct ShownCase {
    int area;
    int year, mon, mday, hour, min; // standard time in the RTC
    DATETIME shown;
};

TEST_F(SummerTime, ShownTimeFromTheRtc) {
    const ShownCase cases[] = {
        {2, 2014, 3, 30, 0, 59, make_dt(2014, 3, 30, 0, 59, 0, 0)},
        {2, 2014, 3, 30, 1, 0, make_dt(2014, 3, 30, 2, 0, 0, 0)},
        {3, 2014, 10, 26, 1, 30, make_dt(2014, 10, 26, 2, 30, 0, 0)},
        {3, 2014, 10, 26, 2, 0, make_dt(2014, 10, 26, 2, 0, 0, 0)},
        {1, 2014, 3, 9, 2, 0, make_dt(2014, 3, 9, 3, 0, 0, 0)},
        {1, 2014, 11, 2, 0, 59, make_dt(2014, 11, 2, 1, 59, 0, 0)},
        {1, 2014, 11, 2, 1, 0, make_dt(2014, 11, 2, 1, 0, 0, 0)},
        // The summer hour crossing midnight: into the next month after the
        // last day of a 30-day month (April 30, a Wednesday) and of a 31-day
        // month, within a month otherwise; Saturday becomes Sunday.
        {3, 2014, 4, 30, 23, 10, make_dt(2014, 5, 1, 0, 10, 0, 4)},
        {3, 2014, 6, 30, 23, 0, make_dt(2014, 7, 1, 0, 0, 0, 2)},
        {3, 2014, 7, 30, 23, 0, make_dt(2014, 7, 31, 0, 0, 0, 4)},
        {3, 2014, 7, 31, 23, 30, make_dt(2014, 8, 1, 0, 30, 0, 5)},
        {3, 2014, 6, 14, 23, 5, make_dt(2014, 6, 15, 0, 5, 0, 0)},
        // Winter and no area: the RTC's time as it is.
        {3, 2014, 12, 1, 23, 10, make_dt(2014, 12, 1, 23, 10, 0, 1)},
        {0, 2014, 7, 31, 23, 30, make_dt(2014, 7, 31, 23, 30, 0, 4)},
    };
    for (const ShownCase& c : cases) {
        machine_config.various_config.summer_time = static_cast<uint8_t>(c.area);
        hold_rtc(c.year, c.mon, c.mday, c.hour, c.min, 0);
        set_systime_from_rtc();
        EXPECT_TRUE(dt_eq(machine_info.systime, c.shown))
            << "area " << c.area << " " << c.year << "-" << c.mon << "-" << c.mday << " " << c.hour << ":" << c.min;
    }
}

TEST_F(SummerTime, NoSummerHourWhenTheClockComesFromThePlc) {
    machine_config.clock_config.refer.setting = 2;
    machine_config.various_config.summer_time = 3;
    hold_rtc(2014, 7, 15, 10, 0, 0);
    set_systime_from_rtc();
    EXPECT_TRUE(dt_eq(machine_info.systime, make_dt(2014, 7, 15, 10, 0, 0, 2)));
}

// ---- setting the clock ------------------------------------------------------------

struct SetCase {
    int area;
    DATETIME shown;
    int year, mon, mday, hour, min; // standard time written to the RTC
};

TEST_F(SummerTime, SettingShownTimeWritesStandardTime) {
    const SetCase cases[] = {
        {3, make_dt(2014, 5, 1, 0, 10, 0, 4), 2014, 4, 30, 23, 10},
        {3, make_dt(2014, 8, 1, 0, 30, 0, 5), 2014, 7, 31, 23, 30},
        {3, make_dt(2014, 7, 1, 0, 0, 0, 2), 2014, 6, 30, 23, 0},
        {3, make_dt(2014, 6, 15, 0, 5, 0, 0), 2014, 6, 14, 23, 5},
        {3, make_dt(2014, 6, 15, 10, 0, 0, 0), 2014, 6, 15, 9, 0},
        {3, make_dt(2014, 12, 1, 0, 10, 0, 1), 2014, 12, 1, 0, 10},
        {0, make_dt(2014, 6, 15, 10, 0, 0, 0), 2014, 6, 15, 10, 0},
        // Shown 3:00 on the first summer morning of area 1 is 2:00 standard.
        {1, make_dt(2014, 3, 9, 3, 0, 0, 0), 2014, 3, 9, 2, 0},
    };
    for (const SetCase& c : cases) {
        machine_config.various_config.summer_time = static_cast<uint8_t>(c.area);
        hold_rtc(2000, 1, 1, 0, 0, 0);
        machine_info.systime = c.shown;
        DATETIME ignored = make_dt(2001, 2, 3, 4, 5, 6, 6);
        // With the panel's own clock the argument is not used: the system
        // time is written.
        set_rtc(&ignored);
        EXPECT_TRUE(rtc_is(c.year, c.mon, c.mday, c.hour, c.min, 0)) << "area " << c.area;
        // The system time is read back and shows the same time again.
        EXPECT_TRUE(dt_eq(machine_info.systime, c.shown)) << "area " << c.area;
    }
}

TEST_F(SummerTime, PlcClockIsWrittenUnchanged) {
    machine_config.clock_config.refer.setting = 0;
    machine_config.various_config.summer_time = 3;
    hold_rtc(2000, 1, 1, 0, 0, 0);
    DATETIME t = make_dt(2014, 7, 15, 10, 20, 30, 2);
    set_rtc(&t);
    EXPECT_TRUE(rtc_is(2014, 7, 15, 10, 20, 30));
    EXPECT_TRUE(dt_eq(machine_info.systime, t));
}

TEST_F(SummerTime, PanelMemoryProtocolSetsShownTime) {
    machine_config.various_config.summer_time = 3;
    hold_rtc(2000, 1, 1, 0, 0, 0);
    DATETIME t = make_dt(2014, 5, 1, 0, 10, 0, 0); // weekday computed, not taken
    set_rtc_memcom(&t);
    EXPECT_EQ(machine_info.systime.tm_wday, 4);
    EXPECT_TRUE(rtc_is(2014, 4, 30, 23, 10, 0));
}

// ---- reading ----------------------------------------------------------------------

class RtcRead : public ClockTest {};

TEST_F(RtcRead, FailedReadKeepsThePreviousReading) {
    hold_rtc(2014, 5, 6, 7, 8, 9);
    DATETIME t{};
    get_rtc_time(&t);
    EXPECT_TRUE(dt_eq(t, make_dt(2014, 5, 6, 7, 8, 9, 2)));
    uint32_t recovers = 0;
    ASSERT_TRUE(board_rtc_counts(nullptr, &recovers, nullptr));
    EXPECT_EQ(recovers, 0u);

    hold_rtc(2015, 1, 1, 0, 0, 0);
    ASSERT_TRUE(board_rtc_fail_reads(EIO));
    DATETIME again{};
    get_rtc_time(&again);
    EXPECT_TRUE(dt_eq(again, make_dt(2014, 5, 6, 7, 8, 9, 2)));
    ASSERT_TRUE(board_rtc_counts(nullptr, &recovers, nullptr));
    EXPECT_EQ(recovers, 1u); // the chip's recovery request

    ASSERT_TRUE(board_rtc_fail_reads(0));
    get_rtc_time(&again);
    EXPECT_TRUE(dt_eq(again, make_dt(2015, 1, 1, 0, 0, 0, 4)));
}

TEST_F(RtcRead, SystemClockFollowsTheFirstReading) {
    hold_rtc(2014, 1, 15, 7, 8, 9);
    DATETIME t{};
    get_rtc_time(&t);
    get_rtc_time(&t);
    get_rtc_time(&t);
    struct tm sys {};
    uint32_t sets = 0;
    ASSERT_TRUE(board_system_clock_get(&sys, &sets));
    EXPECT_EQ(sets, 1u); // the first of every 100,000 readings only
    EXPECT_EQ(sys.tm_year, 114);
    EXPECT_EQ(sys.tm_mon, 0);
    EXPECT_EQ(sys.tm_mday, 15);
    EXPECT_EQ(sys.tm_hour, 7);
    EXPECT_EQ(sys.tm_min, 8);
}

TEST_F(RtcRead, WritingTheRtcAlsoSetsTheSystemClock) {
    machine_config.clock_config.refer.setting = 0;
    hold_rtc(2000, 1, 1, 0, 0, 0); // standing still, the written second is read back
    DATETIME t = make_dt(2014, 1, 20, 11, 12, 13, 1);
    set_rtc_time(&t);
    EXPECT_TRUE(rtc_is(2014, 1, 20, 11, 12, 13));
    struct tm sys {};
    uint32_t sets = 0;
    ASSERT_TRUE(board_system_clock_get(&sys, &sets));
    EXPECT_GE(sets, 1u);
    EXPECT_EQ(sys.tm_mday, 20);
    EXPECT_EQ(sys.tm_hour, 11);

    // A refused write leaves both clocks alone.
    uint32_t before = sets;
    ASSERT_TRUE(board_rtc_fail_sets(EIO));
    DATETIME other = make_dt(2014, 1, 21, 1, 2, 3, 2);
    set_rtc_time(&other);
    EXPECT_TRUE(rtc_is(2014, 1, 20, 11, 12, 13));
    ASSERT_TRUE(board_system_clock_get(nullptr, &sets));
    EXPECT_EQ(sets, before);
}

TEST_F(RtcRead, RtcNotOpenReportsNotRunning) {
    EXPECT_EQ(check_rtc_running(), OK);
    // A board without the RTC device.
    std::remove(root.path("/dev/rtc0").c_str());
    testing::internal::CaptureStdout();
    init_rtc();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("open(/dev/rtc0): ", 0), 0u) << out;
    EXPECT_EQ(check_rtc_running(), NG);
    EXPECT_FALSE(is_rtc_down()); // a read that fails without EINVAL is no flat battery
    EXPECT_EQ(rtc_battery_low, 0);
}

// ---- battery ----------------------------------------------------------------------

class RtcBattery : public ClockTest {};

TEST_F(RtcBattery, DeadBatterySetsTheDefaultTimeAndRaisesTheFlag) {
    hold_rtc(2020, 6, 6, 6, 6, 6);
    ASSERT_TRUE(board_rtc_set_battery_down(true));
    EXPECT_TRUE(is_rtc_down());
    EXPECT_EQ(rtc_battery_low, 1);
    EXPECT_TRUE(rtc_is(2014, 1, 1, 0, 0, 0));
    bool down = true;
    ASSERT_TRUE(board_rtc_get_battery_down(&down));
    EXPECT_FALSE(down);
    // Now the clock reads again and is no longer down; the flag stays.
    EXPECT_FALSE(is_rtc_down());
    EXPECT_EQ(rtc_battery_low, 1);
}

TEST_F(RtcBattery, StartUpWithDeadBatteryShowsTheDefaultClock) {
    hold_rtc(2020, 6, 6, 6, 6, 6);
    ASSERT_TRUE(board_rtc_set_battery_down(true));
    run_rtc(0);
    EXPECT_EQ(rtc_battery_low, 1);
    EXPECT_TRUE(dt_eq(machine_info.systime, make_dt(2014, 1, 1, 0, 0, 0, 3)));
    EXPECT_TRUE(rtc_is(2014, 1, 1, 0, 0, 0));
}

TEST_F(RtcBattery, GoodBatteryKeepsTheTime) {
    hold_rtc(2020, 6, 6, 6, 6, 6);
    run_rtc(0);
    EXPECT_EQ(rtc_battery_low, 0);
    EXPECT_TRUE(rtc_is(2020, 6, 6, 6, 6, 6));
    // Mode 1 forces the default time.
    run_rtc(1);
    EXPECT_EQ(rtc_battery_low, 0);
    EXPECT_TRUE(rtc_is(2014, 1, 1, 0, 0, 0));
    EXPECT_TRUE(dt_eq(machine_info.systime, make_dt(2014, 1, 1, 0, 0, 0, 3)));
}

TEST_F(RtcBattery, OtherReadErrorsAreNoFlatBattery) {
    hold_rtc(2020, 6, 6, 6, 6, 6);
    ASSERT_TRUE(board_rtc_fail_reads(EIO));
    EXPECT_FALSE(is_rtc_down());
    EXPECT_EQ(rtc_battery_low, 0);
    ASSERT_TRUE(board_rtc_fail_reads(0));
    EXPECT_TRUE(rtc_is(2020, 6, 6, 6, 6, 6));
}

#if PANEL_MODEL == MODEL_QV350
// ---- the QV350 reading ------------------------------------------------------------

class RtcReadQv350 : public ClockTest {
protected:
    void TearDown() override { init_rtc(); } // drops a pending hold timer
    DATETIME read_at(TIMER_COUNT ms) {
        app_timer_cnt.store(ms);
        DATETIME t{};
        get_rtc_time(&t);
        return t;
    }
};

TEST_F(RtcReadQv350, CenturyAheadIsTakenBack) {
    hold_rtc(2101, 3, 4, 5, 6, 7);
    DATETIME t = read_at(1000);
    EXPECT_TRUE(dt_eq(t, make_dt(2001, 3, 4, 5, 6, 7, 0)));
    EXPECT_TRUE(rtc_is(2001, 3, 4, 5, 6, 7));
}

TEST_F(RtcReadQv350, NoReadsForOnePointOneSecondsAfterSecond19) {
    hold_rtc(2014, 1, 1, 0, 0, 19);
    EXPECT_EQ(read_at(1000).tm_sec, 19);
    uint32_t reads = 0, reads_then = 0;
    ASSERT_TRUE(board_rtc_counts(&reads, nullptr, nullptr));
    hold_rtc(2014, 1, 1, 0, 0, 25);
    EXPECT_EQ(read_at(1500).tm_sec, 19);
    EXPECT_EQ(read_at(1999).tm_sec, 19);
    EXPECT_EQ(read_at(2000).tm_sec, 20); // the kept reading, one second on
    EXPECT_EQ(read_at(2099).tm_sec, 20);
    ASSERT_TRUE(board_rtc_counts(&reads_then, nullptr, nullptr));
    EXPECT_EQ(reads_then, reads);
    EXPECT_EQ(read_at(2100).tm_sec, 25); // reading resumes
}

TEST_F(RtcReadQv350, SecondFiftyNineIsNotAdvanced) {
    hold_rtc(2014, 1, 1, 0, 0, 59);
    EXPECT_EQ(read_at(5000).tm_sec, 59);
    hold_rtc(2014, 1, 1, 0, 1, 5);
    EXPECT_EQ(read_at(6000).tm_sec, 59);
    EXPECT_EQ(read_at(6050).tm_sec, 59);
    DATETIME t = read_at(6100);
    EXPECT_EQ(t.tm_min, 1);
    EXPECT_EQ(t.tm_sec, 5);
}
#endif

} // namespace
