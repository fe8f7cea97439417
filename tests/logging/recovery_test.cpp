// Power-on recovery of an area: each branch of the recovery, with the SD
// requests it queues, the work-file renames it makes on the card (a rename
// fails when the card is gone), the rename retry it leaves and the header it
// leaves.
#include <string>
#include <vector>

#include "kernel/qv_error.h"
#include "logging/log_fixture.h"

using namespace logt;

namespace {

constexpr int A = 1;

struct Call {
    std::string op;
    int commit_type;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Call& c) { return os << c.op << "/" << c.commit_type; }

enum Kind { INTERVAL_COUNT, INTERVAL_DAILY, TIME_DAILY, HIGH_SPEED, RECORDER };

struct Case {
    const char* name;
    Kind kind;
    bool keep_current;  // save.setting bit 6
    uint16_t id;
    uint8_t status;
    uint32_t rec_num;
    DATETIME area_first;
    int records;  // held in the ring, stamped 2024-01-30 10:00 on
    int recover_result, restart_result;  // -1: the card is gone
    DATETIME now;
    // expected
    int result;
    std::vector<Call> calls;
    RENAME_TYPE rename;
    bool pow_file;
    bool header_cleared;  // id set, 'i', rec_num 0, area_first unset
    uint32_t rec_num_after;
    DATETIME area_first_after;
};

const DATETIME NONE{};
const DATETIME JAN30 = dt(2024, 1, 30, 10);
const DATETIME JAN31 = dt(2024, 1, 31, 8, 5, 9);
const DATETIME FEB1 = dt(2024, 2, 1, 8);

const Case cases[] = {
    {"no identification: header reset", INTERVAL_COUNT, false, 0x1234, 'w', 9, JAN30, 3, 0, 0, JAN31,
     0, {}, NO_RENAME, false, true, 0, NONE},
    {"writing: work file renamed to ERR first", INTERVAL_COUNT, false, DATA_LOG_SRAM_ID, 'w', 9, JAN30, 0, 0, 0,
     JAN31, 0, {{"recover", COMMIT_AREA_FULL}}, NO_RENAME, false, true, 0, NONE},
    {"writing: failed ERR rename is retried by the writer", INTERVAL_COUNT, false, DATA_LOG_SRAM_ID, 'w', 9, JAN30,
     0, -1, 0, JAN31, 0, {{"recover", COMMIT_AREA_FULL}}, RENAME_ERR, false, true, 0, NONE},
    {"writing, records held: ERR rename then POW request", INTERVAL_COUNT, false, DATA_LOG_SRAM_ID, 'w', 9, JAN30,
     2, 0, 0, JAN31, 0, {{"recover", COMMIT_AREA_FULL}, {"request", COMMIT_POWER_ON}}, NO_RENAME, true, false, 0,
     NONE},
    {"high-speed area: header reset", HIGH_SPEED, false, DATA_LOG_SRAM_ID, 'i', 4, JAN30, 3, 0, 0, JAN31, 0, {},
     NO_RENAME, false, true, 0, NONE},
    {"recorder area: header reset", RECORDER, true, DATA_LOG_SRAM_ID, 'i', 4, JAN30, 3, 0, 0, JAN31, 0, {},
     NO_RENAME, false, true, 0, NONE},
    {"records held, bit 6 clear, empty work file", INTERVAL_COUNT, false, DATA_LOG_SRAM_ID, 'i', 0, NONE, 3, 0, 0,
     JAN31, 0, {{"request", COMMIT_POWER_ON}}, NO_RENAME, true, false, 0, NONE},
    {"records held, bit 6 clear, work file holds records: appended", INTERVAL_COUNT, false, DATA_LOG_SRAM_ID, 'i',
     7, JAN30, 3, 0, 0, JAN31, 0, {{"request", COMMIT_POWER_ON}}, RENAME_ADD_POW, true, false, 0, JAN30},
    {"records held, bit 6 set, count area", INTERVAL_COUNT, true, DATA_LOG_SRAM_ID, 'i', 7, JAN30, 3, 0, 0, JAN31,
     0, {{"request", COMMIT_POWER_ON_CURR}}, NO_RENAME, true, false, 7, JAN30},
    // area_first taken from the oldest record (30 Jan 10:00); 31 Jan 00:00 is
    // passed, so one day of a one-day file is complete
    {"records held, bit 6 set, daily interval area, day complete", INTERVAL_DAILY, true, DATA_LOG_SRAM_ID, 'i', 0,
     NONE, 3, 0, 0, JAN31, 0, {{"request", COMMIT_POWER_ON_CURR}}, RENAME_POW_SET, true, false, 0, JAN30},
    {"records held, bit 6 set, daily interval area, same day", INTERVAL_DAILY, true, DATA_LOG_SRAM_ID, 'i', 0, NONE,
     3, 0, 0, dt(2024, 1, 30, 23), 0, {{"request", COMMIT_POWER_ON_CURR}}, NO_RENAME, true, false, 0, JAN30},
    // window 08:00-17:00 of 30 Jan ended; a day passed since its end by 1 Feb
    {"records held, bit 6 set, time-of-day area, period complete", TIME_DAILY, true, DATA_LOG_SRAM_ID, 'i', 5,
     JAN30, 3, 0, 0, FEB1, 0, {{"request", COMMIT_POWER_ON_CURR}}, RENAME_POW_SET, true, false, 5, JAN30},
    {"records held, bit 6 set, time-of-day area, window still open", TIME_DAILY, true, DATA_LOG_SRAM_ID, 'i', 5,
     JAN30, 3, 0, 0, dt(2024, 1, 30, 16), 0, {{"request", COMMIT_POWER_ON_CURR}}, NO_RENAME, true, false, 5, JAN30},
    {"empty ring, bit 6 clear: work file closed as POW", INTERVAL_COUNT, false, DATA_LOG_SRAM_ID, 'i', 5, JAN30, 0,
     0, 0, JAN31, 0, {{"restart", COMMIT_POWER_ON}}, NO_RENAME, false, true, 0, NONE},
    {"empty ring, bit 6 clear, POW close fails", INTERVAL_COUNT, false, DATA_LOG_SRAM_ID, 'i', 5, JAN30, 0, 0, -1,
     JAN31, -1, {{"restart", COMMIT_POWER_ON}}, RENAME_POW, false, false, 0, JAN30},
    {"empty ring, bit 6 set, time-of-day period complete: SET", TIME_DAILY, true, DATA_LOG_SRAM_ID, 'i', 5, JAN30,
     0, 0, 0, FEB1, 0, {{"restart", COMMIT_NORMAL}}, NO_RENAME, false, true, 0, NONE},
    {"empty ring, bit 6 set, SET close fails", TIME_DAILY, true, DATA_LOG_SRAM_ID, 'i', 5, JAN30, 0, 0, -1, FEB1, 0,
     {{"restart", COMMIT_NORMAL}}, RENAME_SET, false, false, 5, JAN30},
    {"empty ring, bit 6 set, time-of-day file continues", TIME_DAILY, true, DATA_LOG_SRAM_ID, 'i', 5, JAN30, 0, 0,
     0, dt(2024, 1, 30, 16), 0, {}, NO_RENAME, false, false, 5, JAN30},
    {"empty ring, bit 6 set, daily interval day complete: SET", INTERVAL_DAILY, true, DATA_LOG_SRAM_ID, 'i', 5,
     JAN30, 0, 0, 0, JAN31, 0, {{"restart", COMMIT_NORMAL}}, NO_RENAME, false, true, 0, NONE},
    {"empty ring, bit 6 set, count area continues", INTERVAL_COUNT, true, DATA_LOG_SRAM_ID, 'i', 5, JAN30, 0, 0, 0,
     JAN31, 0, {}, NO_RENAME, false, false, 5, JAN30},
    {"empty ring, empty work file: header reset", INTERVAL_COUNT, false, DATA_LOG_SRAM_ID, 'i', 0, NONE, 0, 0, 0,
     JAN31, 0, {}, NO_RENAME, false, true, 0, NONE},
    // Power failed during the final rename: recovered as an idle area, so
    // the held records are queued and appended to the work file if it is
    // still there.
    {"renaming, records held: queued as after an idle stop", INTERVAL_COUNT, false, DATA_LOG_SRAM_ID, 'p', 7, JAN30,
     3, 0, 0, JAN31, 0, {{"request", COMMIT_POWER_ON}}, RENAME_ADD_POW, true, false, 0, JAN30},
    {"renaming, ring empty: work file closed as POW", INTERVAL_COUNT, false, DATA_LOG_SRAM_ID, 'p', 7, JAN30, 0, 0,
     0, JAN31, 0, {{"restart", COMMIT_POWER_ON}}, NO_RENAME, false, true, 0, NONE},
};

class Recovery : public LogTest, public ::testing::WithParamInterface<Case> {
protected:
    void configure(Kind kind, bool keep_current) {
        PLC_DATA_LOGGING_CONFIG& c = interval_area(A, 100, 8);
        c.save.setting = keep_current ? SAVE_SETTING_KEEP_CURRENT : 0;
        switch (kind) {
        case INTERVAL_COUNT: break;
        case INTERVAL_DAILY: c.trig.interval.commit = {COMMIT_UNIT_DAILY, 1, 10}; break;
        case TIME_DAILY:
            c.trig_type = TRIG_TYPE_TIME;
            c.trig.time = {};
            c.trig.time.start_time = {8, 0, 0};
            c.trig.time.int_time = {1, 0, 0};
            c.trig.time.cnt = 10;
            c.trig.time.commit = {COMMIT_UNIT_DAILY, 1, 10};
            break;
        case HIGH_SPEED:
            c.trig_type = TRIG_TYPE_HIGH;
            c.trig.high = {{0, 100}, 10};
            break;
        case RECORDER:
            c.trig_type = TRIG_TYPE_RECORDER;
            c.trig.recorder = {100, 50, {0, 1}};
            break;
        }
    }
};

TEST_P(Recovery, Branch) {
    const Case& c = GetParam();
    configure(c.kind, c.keep_current);
    boot_logging();
    for (int i = 0; i < c.records; ++i) commit(A, 100 + static_cast<uint32_t>(i), *add_datetime(&JAN30, 1, i));
    DATA_LOG_SRAM_INFO info = read_data_log_sram_info(A);
    info.id = c.id;
    info.write_status = c.status;
    info.rec_num = c.rec_num;
    info.area_first = c.area_first;
    write_data_log_sram_info(A, info);

    // Power-on at c.now, with the work file on the card unless the rename
    // is to fail.
    const std::string work = "/mnt/card/qv_log/AR/AR(-----CURRENT-----).csv";
    put_card_file(work, "rows\r\n");
    now = c.now;
    restart_logging(false);
    const bool card = c.recover_result == 0 && c.restart_result == 0;
    if (!card) pull_card();
    EXPECT_EQ(recorver_data_logging_area(A), c.result);

    // Each rename is seen by the file it leaves, named by area_first.
    std::vector<Call> calls;
    const std::vector<std::string> files = card_files();
    auto renamed_to = [&](const char* kind) {
        return files == std::vector<std::string>{std::string("AR(240130_100000_") + kind + ").csv"};
    };
    if (renamed_to("ERR")) calls.push_back({"recover", COMMIT_AREA_FULL});
    if (renamed_to("POW")) calls.push_back({"restart", COMMIT_POWER_ON});
    if (renamed_to("SET")) calls.push_back({"restart", COMMIT_NORMAL});
    if (!card) {
        // The failed rename left the work file alone: what was asked shows in
        // the retry left behind (checked below) and the expected calls.
        EXPECT_EQ(files, std::vector<std::string>{"AR(-----CURRENT-----).csv"});
        for (const Call& e : c.calls)
            if (e.op != "request") calls.push_back(e);
    }
    // Requests are queued after the renames.
    for (const SD_WRITE_REQUEST& r : drain_requests()) {
        EXPECT_EQ(r.area_index, A);
        calls.push_back({"request", r.commit_type});
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(data_log_status[A].next_rename_type, c.rename);
    EXPECT_EQ(make_data_log_pow_file, c.pow_file ? TRUE : FALSE);
    EXPECT_EQ(get_ring_buffer_now_record_num(A), static_cast<uint32_t>(c.records));  // no record dropped
    const DATA_LOG_SRAM_INFO after = read_data_log_sram_info(A);
    EXPECT_EQ(after.id, DATA_LOG_SRAM_ID);
    if (c.header_cleared) {
        EXPECT_EQ(after.write_status, WRITE_STATUS_IDLE);
        EXPECT_EQ(after.rec_num, 0u);
        EXPECT_EQ(after.area_first.tm_mon, 0);
    } else {
        EXPECT_EQ(after.rec_num, c.rec_num_after);
        EXPECT_EQ(std::memcmp(&after.area_first, &c.area_first_after, sizeof(DATETIME)), 0);
    }
    EXPECT_EQ(after.is_sampling, 0);
    if (c.status != 'w') {
        EXPECT_EQ(after.write_status, WRITE_STATUS_IDLE);
    }
    EXPECT_TRUE(mirrored());
}

INSTANTIATE_TEST_SUITE_P(Logging, Recovery, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST_F(LogTest, PowerOnCheckRecoversEveryAreaAndRaisesTheSdErrorOnFailure) {
    interval_area(0, 10, 8);
    interval_area(3, 10, 8);
    interval_area(5, 10, 8).save.valid = 0;  // not saved: left alone
    boot_logging();
    commit(0, 1);
    for (int a : {3, 5}) {
        DATA_LOG_SRAM_INFO info = read_data_log_sram_info(a);
        info.rec_num = 4;
        write_data_log_sram_info(a, info);
    }
    alarming_error = 0;
    restart();
    pull_card();  // the close of area 3's work file fails
    machine_info.systime = now;
    init_data_logging_mng();
    data_logging_reset();
    // Area 0 holds a record (queued), area 3 only a work file (its close is
    // retried by the writer).
    const std::vector<SD_WRITE_REQUEST> queued = drain_requests();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].area_index, 0);
    EXPECT_EQ(data_log_status[3].next_rename_type, RENAME_POW);
    EXPECT_EQ(data_log_status[0].next_rename_type, NO_RENAME);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    EXPECT_EQ(read_data_log_sram_info(5).rec_num, 4u);
    alarming_error = 0;

    // A clock that was never set: every configured area is reset instead.
    now = dt(2005, 1, 1);
    restart_logging(true);
    EXPECT_TRUE(drain_requests().empty());
    EXPECT_EQ(read_data_log_sram_info(3).rec_num, 0u);
}

}  // namespace
