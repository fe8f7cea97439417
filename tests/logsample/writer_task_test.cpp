// The SD writer task on the host board: data-logging requests written in
// turns (a test turn switch, and the kernel's own turn switch on the
// injected timer clock), the control device's writing bit and the
// SD-writing output around an area's write, and a clear of the area that
// waits for the writer.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/task_table.h"
#include "logging/logging_ctrl.h"
#include "logging/logging_write.h"
#include "logsample/sample_fixture.h"
#include "scan/scan_switch.h"

namespace writertask {

using namespace logsample;
using logt::dt;

constexpr uint32_t CTRL = 700;          // control device: registers 700-703
constexpr uint32_t SD_WRITING = 610;    // SD-writing output (a word)
const std::string W1_HEADER = "Date,Time,1\r\n,,V\r\n,,D\r\n,,MOMENT\r\n,,US32\r\n,,\r\n";

DATETIME second_of(int i) { return dt(2024, 1, 31, 8, i / 60, i % 60); }
std::string w1_rows(int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) {
        const DATETIME t = second_of(i);
        char text[64];
        std::snprintf(text, sizeof text, "20%02d/%2d/%2d,%02d:%02d:%02d,%10u\r\n", t.tm_year, t.tm_mon, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec, 1000u + unsigned(i));
        s += text;
    }
    return s;
}

// The test turn switch: a call of the writer may pass `turn_length` checks
// of its turn (0: no end); `on_check` sees every check.
int turn_length = 0;
int turn_checks = 0;
std::function<void()> on_check;
bool task_turn_check() {
    if (on_check) on_check();
    return turn_length != 0 && ++turn_checks > turn_length;
}

// The kernel's turn check with the injected clock moved on first.
std::function<void()> advance_clock;
bool kernel_turn_check() {
    advance_clock();
    return task_dispatch_sd_logging(TASK_ID_SD) == 0;
}

}  // namespace writertask

using namespace writertask;
using logt::dt;
using logsample::LogArea;
using logsample::LogDev;

class WriterTask : public SampleTest {
protected:
    void SetUp() override {
        SampleTest::SetUp();
        set_sd_turn_check(task_turn_check);
        turn_length = 0;
        on_check = nullptr;
        power_on = 1;
    }
    void TearDown() override {
        set_sd_turn_check(nullptr);
        on_check = nullptr;
        data_ctrl_config = {};
        machine_config.sd_config = {};
        machine_info.screen_changing = FALSE;
        SampleTest::TearDown();
    }
    // Area `area`, one US32 column sampled every second, daily files in
    // folder W1; the control device and the SD-writing output configured.
    void boot_area(uint8_t area) {
        LogArea a;
        a.area = area;
        a.trig = TRIG_TYPE_INTERVAL;
        a.trig_block = logsample::interval_block(0, 1, 0, COMMIT_UNIT_DAILY, 1, 10);
        a.total = 400;
        LogDev d{logsample::reg(100), 0x81, 0, 10, 0};
        d.style = 0x80;
        d.dev_text = "D";
        a.devs = {d};
        a.save.file_name = "W1";
        boot_with({a}, dt(2024, 1, 31, 8, 0, 0));
        data_ctrl_config = {hist::internal(hist::REG, CTRL), 1};
        machine_config.sd_config.writing = {1, hist::internal(hist::REG, SD_WRITING)};
        init_data_logging_ctrl();
        power_on = 1;
    }
    void hold(int area, int from, int to) {
        for (int i = from; i < to; ++i) commit(area, 1000u + uint32_t(i), second_of(i));
    }
    void queue(int area, COMMIT_TYPE type) {
        SD_WRITE_REQUEST r{area, type, false, false, FALSE, 0, 0};
        set_sd_write_request(&r, SD_TYPE_WRITE_REQUEST);
    }
    // The area's writing answer (bit 8 + k of word 0 or 2) and cleared
    // answer (bit 8 + k of word 1 or 3) as the control device holds them.
    bool writing_bit(int area) { return (word(CTRL + 2 * (area / 8)) >> (8 + area % 8)) & 1; }
    bool cleared_bit(int area) { return (word(CTRL + 2 * (area / 8) + 1) >> (8 + area % 8)) & 1; }
    // Calls of the writer, as the main loop makes them, until nothing waits.
    int run_writer(const std::function<void(int)>& between = nullptr, int max_calls = 5000) {
        int calls = 0;
        do {
            if (between) between(calls);
            turn_checks = 0;
            check_data_logging_write();
            ++calls;
        } while ((is_set_sd_write_request() || is_now_sd_writing) && calls < max_calls);
        // The run's end: the SD-writing output goes off.
        turn_checks = 0;
        check_data_logging_write();
        return calls;
    }
    std::string work_file() { return card_text("/mnt/card/qv_log/W1/W1(-----CURRENT-----).csv"); }
};

