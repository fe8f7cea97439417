// The millisecond device threads of a running panelapp (tick, touch
// sampling, power watch) on the host board: kept together on one CPU with
// the port-timer thread, as on the panel's single core, so that one wake a
// millisecond serves them all, while the main loop keeps every CPU the
// process may use; and each still wakes every millisecond.
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "board/board_cpu.h"
#include "hostrun_fixture.h"
#include "support/task_threads.h"
#include "support/wait.h"

namespace {

const char* const ms_threads[] = {BOARD_TICK_THREAD, BOARD_TOUCH_THREAD, BOARD_POWER_THREAD};

class DeviceCpu : public HostRun {
protected:
    void SetUp() override {
#if defined(__arm__)
        GTEST_SKIP() << "the panel's own build places no thread";
#endif
        HostRun::SetUp();
        start_panel();
        ASSERT_TRUE(wait_step("main_loop")) << output();
    }

    // The panel's threads once all three millisecond threads are there
    // (all are started before the main loop runs; the scheduler may take a
    // moment to apply the placement).
    std::map<std::string, TaskThread> wait_ms_threads() {
        std::map<std::string, TaskThread> threads;
        EXPECT_TRUE(eventually([&] {
            threads = task_threads(pid);
            for (const char* name : ms_threads)
                if (threads.count(name) == 0) return false;
            return true;
        })) << "a millisecond thread is missing";
        return threads;
    }
};

TEST_F(DeviceCpu, TheMillisecondThreadsShareOneCpuWithThePortTimerAndTheMainLoopKeepsAll) {
    std::map<std::string, TaskThread> threads = wait_ms_threads();
    ASSERT_FALSE(HasFailure());

    const cpu_set_t& tick = threads[BOARD_TICK_THREAD].cpus;
    EXPECT_EQ(CPU_COUNT(&tick), 1);
    for (const char* name : ms_threads) {
        const cpu_set_t& cpus = threads[name].cpus;
        EXPECT_EQ(CPU_COUNT(&cpus), 1) << name;
        EXPECT_TRUE(CPU_EQUAL(&cpus, &tick)) << name << " is not on the tick thread's CPU";
    }
    // The port-timer thread, whose signal comes on the same grid, joins
    // them.
    ASSERT_TRUE(eventually([&] {
        threads = task_threads(pid);
        return threads.count(BOARD_PORT_TIMER_THREAD) == 1;
    })) << "the port-timer thread is missing";
    EXPECT_TRUE(CPU_EQUAL(&threads[BOARD_PORT_TIMER_THREAD].cpus, &threads[BOARD_TICK_THREAD].cpus));
    // The main thread (named after the program) keeps what this test
    // program may use, as every thread not placed does.
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    cpu_set_t main_cpus;
    CPU_ZERO(&main_cpus);
    ASSERT_EQ(sched_getaffinity(pid, sizeof main_cpus, &main_cpus), 0);
    EXPECT_TRUE(CPU_EQUAL(&main_cpus, &mine));
}

TEST_F(DeviceCpu, EachMillisecondThreadStillWakesEveryMillisecond) {
    std::map<std::string, TaskThread> before = wait_ms_threads();
    ASSERT_FALSE(HasFailure());
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::map<std::string, TaskThread> after = task_threads(pid);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    for (const char* name : ms_threads) {
        ASSERT_EQ(after.count(name), 1u) << name;
        const double per_ms = double(after[name].wakes - before[name].wakes) / ms;
        // Loose bounds: a wake every millisecond gives 1; a loaded machine
        // may make a thread miss some, a thread on a 10 ms beat would give
        // 0.1. More than two a millisecond would be a thread that no longer
        // waits for its millisecond.
        EXPECT_GT(per_ms, 0.3) << name;
        EXPECT_LT(per_ms, 2.0) << name;
    }
}

}  // namespace
