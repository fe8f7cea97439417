// The device threads: thread creation, the hardware start-up with its power
// watch and touch sampling threads, and the power-fail watch against the
// frame-buffer driver's stand-in. The threads run for the rest of the
// program once started, so every case here shares the ones the start-up
// made; each case drives a stand-in and waits (with a generous bound) for
// the effect.
#include "board/board_adc.h"
#include "board/board_backlight.h"
#include "board/board_buzzer.h"
#include "board/board_cpu.h"
#include "board/board_fb.h"
#include "board/board_gpio.h"
#include "board/board_models.h"
#include "board/board_path.h"
#include "fakes.h"
#include "kernel/buzzer.h"
#include "kernel/device_links.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/main_wake.h"
#include "kernel/model.h"
#include "kernel/touch.h"
#include "support/task_threads.h"
#include "support/wait.h"
#include "support/this_model.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace {

// The device threads get up to 10 s to do what a case waits for.
constexpr int thread_wait_ms = 10000;

bool threads_started = false;

// Runs the hardware start-up once per program; true when this call did.
bool start_hardware_once() {
    if (threads_started) return false;
    threads_started = true;
    EXPECT_EQ(init_hardware(), 0);
    return true;
}

// Gives the frame-buffer driver the two flags, as the process start does.
void register_power_flags() {
    int fd = ::open(board_path("/dev/fb0").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(board_fb_ioctl(fd, FBIO_MX2FB_SET_POW_ON_FRAG_ADDR, const_cast<uint8_t*>(&power_on)), 0);
    EXPECT_EQ(board_fb_ioctl(fd, FBIO_MX2FB_BACKLIGHT_ON_FRAG_ADDR, &machine_info.backlight_on), 0);
    ::close(fd);
}

int continuous_starts() {
    std::vector<BOARD_BUZZER_ENTRY> log;
    EXPECT_TRUE(board_buzzer_read_log(&log));
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const BOARD_BUZZER_ENTRY& e) {
        return e.request == BUZZER_START && e.a == -1;
    }));
}

class DeviceThreads : public DeviceTest {};

std::atomic<int> thread_arg_seen{0};
void* note_arg(void* arg) {
    thread_arg_seen = *static_cast<int*>(arg);
    return nullptr;
}

}  // namespace

TEST_F(DeviceThreads, HardwareStartUpBringsTheDevicesUpInOrder) {
    bool started_here = start_hardware_once();
    if (!started_here) GTEST_SKIP() << "the devices were started by an earlier case of this program";
    const std::vector<std::string> order{"set_ZEF_model",        "init_lcdcdrv",       "load_from_program",
                                         "start_from",           "init_from",          "init_usersetlcd_data",
                                         "init_machine_config",  "init_usbc",          "set1ms_timer_init"};
    std::vector<std::string> calls;
    {
        std::lock_guard<std::mutex> hold(fake.lock);
        calls = fake.calls;
    }
    auto at = calls.begin();
    for (const std::string& step : order) {
        at = std::find(at, calls.end(), step);
        EXPECT_NE(at, calls.end()) << step << " missing or out of order";
    }
    EXPECT_EQ(from_manufacturerID, 0xC2);
    // The LCD is lit, the buzzer has its tone, the ADC was initialised.
    int blank = -1;
    ASSERT_TRUE(board_sysfs_read_number(BOARD_FB_BLANK, &blank));
    EXPECT_EQ(blank, 0);
    EXPECT_EQ(machine_info.backlight_on, 1);
    std::vector<BOARD_BUZZER_ENTRY> log;
    ASSERT_TRUE(board_buzzer_read_log(&log));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].request, BUZZER_TONE);
    uint32_t conversions = 0, inits = 0;
    ASSERT_TRUE(board_adc_get_counts(&conversions, &inits));
    EXPECT_EQ(inits, 1u);
    // The sampling thread converts on its own.
    EXPECT_TRUE(eventually([] {
        uint32_t c = 0, i = 0;
        return board_adc_get_counts(&c, &i) && c > 10;
    }, thread_wait_ms));
}

