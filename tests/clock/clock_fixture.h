// Shared set-up of the clock tests: a fresh board root with a real-time
// clock held at a chosen time, and the clock settings of the configuration.
#pragma once

#include "board/board_rtc.h"
#include "kernel/machine_info.h"
#include "kernel/rtc.h"
#include "store/machine_config.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

// A broken-down time as the RTC stand-in takes it (full year, month 1-12).
inline struct tm make_tm(int year, int mon, int mday, int hour = 0, int min = 0, int sec = 0) {
    // Value-initialised, so the weekday, day of year and daylight flag stay 0. Years count from
    // 1900 and months from 0 here: 2014-01-15 gives tm_year 114, tm_mon 0, tm_mday 15. Nothing is
    // range-checked or normalised.
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = mday;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    return tm;
}

// DATETIME counts years from 2000 and months from 1, unlike struct tm: 2014 is stored as 14,
// January as 1. The casts keep eight bits, so a year outside 2000 to 2255 would wrap round.
inline DATETIME make_dt(int year, int mon, int mday, int hour, int min, int sec, int wday) {
    DATETIME t{};
    t.tm_year = static_cast<uint8_t>(year - 2000);
    t.tm_mon = static_cast<uint8_t>(mon);
    t.tm_mday = static_cast<uint8_t>(mday);
    t.tm_hour = static_cast<uint8_t>(hour);
    t.tm_min = static_cast<uint8_t>(min);
    t.tm_sec = static_cast<uint8_t>(sec);
    t.tm_wday = static_cast<uint8_t>(wday);
    return t;
}

// Bytewise, so the weekday counts as much as the time of day.
inline bool same_dt(const DATETIME& a, const DATETIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Gives gtest both times in readable form; a bare EXPECT_TRUE on same_dt() would report just
// false.
inline ::testing::AssertionResult dt_eq(const DATETIME& got, const DATETIME& want) {
    if (same_dt(got, want)) return ::testing::AssertionSuccess();
    char g[64], w[64];
    std::snprintf(g, sizeof g, "20%02u-%02u-%02u %02u:%02u:%02u wday %u", got.tm_year, got.tm_mon, got.tm_mday,
                  got.tm_hour, got.tm_min, got.tm_sec, got.tm_wday);
    std::snprintf(w, sizeof w, "20%02u-%02u-%02u %02u:%02u:%02u wday %u", want.tm_year, want.tm_mon, want.tm_mday,
                  want.tm_hour, want.tm_min, want.tm_sec, want.tm_wday);
    return ::testing::AssertionFailure() << "got " << g << ", want " << w;
}

// The RTC's time as year, month, day, hour, minute, second.
inline ::testing::AssertionResult rtc_is(int year, int mon, int mday, int hour, int min, int sec) {
    struct tm tm {};
    if (!board_rtc_get(&tm)) return ::testing::AssertionFailure() << "RTC not readable";
    // Both sides then use struct tm's offsets. The weekday stays out of the comparison, as
    // make_tm() leaves it at 0.
    struct tm want = make_tm(year, mon, mday, hour, min, sec);
    if (tm.tm_year == want.tm_year && tm.tm_mon == want.tm_mon && tm.tm_mday == want.tm_mday &&
        tm.tm_hour == want.tm_hour && tm.tm_min == want.tm_min && tm.tm_sec == want.tm_sec)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "RTC holds " << tm.tm_year + 1900 << "-" << tm.tm_mon + 1 << "-"
                                         << tm.tm_mday << " " << tm.tm_hour << ":" << tm.tm_min << ":" << tm.tm_sec;
}

class ClockTest : public RootTest {
protected:
    void SetUp() override {
        // The clock is created before init_rtc() runs and before hold_rtc() sets it. A failure
        // here ends this function at once.
        ASSERT_TRUE(board_rtc_create(true));
        init_rtc();
        machine_config.clock_config.refer.setting = 1;
        machine_config.clock_config.output.setting = 0;
        machine_config.various_config.summer_time = 0;
        // A global shared between tests: zeroed, so that a time found in it later was put there by
        // this test.
        std::memset(&machine_info.systime, 0, sizeof machine_info.systime);
    }
    // Holds the RTC still at a standard time.
    void hold_rtc(int year, int mon, int mday, int hour, int min, int sec) {
        // ASSERT returns from this helper alone; the calling test body goes on after a failure.
        ASSERT_TRUE(board_rtc_set(make_tm(year, mon, mday, hour, min, sec), true));
    }
};