TEST_F(WriterTask, AWriteInManyTurnsContinuesAtItsResumePointWithTheWritingBitsOn) {
    for (uint8_t area : {uint8_t(0), uint8_t(9)}) {
        SCOPED_TRACE("area " + std::to_string(area));
        if (area != 0) {
            TearDown();
            SetUp();
            std::filesystem::remove_all(root.path("/mnt/card/qv_log"));
        }
        boot_area(area);
        hold(area, 0, 200);
        queue(area, COMMIT_POWER_ON);  // all 200, closed as POW
        // While a row is written both bits are on.
        int rows_checked = 0;
        on_check = [&] {
            if (is_now_sd_writing && turn_checks > 1) {
                ++rows_checked;
                EXPECT_TRUE(writing_bit(area));
                EXPECT_EQ(word(SD_WRITING), 1u);
            }
        };
        turn_length = 7;
        const int calls = run_writer();
        EXPECT_GE(calls, 200 / 8);
        EXPECT_GT(rows_checked, 100);
        on_check = nullptr;
        EXPECT_EQ(card_files("W1"), std::vector<std::string>{"W1(240131_080000_POW).csv"});
        EXPECT_EQ(card_text("/mnt/card/qv_log/W1/W1(240131_080000_POW).csv"), W1_HEADER + w1_rows(0, 200));
        EXPECT_FALSE(writing_bit(area));
        EXPECT_EQ(word(SD_WRITING), 0u);
        EXPECT_EQ(get_ring_buffer_now_record_num(area), 0u);
    }
}

TEST_F(WriterTask, AClearAskedWhileTheWriterIsOnTheAreaComesAfterIt) {
    boot_area(9);
    hold(9, 0, 120);
    queue(9, COMMIT_AREA_FULL);
    turn_length = 5;
    bool asked = false;
    run_writer([&](int call) {
        if (call != 3) return;
        ASSERT_TRUE(is_writing_sd_logging_index(9));
        set_word(CTRL + 3, 1u << 1);  // word 3 bit 1: clear area 9
        get_data_logging_ctrl_device();
        ASSERT_TRUE(is_clear_data_logging_memory(9));
        clear_data_logging_memory(9);
        asked = true;
        EXPECT_FALSE(cleared_bit(9)) << "no answer while the writer holds the area";
        EXPECT_GT(get_ring_buffer_now_record_num(9), 0u);
    });
    ASSERT_TRUE(asked);
    // The write went on to its end; then the area was cleared and answered.
    EXPECT_EQ(work_file(), W1_HEADER + w1_rows(0, 64));
    EXPECT_TRUE(cleared_bit(9));
    EXPECT_EQ(get_ring_buffer_now_record_num(9), 0u);
    EXPECT_FALSE(is_set_sd_write_request());
    // The answer stays until the request goes off.
    get_data_logging_ctrl_device();
    EXPECT_FALSE(is_cleared_data_logging_memory(9));
    set_word(CTRL + 3, uint16_t(word(CTRL + 3) & ~(1u << 1)));
    get_data_logging_ctrl_device();
    ASSERT_TRUE(is_cleared_data_logging_memory(9));
    cleared_data_logging_memory(9);
    update_data_logging_ctrl_device(9);
    EXPECT_FALSE(cleared_bit(9));
}