TEST_F(DeviceThreads, TheSamplingThreadTurnsPressesIntoTouchEvents) {
    start_hardware_once();
    machine_info.backlight_on = 1;
    reset_touch_sampler();
    touch_changed = 0;
    const uint32_t wakes = main_wake_seq.load();
    ASSERT_TRUE(board_touch_press_lcd(this_model, 100, 50, 0));
    ASSERT_TRUE(eventually([] { return touch_changed == 1; }, thread_wait_ms));
    // The press also wakes a napping main loop (just after it raises the
    // flag).
    EXPECT_TRUE(eventually([&] { return main_wake_seq.load() != wakes; }, thread_wait_ms));
    EXPECT_EQ(is_touch_on(), 1);
    EXPECT_EQ(curr_touch_pos.x, 108);
    EXPECT_EQ(curr_touch_pos.y, 58);
    ASSERT_TRUE(board_touch_release());
    ASSERT_TRUE(eventually([] { return touch_changed == 1; }, thread_wait_ms));
    EXPECT_EQ(is_touch_off(), 1);
}

// The main loop is held busy (it does not take the release of one press)
// while the next press comes and goes, timed as panelsim's: it lasts the
// press filter's five readings, no more. Once the loop takes the changes
// again it gets the release, then that press at its point, then its release.
TEST_F(DeviceThreads, APressOfTheFilterLengthWhileTheMainLoopIsBusyIsNotLost) {
    start_hardware_once();
    machine_info.backlight_on = 1;
    reset_touch_sampler();
    touch_changed = 0;
    ASSERT_TRUE(board_touch_press_lcd(this_model, 100, 50, 0));
    ASSERT_TRUE(eventually([] { return touch_changed == 1; }, thread_wait_ms));
    ASSERT_EQ(is_touch_on(), 1);
    ASSERT_TRUE(board_touch_release());
    ASSERT_TRUE(eventually([] { return touch_changed == 1 && touch_status == 0; }, thread_wait_ms));
    // Busy from here: the release waits. A press of one millisecond, held
    // by the stand-in for the filter's readings, comes and goes.
    ASSERT_TRUE(board_touch_press_lcd(this_model, 20, 30, 1));
    ASSERT_TRUE(eventually(
        [] {
            uint16_t x = 1, y = 1;
            return board_touch_get(&x, &y) && x == 0 && y == 0;
        },
        thread_wait_ms))
        << "the panel did not read the press while its main loop was busy";
    EXPECT_EQ(is_touch_on(), 0);
    EXPECT_EQ(is_touch_off(), 1);
    ASSERT_TRUE(eventually([] { return touch_changed == 1; }, thread_wait_ms));
    EXPECT_EQ(is_touch_on(), 1);
    EXPECT_EQ(curr_touch_pos.x, 28);
    EXPECT_EQ(curr_touch_pos.y, 38);
    ASSERT_TRUE(eventually([] { return touch_changed == 1; }, thread_wait_ms));
    EXPECT_EQ(is_touch_off(), 1);
}

TEST_F(DeviceThreads, APowerDropAndReturnAreSeenAndHandledOnce) {
    start_hardware_once();
    register_power_flags();
    beep_on();
    int tones = continuous_starts();
    machine_info.backlight_on = 1;
    __atomic_store_n(&need_lcd_on, 0, __ATOMIC_RELAXED);
    BOARD_FB_STATE before{};
    ASSERT_TRUE(board_fb_get_state(&before));

    // The driver's interrupt clears both flags when the supply drops.
    ASSERT_TRUE(board_power_set_good(this_model, false));
    ASSERT_TRUE(eventually([] { return __atomic_load_n(&power_on, __ATOMIC_RELAXED) == 0 &&
                                           __atomic_load_n(&machine_info.backlight_on, __ATOMIC_RELAXED) == 0; }, thread_wait_ms));
    EXPECT_EQ(check_power_off(), 1);
    BOARD_FB_STATE st{};
    ASSERT_TRUE(board_fb_get_state(&st));
    EXPECT_EQ(st.count[BOARD_FB_POWER_FAILS], before.count[BOARD_FB_POWER_FAILS] + 1);

    // The watch thread brings the panel back when it returns; the main loop
    // polling at the same time does not do it a second time.
    ASSERT_TRUE(board_power_set_good(this_model, true));
    ASSERT_TRUE(eventually([] {
        check_power_off();
        return __atomic_load_n(&power_on, __ATOMIC_RELAXED) == 1;
    }, thread_wait_ms));
    EXPECT_EQ(check_power_off(), 0);
#if PANEL_RGB565
    EXPECT_EQ(__atomic_load_n(&need_lcd_on, __ATOMIC_RELAXED), 0);
#else
    EXPECT_EQ(__atomic_load_n(&need_lcd_on, __ATOMIC_RELAXED), 1);
#endif
    EXPECT_EQ(__atomic_load_n(&machine_info.backlight_on, __ATOMIC_RELAXED), 0);  // lit again by the backlight handling, not here
    ASSERT_TRUE(eventually([&] { return continuous_starts() == tones + 1; }, thread_wait_ms));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(continuous_starts(), tones + 1);
    ASSERT_TRUE(board_fb_get_state(&st));
    EXPECT_EQ(st.count[BOARD_FB_REQ_PWR_DET_IRQ_DISABLE], before.count[BOARD_FB_REQ_PWR_DET_IRQ_DISABLE] + 2);
    EXPECT_EQ(st.irq_disabled, 0u);

    // A second dip is seen again; without a continuous tone none resumes.
    beep_off();
    tones = continuous_starts();
    ASSERT_TRUE(board_power_set_good(this_model, false));
    ASSERT_TRUE(eventually([] { return __atomic_load_n(&power_on, __ATOMIC_RELAXED) == 0; }, thread_wait_ms));
    ASSERT_TRUE(board_power_set_good(this_model, true));
    ASSERT_TRUE(eventually([] { return __atomic_load_n(&power_on, __ATOMIC_RELAXED) == 1; }, thread_wait_ms));
    EXPECT_EQ(continuous_starts(), tones);
}

