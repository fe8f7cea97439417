/*
 * Drives software timers by writing the shared millisecond count app_timer_cnt directly, so that
 * deadlines and the 32-bit wrap are reached without waiting. The timer tests start a timer at one
 * count, move the count and poll, and some then look into timer_table to see whether a slot was
 * freed, re-armed or left alone. Order matters within a test, because some polls change the timer
 * they ask about. Further tests feed the count from fake clocks, check the signal mask and the
 * port step, and let real threads compete for the count and for slots.
 */
#include "kernel/timer_mng.h"
#include "mainloop/fakes.h"
#include "plccom/plc_info_table.h"
#include "store/machine_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <set>
#include <thread>
#include <vector>

namespace {
constexpr TIMER_COUNT WRAP = 0xFFFFFFFFu;  // last count before the wrap

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { reset_mainloop_state(); }
    // Moves time by assignment: nothing expires by itself, a timer is only seen as expired when a
    // later call compares it with this count.
    void at(TIMER_COUNT now) { app_timer_cnt = now; }
};

TEST_F(TimerTest, OneShotExpiresOnceAtItsDeadlineAndFreesTheSlot) {
    at(1000);
    TIMER_ID id = start_expire_timer(TIMER_ONESHOT, 100);
    ASSERT_GE(id, 1);
    ASSERT_LE(id, 47);
    // The deadline is 1000 + 100 = 1100 and counts as reached at equality, so 1099 is the last
    // count that must still report nothing.
    at(1099);
    EXPECT_FALSE(is_expired_timer(id));
    at(1100);
    EXPECT_TRUE(is_expired_timer(id));
    EXPECT_FALSE(timer_table[id].is_use);
    EXPECT_FALSE(is_expired_timer(id));  // a freed slot has nothing to report
}

TEST_F(TimerTest, DeadlineBeyondTheWrapWaitsForTheWrap) {
    at(WRAP - 255);  // 2^32 - 256
    TIMER_ID id = start_expire_timer(TIMER_ONESHOT, 512);
    // The sum 2^32 - 256 + 512 overflows to 256. The stored deadline is then smaller than the
    // present count, and rotate records that it belongs to the far side of the wrap.
    EXPECT_TRUE(timer_table[id].rotate);
    EXPECT_EQ(timer_table[id].timeup_cnt, 256u);
    at(WRAP - 15);  // 2^32 - 16
    EXPECT_FALSE(is_expired_timer(id));
    // The count has wrapped but 80 is still short of 256, so passing the wrap alone must not
    // expire the timer.
    at(80);
    EXPECT_FALSE(is_expired_timer(id));
    at(256);
    EXPECT_TRUE(is_expired_timer(id));
}

TEST_F(TimerTest, DeadlineBeforeTheWrapExpiresAtTheFirstPollAfterIt) {
    at(WRAP - 99);
    TIMER_ID id = start_expire_timer(TIMER_ONESHOT, 50);
    // The deadline 2^32 - 50 still fits, so rotate stays false.
    EXPECT_FALSE(timer_table[id].rotate);
    at(WRAP - 60);
    EXPECT_FALSE(is_expired_timer_check(id));
    // No poll happened between the deadline and the wrap. The count 10 is numerically far below
    // the deadline although 60 ms have passed since it, so a plain comparison would miss the
    // expiry.
    at(10);
    EXPECT_TRUE(is_expired_timer(id));
}

TEST_F(TimerTest, ExpiredCountGivesWholePeriodsAndKeepsThePhase) {
    at(1000);
    TIMER_ID id = start_expire_timer(TIMER_CYCLIC, 100);
    at(1250);
    // 250 ms hold two whole periods. The call consumes them and moves the period start to 1200,
    // not to 1250, which is why 1299 gives 0 and 1300 gives 1.
    EXPECT_EQ(get_timer_expired_cnt(id), 2);
    at(1299);
    EXPECT_EQ(get_timer_expired_cnt(id), 0);
    at(1300);
    EXPECT_EQ(get_timer_expired_cnt(id), 1);
    at(1399);
    EXPECT_EQ(get_timer_expired_cnt(id), 0);
    // One millisecond before the end of the second period only one has passed.
    at(1499);
    EXPECT_EQ(get_timer_expired_cnt(id), 1);
}

