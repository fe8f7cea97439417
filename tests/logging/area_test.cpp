// Area blocks laid out after the alarm and line blocks: every byte of the
// data-logging part worked out from the block layout (ring header, area
// header at its odd offsets, valid flags, difference record, unused bytes,
// slots), MRAM holding the same bytes, record times and valid flags.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "kernel/timer_mng.h"
#include "logging/log_fixture.h"

using namespace logt;

namespace {

// Alarm group 0 of 50 records: 16 + 50 x 10 = 516 bytes; line group 0 of 30
// samples of 2 channels of 2 bytes: 16 + 120 = 136. Logging starts at 652.
constexpr uint32_t LOG_PART = 652;

void le32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}

// The bytes of a freshly set-up block at `block`: header part h, f bytes
// of valid flags, n slots of r bytes.
std::vector<uint8_t> fresh_block(uint32_t block, uint32_t h, uint32_t f, uint32_t r, uint32_t n) {
    std::vector<uint8_t> v(40 + h + size_t(r) * n, 0);
    const uint32_t header = block + 40, first = header + h;
    le32(v, 0, header);
    le32(v, 4, first);
    le32(v, 8, first);   // next record
    le32(v, 12, first);  // oldest record
    le32(v, 16, h);
    le32(v, 20, 0);
    le32(v, 24, n);
    le32(v, 28, r);
    le32(v, 32, first + r * n);
    // area header
    v[40] = v[41] = 0x5A;
    v[43] = 'i';
    le32(v, 40 + 19, header);
    le32(v, 40 + 23, header + 32);
    le32(v, 40 + 28, header + 32 + f);
    return v;
}

class AreaBlocks : public LogTest {
protected:
    void configure_histories() {
        alarm_group(0, 50, 1, 0x03);
        line_timer_group(0, 30, 1, 1, 2);
    }
    std::vector<uint8_t> bytes(uint32_t from, size_t n) { return {hist() + from, hist() + from + n}; }
    std::vector<uint8_t> chip(uint32_t from, size_t n) {
        std::vector<uint8_t> all = mram_history();
        return {all.begin() + from, all.begin() + static_cast<long>(from + n)};
    }
};

TEST_F(AreaBlocks, OneAreaAfterAlarmAndLineBlocks) {
    configure_histories();
    interval_area(0, 100, 12);
    boot_logging();
    ASSERT_EQ(get_data_logging_hist_area() - hist(), LOG_PART);
    // H = 32 + 0 + 12 = 44, N = 100 + 16 = 116, block 40 + 44 + 1,392 = 1,476.
    EXPECT_EQ(get_data_logging_hist_size(0), 1476);
    const std::vector<uint8_t> expected = fresh_block(LOG_PART, 44, 0, 12, 116);
    EXPECT_EQ(bytes(LOG_PART, expected.size()), expected);
    EXPECT_EQ(chip(LOG_PART, expected.size()), expected);
    EXPECT_TRUE(mirrored());
}

TEST_F(AreaBlocks, TwoAreasCarryTheRunningHeaderSize) {
    configure_histories();
    interval_area(0, 100, 12);
    interval_area(2, 100, 12);  // area 1 is not configured
    boot_logging();
    // Second configured area: H = 44 + 44 = 88, block 40 + 88 + 1,392 = 1,520,
    // its 44 bytes after the difference record unused.
    EXPECT_EQ(get_data_logging_hist_size(1), 0);
    EXPECT_EQ(get_data_logging_hist_size(2), 1520);
    const uint32_t second = LOG_PART + 1476;
    std::vector<uint8_t> expected = fresh_block(LOG_PART, 44, 0, 12, 116);
    const std::vector<uint8_t> b = fresh_block(second, 88, 0, 12, 116);
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(bytes(LOG_PART, expected.size()), expected);
    EXPECT_EQ(chip(LOG_PART, expected.size()), expected);
    EXPECT_EQ(get_data_logging_header_size(2), 88u);
    EXPECT_EQ(pos(get_ring_buffer_record_header_addr(2)), second + 40 + 88);
}