TEST_F(DeviceThreads, AnUnreadablePowerInputCountsAsFailing) {
    start_hardware_once();
    ASSERT_EQ(::truncate(root.path("/dev/gpio").c_str(), 0), 0);
    EXPECT_EQ(check_power_off(), 1);
    // Said by this call or by the power watch, whichever met the failed
    // read first.
    EXPECT_TRUE(eventually(
        [] { return fake.has_message("ioctl  func = [check_power_off] Line = [187] errno = [Input/output error]"); }));
    ASSERT_TRUE(board_gpio_create(true));
    EXPECT_EQ(check_power_off(), 0);
}

TEST_F(DeviceThreads, ThreadsAreCreatedWithTheGivenAttributes) {
    int arg = 42;
    thread_t th;
    ASSERT_EQ(thread_create(&th, 0, THREAD_STACK_SIZE, note_arg, &arg), 0);
    EXPECT_EQ(pthread_join(th, nullptr), 0);  // joinable when not detached
    EXPECT_EQ(thread_arg_seen, 42);

    int arg2 = 7;
    ASSERT_EQ(thread_create(&th, 1, THREAD_STACK_SIZE, note_arg, &arg2), 0);
    EXPECT_TRUE(eventually([] { return thread_arg_seen == 7; }, thread_wait_ms));

    // A stack below the system's minimum: the error number, no thread.
    int arg3 = 9;
    EXPECT_EQ(thread_create(&th, 1, 1, note_arg, &arg3), EINVAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(thread_arg_seen, 7);
}

TEST_F(DeviceThreads, ThePowerWatchAndTheSamplingThreadShareOneCpu) {
#if defined(__arm__)
    GTEST_SKIP() << "the panel's own build places no thread";
#endif
    start_hardware_once();
    std::map<std::string, TaskThread> threads;
    // Each thread names itself and then takes its CPU: wait for both steps.
    ASSERT_TRUE(eventually([&] {
        threads = task_threads(getpid());
        return threads.count(BOARD_POWER_THREAD) == 1 && threads.count(BOARD_TOUCH_THREAD) == 1 &&
               CPU_COUNT(&threads[BOARD_POWER_THREAD].cpus) == 1 &&
               CPU_EQUAL(&threads[BOARD_POWER_THREAD].cpus, &threads[BOARD_TOUCH_THREAD].cpus);
    }, thread_wait_ms));
    const cpu_set_t& power = threads[BOARD_POWER_THREAD].cpus;
    const cpu_set_t& touch = threads[BOARD_TOUCH_THREAD].cpus;
    EXPECT_EQ(CPU_COUNT(&power), 1);
    EXPECT_TRUE(CPU_EQUAL(&power, &touch));
    // The thread that started them keeps its CPUs.
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    cpu_set_t process;
    CPU_ZERO(&process);
    ASSERT_EQ(sched_getaffinity(getpid(), sizeof process, &process), 0);
    EXPECT_TRUE(CPU_EQUAL(&mine, &process));

    // Both still sample every millisecond: over a second each wakes about a
    // thousand times (loose bounds; a machine under load makes them miss
    // some).
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::map<std::string, TaskThread> later = task_threads(getpid());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    for (const char* name : {BOARD_POWER_THREAD, BOARD_TOUCH_THREAD}) {
        ASSERT_EQ(later.count(name), 1u) << name;
        const double per_ms = double(later.at(name).wakes - threads[name].wakes) / ms;
        EXPECT_GT(per_ms, 0.3) << name;
        EXPECT_LT(per_ms, 2.0) << name;
    }
}