TEST_F(TimerTest, ExpiredCountOfAOneShotTimerIsZero) {
    at(0);
    TIMER_ID id = start_expire_timer(TIMER_ONESHOT, 10);
    at(500);
    // The deadline passed 490 ms ago, but a one-shot timer has no periods to count.
    EXPECT_EQ(get_timer_expired_cnt(id), 0);
}

TEST_F(TimerTest, ExpiredCountAcrossTheWrapCountsModulo) {
    at(WRAP - 149);  // period started 150 ms before the wrap
    TIMER_ID id = start_expire_timer(TIMER_CYCLIC, 100);
    at(60);  // 210 ms later
    // The two periods taken move the start from 2^32 - 150 to 50 across the wrap. The next period
    // therefore ends at 150, and 149 gives 0.
    EXPECT_EQ(get_timer_expired_cnt(id), 2);
    at(149);
    EXPECT_EQ(get_timer_expired_cnt(id), 0);
    at(150);
    EXPECT_EQ(get_timer_expired_cnt(id), 1);
}

TEST_F(TimerTest, CyclicRestartFromThePollDrifts) {
    at(1000);
    TIMER_ID id = start_expire_timer(TIMER_CYCLIC, 100);
    at(1250);
    // This poll re-arms from the present count, so the next deadline is 1250 + 100 = 1350 and the
    // phase of 1100, 1200, 1300 is lost.
    EXPECT_TRUE(is_expired_timer(id));
    at(1349);
    EXPECT_FALSE(is_expired_timer(id));
    at(1350);
    EXPECT_TRUE(is_expired_timer(id));
    EXPECT_TRUE(timer_table[id].is_use);
}

TEST_F(TimerTest, NoRestartReportsEachMissedExpiryOnePerPoll) {
    at(1000);
    TIMER_ID id = start_expire_timer(TIMER_CYCLIC, 100);
    at(1250);
    // Each successful poll advances the deadline by one interval from the old deadline, not from
    // the count, so late polls catch up and the phase stays.
    EXPECT_TRUE(is_expired_timer_no_restart(id));   // the one at 1100
    EXPECT_TRUE(is_expired_timer_no_restart(id));   // the one at 1200
    EXPECT_FALSE(is_expired_timer_no_restart(id));  // next at 1300
    at(1300);
    EXPECT_TRUE(is_expired_timer_no_restart(id));
}

TEST_F(TimerTest, CheckNeitherRearmsNorFrees) {
    at(0);
    TIMER_ID id = start_expire_timer(TIMER_ONESHOT, 5);
    at(5);
    EXPECT_TRUE(is_expired_timer_check(id));
    EXPECT_TRUE(is_expired_timer_check(id));
    EXPECT_TRUE(timer_table[id].is_use);
    // The check left the expiry in place, so the consuming poll still finds it, and only that one
    // releases the slot.
    EXPECT_TRUE(is_expired_timer(id));
    EXPECT_FALSE(timer_table[id].is_use);
}

TEST_F(TimerTest, FullTableReportsAndRefuses) {
    // Slots are handed out from 1 upwards. Entry 0 of the 48 is not given out, which leaves 47
    // usable timers.
    for (int i = 0; i < 47; ++i) ASSERT_EQ(start_expire_timer(TIMER_ONESHOT, 1000), i + 1);
    EXPECT_EQ(start_expire_timer(TIMER_ONESHOT, 1000), -1);
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0], "Timer table is full !! (48 entries)");
    kill_timer(17);
    // The single freed slot is the one handed out again, here to a timer of the other kind.
    EXPECT_EQ(start_expire_timer(TIMER_CYCLIC, 10), 17);
}

