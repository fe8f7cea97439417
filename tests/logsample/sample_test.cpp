// Sampling of interval and recorder areas of panel-internal devices: the
// record bytes in MRAM worked out from the record format (time field, then
// each value little-endian), missed periods with the panel's own clock and
// with a PLC clock, the first sample after start and after a resume, the
// difference base and its rebase, and the clock-validity rules.
#include <vector>

#include "kernel/qv_error.h"
#include "logging/logging_mng.h"
#include "store/data_file.h"
#include "logsample/sample_fixture.h"

using namespace logsample;
using logt::dt;
using logt::drain_requests;

namespace {

// Interval area 0 of three words from register 500, sampled every `every`
// units.
LogArea words_area(uint8_t unit, uint16_t every) {
    LogArea a;
    a.trig = TRIG_TYPE_INTERVAL;
    a.trig_block = interval_block(unit, every);
    a.devs = {LogDev{reg(500), 0x01, 0, 5, 2}};
    return a;
}

class Sampling : public SampleTest {
protected:
    void set_words(uint16_t a, uint16_t b, uint16_t c) {
        set_word(500, a);
        set_word(501, b);
        set_word(502, c);
    }
};

TEST_F(Sampling, IntervalAreasOfWordsAndRelayBitsFillTheirRings) {
    LogArea words = words_area(0, 1);
    LogArea bits;
    bits.area = 3;
    bits.trig = TRIG_TYPE_INTERVAL;
    bits.trig_block = interval_block(0, 2);
    bits.devs = {LogDev{relay(16 * 40 + 2), 0x01, 0, 5, 2}};  // three bits, one 16-bit value each
    boot_with({words, bits}, dt(2024, 1, 31, 10, 0, 0));
    set_words(11, 12, 13);
    set_relay(16 * 40 + 2, true);
    // Both records: 4 + 3 x 2 bytes.
    EXPECT_EQ(logging_config[0].record_data_size, 10u);
    EXPECT_EQ(logging_config[3].record_data_size, 10u);

    // An own read ends the pass's scan: the next pass goes on behind it.
    pass_at(dt(2024, 1, 31, 10, 0, 1));
    set_words(21, 22, 65535);
    set_relay(16 * 40 + 4, true);
    pass_at(dt(2024, 1, 31, 10, 0, 2));
    pass_at(dt(2024, 1, 31, 10, 0, 2));

    EXPECT_EQ(mram_records(0), (std::vector<std::vector<uint8_t>>{rec16(log_date(2024, 1, 31, 10, 0, 1), {11, 12, 13}),
                                                                  rec16(log_date(2024, 1, 31, 10, 0, 2), {21, 22, 65535})}));
    EXPECT_EQ(mram_records(3), (std::vector<std::vector<uint8_t>>{rec16(log_date(2024, 1, 31, 10, 0, 2), {1, 0, 1})}));
    EXPECT_TRUE(mirrored());
}

// Interval 1 minute, last sample 10:00:00, the check comes at 10:03:30.
struct MissedCase {
    const char* name;
    uint8_t clock_refer;          // 1 the panel's own clock
    bool resumed;                 // stopped and resumed by the control device before
    std::vector<uint32_t> dates;  // record times after the check
    bool tim_change;
};

class Missed : public Sampling, public ::testing::WithParamInterface<MissedCase> {};

TEST_P(Missed, PeriodsMissedBeforeTheCheck) {
    const MissedCase& c = GetParam();
    machine_config.clock_config.refer.setting = c.clock_refer;
    boot_with({words_area(1, 1)}, dt(2024, 1, 31, 9, 59, 30));
    set_words(1, 2, 3);
    pass_at(dt(2024, 1, 31, 10, 0, 0));
    set_words(4, 5, 6);
    if (c.resumed) {
        set_is_data_logging_stop(0, TRUE);
        pass_at(dt(2024, 1, 31, 10, 1, 0));
        machine_info.systime = dt(2024, 1, 31, 10, 3, 10);
        set_is_data_logging_stop(0, FALSE);
    }
    drain_requests();
    pass_at(dt(2024, 1, 31, 10, 3, 30));

    std::vector<uint32_t> dates;
    for (const auto& r : mram_records(0)) dates.push_back(get_le32(r.data()));
    EXPECT_EQ(dates, c.dates);
    const DATETIME next = dt(2024, 1, 31, 10, 4, 0);
    EXPECT_EQ(compare_time(&data_log_date[0].next, &next), COMPARE_SAME);
    bool tim = false;
    for (const auto& r : drain_requests()) tim = tim || (r.area_index == 0 && r.commit_type == COMMIT_TIME);
    EXPECT_EQ(tim, c.tim_change);
    if (dates.size() == 3) {
        // The filler repeats the previous values; the sample has the current ones.
        EXPECT_EQ(mram_records(0)[1], rec16(log_date(2024, 1, 31, 10, 2, 0), {1, 2, 3}));
        EXPECT_EQ(mram_records(0)[2], rec16(log_date(2024, 1, 31, 10, 3, 0), {4, 5, 6}));
    }
}

const uint32_t D1000 = log_date(2024, 1, 31, 10, 0, 0);
const uint32_t D1002 = log_date(2024, 1, 31, 10, 2, 0);
const uint32_t D1003 = log_date(2024, 1, 31, 10, 3, 0);

INSTANTIATE_TEST_SUITE_P(Sampling, Missed,
                         ::testing::Values(MissedCase{"OwnClockFillerThenSample", 1, false, {D1000, D1002, D1003}, false},
                                           MissedCase{"PlcClockPastGraceIsATimChange", 0, false, {D1000}, true},
                                           MissedCase{"AfterAResumeNoFiller", 1, true, {D1000, D1003}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sampling, TheFirstSampleAfterStartMovesOnByItsLossAndHasNoFiller) {
    machine_config.clock_config.refer.setting = 1;
    boot_with({words_area(1, 1)}, dt(2024, 1, 31, 9, 59, 30));
    set_words(7, 8, 9);
    pass_at(dt(2024, 1, 31, 10, 2, 30));
    EXPECT_EQ(mram_records(0), (std::vector<std::vector<uint8_t>>{rec16(D1002, {7, 8, 9})}));
}

TEST_F(Sampling, NothingIsSampledWhileTheProjectDataAreReleased) {
    boot_with({words_area(0, 1)}, dt(2024, 1, 31, 10, 0, 0));
    set_words(1, 2, 3);
    // A copy between card and panel or a firmware update has released them.
    free_user_data = TRUE;
    EXPECT_FALSE(is_can_data_logging());
    pass_at(dt(2024, 1, 31, 10, 0, 1));
    pass_at(dt(2024, 1, 31, 10, 0, 2));
    EXPECT_TRUE(mram_records(0).empty());
    free_user_data = FALSE;
    EXPECT_TRUE(is_can_data_logging());
    // Sampling goes on (the periods missed meanwhile follow their own rule).
    pass_at(dt(2024, 1, 31, 10, 0, 3));
    pass_at(dt(2024, 1, 31, 10, 0, 4));
    const auto records = mram_records(0);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), rec16(log_date(2024, 1, 31, 10, 0, 4), {1, 2, 3}));
}

TEST(DifferenceRule, CounterValuesAcrossTheirRollOver) {
    struct Case {
        int digits;
        uint32_t prev, curr, diff;
    };
    for (const Case& c : {Case{4, 9990, 5, 15}, Case{4, 100, 250, 150}, Case{2, 99, 0, 1}, Case{9, 5, 5, 0}}) {
        uint32_t d = 0;
        get_datalogging_difference(c.digits, c.prev, c.curr, &d);
        EXPECT_EQ(d, c.diff) << c.digits << " " << c.prev << " " << c.curr;
    }
}

class Difference : public Sampling {
protected:
    // Area 0: register 600 as DIFFERENCE, register 601 as MOMENT.
    static LogArea counter_area() {
        LogArea a;
        a.trig = TRIG_TYPE_INTERVAL;
        a.trig_block = interval_block(0, 1);
        a.devs = {LogDev{reg(600), 0x01, 1, 4, 0}, LogDev{reg(601), 0x01, 0, 5, 0}};
        return a;
    }
    std::vector<uint8_t> diff_bytes() {
        const std::vector<uint8_t> chip = mram_history();
        const uint32_t at = read_data_log_sram_info(0).diff_addr;
        return {chip.begin() + at, chip.begin() + at + 8};
    }
};

TEST_F(Difference, TheFirstPassSetsTheBaseAndAFirstValueAfterStartUpRebasesTheColumn) {
    boot_with({counter_area()}, dt(2024, 1, 31, 10, 0, 0));
    set_word(600, 100);
    set_word(601, 1);
    // The first pass only establishes the difference base, stamped now.
    pass_at(dt(2024, 1, 31, 10, 0, 0));
    EXPECT_EQ(get_ring_buffer_now_record_num(0), 0u);
    EXPECT_EQ(diff_bytes(), rec16(log_date(2024, 1, 31, 10, 0, 0), {100, 1}));
    set_word(600, 110);
    pass_at(dt(2024, 1, 31, 10, 0, 1));
    set_word(600, 125);
    set_word(601, 2);
    pass_at(dt(2024, 1, 31, 10, 0, 2));
    EXPECT_EQ(mram_records(0), (std::vector<std::vector<uint8_t>>{rec16(log_date(2024, 1, 31, 10, 0, 1), {110, 1}),
                                                                  rec16(log_date(2024, 1, 31, 10, 0, 2), {125, 2})}));

    // Power cycle: the counter restarted from 7. Its first value becomes the
    // base of every held record and of the difference record; MOMENT
    // columns keep their values.
    restart();
    set_data_log_address(file.data());
    ASSERT_EQ(load_data_logging_config(), OK);
    machine_info.systime = dt(2024, 1, 31, 10, 0, 3);
    init_data_logging_mng();
    data_logging_reset();
    started();
    ASSERT_EQ(start_data_logging_timers(), OK);
    set_word(600, 7);
    set_word(601, 3);
    pass_at(dt(2024, 1, 31, 10, 0, 4));
    EXPECT_EQ(mram_records(0), (std::vector<std::vector<uint8_t>>{rec16(log_date(2024, 1, 31, 10, 0, 1), {7, 1}),
                                                                  rec16(log_date(2024, 1, 31, 10, 0, 2), {7, 2}),
                                                                  rec16(log_date(2024, 1, 31, 10, 0, 4), {7, 3})}));
    EXPECT_EQ(diff_bytes(), rec16(log_date(2024, 1, 31, 10, 0, 0), {7, 1}));
    EXPECT_TRUE(mirrored());
}

TEST_F(Sampling, LoadWithdrawsAnAreaOfMoreThan128DevicesAndCountsTheTimeOfEveryRecord) {
    LogArea big = words_area(0, 1);
    big.devs = {LogDev{reg(0), 0x01, 0, 5, 100}, LogDev{reg(200), 0x01, 0, 5, 28}};  // 101 + 29 devices
    LogArea bare = words_area(0, 1);
    bare.area = 1;
    bare.format = 0x00;  // the time is not counted by the format bit
    LogArea fits = words_area(0, 1);
    fits.area = 2;
    fits.devs = {LogDev{reg(0), 0x01, 0, 5, 127}};  // 128 devices
    boot_with({big, bare, fits}, dt(2024, 1, 31, 10, 0, 0));
    EXPECT_FALSE(logging_config[0].is_valid);
    EXPECT_TRUE(logging_config[1].is_valid);
    EXPECT_EQ(logging_config[1].record_data_size, 4u + 3 * 2);
    EXPECT_TRUE(logging_config[2].is_valid);
    EXPECT_EQ(logging_config[2].record_data_size, 4u + 128 * 2);
    set_words(5, 6, 7);
    pass_at(dt(2024, 1, 31, 10, 0, 1));
    pass_at(dt(2024, 1, 31, 10, 0, 1));
    EXPECT_EQ(get_ring_buffer_now_record_num(0), 0u);
    EXPECT_EQ(mram_records(1), (std::vector<std::vector<uint8_t>>{rec16(log_date(2024, 1, 31, 10, 0, 1), {5, 6, 7})}));
    EXPECT_EQ(get_ring_buffer_now_record_num(2), 1u);
}

// Records overwritten before the SD writer took them, while an SD error
// is pending, raise the data-logging error that matches it.
struct OverCase {
    errcd_t sd;
    errcd_t logging;  // 0: none raised
};
class LostRecords : public Sampling, public ::testing::WithParamInterface<OverCase> {};

TEST_P(LostRecords, RaiseTheErrorOfThePendingSdError) {
    const OverCase& c = GetParam();
    LogArea a = words_area(1, 1);
    a.total = 2;
    boot_with({a}, dt(2024, 1, 31, 10, 0, 0));
    alarming_error = word_mask_pattern[ERR_CLASS_SD];
    err_code_table[ERR_CLASS_SD] = c.sd;
    err_code_table[ERR_CLASS_DATA_LOG] = 0;
    const uint32_t slots = get_ring_buffer_info(0).total_record_num;
    DATETIME t = dt(2024, 1, 31, 10, 1, 0);
    for (uint32_t i = 0; i < slots; ++i) {
        add_data_logging_record_data(0, 0, &t);
        t = *add_datetime(&t, DATETIME_UNIT_MIN, 1);
    }
    EXPECT_EQ(err_code_table[ERR_CLASS_DATA_LOG], 0) << "ring not yet overwritten";
    add_data_logging_record_data(0, 0, &t);
    EXPECT_EQ(err_code_table[ERR_CLASS_DATA_LOG], c.logging);
    EXPECT_EQ((alarming_error & word_mask_pattern[ERR_CLASS_DATA_LOG]) != 0, c.logging != 0);
    alarming_error = 0;
    err_code_table[ERR_CLASS_SD] = 0;
    err_code_table[ERR_CLASS_DATA_LOG] = 0;
}

INSTANTIATE_TEST_SUITE_P(Sampling, LostRecords,
                         ::testing::Values(OverCase{0x1000, 0x1040}, OverCase{0x1001, 0x1041},
                                           OverCase{0x1002, 0x1042}, OverCase{0x1005, 0}));

// Daily files of an interval area: a calendar file change when a sample
// falls on another day than the file's first record; with the midnight
// setting the 00:00:00 sample still belongs to the ending day and the
// change is counted at the next sample.
TEST_F(Sampling, DailyFileChangesAndTheMidnightSample) {
    struct Case {
        uint8_t setting;
        DATETIME first, date;
        STATUS result;
        bool next_write;
    };
    const DATETIME jan31 = dt(2024, 1, 31, 10, 0, 0);
    for (const Case& c : {Case{0x00, jan31, dt(2024, 1, 31, 23, 59, 0), NG, false},
                          Case{0x00, jan31, dt(2024, 2, 1, 0, 0, 0), OK, false},
                          Case{0x80, jan31, dt(2024, 2, 1, 0, 0, 0), NG, true},
                          Case{0x80, jan31, dt(2024, 2, 1, 0, 1, 0), OK, false}}) {
        LogArea a;
        a.trig = TRIG_TYPE_INTERVAL;
        a.trig_block = interval_block(1, 1, 0, COMMIT_UNIT_DAILY, 1);
        a.devs = {LogDev{reg(500), 0x01, 0, 5, 0}};
        boot_with({a}, jan31);
        logging_config[0].save.setting = c.setting;
        set_add_first_date(0, &c.first);
        drain_requests();
        EXPECT_EQ(check_data_logging_commit(0, &c.date), c.result);
        EXPECT_EQ(data_log_status[0].is_next_write != 0, c.next_write);
        EXPECT_EQ(drain_requests().size(), c.result == OK ? 1u : 0u);
        if (c.next_write) {
            // The next sample counts the change the midnight sample deferred.
            const DATETIME later = dt(2024, 2, 1, 0, 1, 0);
            EXPECT_EQ(check_data_logging_commit(0, &later), OK);
            const std::vector<SD_WRITE_REQUEST> queued = drain_requests();
            ASSERT_EQ(queued.size(), 1u);
            EXPECT_EQ(queued[0].commit_type, COMMIT_NORMAL);
        }
    }
}

class ClockRules : public Sampling {};

TEST_F(ClockRules, AClockWithYearFiveStartsNothing) {
    boot_with({words_area(0, 1)}, dt(2005, 12, 31, 23, 59, 0));
    set_words(1, 2, 3);
    EXPECT_FALSE(is_called_start_data_logging_timers);
    pass_at(dt(2024, 1, 31, 10, 0, 0));
    pass_at(dt(2024, 1, 31, 10, 0, 1));
    EXPECT_EQ(get_ring_buffer_now_record_num(0), 0u);
    // The next start-up call with a valid clock starts the area.
    ASSERT_EQ(start_data_logging_timers(), OK);
    pass_at(dt(2024, 1, 31, 10, 0, 2));
    EXPECT_EQ(get_ring_buffer_now_record_num(0), 1u);
}

// A recorder of two records every second: it stops after its second
// record; an invalid clock for two passes restarts it when the clock is
// valid again, a single invalid pass does not.
class Recorder : public Sampling, public ::testing::WithParamInterface<int> {};

TEST_P(Recorder, StopsAfterItsRecordsAndRestartsOnlyAfterTwoInvalidPasses) {
    const int invalid_passes = GetParam();
    LogArea a;
    a.trig = TRIG_TYPE_RECORDER;
    a.trig_block = recorder_block(0, 1, 2);
    a.devs = {LogDev{reg(500), 0x01, 0, 5, 0}};
    at(0);
    boot_with({a}, dt(2024, 1, 31, 10, 0, 0));
    set_word(500, 42);
    ASSERT_TRUE(is_data_logging_starting(0));
    for (uint64_t ms : {1000, 2000, 3000}) {
        at(ms);
        pass_at(dt(2024, 1, 31, 10, 0, int(ms / 1000)));
    }
    EXPECT_EQ(get_ring_buffer_now_record_num(0), 2u);
    EXPECT_FALSE(is_data_logging_starting(0));

    for (int i = 0; i < invalid_passes; ++i) pass_at(dt(2000, 1, 1, 0, 0, 0));
    pass_at(dt(2024, 1, 31, 10, 0, 10));
    EXPECT_EQ(is_data_logging_starting(0) != 0, invalid_passes >= 2);
}

INSTANTIATE_TEST_SUITE_P(Sampling, Recorder, ::testing::Values(1, 2));

// A high-speed area of 3 samples every 100 ms from the device cache: the
// run takes the high-speed mode, its records carry the run's start time,
// and the third record ends the run and the mode.
TEST_F(Sampling, AHighSpeedRunTakesItsCountOfSamplesAndEndsTheMode) {
    LogArea a;
    a.trig = TRIG_TYPE_HIGH;
    a.trig_block = high_block(100, 3);
    a.devs = {LogDev{reg(800), 0x01, 0, 5, 0}};
    at(0);
    boot_with({a}, dt(2024, 1, 31, 10, 0, 0));
    EXPECT_FALSE(is_data_logging_starting(0));
    const DATETIME start = dt(2024, 1, 31, 10, 0, 5);
    start_data_logging(0, &start);
    EXPECT_TRUE(data_logging_high_mode_status == HIGH_MODE_WAITING ||
                data_logging_high_mode_status == HIGH_MODE_WAITING_SCAN);
    EXPECT_EQ(high_mode_area_index, 0);
    data_logging_high_mode_status = HIGH_MODE_SAMPLING;
    EXPECT_EQ(check_data_logging_time_high(0), NG);  // none due yet
    std::vector<std::vector<uint8_t>> expected;
    for (uint16_t k = 1; k <= 3; ++k) {
        set_word(800, uint16_t(100 + k));
        at(100u * k);
        EXPECT_EQ(check_data_logging_time_high(0), OK);
        expected.push_back(rec16(log_date(2024, 1, 31, 10, 0, 5), {uint16_t(100 + k)}));
    }
    EXPECT_EQ(mram_records(0), expected);
    EXPECT_FALSE(is_data_logging_starting(0));
    EXPECT_EQ(data_logging_high_mode_status, HIGH_MODE_NONE);
}

}  // namespace
