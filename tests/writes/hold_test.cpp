// Hold devices: the range, recording into backup memory, the write-back at
// start-up in blocks of 8 words, the clamp to the 24-word block; and the
// alarm-export state.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "kernel/endian.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/hold_device.h"
#include "store/machine_config.h"
#include "store/mram.h"

using namespace wtest;

namespace {

// The block of 24 words takes 48 bytes, up to 8639, so the alarm state starts two bytes after its
// end. An unclamped word 25 would land exactly on the writing flag.
constexpr int HOLD_POS = 8592;      // hold words in backup memory
constexpr int ALARM_SD_POS = 8642;  // writing flag (2 bytes), group number after it

// Changes the settings alone; the range in use follows at the next init_hold_device().
void configure(uint8_t type, uint32_t addr, uint8_t words) {
    machine_config.hold_device.plc.hold = 1;
    machine_config.hold_device.plc.device = device(type, addr, 0, 1);
    machine_config.hold_device.plc.words = words;
}

// Held word i = 0x0100 * (i + 1) + i, in the held (little-endian) bytes.
void fill_held(int n) {
    WORD* h = get_hold_value_addr();
    // Each word differs from its neighbours in both bytes, so swapped bytes or shifted words show
    // up: word 0 is 0x0100, word 1 is 0x0201.
    for (int i = 0; i < n; ++i) h[i] = static_cast<WORD>(0x0100 * (i + 1) + i);
}

// Expected bytes for words first to first + n - 1 of fill_held(), low byte first: word 8 is 0x0908
// and gives 8, 9.
std::vector<uint8_t> held_bytes(int first, int n) {
    std::vector<uint8_t> v;
    for (int i = first; i < first + n; ++i) {
        v.push_back(static_cast<uint8_t>(i));
        v.push_back(static_cast<uint8_t>(i + 1));
    }
    return v;
}

}  // namespace

// SetUp has cleared the hold settings, so NG here means that no hold device is configured.
TEST_F(WriteTest, WithoutHoldDevicesTheRangeIsNotSetUp) {
    EXPECT_EQ(init_hold_device(), NG);
}

TEST_F(WriteTest, HeldWordsAreWrittenBackInBlocksOfEightWords) {
    struct Case {
        uint8_t words;
        std::vector<std::pair<uint32_t, int>> writes;  // first address, bytes
    };
    // 20 words split into 8 + 8 + 4, so the last write starts at 516 and carries 8 bytes. The
    // other cases cover exact multiples of a block and a range shorter than one.
    const Case cases[] = {
        {20, {{500, 16}, {508, 16}, {516, 8}}},
        {8, {{500, 16}}},
        {3, {{500, 6}}},
        {16, {{500, 16}, {508, 16}}},
    };
    for (const Case& c : cases) {
        configure(0x27, 500, c.words);
        ASSERT_EQ(init_hold_device(), OK);
        // The whole block is filled, also beyond the configured words, so a write running past the
        // range would carry visible data.
        fill_held(24);
        ASSERT_EQ(send_hold_value(), OK);
        auto w = drain();
        ASSERT_EQ(w.size(), c.writes.size()) << int(c.words);
        // Counts on across the blocks, which proves that the second write continues with word 8
        // and does not start again at word 0.
        int word = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            EXPECT_EQ(w[i].dev.bgn_addr, c.writes[i].first);
            EXPECT_EQ(w[i].len, c.writes[i].second);
            // The end address is inclusive: 508 with 16 bytes ends at 508 + 8 - 1 = 515.
            EXPECT_EQ(w[i].dev.end_addr, c.writes[i].first + c.writes[i].second / 2 - 1);
            EXPECT_EQ(w[i].dev.dev_type, 0x27);
            EXPECT_EQ(w[i].data_type, 5);
            EXPECT_TRUE(w[i].gen_output);
            EXPECT_FALSE(w[i].check_written);
            EXPECT_EQ(val_bytes(w[i], c.writes[i].second), held_bytes(word, c.writes[i].second / 2));
            word += c.writes[i].second / 2;
        }
    }
    // The records carry check_written false, and accordingly the write-back leaves this counter at
    // 0.
    EXPECT_EQ(written_device_cnt, 0);
}

TEST_F(WriteTest, HeldWordsGoOutInTheHeldOrderWhateverTheDriversByteOrder) {
    // Held bytes are the cache's (the driver's order): turned to the
    // panel's order and back by the write, they go out unchanged.
    caps[0].byte_order = 1;
    load_fake_driver(0);
    configure(0x27, 10, 2);
    ASSERT_EQ(init_hold_device(), OK);
    fill_held(2);
    ASSERT_EQ(send_hold_value(), OK);
    auto w = drain();
    ASSERT_EQ(w.size(), 1u);
    // Words 0x0100 and 0x0201 go out as 00 01 01 02; a single turn without its counterpart would
    // give 01 00 02 01.
    EXPECT_EQ(val_bytes(w[0], 4), held_bytes(0, 2));
}