TEST_F(TimerTest, ChangeIntervalKeepsTheKindOfTimer) {
    at(100);
    TIMER_ID cyc = start_expire_timer(TIMER_CYCLIC, 50);
    TIMER_ID one = start_expire_timer(TIMER_ONESHOT, 50);
    at(120);
    // The new interval runs from the moment of the change: 120 + 200 = 320, not 100 + 200.
    change_timer_interval(cyc, 200);
    change_timer_interval(one, 200);
    EXPECT_EQ(get_timer_interval(cyc), 200u);
    // A one-shot timer reports interval 0 even after the change, though its deadline did move to
    // 320.
    EXPECT_EQ(get_timer_interval(one), 0u);
    at(319);
    EXPECT_FALSE(is_expired_timer(cyc));
    at(320);
    EXPECT_TRUE(is_expired_timer(cyc));
    EXPECT_TRUE(is_expired_timer(one));
}

TEST_F(TimerTest, ChangeIntervalWithoutRestartMovesTheDeadline) {
    at(1000);
    TIMER_ID id = start_expire_timer(TIMER_CYCLIC, 100);
    // A third argument of 1 shortens and 0 lengthens. The old deadline 1100 becomes 1070 and then
    // 1120, and the interval follows by the same amounts, from 100 to 70 to 120.
    change_timer_interval_no_restart(id, 30, 1);
    EXPECT_EQ(timer_table[id].timeup_cnt, 1070u);
    EXPECT_EQ(get_timer_interval(id), 70u);
    change_timer_interval_no_restart(id, 50, 0);
    EXPECT_EQ(timer_table[id].timeup_cnt, 1120u);
    EXPECT_EQ(get_timer_interval(id), 120u);
    at(WRAP - 9);
    TIMER_ID w = start_expire_timer(TIMER_ONESHOT, 5);
    change_timer_interval_no_restart(w, 20, 0);
    // The deadline moves from 2^32 - 5 to 15, so a change that carries it over the wrap must set
    // rotate as well.
    EXPECT_TRUE(timer_table[w].rotate);
    EXPECT_EQ(timer_table[w].timeup_cnt, 15u);
}

TEST_F(TimerTest, RestTimeIsSignedAndCrossesTheWrap) {
    at(WRAP - 15);
    TIMER_ID id = start_expire_timer(TIMER_ONESHOT, 272);
    EXPECT_EQ(get_rest_time(id), 272);
    at(300);
    // The deadline lies at 256, so 44 ms overdue comes back as a negative number instead of a huge
    // unsigned one.
    EXPECT_EQ(get_rest_time(id), -44);
}

TEST_F(TimerTest, RestToNextTimeupCountsOnlyRunningTimers) {
    at(1000);
    EXPECT_EQ(get_rest_to_next_timeup(10), 10);  // none running
    TIMER_ID slow = start_expire_timer(TIMER_CYCLIC, 100);
    TIMER_ID quick = start_expire_timer(TIMER_ONESHOT, 30);
    EXPECT_EQ(get_rest_to_next_timeup(1000), 30);
    EXPECT_EQ(get_rest_to_next_timeup(10), 10);  // the limit when sooner
    at(1029);
    EXPECT_EQ(get_rest_to_next_timeup(1000), 1);
    // Expired and not polled yet: only the cyclic timer is still to come.
    at(1030);
    // The overdue one-shot is passed over, and the cyclic deadline at 1100 gives 70.
    EXPECT_EQ(get_rest_to_next_timeup(1000), 70);
    EXPECT_TRUE(timer_table[quick].is_use);  // nothing changed in the table
    kill_timer(quick);
    kill_timer(slow);
    // A deadline beyond the wrap: 2^32 - 256 + 512 lands at 256.
    at(WRAP - 255);
    TIMER_ID w = start_expire_timer(TIMER_ONESHOT, 512);
    EXPECT_EQ(get_rest_to_next_timeup(1000), 512);
    at(80);
    EXPECT_EQ(get_rest_to_next_timeup(1000), 176);
    EXPECT_TRUE(timer_table[w].rotate);  // left for the owner's poll
}

