#include "board/board_rtc.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

namespace {

// Gives each test a newly created clock and an open descriptor to it.
class BoardRtc : public RootTest {
protected:
    void SetUp() override {
        // Has to come before the open, which fails with ENOENT when there is no state file.
        ASSERT_TRUE(board_rtc_create(true));
        fd = board_rtc_open(O_RDONLY);
        ASSERT_GE(fd, 0);
    }
    // GoogleTest calls this even after a failed assertion in SetUp; fd is then still -1 if the
    // open was never reached.
    void TearDown() override { board_rtc_close(fd); }
    int fd = -1;
};

// Takes a calendar date and converts it to the structure's counting: 2024-03-01 becomes tm_year
// 124 and tm_mon 2. Nothing is checked, so month 0 becomes -1 and reaches the clock as a bad
// value. Weekday, day of year and summer time flag are left 0.
RTC_TIME rtc_time(int year, int mon, int mday, int hour, int min, int sec) {
    return RTC_TIME{sec, min, hour, mday, mon - 1, year - 1900, 0, 0, 0};
}

// The time is set with weekday and day of year 0, so the right values in the answer must have been
// worked out from the date.
TEST_F(BoardRtc, SetThenReadGivesTheTimeWithItsWeekdayAndDayOfYear) {
    RTC_TIME t = rtc_time(2024, 3, 1, 12, 30, 45);
    ASSERT_EQ(board_rtc_ioctl(fd, RTC_SET_TIME, &t), 0);
    RTC_TIME r{};
    ASSERT_EQ(board_rtc_ioctl(fd, RTC_RD_TIME, &r), 0);
    EXPECT_EQ(r.tm_year, 124);
    EXPECT_EQ(r.tm_mon, 2);
    EXPECT_EQ(r.tm_mday, 1);
    EXPECT_EQ(r.tm_hour, 12);
    EXPECT_EQ(r.tm_min, 30);
    // The clock runs on: at most a few seconds have passed.
    EXPECT_GE(r.tm_sec, 45);
    // Starting at second 45 leaves room for the five seconds allowed here without the minute
    // turning over.
    EXPECT_LE(r.tm_sec, 50);
    EXPECT_EQ(r.tm_wday, 5); // a Friday
    EXPECT_EQ(r.tm_yday, 60); // 31 + 29 days before it
    EXPECT_EQ(r.tm_isdst, 0);
}

// The year 2101 is beyond a signed 32-bit count of seconds since 1970, so the clock must not
// depend on one.
TEST_F(BoardRtc, HeldClockStandsStillAndHoldsYearsPast2038) {
    struct tm tm {};
    tm.tm_year = 2101 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 59;
    // The second argument holds the clock. At 23:59:59 on the last day of a year a single tick
    // would change every field checked below except the century's digits.
    ASSERT_TRUE(board_rtc_set(tm, true));
    RTC_TIME r{};
    ASSERT_EQ(board_rtc_ioctl(fd, RTC_RD_TIME, &r), 0);
    EXPECT_EQ(r.tm_year, 201);
    EXPECT_EQ(r.tm_mon, 11);
    EXPECT_EQ(r.tm_mday, 31);
    EXPECT_EQ(r.tm_sec, 59);
    EXPECT_EQ(r.tm_wday, 6); // 2101-12-31 is a Saturday
    // A set keeps the clock held at the new time.
    RTC_TIME t = rtc_time(2014, 1, 1, 0, 0, 0);
    ASSERT_EQ(board_rtc_ioctl(fd, RTC_SET_TIME, &t), 0);
    struct tm got {};
    ASSERT_TRUE(board_rtc_get(&got));
    EXPECT_EQ(got.tm_year, 114);
    EXPECT_EQ(got.tm_sec, 0);
    EXPECT_EQ(got.tm_wday, 3);
}

// Covers days that a month does not have, each field just outside its range, and a year before
// 1970.
TEST_F(BoardRtc, RefusesTimesTheRtcCannotHold) {
    const RTC_TIME bad[] = {
        rtc_time(2025, 2, 29, 0, 0, 0), rtc_time(2024, 2, 30, 0, 0, 0), rtc_time(2014, 4, 31, 0, 0, 0),
        rtc_time(2014, 13, 1, 0, 0, 0), rtc_time(2014, 0, 1, 0, 0, 0),  rtc_time(2014, 1, 0, 0, 0, 0),
        rtc_time(2014, 1, 1, 24, 0, 0), rtc_time(2014, 1, 1, 0, 60, 0), rtc_time(2014, 1, 1, 0, 0, 60),
        rtc_time(1969, 12, 31, 0, 0, 0),
    };
    // The leap day of 2024 is accepted, in contrast to that of 2025 in the list. It also makes the
    // count of sets start from one real success.
    RTC_TIME good = rtc_time(2024, 2, 29, 23, 59, 59);
    ASSERT_EQ(board_rtc_ioctl(fd, RTC_SET_TIME, &good), 0);
    uint32_t sets = 0;
    for (RTC_TIME t : bad) {
        // Cleared on each round, so that EINVAL left from the round before cannot pass for this
        // one.
        errno = 0;
        EXPECT_EQ(board_rtc_ioctl(fd, RTC_SET_TIME, &t), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    // A null pointer is accepted for a count that is not wanted.
    ASSERT_TRUE(board_rtc_counts(nullptr, nullptr, &sets));
    // Only the good time is counted; the refused ones leave no mark.
    EXPECT_EQ(sets, 1u);
    EXPECT_EQ(board_rtc_ioctl(fd, 0x1234, nullptr), -1);
    EXPECT_EQ(board_rtc_ioctl(fd, RTC_RD_TIME, nullptr), -1);
}

// After a battery failure both ways of reading fail, and a successful set is what clears the
// condition.
TEST_F(BoardRtc, RunDownBatteryFailsReadsUntilTheTimeIsSet) {
    ASSERT_TRUE(board_rtc_set_battery_down(true));
    RTC_TIME r{};
    errno = 0;
    EXPECT_EQ(board_rtc_ioctl(fd, RTC_RD_TIME, &r), -1);
    EXPECT_EQ(errno, EINVAL);
    struct tm tm {};
    EXPECT_FALSE(board_rtc_get(&tm));
    RTC_TIME t = rtc_time(2014, 1, 1, 0, 0, 0);
    ASSERT_EQ(board_rtc_ioctl(fd, RTC_SET_TIME, &t), 0);
    EXPECT_EQ(board_rtc_ioctl(fd, RTC_RD_TIME, &r), 0);
    // Starts as true, so the false expected below must come from the call.
    bool down = true;
    ASSERT_TRUE(board_rtc_get_battery_down(&down));
    EXPECT_FALSE(down);
}

// Errors for reads and sets are injected separately; the given errno is returned until 0 switches
// it off.
TEST_F(BoardRtc, InjectedErrorsAndCounts) {
    ASSERT_TRUE(board_rtc_fail_reads(EIO));
    RTC_TIME r{};
    errno = 0;
    EXPECT_EQ(board_rtc_ioctl(fd, RTC_RD_TIME, &r), -1);
    EXPECT_EQ(errno, EIO);
    // The recover request works even while reads are made to fail, and needs no argument.
    EXPECT_EQ(board_rtc_ioctl(fd, RTC_RECOVER, nullptr), 0);
    ASSERT_TRUE(board_rtc_fail_reads(0));
    ASSERT_TRUE(board_rtc_fail_sets(EBUSY));
    RTC_TIME t = rtc_time(2014, 1, 1, 0, 0, 0);
    errno = 0;
    EXPECT_EQ(board_rtc_ioctl(fd, RTC_SET_TIME, &t), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(board_rtc_ioctl(fd, RTC_RD_TIME, &r), 0);
    uint32_t reads = 0, recovers = 0, sets = 0;
    ASSERT_TRUE(board_rtc_counts(&reads, &recovers, &sets));
    // Of two reads one failed, and the one set was refused: the counters take in successful
    // requests only.
    EXPECT_EQ(reads, 1u);
    EXPECT_EQ(recovers, 1u);
    EXPECT_EQ(sets, 0u);
}

TEST_F(BoardRtc, SystemClockIsOnlyRecorded) {
    struct timespec before {};
    clock_gettime(CLOCK_REALTIME, &before);
    struct tm want {};
    want.tm_year = 2014 - 1900;
    want.tm_mon = 0;
    want.tm_mday = 2;
    want.tm_hour = 3;
    want.tm_min = 4;
    want.tm_sec = 5;
    // -1 lets mktime work out whether summer time applies on that date, so the hour is right in
    // any time zone.
    want.tm_isdst = -1;
    struct timespec ts {mktime(&want), 0};
    ASSERT_EQ(board_set_system_clock(&ts), 0);
    struct tm got {};
    uint32_t sets = 0;
    ASSERT_TRUE(board_system_clock_get(&got, &sets));
    EXPECT_EQ(sets, 1u);
    EXPECT_EQ(got.tm_year, 114);
    EXPECT_EQ(got.tm_mday, 2);
    EXPECT_EQ(got.tm_hour, 3);
    EXPECT_EQ(got.tm_min, 4);
    // The host's own clock did not move back to 2014.
    struct timespec after {};
    clock_gettime(CLOCK_REALTIME, &after);
    // Had the host clock really been set, it would now read 2014, earlier than the time taken at
    // the start.
    EXPECT_GE(after.tv_sec, before.tv_sec);
}

// Uses a bare TestRoot and not the fixture, whose SetUp would create the state file that must be
// absent here.
TEST(BoardRtcMissing, OpenFailsWithoutTheStateFile) {
    TestRoot root;
    errno = 0;
    EXPECT_EQ(board_rtc_open(O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    struct tm tm {};
    EXPECT_FALSE(board_rtc_get(&tm));
}

} // namespace