TEST_F(WriterTask, ARunThatMayNotGoOnLeavesTheSdWritingOutputOff) {
    boot_area(1);
    hold(1, 0, 100);
    queue(1, COMMIT_POWER_ON);
    turn_length = 5;
    for (int i = 0; i < 3; ++i) {
        turn_checks = 0;
        check_data_logging_write();
    }
    ASSERT_EQ(word(SD_WRITING), 1u);
    // A momentary switch is held: the writer ends the request it is in and
    // then stops before choosing the next; it starts afresh later and must
    // not leave the output on meanwhile.
    is_momentary_touch = 1;
    for (int i = 0; i < 200 && (is_set_sd_write_request() || is_now_sd_writing); ++i) {
        turn_checks = 0;
        check_data_logging_write();
    }
    turn_checks = 0;
    check_data_logging_write();
    EXPECT_EQ(word(SD_WRITING), 0u);
    is_momentary_touch = 0;
    run_writer();
    EXPECT_EQ(card_text("/mnt/card/qv_log/W1/W1(240131_080000_POW).csv"), W1_HEADER + w1_rows(0, 100));
    EXPECT_EQ(word(SD_WRITING), 0u);
}

// The kernel's turn switch on the injected timer clock: every check of the
// writer's turn costs 5 ms, every main-loop pass 10 ms.
TEST_F(WriterTask, TheKernelGivesTheWriterHalfSecondTurnsBetweenMainLoopPasses) {
    uint64_t clock = 2000000;
    at(clock);
    for (DISPATCH_TIMER& t : dispatch_timer_mng) t.id = 0;
    advance_clock = [&] {
        clock += 5;
        at(clock);
    };
    set_sd_turn_check(kernel_turn_check);
    machine_config.sd_config = {};
    boot_area(0);
    machine_config.sd_config.writing = {};
    at(clock);
    hold(0, 0, 300);
    queue(0, COMMIT_POWER_ON);
    int passes = 0, turns = 0;
    auto main_loop_pass = [&] {
        clock += 10;
        at(clock);
        ++passes;
        // The device-change pass has shown the internal writing bit.
        check_sd_write_bit_internal();
        is_internal_scanning = FALSE;
        if (!machine_info.screen_changing && task_dispatch_sd_logging(TASK_ID_MAIN) == 0) {
            ++turns;
            check_data_logging_write();
        }
    };
    // No turn during a screen change, nor in the menu run modes.
    machine_info.screen_changing = TRUE;
    for (int i = 0; i < 200; ++i) main_loop_pass();
    EXPECT_EQ(turns, 0);
    machine_info.screen_changing = FALSE;
    for (RUN_MODE mode : {RUNMODE_SYSMENU, RUNMODE_SD_MENU, RUNMODE_SET_SHUKKA}) {
        machine_info.run_mode = mode;
        for (int i = 0; i < 200; ++i) main_loop_pass();
        EXPECT_EQ(turns, 0) << int(mode);
    }
    machine_info.run_mode = RUNMODE_REGULAR;
    int before = passes;
    while ((is_set_sd_write_request() || is_now_sd_writing) && passes - before < 100000) main_loop_pass();
    // 300 rows at 5 ms a check need several turns; the main loop ran between.
    EXPECT_GE(turns, 3);
    EXPECT_GT(passes - before, turns * 40);
    EXPECT_EQ(card_files("W1"), std::vector<std::string>{"W1(240131_080000_POW).csv"});
    EXPECT_EQ(card_text("/mnt/card/qv_log/W1/W1(240131_080000_POW).csv"), W1_HEADER + w1_rows(0, 300));
}