TEST_F(TimerTest, CycleTimerFiresThenStartsAFreshPeriod) {
    TIMER_ID id = 0;
    at(0);
    // An id of 0 means that no timer runs yet: the first call starts one, stores its id and
    // reports nothing.
    EXPECT_FALSE(check_cycle_timer(&id, 100));
    ASSERT_GT(id, 0);
    at(99);
    EXPECT_FALSE(check_cycle_timer(&id, 100));
    at(100);
    EXPECT_TRUE(check_cycle_timer(&id, 100));
    // Firing clears the id, so the following period begins at the next call and not at the expiry.
    // Calling late, at 150, shifts the end to 250.
    EXPECT_EQ(id, 0);
    at(150);
    EXPECT_FALSE(check_cycle_timer(&id, 100));  // new period from 150
    at(249);
    EXPECT_FALSE(check_cycle_timer(&id, 100));
    at(250);
    EXPECT_TRUE(check_cycle_timer(&id, 100));
}

TEST_F(TimerTest, CycleTimerAfterAFailedStartTriesAgain) {
    for (int i = 0; i < 47; ++i) start_expire_timer(TIMER_ONESHOT, 1000);
    TIMER_ID id = 0;
    EXPECT_FALSE(check_cycle_timer(&id, 10));
    // The failed start returns -1, but the caller's id must stay 0 so that the next call starts
    // again instead of polling a bad slot.
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(check_cycle_timer(&id, 10));  // never used as an index
    kill_timer(5);
    EXPECT_FALSE(check_cycle_timer(&id, 10));
    EXPECT_EQ(id, 5);
}

TEST_F(TimerTest, OutOfRangeIdsAreIgnored) {
    // Valid ids run from 1 to 47: 0 is the entry never handed out and 48 is the first index past
    // the table.
    for (TIMER_ID id : {-1, 0, 48, 1000}) {
        EXPECT_FALSE(is_expired_timer(id));
        EXPECT_FALSE(is_expired_timer_no_restart(id));
        EXPECT_FALSE(is_expired_timer_check(id));
        EXPECT_EQ(get_timer_expired_cnt(id), 0);
        EXPECT_EQ(kill_timer(id), NG);
        EXPECT_EQ(change_timer_interval(id, 5), NG);
    }
}

TEST_F(TimerTest, StopWatches) {
    at(WRAP - 4);
    int w[5];
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w[i] = start_stop_watch(), i);
    EXPECT_EQ(start_stop_watch(), -1);
    at(20);
    // From 2^32 - 5 to 20 is 25 ms by unsigned subtraction. Stopping returns the same figure and
    // frees index 2 for the next start.
    EXPECT_EQ(get_lap_time(w[2]), 25u);
    EXPECT_EQ(stop_stop_watch(w[2]), 25u);
    EXPECT_EQ(start_stop_watch(), 2);
    EXPECT_EQ(get_lap_time(-1), 0u);
    EXPECT_EQ(stop_stop_watch(-1), 0u);
}

int fake_clock_ok(struct timespec* ts) {
    ts->tv_sec = 4294968;  // 4,294,968,000 ms wraps to 704
    // Just under one millisecond: the fraction is cut off, not rounded up, or the result would be
    // 705.
    ts->tv_nsec = 999999;
    return 0;
}
int fake_clock_fails(struct timespec*) { return -1; }

TEST_F(TimerTest, TickReadsTheClockInMillisecondsModulo) {
    set_timer_clock(fake_clock_ok);
    timer_signal_handler(SIGRTMIN + 1);
    EXPECT_EQ(app_timer_cnt.load(), 704u);
    // A recognisable value, to show that a failed clock reading leaves the count as it was.
    app_timer_cnt = 5;
    set_timer_clock(fake_clock_fails);
    set_app_timer_cnt();
    EXPECT_EQ(app_timer_cnt.load(), 5u);
}