TEST_F(AreaBlocks, ValidFlagBitmapSizeAndOddOffsets) {
    configure_histories();
    interval_area(0, 100, 12);
    interval_area(1, 100, 12, 1, 0x03);  // every second: margin 32, N = 132, F = 17
    boot_logging();
    EXPECT_EQ(get_valid_flag_area_size(1), 17u);
    // H = 44 + 32 + 17 + 12 = 105; block 40 + 105 + 12 x 132 = 1,729.
    EXPECT_EQ(get_data_logging_hist_size(1), 1729);
    const uint32_t second = LOG_PART + 1476;
    const std::vector<uint8_t> expected = fresh_block(second, 105, 17, 12, 132);
    EXPECT_EQ(bytes(second, expected.size()), expected);
    EXPECT_EQ(chip(second, expected.size()), expected);

    interval_area(3, 64, 8, 60, 0x03);  // 64 + 16 = 80 slots: 10 bytes
    EXPECT_EQ(get_valid_flag_area_size(3), 10u);

    // Slot k is bit 7 - k mod 8 of byte k / 8.
    const uint32_t flags = second + 40 + 32;
    set_valid_flag(1, 0, TRUE);
    set_valid_flag(1, 9, TRUE);
    set_valid_flag(1, 131, TRUE);
    EXPECT_EQ(hist()[flags], 0x80);
    EXPECT_EQ(hist()[flags + 1], 0x40);
    EXPECT_EQ(hist()[flags + 16], 0x10);
    EXPECT_TRUE(get_valid_flag(1, 9));
    set_valid_flag(1, 9, FALSE);
    EXPECT_EQ(hist()[flags + 1], 0x00);
    set_valid_flag(1, 132, TRUE);  // past the last slot: nothing
    EXPECT_EQ(chip(flags, 17), bytes(flags, 17));
    // Without format bit 1 there is no bitmap and nothing is set.
    const std::vector<uint8_t> before = bytes(LOG_PART, 1476);
    set_valid_flag(0, 0, TRUE);
    EXPECT_FALSE(get_valid_flag(0, 0));
    EXPECT_EQ(bytes(LOG_PART, 1476), before);

    const uint8_t* first = get_ring_buffer_record_header_addr(1);
    EXPECT_EQ(get_valid_flag_pos_(1, first), 0u);
    EXPECT_EQ(get_valid_flag_pos_(1, first + 12 * 7), 7u);
    EXPECT_EQ(get_valid_flag_pos_(1, first - 12), 0u);
}

TEST_F(AreaBlocks, RecordTimesEncodeIntoTheirBitFields) {
    struct Case {
        DATETIME date;
        uint32_t value;
    } cases[] = {
        // 24 << 26 | 12 << 22 | 31 << 17 | 23 << 12 | 59 << 6 | 59
        {dt(2024, 12, 31, 23, 59, 59), 0x633F7EFBu},
        {dt(2006, 1, 1), 0x18420000u},
        {dt(2024, 2, 29, 12, 30, 15), 0x60BA0000u | (12u << 12) | (30u << 6) | 15u},
        {dt(2063, 12, 31, 23, 59, 59), 0xFF3F7EFBu},
    };
    configure_histories();
    interval_area(0, 4, 8);
    boot_logging();
    uint8_t* r = get_ring_buffer_next_record_addr(0);
    for (const auto& c : cases) {
        EXPECT_EQ(encode_log_date(&c.date), c.value);
        EXPECT_EQ(set_record_date(&c.date, r), r + 4);
        EXPECT_EQ(get_le32(r), c.value);
        const DATETIME back = *get_record_date(r);
        EXPECT_EQ(std::memcmp(&back, &c.date, sizeof back), 0);
        EXPECT_EQ(chip(pos(r), 4), bytes(pos(r), 4));
    }
}

TEST_F(AreaBlocks, HeaderFieldsSurviveARestartAndPositionsAreRewritten) {
    configure_histories();
    interval_area(0, 100, 12);
    boot_logging();
    DATA_LOG_SRAM_INFO info = read_data_log_sram_info(0);
    info.write_status = WRITE_STATUS_IDLE;
    info.rec_num = 0x01020304;
    info.area_first = dt(2024, 1, 30, 23);
    info.complete_day = 0x0506;
    info.header_addr = 7;  // wrong: rewritten at the next start
    write_data_log_sram_info(0, info);
    const uint32_t header = LOG_PART + 40;
    EXPECT_EQ(get_le32(hist() + header + 11), 0x01020304u);
    EXPECT_EQ(get_le16(hist() + header + 15), 0x0506);
    restart_logging(false);
    const DATA_LOG_SRAM_INFO back = read_data_log_sram_info(0);
    EXPECT_EQ(back.rec_num, 0x01020304u);
    EXPECT_EQ(back.complete_day, 0x0506);
    EXPECT_EQ(back.area_first.tm_hour, 23);
    EXPECT_EQ(back.header_addr, header);
    EXPECT_EQ(get_sd_written_num(0), 0x01020304u);
    EXPECT_TRUE(mirrored());
}

