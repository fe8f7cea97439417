// The alarm history on the host board: edge detection per device level,
// the ring operations, the start-up checks of a block, and the MRAM image,
// which must equal the history area after every step.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "history/hist_fixture.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "parts/alarm_ctrl.h"
#include "store/mram.h"

using namespace hist;

namespace {

constexpr int BIT = 17;  // bit 1 of the watched data's third byte

// One device level: the bit's value when the panel starts, the values it
// takes afterwards, the records each change gives, and what a restart with
// the bit at its last value records.
struct LevelCase {
    const char* name;
    uint8_t level;
    uint8_t record_info;
    int start_value;
    std::vector<Rec> at_start;
    std::vector<std::pair<int, std::vector<Rec>>> steps;
    std::vector<Rec> at_restart;
};

const LevelCase level_cases[] = {
    {"level0_in_alarm_at_start", 0, 0x03, 0, {{BIT, 1}}, {{1, {{BIT, 2}}}, {0, {{BIT, 1}}}}, {{BIT, 1}}},
    {"level0_quiet_at_start", 0, 0x03, 1, {}, {{0, {{BIT, 1}}}, {1, {{BIT, 2}}}}, {}},
    {"level1_in_alarm_at_start", 1, 0x03, 1, {{BIT, 1}}, {{0, {{BIT, 2}}}, {1, {{BIT, 1}}}}, {{BIT, 1}}},
    {"level1_keeps_triggered_only", 1, 0x01, 0, {}, {{1, {{BIT, 1}}}, {0, {}}, {1, {{BIT, 1}}}}, {{BIT, 1}}},
    {"level1_keeps_recovered_only", 1, 0x02, 0, {}, {{1, {}}, {0, {{BIT, 2}}}}, {}},
    // Watched from the first ON: its next OFF is the first alarm.
    {"level2_off_at_start", 2, 0x03, 0, {}, {{1, {}}, {0, {{BIT, 1}}}, {1, {{BIT, 2}}}, {0, {{BIT, 1}}}}, {}},
    {"level2_on_at_start", 2, 0x03, 1, {}, {{0, {{BIT, 1}}}, {1, {{BIT, 2}}}}, {}},
    // Watched from the first OFF, which is recorded as recovered.
    {"level3_on_at_start", 3, 0x03, 1, {}, {{0, {{BIT, 2}}}, {1, {{BIT, 1}}}, {0, {{BIT, 2}}}}, {}},
    {"level3_off_at_start", 3, 0x03, 0, {}, {{1, {{BIT, 1}}}}, {}},
};

class Levels : public HistTest, public ::testing::WithParamInterface<LevelCase> {};

}  // namespace

TEST_P(Levels, RecordsEdgesAndWhatARestartRecords) {
    const LevelCase& c = GetParam();
    // 20 bits; every bit but BIT rests in its no-alarm state.
    alarm_group(0, 20, c.level, c.record_info, 20);
    const bool alarm_when_on = c.level == 1 || c.level == 3;
    boot();
    for (int b = 0; b < 20; ++b) set_alarm_bit(0, b, b == BIT ? c.start_value : !alarm_when_on);
    scan();
    std::vector<Rec> expect = c.at_start;
    EXPECT_EQ(records(0), expect);
    EXPECT_TRUE(mirrored());

    started();
    for (auto& [value, added] : c.steps) {
        set_alarm_bit(0, BIT, value);
        scan();
        expect.insert(expect.end(), added.begin(), added.end());
        EXPECT_EQ(records(0), expect) << "after the bit went " << value;
        EXPECT_TRUE(mirrored());
    }

    // The records survive; the watch state starts again.
    restart();
    EXPECT_EQ(records(0), expect);
    scan();
    expect.insert(expect.end(), c.at_restart.begin(), c.at_restart.end());
    EXPECT_EQ(records(0), expect) << "at the restart";
    EXPECT_TRUE(mirrored());
}