// Two setters of the count side by side (the tick and start-up, or a test's
// clock step): each reads the clock and stores what it read. The first
// reader is held after its reading until the second has read too, which
// with the setters serialised cannot happen: then it goes on after 200 ms
// of real time (this test is about two threads meeting, not about the
// panel's time). The later reading must be the count that stays.
std::atomic<int> race_reads{0};
std::atomic<bool> race_second_read{false};
int race_clock(struct timespec* ts) {
    if (race_reads.fetch_add(1) == 0) {
        for (int i = 0; i < 200 && !race_second_read.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        *ts = {10, 0};  // 10,000 ms, the earlier reading
        return 0;
    }
    *ts = {10, 1000000};  // 10,001 ms
    race_second_read = true;
    return 0;
}

TEST_F(TimerTest, TheLaterOfTwoReadingsTakenSideBySideIsTheCount) {
    race_reads = 0;
    race_second_read = false;
    set_timer_clock(race_clock);
    std::thread tick([] { set_app_timer_cnt(); });
    while (race_reads.load() == 0) std::this_thread::yield();
    // The thread is known to have begun its reading, so this call is the later one. Unserialised,
    // it would store 10001 first and the held thread would then overwrite it with 10000.
    set_app_timer_cnt();
    tick.join();
    set_timer_clock(nullptr);
    EXPECT_EQ(app_timer_cnt.load(), 10001u);
}

TEST_F(TimerTest, InitSignalBlocksTheTickPortTimerAndPipeSignals) {
    sigset_t old, now;
    // With a null set the call only reads the mask. It is put back at the end because it belongs
    // to this thread and would otherwise carry over into later tests.
    pthread_sigmask(SIG_SETMASK, nullptr, &old);
    ASSERT_EQ(init_signal(), OK);
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    EXPECT_TRUE(sigismember(&now, SIGRTMIN + 1));
    EXPECT_TRUE(sigismember(&now, SIGRTMIN + 2));
    EXPECT_TRUE(sigismember(&now, SIGPIPE));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TEST_F(TimerTest, PortTimerRunsTheStepOfTheCurrentStationsPort) {
#if PANEL_HAS_ETHERNET
    struct Case {
        uint8_t port;
        const char* expect;
    } cases[] = {{1, "sio0_timer"}, {2, "ether_plc_timer"}, {0, nullptr}, {3, nullptr}};
    for (const Case& c : cases) {
        fake.calls.clear();
        plc_info_table.cur_plc_index = 64;
        plc_info_table.plc_info[64].plc_num = 2;
        // The port is found in two steps: station 64 names slot 2, and port[2] chooses the timer
        // step. Ports 0 and 3 must run none.
        plc_info_table.port[2] = c.port;  // the table's copy of the slot's port
        port_timer_step();
        if (c.expect) {
            EXPECT_EQ(fake.calls, std::vector<std::string>{c.expect}) << int(c.port);
        } else {
            EXPECT_TRUE(fake.calls.empty()) << int(c.port);
        }
    }
    fake.calls.clear();
    plc_info_table.cur_plc_index = 255;  // no station yet
    port_timer_step();
    EXPECT_TRUE(fake.calls.empty());
#else
    port_timer_step();
    // Without Ethernet the serial step runs with no station set up beforehand.
    EXPECT_EQ(fake.calls, std::vector<std::string>{"sio0_timer"});
#endif
}

// Threads claiming and releasing slots at the same time never share one.
TEST_F(TimerTest, ConcurrentClaimsNeverShareASlot) {
    // 0 marks a slot as free, so the workers are numbered from 1. Four workers holding up to 8
    // each need 32 slots at most, below the 47 available.
    std::atomic<int> owner[TIMER_TABLE_NUM] = {};
    std::atomic<int> duplicates{0};
    auto worker = [&](int me) {
        for (int round = 0; round < 2000; ++round) {
            TIMER_ID held[8];
            int n = 0;
            for (; n < 8; ++n) {
                held[n] = start_expire_timer(TIMER_ONESHOT, 1000);
                if (held[n] < 0) break;
                int expected = 0;
                if (!owner[held[n]].compare_exchange_strong(expected, me)) ++duplicates;
            }
            for (int i = 0; i < n; ++i) {
                // Cleared before the release: once kill_timer has run, another thread may claim
                // the slot at once and would find the old mark, a false duplicate.
                owner[held[i]] = 0;
                kill_timer(held[i]);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t) threads.emplace_back(worker, t);
    for (auto& th : threads) th.join();
    EXPECT_EQ(duplicates.load(), 0);
    for (int i = 1; i < TIMER_TABLE_NUM; ++i) EXPECT_FALSE(timer_table[i].is_use) << i;
}
}  // namespace