// The number of records the work file holds is a word a master may write:
// whatever it puts there, the panel counts on with its own number, and the
// next write of the header puts that number back.
TEST_F(AreaBlocks, TheWrittenRecordCountWrittenFromOutsideIsNotReadBack) {
    configure_histories();
    interval_area(0, 100, 12);
    boot_logging();
    DATA_LOG_SRAM_INFO info = read_data_log_sram_info(0);
    info.rec_num = 3;
    write_data_log_sram_info(0, info);
    const uint32_t at = LOG_PART + 40 + 11;
    for (const uint32_t outside : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x40000000u, 0xFFFFFFFFu}) {
        put_le32(get_data_log_sram_info(0) + 11, outside);
        EXPECT_EQ(get_sd_written_num(0), 3u) << outside;
        EXPECT_EQ(read_data_log_sram_info(0).rec_num, 3u) << outside;
        set_data_logging_start(0);
        EXPECT_EQ(get_le32(hist() + at), 3u) << outside;
    }
    EXPECT_TRUE(mirrored());
}

TEST_F(AreaBlocks, StartAndEndOfSamplingAreWrittenThrough) {
    configure_histories();
    interval_area(0, 100, 12);
    boot_logging();
    EXPECT_FALSE(is_data_logging_starting(0));
    set_data_logging_start(0);
    EXPECT_TRUE(is_data_logging_starting(0));
    EXPECT_EQ(hist()[LOG_PART + 40 + 2], 1);
    EXPECT_TRUE(mirrored());
    set_data_logging_end(0);
    EXPECT_FALSE(is_data_logging_starting(0));
    EXPECT_FALSE(is_data_logging_starting(5));
}

TEST_F(AreaBlocks, PreviousValuesComeFromTheRingElseTheDifferenceRecord) {
    configure_histories();
    interval_area(0, 4, 8);
    boot_logging();
    EXPECT_EQ(get_prev_data_logging(0), nullptr);
    uint8_t* diff = get_data_log_sram_info(0) + 32;
    put_le32(diff, 0x12345678);  // a record time: the record exists
    put_le32(diff + 4, 77);
    EXPECT_TRUE(is_exist_data_diff_area(0));
    EXPECT_EQ(get_prev_data_logging(0), diff + 4);
    commit(0, 5);
    EXPECT_EQ(get_le32(get_prev_data_logging(0)), 5u);
    clear_data_logging_area(0);
    EXPECT_FALSE(is_exist_data_diff_area(0));
}

TEST_F(AreaBlocks, AnAreaThatDoesNotFitIsWithdrawnAndNeverWritten) {
    configure_histories();
    interval_area(0, 100, 12);
    interval_area(1, 20000, 12);  // 240 KB: far beyond the history area
    interval_area(2, 10, 12);
    boot_logging();
    EXPECT_TRUE(is_full_data_logging_hist());
    EXPECT_EQ(get_data_logging_hist_size(1), 0);
    EXPECT_EQ(get_data_log_sram_info(1), nullptr);
    EXPECT_EQ(get_ring_buffer_next_record_addr(1), nullptr);
    // Only area 0's block was written: everything after it is still zero.
    const std::vector<uint8_t> rest(hist() + LOG_PART + 1476, hist() + MRAM_HISTORY_SIZE);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), 0), static_cast<long>(rest.size()));
    EXPECT_EQ(recorver_data_logging_area(1), 0);
    EXPECT_EQ(clear_ring_buffer_record_area(1), OK);
    clear_data_logging_area(1);
    const std::vector<uint8_t> after(hist() + LOG_PART + 1476, hist() + MRAM_HISTORY_SIZE);
    EXPECT_EQ(after, rest);
    EXPECT_TRUE(card_files().empty());
    EXPECT_TRUE(drain_requests().empty());
    EXPECT_TRUE(mirrored());
}

TEST_F(AreaBlocks, ExpiryTimersRunAtTheAreasPeriod) {
    configure_histories();
    PLC_DATA_LOGGING_CONFIG& rec = interval_area(4, 10, 8);
    rec.trig_type = TRIG_TYPE_RECORDER;
    rec.trig.recorder.sampling_int = {1, 5};  // 5 minutes, kept whole
    PLC_DATA_LOGGING_CONFIG& high = interval_area(5, 10, 8);
    high.trig_type = TRIG_TYPE_HIGH;
    high.trig.high.sampling_int = {0, 250};
    boot_logging();
    EXPECT_EQ(data_logging_timer_id[4], -1);
    start_data_logging_timer(4);
    start_data_logging_timer(5);
    ASSERT_NE(data_logging_timer_id[4], -1);
    EXPECT_EQ(get_timer_interval(data_logging_timer_id[4]), 300000u);
    EXPECT_EQ(get_timer_interval(data_logging_timer_id[5]), 250u);
    const TIMER_ID first = data_logging_timer_id[5];
    start_data_logging_timer(5);  // restarted: the old one is freed first
    EXPECT_EQ(data_logging_timer_id[5], first);
    EXPECT_EQ(check_data_logging_timer(6), 0);
}

}  // namespace
