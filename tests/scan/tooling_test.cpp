// The shared scan test tooling answers as the services it stands in for:
// the device cache reads bits and words by the type byte, the one-shot
// reads are answered from it, and the entry reader lists what was built.
#include <cstring>

#include "plccom/device_value.h"
#include "plccom/refer_device.h"
#include "scan_suite.h"

namespace {

using ToolingTest = ScanSuite;

TEST_F(ToolingTest, TheCacheReadsABitAsOneByteAndWordsFromConsecutiveAddresses) {
    const PLC_DEVICE bit = make_test_device(TEST_BIT_TYPE, 7);
    const PLC_DEVICE word = make_test_device(TEST_WORD_TYPE, 100);
    scan_fakes.cache.set(bit, 5);
    scan_fakes.cache.set(word, 0x1234);
    scan_fakes.cache.set(device_plus(word, 1), 0x5678, false);

    uint8_t b = 0xEE;
    EXPECT_EQ(get_device_value(&bit, &b, 0, 1, 0), OK);
    EXPECT_EQ(b, 1);
    uint16_t w[2] = {};
    EXPECT_EQ(get_device_value(&word, w, 2, 2, 0), OK);
    EXPECT_EQ(w[0], 0x1234);
    EXPECT_EQ(w[1], 0x5678);
    // A range reaching an address not cached is not read at all.
    uint16_t untouched[3] = {1, 2, 3};
    EXPECT_EQ(get_device_value(&word, untouched, 2, 3, 0), NG);
    EXPECT_EQ(untouched[0], 1);

    EXPECT_TRUE(is_changed_device_value_(&word, 2, FALSE, FALSE));
    const PLC_DEVICE next = device_plus(word, 1);
    EXPECT_FALSE(is_changed_device_value_(&next, 2, FALSE, FALSE));
    EXPECT_TRUE(is_changed_device_value_(&word, 4, FALSE, FALSE));
    scan_fakes.cache.clear_changes();
    EXPECT_FALSE(is_changed_device_value_(&word, 4, FALSE, FALSE));
    EXPECT_EQ(scan_fakes.cache.reads.size(), 3u);
}

TEST_F(ToolingTest, OneShotReadsAreRecordedAndAnsweredFromTheCache) {
    const PLC_DEVICE word = make_test_device(TEST_WORD_TYPE, 9, 2);
    uint32_t answer = 0;
    EXPECT_EQ(set_refer_device(&word, 2, 0x01, &answer), OK);
    ASSERT_EQ(scan_fakes.refer_reads.size(), 1u);
    EXPECT_EQ(scan_fakes.refer_reads[0].bytes, 2);
    scan_fakes.cache.set(word, 0xBEEF);
    answer_refer_reads();
    EXPECT_EQ(answer, 0xBEEFu);
    EXPECT_TRUE(scan_fakes.refer_reads.empty());
}

TEST_F(ToolingTest, TheReaderListsEntriesWithLinksRelativeToTheirOwnOffset) {
    EntryImage(0x88, 0, 0xA1).link(11).u8(0).append();
    append_plain_entry(0x81, 0, 0x86, 9);
    EntryImage(0x88, 0, 0xA1).link(-20).u8(0).append();
    ASSERT_EQ(set_screen_scantable_eot(NexttableAddress), OK);

    EXPECT_EQ(read_scan_table(), (std::vector<ScanEntry>{{0, 11, 0x88, 0, 0xA1}, {11, 9, 0x81, 0, 0x86},
                                                         {20, 11, 0x88, 0, 0xA1}}));
    EXPECT_EQ(entry_link(scan_at(0), 6), 11);
    EXPECT_EQ(entry_link(scan_at(20), 6), -20);
    EXPECT_EQ(read_scan_entries(scan_at(11), scan_at(20)).size(), 1u);
}

}  // namespace
