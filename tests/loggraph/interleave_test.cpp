// Graph reading and SD writing at the same time: the SD writer's turns run
// in the test's thread as passes of the main loop (a test turn switch lets
// it write a few rows a call) while the graph reads the same area from a
// thread of its own that holds the main loop's turn, as the line-graph
// thread does. The graph waits for the writer to leave the
// area, the writer never takes an area a graph holds, and every record
// ends up once: in a CSV row or still in the ring.
#include "loggraph_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include "kernel/hardware.h"
#include "kernel/main_turn.h"
#include "logging/logging_sd.h"
#include "support/wait.h"

using lgr::y_at;

namespace {

int turn_length = 0;
int turn_checks = 0;
bool test_turn_check() { return turn_length != 0 && ++turn_checks > turn_length; }

}  // namespace

class InterleaveTest : public LogGraphTest {
protected:
    void SetUp() override {
        LogGraphTest::SetUp();
        set_sd_turn_check(test_turn_check);
        turn_length = 4;
        power_on = 1;
    }
    void TearDown() override {
        set_sd_turn_check(nullptr);
        unlock_all_write_logging_data();
        LogGraphTest::TearDown();
    }
    // Records of area 0 on 31 January 2024 from 08:00:`from` on, each
    // holding its second as value, and a request to write them.
    void hold(int from, int to) {
        for (int i = from; i < to; ++i) ring(0, logt::dt(2024, 1, 31, 8, 0, i), {uint16_t(i)});
    }
    void queue(COMMIT_TYPE type) {
        SD_WRITE_REQUEST r{0, type, false, false, FALSE, 0, 0};
        set_sd_write_request(&r, SD_TYPE_WRITE_REQUEST);
    }
    void writer_call() {
        turn_checks = 0;
        take_main_turn_for_pass();
        check_data_logging_write();
        give_main_turn();
    }
    // The seconds of every row in the area's CSV files.
    std::vector<int> written_seconds() {
        std::vector<int> out;
        for (const std::string& f : card_files("AR")) {
            std::istringstream in(card_text(lgr::AR + f));
            std::string line;
            while (std::getline(in, line))
                if (line.rfind("20", 0) == 0) out.push_back(std::stoi(line.substr(17, 2)));
        }
        return out;
    }
    // The seconds of the records still in the ring.
    std::vector<int> held_seconds() {
        std::vector<int> out;
        uint8_t* r = get_ring_buffer_record_first(0);
        for (uint32_t i = 0; i < get_ring_buffer_now_record_num(0); ++i) {
            out.push_back(decode_log_date(get_le32(r)).tm_sec);
            r = get_ring_buffer_record_next(0, r);
        }
        return out;
    }
    // Every record 0 .. n-1 once, in a row or in the ring.
    ::testing::AssertionResult each_once(int n) {
        std::vector<int> all = written_seconds();
        const std::vector<int> ring_left = held_seconds();
        all.insert(all.end(), ring_left.begin(), ring_left.end());
        std::sort(all.begin(), all.end());
        std::vector<int> want(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) want[size_t(i)] = i;
        if (all == want) return ::testing::AssertionSuccess();
        std::ostringstream s;
        for (int v : all) s << v << ' ';
        return ::testing::AssertionFailure() << "records seen: " << s.str();
    }
    // A daily total of January 2024 (line 0): point 30 is January 31.
    void total_graph() {
        graph(1, 31, 1);
        line(0, 0, 0, 1);
        start_date(0, {0x0024, 0x0001});
        reload(0x01);
    }
};

TEST_F(InterleaveTest, GraphWaitsForTheWriterToLeaveTheArea) {
    boot_graph();
    hold(0, 30);
    queue(COMMIT_POWER_ON);
    writer_call();
    writer_call();
    ASSERT_TRUE(is_writing_sd_logging_index(0));
    const std::vector<int> part_written = written_seconds();
    total_graph();
    std::atomic<bool> done{false};
    int result = 99;
    std::thread graph_thread([&] {
        MainTurn turn;
        result = get_plot_info_from_sd(0);
        done = true;
    });
    // The graph has marked the area and waits while the writer is in it.
    ASSERT_TRUE(eventually([] { return is_lock_write_logging_area(0) == TRUE; }));
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(each_once(30));
    // The writer finishes the area it is in, step by step.
    int calls = 0;
    while (is_writing_sd_logging_index(0) && calls++ < 200) {
        EXPECT_FALSE(done.load() && is_writing_sd_logging_index(0));
        writer_call();
    }
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    graph_thread.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(is_lock_write_logging.load(), 0);
    // Records 0-29 hold their seconds: the total of January 31 is 435, past
    // the axis; January 30 has none.
    EXPECT_EQ(entry(0, 30), y_at(lgr::AXIS_MAX));
    EXPECT_EQ(entry(0, 29), lgr::OFF);
    EXPECT_GT(written_seconds().size(), part_written.size());
    EXPECT_TRUE(each_once(30));
}

TEST_F(InterleaveTest, WriterNeverTakesALockedArea) {
    boot_graph();
    hold(0, 10);
    queue(COMMIT_POWER_ON);
    // The graph holds the area: every writer call leaves it as it is.
    lock_logging_area_write(0);
    uint32_t held = 10;
    for (int i = 0; i < 20; ++i) {
        writer_call();
        EXPECT_FALSE(is_writing_sd_logging_index(0));
        EXPECT_EQ(get_ring_buffer_now_record_num(0), held);
        EXPECT_TRUE(written_seconds().empty());
        EXPECT_TRUE(is_set_sd_write_request());
        // Sampling goes on meanwhile.
        if (i == 10) {
            hold(10, 14);
            held = 14;
        }
    }
    // Step by step: the graph reads between writer calls, the lock taken
    // and released each time, the records read the same every time.
    unlock_all_write_logging_data();
    total_graph();
    int reads = 0;
    for (int step = 0; step < 40 && (is_set_sd_write_request() || is_now_sd_writing); ++step) {
        writer_call();
        if (is_writing_sd_logging_index(0)) continue;  // the graph would wait here
        ASSERT_EQ(get_plot_info_from_sd(0), 0);
        ++reads;
        // 0 + 1 + ... + 13 = 91 on January 31, whichever part is on the card.
        EXPECT_EQ(entry(0, 30), y_at(91)) << "step " << step;
        EXPECT_TRUE(each_once(14)) << "step " << step;
    }
    EXPECT_GT(reads, 0);
    EXPECT_FALSE(is_set_sd_write_request());
    EXPECT_FALSE(written_seconds().empty());
    EXPECT_TRUE(each_once(14));
}