TEST_F(WriteTest, OnlyOneWordOfTheRangeIsRecordedAndMirrored) {
    configure(0x27, 200, 4);
    ASSERT_EQ(init_hold_device(), OK);
    EXPECT_EQ(hold_top_addr, 200u);
    EXPECT_EQ(hold_end_addr, 203u);
    PLC_DEVICE in = device(0x27, 202, 0, 1);
    // The first address behind the range, and below it an address inside the range but of another
    // device type: both type and address have to match.
    PLC_DEVICE past = device(0x27, 204, 0, 1);
    PLC_DEVICE other = device(0x26, 202, 0, 1);
    EXPECT_TRUE(is_hold_device(&in));
    EXPECT_FALSE(is_hold_device(&past));
    EXPECT_FALSE(is_hold_device(&other));

    const uint8_t v[2] = {0x34, 0x12};
    EXPECT_EQ(set_hold_value(&in, v, 2), OK);
    // Word 202 - 200 = 2 of the block, so its copy in backup memory starts 2 * 2 = 4 bytes behind
    // HOLD_POS.
    EXPECT_EQ(get_hold_value_addr()[2], 0x1234);
    auto mram = chip();
    EXPECT_EQ(mram[HOLD_POS + 4], 0x34);
    EXPECT_EQ(mram[HOLD_POS + 5], 0x12);

    const WORD held0 = get_hold_value_addr()[0];
    const auto chip_before = chip();
    testing::internal::CaptureStdout();
    const uint8_t four[4] = {1, 2, 3, 4};
    PLC_DEVICE first = device(0x27, 200, 0, 1);
    // Two words at once are answered OK although nothing is stored; the printed message is the one
    // sign of it, so callers cannot rely on the status.
    EXPECT_EQ(set_hold_value(&first, four, 4), OK);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[204] not supported."), std::string::npos);
    EXPECT_EQ(get_hold_value_addr()[0], held0);
    EXPECT_EQ(chip(), chip_before);
}

TEST_F(WriteTest, MoreHoldWordsThanTheBlockHoldsAreClamped) {
    // The alarm state gets values other than zero first, so that a hold write running over it
    // would be noticed.
    ASSERT_EQ(set_writing_alarm_sd(TRUE), OK);
    ASSERT_EQ(set_alarm_sd_group_no(7), OK);
    configure(0x27, 1000, 30);
    ASSERT_EQ(init_hold_device(), OK);
    // 30 words are cut to 24: 1000 + 24 - 1 = 1023.
    EXPECT_EQ(hold_end_addr, 1023u);
    PLC_DEVICE last = device(0x27, 1023, 0, 1);
    PLC_DEVICE beyond = device(0x27, 1024, 0, 1);
    EXPECT_TRUE(is_hold_device(&last));
    EXPECT_FALSE(is_hold_device(&beyond));
    const uint8_t v[2] = {0xAA, 0xBB};
    EXPECT_EQ(set_hold_value(&last, v, 2), OK);
    // An address outside the range is answered OK as well, so the status does not tell whether a
    // word was recorded.
    EXPECT_EQ(set_hold_value(&beyond, v, 2), OK);
    auto mram = chip();
    // Word 1023 is number 23 of the block: 23 * 2 = 46, its last two bytes.
    EXPECT_EQ(mram[HOLD_POS + 46], 0xAA);
    EXPECT_EQ(mram[HOLD_POS + 47], 0xBB);
    // The alarm-export state behind the block is untouched.
    EXPECT_EQ(get_le16(&mram[ALARM_SD_POS]), 1);
    EXPECT_EQ(mram[ALARM_SD_POS + 2], 7);

    fill_held(24);
    ASSERT_EQ(send_hold_value(), OK);
    auto w = drain();
    ASSERT_EQ(w.size(), 3u);
    // 24 words make three full blocks, the third starting at 1000 + 16.
    EXPECT_EQ(w[2].dev.bgn_addr, 1016u);
    EXPECT_EQ(w[2].len, 16);
}

TEST_F(WriteTest, AFreshBackupMemoryZeroesTheHeldWords) {
    configure(0x27, 0, 2);
    ASSERT_EQ(init_hold_device(), OK);
    PLC_DEVICE d = device(0x27, 1, 0, 1);
    const uint8_t v[2] = {9, 9};
    set_hold_value(&d, v, 2);
    ASSERT_EQ(init_hold_device_value(), OK);
    auto mram = chip();
    // The whole block of 48 bytes is cleared, not just the 4 bytes of the two configured words.
    EXPECT_EQ(std::vector<uint8_t>(mram.begin() + HOLD_POS, mram.begin() + HOLD_POS + 48), std::vector<uint8_t>(48, 0));
    EXPECT_EQ(get_hold_value_addr()[1], 0);
}

TEST_F(WriteTest, HeldWordsFillTheCacheOfTheRange) {
    configure(0x27, 300, 3);
    // The range must be registered for reading, because the held words are copied into its place
    // in the value cache.
    build({{device(0x27, 300, 0, 1), 6}});
    ASSERT_EQ(init_hold_device(), OK);
    fill_held(3);
    ASSERT_EQ(copy_hold_value(), OK);
    PLC_DEVICE d = device(0x27, 300, 0, 1);
    const uint8_t* p = search_device_value(&d, 6);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 6), held_bytes(0, 3));
}

TEST_F(WriteTest, TheAlarmExportStateIsKeptInBackupMemory) {
    ASSERT_EQ(set_writing_alarm_sd(TRUE), OK);
    ASSERT_EQ(set_alarm_sd_group_no(12), OK);
    EXPECT_TRUE(is_writing_alarm_sd());
    EXPECT_TRUE(get_writing_alarm_sd());
    EXPECT_EQ(get_alarm_sd_group_no(), 12);
    auto mram = chip();
    EXPECT_EQ(get_le16(&mram[ALARM_SD_POS]), 1);
    EXPECT_EQ(mram[ALARM_SD_POS + 2], 12);
    ASSERT_EQ(init_writing_alarm_sd(), OK);
    EXPECT_FALSE(is_writing_alarm_sd());
    // Reads the chip again: mram is a copy taken before the flag was cleared.
    EXPECT_EQ(get_le16(&chip()[ALARM_SD_POS]), 0);
}
