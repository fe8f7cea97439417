// An area that keeps fewer records than a request asks for: a count area's
// full-area request covers 64 records, its ring here 4 + 16 slots. Each
// batch writes the records the ring holds, each once, and nothing else.
#include <cstdio>
#include <string>

#include "logging/logging_csv.h"
#include "logging/logging_write.h"
#include "logsample/sample_fixture.h"

using namespace logsample;
using logt::dt;

namespace {

bool no_turn_change() { return false; }

// Row of the sample of 08:mm (value 7).
std::string row(int mm) {
    char text[40];
    std::snprintf(text, sizeof text, "2024/ 1/31,08:%02d:00,00007\r\n", mm);
    return text;
}

}  // namespace

class SmallRing : public SampleTest {
protected:
    void SetUp() override {
        SampleTest::SetUp();
        set_sd_turn_check(no_turn_change);
    }
    void TearDown() override {
        set_sd_turn_check(nullptr);
        SampleTest::TearDown();
    }
};

TEST_F(SmallRing, ABatchWritesTheRecordsTheRingHoldsEachOnce) {
    LogArea a;
    a.trig_block = interval_block(1, 1, 0, COMMIT_UNIT_COUNT, 1000, 1);  // once a minute
    a.total = 4;
    a.devs = {LogDev{reg(500), 0x01, 0, 5, 0}};
    a.save.file_name = "L0";
    boot_with({a}, dt(2024, 1, 31, 8, 0, 0));
    set_word(500, 7);
    const std::string header = "Date,Time,1\r\n,,V\r\n,,D,\r\n,,MOMENT\r\n,,US16\r\n,,\r\n";
    std::string want;  // no file before the first batch
    for (int m = 1; m <= 9; ++m) {
        pass_at(dt(2024, 1, 31, 8, m, 0));
        // The writer's calls of the main loop's passes.
        for (int k = 0; k < 5; ++k) check_data_logging_write();
        // Every fourth sample fills the area: its records go to the card.
        if (m % 4 == 0) {
            if (want.empty()) want = header;
            for (int i = m - 3; i <= m; ++i) want += row(i);
        }
        EXPECT_EQ(card_text("/mnt/card/qv_log/L0/L0(-----CURRENT-----).csv"), want) << m;
        EXPECT_EQ(get_ring_buffer_now_record_num(0), uint32_t(m % 4)) << m;
    }
}
