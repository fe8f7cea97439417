// The monotonic clock, its deadlines, semaphore waits and sleeps.
#include "kernel/clock.h"
#include "kernel/timer_mng.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <semaphore.h>

namespace {

// Rounds down to whole milliseconds. Adding a whole number of milliseconds leaves the dropped part
// unchanged, so the tests can compare rounded values without a margin.
long long to_ms(const timespec& ts) { return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000; }

// Reads the kernel directly, so a reader set with set_timer_clock cannot move the yardstick.
long long kernel_now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return to_ms(ts);
}

// A clock stopped far from the kernel's, at 7,000.5 s.
int frozen_clock(struct timespec* ts) {
    ts->tv_sec = 7000;
    ts->tv_nsec = 500000000;
    return 0;
}

// The reader is global; it is put back here so that a test that stops early does not leave the
// frozen clock to the next.
struct ClockTest : ::testing::Test {
    void TearDown() override { set_timer_clock(nullptr); }
};

TEST_F(ClockTest, DeadlineLiesTheSpanAheadWithNanosecondsInRange) {
    // The spans lie on both sides of a whole second. 999 and 2999 nearly always make the
    // nanoseconds carry into the seconds: 0.4 s + 0.999 s must give 1 s and 399,000,000 ns.
    for (long ms : {0L, 1L, 999L, 1000L, 1500L, 2999L}) {
        const long long before = kernel_now_ms();
        const timespec d = clock_deadline(ms);
        const long long after = kernel_now_ms();
        EXPECT_GE(d.tv_nsec, 0) << ms;
        EXPECT_LT(d.tv_nsec, 1000000000L) << ms;
        EXPECT_GE(to_ms(d), before + ms) << ms;
        EXPECT_LE(to_ms(d), after + ms) << ms;
    }
}

TEST_F(ClockTest, NegativeSpanIsNow) {
    const long long before = kernel_now_ms();
    const timespec d = clock_deadline(-250);
    EXPECT_GE(to_ms(d), before);
    EXPECT_LE(to_ms(d), kernel_now_ms());
}

TEST_F(ClockTest, SteeredReaderMovesTheReadingsButNotTheDeadlines) {
    set_timer_clock(frozen_clock);
    timespec ts{};
    ASSERT_EQ(read_monotonic_clock(&ts), 0);
    EXPECT_EQ(ts.tv_sec, 7000);
    EXPECT_EQ(ts.tv_nsec, 500000000L);
    // 7,000 s x 1000 + 500 ms.
    EXPECT_EQ(read_timer_clock(), 7000500u);
    // A wait still runs on the kernel's clock: a short deadline is near the
    // kernel's now, not near the steered 7,000 s.
    const long long before = kernel_now_ms();
    const timespec d = clock_deadline(10);
    EXPECT_GE(to_ms(d), before + 10);
    EXPECT_EQ(sleep_until(d), 0);
    EXPECT_GE(kernel_now_ms(), before + 10);

    set_timer_clock(nullptr);
    ASSERT_EQ(read_monotonic_clock(&ts), 0);
    EXPECT_GE(to_ms(ts), before + 10);
}

TEST_F(ClockTest, SleepWaitsAtLeastTheSpan) {
    const long long before = kernel_now_ms();
    EXPECT_EQ(sleep_ms(20), 0);
    EXPECT_GE(kernel_now_ms(), before + 20);
    // Zero and negative spans count as a finished sleep, not as an error.
    EXPECT_EQ(sleep_ms(0), 0);
    EXPECT_EQ(sleep_ms(-5), 0);
}

TEST_F(ClockTest, SemaphoreWaitTakesAPostOrTimesOut) {
    sem_t sem;
    ASSERT_EQ(sem_init(&sem, 0, 0), 0);
    // With nothing posted, a deadline of now ends the wait at once. The error number is the return
    // value itself, not -1 with errno.
    EXPECT_EQ(wait_sem_until(&sem, clock_deadline(0)), ETIMEDOUT);
    const long long before = kernel_now_ms();
    EXPECT_EQ(wait_sem_until(&sem, clock_deadline(15)), ETIMEDOUT);
    EXPECT_GE(kernel_now_ms(), before + 15);
    ASSERT_EQ(sem_post(&sem), 0);
    // A post already there is taken even though the deadline has come.
    EXPECT_EQ(wait_sem_until(&sem, clock_deadline(0)), 0);
    // Taken once only.
    EXPECT_EQ(wait_sem_until(&sem, clock_deadline(0)), ETIMEDOUT);
    sem_destroy(&sem);
}

}  // namespace
