// The SD write request table: ranks by sampling period, record counts with
// the 64 cap, the merge rules, put-back and the overwrite drop, the write
// locks and the internal SD-writing bit's hold.
#include <vector>

#include "kernel/timer_mng.h"
#include "logging/logging_add.h"
#include "logging/log_fixture.h"

using namespace logt;

namespace {

SD_WRITE_REQUEST req(int area, COMMIT_TYPE type) { return SD_WRITE_REQUEST{area, type, false, false, FALSE, 0, 0}; }

void queue(int area, COMMIT_TYPE type) {
    SD_WRITE_REQUEST r = req(area, type);
    ASSERT_EQ(set_sd_write_request(&r, SD_TYPE_WRITE_REQUEST), 0);
}

struct Taken {
    int area;
    int type;
    int pri;
    int32_t records;
    bool operator==(const Taken&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Taken& t) {
    return os << "{area " << t.area << " type " << t.type << " pri " << t.pri << " records " << t.records << "}";
}

std::vector<Taken> taken() {
    std::vector<Taken> out;
    for (const SD_WRITE_REQUEST& r : drain_requests()) out.push_back({r.area_index, r.commit_type, r.pri, r.record_num});
    return out;
}

}  // namespace

class Requests : public LogTest {
protected:
    // A calendar area (daily files) and a count area (files of 100 records).
    static constexpr int DAILY = 2;
    static constexpr int COUNT = 3;
    void two_areas() {
        interval_area(DAILY, 300, 8, 10).trig.interval.commit = {COMMIT_UNIT_DAILY, 1, 10};
        interval_area(COUNT, 300, 8, 20).trig.interval.commit = {COMMIT_UNIT_COUNT, 100, 10};
        boot_logging();
    }
    void hold(int area, int n) {
        for (int i = 0; i < n; ++i) commit(area, static_cast<uint32_t>(i), *add_datetime(&base, 1, i));
    }
    const DATETIME base = dt(2024, 3, 5, 7, 8, 9);
};

TEST_F(Requests, AreasRankByPeriodThenByNumber) {
    interval_area(0, 10, 8, 10);
    interval_area(1, 10, 8, 1);
    interval_area(2, 10, 8, 1);
    interval_area(3, 10, 8).trig.interval.sampling_int = {1, 1};  // a minute
    PLC_DATA_LOGGING_CONFIG& dev = interval_area(4, 10, 8);
    dev.trig_type = TRIG_TYPE_DEVICE;
    dev.trig.device = {};
    PLC_DATA_LOGGING_CONFIG& tod = interval_area(5, 10, 8);
    tod.trig_type = TRIG_TYPE_TIME;
    tod.trig.time = {};
    tod.trig.time.int_time = {0, 0, 30};
    interval_area(6, 10, 8).trig_type = TRIG_TYPE_HIGH;
    boot_logging();
    // 1 s, 1 s, 10 s, 30 s, 60 s, device; then high-speed and unconfigured
    // areas in area order.
    const int expected[DATA_LOG_AREA_MAX] = {3, 1, 2, 5, 6, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int a = 0; a < DATA_LOG_AREA_MAX; ++a) EXPECT_EQ(get_short_sampling_rank(a), expected[a]) << a;
    EXPECT_EQ(get_logging_margin_record(1), 32u);
    EXPECT_EQ(get_logging_margin_record(0), 16u);
}

TEST_F(Requests, RecordCountsAndTheCapOf64) {
    two_areas();
    hold(COUNT, 200);
    hold(DAILY, 200);
    struct Case {
        int area;
        COMMIT_TYPE type;
        int32_t records;
    };
    // Count area: a full ring hands 64 (a calendar area what it holds); a file change the records missing
    // from the file (commit 100 - 0 written); power-on covers all it holds.
    // Calendar area: what the ring holds, capped unless power-on.
    for (const Case& c : {Case{COUNT, COMMIT_AREA_FULL, 64}, Case{COUNT, COMMIT_NORMAL, 64},
                          Case{COUNT, COMMIT_POWER_ON, 200}, Case{COUNT, COMMIT_POWER_ON_CURR, 200},
                          Case{COUNT, COMMIT_TIME, 64}, Case{DAILY, COMMIT_TIME, 64},
                          Case{DAILY, COMMIT_POWER_ON, 200}}) {
        queue(c.area, c.type);
        EXPECT_EQ(taken(), (std::vector<Taken>{{c.area, c.type, 1, c.records}})) << c.type;
    }
    // 40 of a 100-record file already written: 60 to go, below the cap.
    DATA_LOG_SRAM_INFO info = read_data_log_sram_info(COUNT);
    info.rec_num = 40;
    write_data_log_sram_info(COUNT, info);
    queue(COUNT, COMMIT_NORMAL);
    EXPECT_EQ(taken(), (std::vector<Taken>{{COUNT, COMMIT_NORMAL, 1, 60}}));
}

TEST_F(Requests, MergeRules) {
    two_areas();
    hold(DAILY, 150);
    struct Case {
        const char* name;
        COMMIT_TYPE first;
        int32_t first_records;
        COMMIT_TYPE next;
        std::vector<Taken> expected;
    };
    const Case cases[] = {
        {"trigger behind trigger: dropped", COMMIT_WRITE_TRIG, 10, COMMIT_WRITE_TRIG,
         {{DAILY, COMMIT_WRITE_TRIG, 1, 10}}},
        {"trigger behind power-on: dropped", COMMIT_POWER_ON, 150, COMMIT_WRITE_TRIG,
         {{DAILY, COMMIT_POWER_ON, 1, 150}}},
        {"file change behind a full ring of 100: second with n - 64", COMMIT_AREA_FULL, 100, COMMIT_NORMAL,
         {{DAILY, COMMIT_AREA_FULL, 1, 100}, {DAILY, COMMIT_NORMAL, 1, 150 - 64}}},
        {"clock change behind power-on of a calendar area kept: n - all", COMMIT_POWER_ON_CURR, 120, COMMIT_TIME,
         {{DAILY, COMMIT_POWER_ON_CURR, 1, 120}, {DAILY, COMMIT_TIME, 1, 30}}},
        {"full ring behind a file change: second with n", COMMIT_NORMAL, 20, COMMIT_AREA_FULL,
         {{DAILY, COMMIT_NORMAL, 1, 20}, {DAILY, COMMIT_AREA_FULL, 1, 150}}},
        {"anything else replaces the first", COMMIT_AREA_FULL, 10, COMMIT_AREA_FULL,
         {{DAILY, COMMIT_AREA_FULL, 1, 150}}},
    };
    for (const Case& c : cases) {
        SD_WRITE_REQUEST f = req(DAILY, c.first);
        f.pri = 1;
        f.record_num = c.first_records;
        set_sd_write_request(&f, SD_TYPE_WRTTE_RE_REQUEST);
        queue(DAILY, c.next);
        EXPECT_EQ(taken(), c.expected) << c.name;
    }
}

TEST_F(Requests, ThirdRequestOnlyTurnsATriggerIntoAFileChange) {
    two_areas();
    hold(DAILY, 100);
    queue(DAILY, COMMIT_AREA_FULL);   // 64
    queue(DAILY, COMMIT_WRITE_TRIG);  // second: 100 - 64
    queue(DAILY, COMMIT_AREA_FULL);   // dropped
    queue(DAILY, COMMIT_NORMAL);      // replaces the trigger
    EXPECT_EQ(taken(), (std::vector<Taken>{{DAILY, COMMIT_AREA_FULL, 1, 64}, {DAILY, COMMIT_NORMAL, 1, 36}}));
}

TEST_F(Requests, ContinuedFirstRequestIsNeverReplaced) {
    two_areas();
    hold(DAILY, 10);
    SD_WRITE_REQUEST f = req(DAILY, COMMIT_AREA_FULL);
    f.pri = 1;
    f.record_num = 7;
    f.is_continue = true;
    set_sd_write_request(&f, SD_TYPE_WRTTE_RE_REQUEST);
    queue(DAILY, COMMIT_AREA_FULL);
    EXPECT_EQ(taken(), (std::vector<Taken>{{DAILY, COMMIT_AREA_FULL, 1, 7}}));
}

TEST_F(Requests, ShorterPeriodIsWrittenFirstAndAPutBackGoesAhead) {
    two_areas();  // DAILY samples every 10 s, COUNT every 20 s
    hold(DAILY, 100);
    hold(COUNT, 100);
    queue(COUNT, COMMIT_AREA_FULL);
    EXPECT_EQ(get_shorter_write_area_index(), COUNT);
    queue(DAILY, COMMIT_AREA_FULL);
    EXPECT_EQ(get_shorter_write_area_index(), DAILY);

    // The writer takes the daily request and stops inside it; a file change
    // queued meanwhile waits behind it as the second request.
    SD_WRITE_REQUEST writing{};
    get_shorter_write_request(&writing);
    ASSERT_EQ(writing.area_index, DAILY);
    now_writing_request = writing;
    is_now_sd_writing = TRUE;
    EXPECT_TRUE(is_writing_sd_logging_index(DAILY));
    // While it is written, the written area outranks the waiting count area.
    EXPECT_EQ(get_shorter_write_area_index(), DAILY);
    queue(DAILY, COMMIT_NORMAL);
    now_writing_request.record_num = 30;
    now_writing_request.is_continue = true;
    is_now_sd_writing = FALSE;
    reentry_sd_write_request(&now_writing_request);
    now_writing_request.area_index = -1;
    // n while written = 100 - 64 held beyond the request being written.
    EXPECT_EQ(taken(), (std::vector<Taken>{{DAILY, COMMIT_AREA_FULL, 1, 30},
                                           {DAILY, COMMIT_NORMAL, 1, 100 - 64},
                                           {COUNT, COMMIT_AREA_FULL, 1, 64}}));
}

TEST_F(Requests, OverwrittenPowerOnRequestIsDroppedAndItsFileClosedAsPow) {
    interval_area(0, 20, 8, 10);  // count area of 20 (+16 margin) slots
    boot_logging();
    hold(0, 10);
    queue(0, COMMIT_POWER_ON);
    EXPECT_EQ(get_regist_request_record(0), 10);
    EXPECT_EQ(get_not_registerd_record(0), 0u);
    hold(0, 1);
    EXPECT_EQ(get_not_registerd_record(0), 1u);
    hold(0, 35);  // 36 slots: the ring overwrote 10 records
    EXPECT_EQ(get_delete_write_record_num(0), 10u);
    refresh_write_request(0, 0);
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(data_log_status[0].next_rename_type, RENAME_POW);
    EXPECT_EQ(get_delete_write_record_num(0), 0u);
}

TEST_F(Requests, ClearFreesTheAreaAndLocksFollowTheMask) {
    two_areas();
    hold(DAILY, 5);
    queue(DAILY, COMMIT_AREA_FULL);
    EXPECT_TRUE(is_set_sd_write_request());
    clear_write_request(DAILY);
    EXPECT_FALSE(is_set_sd_write_request());

    lock_write_logging_data(0);
    lock_write_logging_data(15);
    EXPECT_EQ(is_lock_write_logging.load(), 0x8001);
    EXPECT_TRUE(is_lock_write_logging_area(15));
    EXPECT_FALSE(is_lock_write_logging_area(1));
    unlock_all_write_logging_data();
    EXPECT_EQ(is_lock_write_logging.load(), 0);
}

TEST_F(Requests, InternalWritingBitIsHeldFor2000Ms) {
    two_areas();
    at(2000000);
    sd_write_bit_internal_prepare();
    EXPECT_TRUE(is_internal_scanning);
    at(2001999);
    check_sd_write_bit_internal();
    EXPECT_TRUE(is_internal_scanning);
    at(2002000);
    check_sd_write_bit_internal();
    EXPECT_FALSE(is_internal_scanning);
}