INSTANTIATE_TEST_SUITE_P(History, Levels, ::testing::ValuesIn(level_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistTest, RecordBytesAndHeaderAreLittleEndianInTheAreaAndInMram) {
    alarm_group(0, 4, 1, 0x03, 300);
    boot();
    started();
    set_alarm_bit(0, 258, true);
    scan();
    // Header: "alarmdat", group 0, 4 slots, 1 record, newest slot 0.
    const uint8_t head[16] = {'a', 'l', 'a', 'r', 'm', 'd', 'a', 't', 0, 0, 4, 0, 1, 0, 0, 0};
    // Bit 258, reserved, triggered, then month, year, hour, day, second,
    // minute of 2024-01-31 08:05:09.
    const uint8_t rec[10] = {0x02, 0x01, 0, 1, 1, 24, 8, 31, 9, 5};
    std::vector<uint8_t> chip = mram_history();
    ASSERT_FALSE(chip.empty());
    EXPECT_EQ(0, std::memcmp(area(), head, 16));
    EXPECT_EQ(0, std::memcmp(area() + 16, rec, 10));
    EXPECT_EQ(0, std::memcmp(chip.data(), head, 16));
    EXPECT_EQ(0, std::memcmp(chip.data() + 16, rec, 10));
    const ALARMTIME t = get_alarm_hist_record(0)[0].alarmtime;
    const DATETIME* back = alarmtime_to_datetime(&t);
    EXPECT_EQ(back->tm_year, 24);
    EXPECT_EQ(back->tm_mon, 1);
    EXPECT_EQ(back->tm_mday, 31);
    EXPECT_EQ(back->tm_min, 5);
}

namespace {

class Ring : public HistTest {
protected:
    void add_records(int g, std::initializer_list<int> bits) {
        for (int b : bits) EXPECT_EQ(add_alarm_hist(g, b, 1), 0) << b;
    }
    int slot_bit(int g, int slot) { return get_alarm_hist_record(g)[slot].dev_bit; }
};

}  // namespace

TEST_F(Ring, OverwritingRingKeepsTheNewestAndTurnsFullOnWithTheLastFreeSlot) {
    alarm_group(0, 3, 1, 0x03);
    alarm_ctrl_on();
    boot();
    started();
    add_records(0, {1, 2});
    EXPECT_FALSE(alarm_ctrl(0, 8));
    add_records(0, {3});
    EXPECT_TRUE(alarm_ctrl(0, 8));
    add_records(0, {4});
    EXPECT_EQ(slot_bit(0, 0), 4);
    EXPECT_EQ(slot_bit(0, 1), 2);
    EXPECT_EQ(slot_bit(0, 2), 3);
    EXPECT_EQ(header(0).curr_idx, 0);
    EXPECT_EQ(header(0).curr_rec, 3);
    EXPECT_EQ(records(0), (std::vector<Rec>{{2, 1}, {3, 1}, {4, 1}}));
    EXPECT_TRUE(alarm_ctrl(0, 8));
    EXPECT_TRUE(mirrored());
}

TEST_F(Ring, RingThatStopsWhenFullDropsTheFourthEvent) {
    alarm_group(0, 3, 1, 0x81);
    alarm_ctrl_on();
    boot();
    started();
    add_records(0, {1, 2, 3});
    EXPECT_TRUE(alarm_ctrl(0, 8));
    EXPECT_EQ(add_alarm_hist(0, 4, 1), -1);
    EXPECT_EQ(header(0).curr_idx, 2);
    EXPECT_EQ(records(0), (std::vector<Rec>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_TRUE(mirrored());
}

TEST_F(Ring, StatusesTheGroupDoesNotKeepAreNotAdded) {
    alarm_group(0, 5, 1, 0x05);
    boot();
    EXPECT_EQ(add_alarm_hist(0, 1, 2), -1);
    EXPECT_EQ(add_alarm_hist(0, 1, 5), -1);
    EXPECT_EQ(add_alarm_hist(0, 1, 3), 0);
    EXPECT_EQ(add_alarm_hist(1, 1, 1), -1);
    EXPECT_EQ(records(0), (std::vector<Rec>{{1, 3}}));
}

// Deleting from the ring [4, 2, 3] (newest in slot 0): each case names the
// slot and the ring that remains, oldest first.
struct DeleteCase {
    int slot;
    std::vector<Rec> left;
    int curr_idx;
};

class Delete : public Ring, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(Delete, KeepsTheRingOrderAndEmptiesTheOldNewestSlot) {
    const DeleteCase& c = GetParam();
    alarm_group(0, 3, 1, 0x03);
    alarm_ctrl_on();
    boot();
    started();
    add_records(0, {1, 2, 3, 4});
    ASSERT_TRUE(alarm_ctrl(0, 8));
    EXPECT_EQ(delete_alarm_hist(0, c.slot), 0);
    EXPECT_EQ(records(0), c.left);
    EXPECT_EQ(header(0).curr_idx, c.curr_idx);
    EXPECT_EQ(header(0).curr_rec, 2);
    // The slot that held the newest record before is empty.
    const ALARM_HIST_RECORD& emptied = get_alarm_hist_record(0)[0];
    EXPECT_EQ(emptied.status, ALARM_STAT_NONE);
    EXPECT_EQ(emptied.dev_bit, 0);
    EXPECT_FALSE(alarm_ctrl(0, 8));
    EXPECT_TRUE(mirrored());
}

INSTANTIATE_TEST_SUITE_P(History, Delete,
                         ::testing::Values(DeleteCase{2, {{2, 1}, {4, 1}}, 2},   // record 3, older part
                                           DeleteCase{1, {{3, 1}, {4, 1}}, 2},   // record 2, the oldest
                                           DeleteCase{0, {{2, 1}, {3, 1}}, 2})); // record 4, the newest

TEST_F(Ring, DeletingFromAnUnwrappedRingAndOfTheLastRecord) {
    alarm_group(0, 5, 1, 0x03);
    boot();
    started();
    add_records(0, {1, 2, 3});
    EXPECT_EQ(delete_alarm_hist(0, 1), 0);
    EXPECT_EQ(records(0), (std::vector<Rec>{{1, 1}, {3, 1}}));
    EXPECT_EQ(header(0).curr_idx, 1);
    // Slots that hold no record are refused and change nothing.
    EXPECT_EQ(delete_alarm_hist(0, 2), -1);
    EXPECT_EQ(delete_alarm_hist(0, 5), -1);
    EXPECT_EQ(delete_alarm_hist(0, -1), -1);
    EXPECT_EQ(delete_alarm_hist(0, 0), 0);
    EXPECT_EQ(delete_alarm_hist(0, 0), 0);
    EXPECT_EQ(header(0).curr_rec, 0);
    EXPECT_EQ(header(0).curr_idx, -1);
    EXPECT_TRUE(records(0).empty());
    EXPECT_EQ(delete_alarm_hist(0, 0), -1);
    EXPECT_TRUE(mirrored());
    // The next record goes to slot 0 again.
    add_records(0, {9});
    EXPECT_EQ(header(0).curr_idx, 0);
}

TEST_F(Ring, AcknowledgementChangesTheRecordInPlaceAndAddsItsOwnRecord) {
    alarm_group(0, 5, 1, 0x07);
    boot();
    started();
    add_records(0, {6});
    ALARM_HIST_RECORD* r = get_alarm_hist_record(0);
    r[0].status = ALARM_STAT_TRIGGERED_ACK;
    EXPECT_EQ(mod_alarm_hist(0, 0, &r[0]), 0);
    EXPECT_EQ(add_alarm_hist(0, 6, ALARM_STAT_ACKNOWLEDGED), 0);
    EXPECT_EQ(records(0), (std::vector<Rec>{{6, 5}, {6, 3}}));
    EXPECT_TRUE(mirrored());
    EXPECT_EQ(mod_alarm_hist(0, 5, &r[0]), -1);
}

TEST_F(Ring, ARingThatStopsWhenFullNeverWritesPastItsBlock) {
    // A ring kept from an overwriting configuration of the same size whose
    // deletions left the newest record in the last slot and free slots
    // after it (in ring order).
    alarm_group(0, 5, 1, 0x03);
    alarm_group(1, 5, 1, 0x03);
    boot();
    started();
    add_records(0, {1, 2, 3, 4, 5, 6, 7});  // slots 6 7 3 4 5
    ASSERT_EQ(delete_alarm_hist(0, 2), 0);  // record 3: 7 _ 4 5 6
    ASSERT_EQ(delete_alarm_hist(0, 0), 0);  // record 7: _ _ 4 5 6
    ASSERT_EQ(header(0).curr_idx, 4);
    ASSERT_EQ(header(0).curr_rec, 3);

    machine_config.alarm_history.group[0].record_info = 0x81;
    restart();
    started();
    const ALARM_HIST_HEADER next = header(1);
    add_records(0, {8});
    EXPECT_EQ(header(0).curr_idx, 0);
    EXPECT_EQ(records(0), (std::vector<Rec>{{4, 1}, {5, 1}, {6, 1}, {8, 1}}));
    EXPECT_EQ(0, std::memcmp(get_alarm_hist_header(1), &next, sizeof next));
    EXPECT_TRUE(mirrored());
}

TEST_F(HistTest, AccessorsAnswerNothingForGroupsWithoutBlock) {
    alarm_group(0, 5, 1, 0x03);
    boot();
    int16_t n = -1;
    EXPECT_EQ(get_alarm_hist_curr_rec(0, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(get_alarm_hist_curr_rec(1, &n), -1);
    EXPECT_EQ(check_alarm_device(1), -1);
    EXPECT_EQ(get_alarm_hist_record(1), nullptr);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(get_alarm_hist_header(1), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ALARM_HIST_HEADER: invalid group(=1)\n");
    machine_info.run_mode = RUNMODE_SYSMENU;
    EXPECT_EQ(get_alarm_hist_header(0), nullptr);
    machine_info.run_mode = RUNMODE_REGULAR;
    EXPECT_NE(get_alarm_hist_header(0), nullptr);
}

namespace {

// A block header as a restart finds it in MRAM, and whether its records are
// kept.
struct StartCase {
    const char* name;
    void (*spoil)(ALARM_HIST_HEADER& h);
    bool kept;
};

const StartCase start_cases[] = {
    {"intact", [](ALARM_HIST_HEADER&) {}, true},
    {"id_of_a_line_block", [](ALARM_HIST_HEADER& h) { std::memcpy(h.id, "linegrap", 8); }, false},
    {"other_group", [](ALARM_HIST_HEADER& h) { h.group_num = 1; }, false},
    {"other_slot_count", [](ALARM_HIST_HEADER& h) { h.total_rec = 4; }, false},
    {"more_records_than_slots", [](ALARM_HIST_HEADER& h) { h.curr_rec = 6; }, false},
    {"negative_record_count", [](ALARM_HIST_HEADER& h) { h.curr_rec = -1; }, false},
    {"newest_past_the_last_slot", [](ALARM_HIST_HEADER& h) { h.curr_idx = 5; }, false},
    {"newest_below_minus_one", [](ALARM_HIST_HEADER& h) { h.curr_idx = -2; }, false},
    {"records_without_newest", [](ALARM_HIST_HEADER& h) { h.curr_idx = -1; }, false},
};

class StartCheck : public HistTest, public ::testing::WithParamInterface<StartCase> {};

}  // namespace

TEST_P(StartCheck, KeepsOnlyABlockThatIsTheGroupsOwn) {
    alarm_group(0, 5, 1, 0x03);
    boot();
    started();
    ASSERT_EQ(add_alarm_hist(0, 3, 1), 0);
    ASSERT_EQ(add_alarm_hist(0, 4, 1), 0);
    auto* h = reinterpret_cast<ALARM_HIST_HEADER*>(get_alarm_hist_address(0));
    GetParam().spoil(*h);
    ASSERT_EQ(write_history_area(h, 0, sizeof *h), OK);

    restart();
    if (GetParam().kept) {
        EXPECT_EQ(records(0), (std::vector<Rec>{{3, 1}, {4, 1}}));
    } else {
        EXPECT_EQ(std::string(header(0).id, 8), "alarmdat");
        EXPECT_EQ(header(0).group_num, 0);
        EXPECT_EQ(header(0).total_rec, 5);
        EXPECT_EQ(header(0).curr_rec, 0);
        EXPECT_EQ(header(0).curr_idx, -1);
        const uint8_t* slots = area() + sizeof(ALARM_HIST_HEADER);
        EXPECT_TRUE(std::all_of(slots, slots + 50, [](uint8_t b) { return b == 0; }));
    }
    EXPECT_TRUE(mirrored());
}

INSTANTIATE_TEST_SUITE_P(History, StartCheck, ::testing::ValuesIn(start_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistTest, TheFirstStartAndANewLayoutClearTheBlocks) {
    alarm_group(0, 5, 1, 0x03);
    alarm_group(1, 5, 1, 0x03);
    boot();
    started();
    ASSERT_EQ(add_alarm_hist(1, 7, 1), 0);
    // Group 0 grows: group 1's block moves and its old place holds group 0's
    // records now; group 1 starts empty rather than reading other bytes.
    machine_config.alarm_history.group[0].rec_cnt = 8;
    restart();
    EXPECT_TRUE(records(1).empty());
    EXPECT_EQ(header(1).total_rec, 5);
    EXPECT_TRUE(mirrored());

    started();
    ASSERT_EQ(add_alarm_hist(0, 2, 1), 0);
    set_system_initial();
    restart();
    EXPECT_TRUE(records(0).empty());
}
