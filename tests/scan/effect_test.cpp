// Effect conditions: hand-built fetcher and compare entries in front of
// the entry they govern, run by device-change walks.
#include <cstring>
#include <string>

#include "kernel/model.h"
#include "scan/scan_effect_condition.h"
#include "scan_suite.h"

namespace {

// A fetcher is 21 bytes (QV350 20: its device reference is 7 bytes).
constexpr long FETCHER = QV350 ? 20 : 21;
// Six header bytes, the compare code, three 4-byte operands, a 4-byte link and four single bytes:
// 6 + 1 + 12 + 4 + 4 = 27.
constexpr long COMPARE = 27;

// Operand offsets in the compare entry.
constexpr uint8_t TARGET = 7;
// A fetcher carries one of these offsets in its last byte, which selects the operand it overwrites
// in the compare entry.
constexpr uint8_t VAL1 = 11;
constexpr uint8_t VAL2 = 15;
// Fills an operand that a fetcher will overwrite, or one that the comparison does not use, such as
// the second limit of "value < 5".
constexpr uint32_t FED = 0xFFFFFFFF;

// Builds groups in table order: fetchers, their compare entry, then the governed entry. The order
// matters because links are forward distances and one walk must carry a value through the whole
// group.
class EffectTest : public ScanSuite {
protected:
    // A fetcher `fetchers_to_compare` fetchers in front of its compare entry.
    uchar* fetcher(const PLC_DEVICE& dev, uint8_t width, int fetchers_to_compare, uint8_t write) {
        // The link counts from the start of this fetcher, so nothing but fetchers may stand
        // between it and the compare entry. Two fetchers ahead gives 2 * 21 = 42, or 40 on QV350.
        return EntryImage(0x88, 0, FUNC_EFFECT_GETVALUE)
            .device(dev)
            .u8(width)
            .u8(0xFF)
            .link(FETCHER * fetchers_to_compare)
            .u8(write)
            .append();
    }
    // A compare entry governing the entry behind it.
    uchar* compare(uint16_t func, uint8_t code, uint32_t val1, uint32_t val2) {
        // Starts inactive (0x08, where a fetcher has 0x88), so it decides nothing until a fetcher
        // has passed a value on. In the codes used here the low four bits repeat the kind that is
        // added to the function code, and 0x80 marks a 32-bit comparison.
        return EntryImage(0x08, 0, func).u8(code).u32(FED).u32(val1).u32(val2).link(COMPARE).u8(0).u8(1).u8(0).u8(0).append();
    }
    // The governed entry: a touch entry, which device-change walks leave
    // alone, so only the condition switches it.
    uchar* governed(bool active) { return append_plain_entry(active ? 0x82 : 0x02, 0, RECORDED_FUNC); }
    // Call this after the last entry is appended and before the first walk, since it marks the end
    // of the table at the current append position.
    void end_table() { ASSERT_EQ(set_screen_scantable_eot(NexttableAddress), OK); }
    static bool is_active(const uchar* entry) { return (entry[2] & SCAN_ACTIVE) != 0; }
    static int reads_of(const PLC_DEVICE& dev) {
        int n = 0;
        for (const auto& r : scan_fakes.cache.reads) n += same_device(r.dev, dev) ? 1 : 0;
        return n;
    }
    // 0x08 selects the device-change entries. The fetcher and compare types contain that bit,
    // while the governed types 0x02 and 0x82 do not.
    void walk() { ASSERT_EQ(scanning(0x08, 0), 0); }
};

// Checks the structures against the byte offsets used by the helpers, then reads a built fetcher
// back. The device starts at 6 and takes 8 bytes, the width takes one, so LastValue is at 6 + 8 +
// 1 = 15, or 14 on QV350.
TEST_F(EffectTest, EntryLayoutsFollowTheDeviceReferenceSize) {
    EXPECT_EQ(sizeof(EFFECT_CONDITION_GETVALUE), static_cast<size_t>(FETCHER));
    EXPECT_EQ(offsetof(EFFECT_CONDITION_GETVALUE, Reference_Device), 6u);
    EXPECT_EQ(offsetof(EFFECT_CONDITION_GETVALUE, LastValue), QV350 ? 14u : 15u);
    EXPECT_EQ(offsetof(EFFECT_CONDITION_GETVALUE, Address_Table), QV350 ? 15u : 16u);
    EXPECT_EQ(offsetof(EFFECT_CONDITION_GETVALUE, Address_Write), QV350 ? 19u : 20u);
    EXPECT_EQ(sizeof(EFFECT_CONDITION_COMPARE), 27u);
    EXPECT_EQ(offsetof(EFFECT_CONDITION_COMPARE, Address_Write), 23u);
    EXPECT_EQ(sizeof(EFFECT_CONDITION_ALWAYS_ON), 11u);

    const PLC_DEVICE dev = make_test_device(TEST_WORD_TYPE, 0x00012345, 3);
    uchar* f = fetcher(dev, 2, 1, TARGET);
    const auto entries = read_scan_table();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (ScanEntry{0, static_cast<int16_t>(FETCHER), 0x88, 0, 0x12}));
    EXPECT_TRUE(same_device(entry_device(f, 6), dev));
    EXPECT_EQ(f[QV350 ? 13 : 14], 2);      // Byte_Device
    EXPECT_EQ(f[QV350 ? 14 : 15], 0xFF);   // LastValue
    EXPECT_EQ(entry_link(f, QV350 ? 15 : 16), FETCHER);
    EXPECT_EQ(f[QV350 ? 19 : 20], TARGET);
}

TEST_F(EffectTest, AWordConditionSwitchesTheGovernedEntryInTheWalkThatSawTheChange) {
    const PLC_DEVICE dev = make_test_device(TEST_WORD_TYPE, 100);
    fetcher(dev, 2, 1, TARGET);
    uchar* cmp = compare(FUNC_EFFECT_COMPARE + 5, 0x05, 5, FED);  // value < 5
    uchar* sw = governed(false);
    end_table();

    // The fetcher writes 3 into the compare entry and activates it; 3 < 5 then activates the
    // governed entry, all within one walk.
    scan_fakes.cache.set(dev, 3);
    walk();
    EXPECT_TRUE(is_active(sw));
    // The compare entry switches itself off once it has decided, so it stays quiet until another
    // value is passed on.
    EXPECT_FALSE(is_active(cmp));
    EXPECT_EQ(entry_u32(cmp, TARGET), 3u);

    scan_fakes.cache.set(dev, 7);
    walk();
    EXPECT_FALSE(is_active(sw));
    EXPECT_EQ(entry_u32(cmp, TARGET), 7u);

    // Without a change flag the word is not even read.
    scan_fakes.cache.set(dev, 1, false);
    // The new value 1 would satisfy "value < 5", so an entry that stays inactive shows the change
    // was not acted on.
    const int reads = reads_of(dev);
    walk();
    EXPECT_EQ(reads_of(dev), reads);
    EXPECT_FALSE(is_active(sw));
    EXPECT_EQ(scan_fakes.count_calls(RECORDED_CALL), 0);
}

TEST_F(EffectTest, ABitIsFetchedOnEveryWalkAndPassedOnOnlyWhenItDiffersFromTheLastValue) {
    const PLC_DEVICE bit = make_test_device(TEST_BIT_TYPE, 20);
    // Width 0 goes with a bit device. The governed entry below starts active so that a bit of 0
    // has a visible effect.
    uchar* f = fetcher(bit, 0, 1, TARGET);
    uchar* cmp = compare(FUNC_EFFECT_COMPARE + 0, 0x00, 1, FED);  // bit on
    uchar* sw = governed(true);
    end_table();
    scan_fakes.cache.set(bit, 0, false);

    // First walk: 0 differs from the 0xFF the fetcher starts with.
    walk();
    EXPECT_FALSE(is_active(sw));
    EXPECT_EQ(f[QV350 ? 14 : 15], 0);
    EXPECT_EQ(reads_of(bit), 1);

    // Still 0: read again, nothing passed on; the governed entry keeps the
    // state something else gave it.
    sw[2] |= SCAN_ACTIVE;
    walk();
    EXPECT_EQ(reads_of(bit), 2);
    EXPECT_FALSE(is_active(cmp));
    EXPECT_TRUE(is_active(sw));

    // The bit changes without a change flag, and the governed entry is cleared first, so only the
    // difference from the stored 0 can activate it.
    scan_fakes.cache.set(bit, 1, false);
    sw[2] &= static_cast<uchar>(~SCAN_ACTIVE);
    walk();
    EXPECT_TRUE(is_active(sw));
    EXPECT_EQ(f[QV350 ? 14 : 15], 1);
    EXPECT_EQ(reads_of(bit), 3);
    // Bits are filtered by value, never by their change flag.
    EXPECT_TRUE(scan_fakes.cache.change_tests.empty());
}

TEST_F(EffectTest, OfTwoFetchersOnlyTheOneWhoseDeviceChangedWrites) {
    const PLC_DEVICE tested = make_test_device(TEST_WORD_TYPE, 10);
    const PLC_DEVICE limit = make_test_device(TEST_WORD_TYPE, 30);
    // This fetcher stands first and has the other one in its way, hence the distance of two
    // fetchers to the shared compare entry.
    fetcher(limit, 2, 2, VAL1);
    fetcher(tested, 2, 1, TARGET);
    uchar* cmp = compare(FUNC_EFFECT_COMPARE + 3, 0x43, FED, FED);  // tested = limit device
    uchar* sw = governed(false);
    end_table();

    scan_fakes.cache.set(tested, 5);
    scan_fakes.cache.set(limit, 5);
    walk();
    EXPECT_TRUE(is_active(sw));

    // Drops the change flag of the tested device, leaving the limit as the one that changed.
    scan_fakes.cache.clear_changes();
    scan_fakes.cache.set(limit, 6);
    const int tested_reads = reads_of(tested);
    walk();
    EXPECT_EQ(reads_of(tested), tested_reads);
    // Operands persist between walks: the tested value is still the 5 fetched earlier, and it is
    // now compared with the new limit, so 5 = 6 fails.
    EXPECT_EQ(entry_u32(cmp, TARGET), 5u);
    EXPECT_EQ(entry_u32(cmp, VAL1), 6u);
    EXPECT_FALSE(is_active(sw));
}

TEST_F(EffectTest, ARangeOnThreeDevicesIsFedByThreeFetchers) {
    const PLC_DEVICE low = make_test_device(TEST_WORD_TYPE, 1);
    const PLC_DEVICE high = make_test_device(TEST_WORD_TYPE, 2);
    const PLC_DEVICE tested = make_test_device(TEST_WORD_TYPE, 3);
    fetcher(low, 2, 3, VAL1);
    fetcher(high, 2, 2, VAL2);
    fetcher(tested, 2, 1, TARGET);
    compare(FUNC_EFFECT_COMPARE + 11, 0x6B, FED, FED);  // low <= tested <= high
    uchar* sw = governed(false);
    end_table();

    // The upper limit belongs to the range: 10 <= 20 <= 20 holds.
    scan_fakes.cache.set(low, 10);
    scan_fakes.cache.set(high, 20);
    scan_fakes.cache.set(tested, 20);
    walk();
    EXPECT_TRUE(is_active(sw));

    // Only the tested device is fetched again. The limits 10 and 20 remain in the compare entry,
    // and 21 falls outside them.
    scan_fakes.cache.clear_changes();
    scan_fakes.cache.set(tested, 21);
    walk();
    EXPECT_FALSE(is_active(sw));
}

TEST_F(EffectTest, ADoubleWordIsReadAsOneValueAndAWordPassedOnZeroExtended) {
    const PLC_DEVICE dword = make_test_device(TEST_DWORD_TYPE, 40);
    const PLC_DEVICE word = make_test_device(TEST_WORD_TYPE, 50);
    fetcher(dword, 4, 1, TARGET);
    uchar* cmp32 = compare(FUNC_EFFECT_COMPARE + 8, 0x88, 0x12345678, FED);  // >= 0x12345678, 32-bit
    uchar* sw32 = governed(false);
    fetcher(word, 2, 1, TARGET);
    // Zero extension stores 0x0000FFFF, but a 16-bit comparison takes the low word as signed, so
    // 0xFFFF counts as -1 and is below 0.
    uchar* cmp16 = compare(FUNC_EFFECT_COMPARE + 5, 0x05, 0, FED);  // < 0, 16-bit signed
    uchar* sw16 = governed(false);
    end_table();

    scan_fakes.cache.set(dword, 0x12345678);
    scan_fakes.cache.set(word, 0xFFFF);
    walk();

    // The reads follow table order. A double word is one element of 4 bytes, not two words of 2.
    ASSERT_EQ(scan_fakes.cache.reads.size(), 2u);
    EXPECT_EQ(scan_fakes.cache.reads[0].size, 4);
    EXPECT_EQ(scan_fakes.cache.reads[0].num, 1);
    EXPECT_EQ(scan_fakes.cache.reads[1].size, 2);
    EXPECT_EQ(scan_fakes.cache.reads[1].num, 1);
    // Operands are stored low byte first, and the upper half of a word's operand must be cleared,
    // not left at the 0xFF bytes it began with.
    const uchar le32[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(std::memcmp(cmp32 + TARGET, le32, 4), 0);
    const uchar le16[4] = {0xFF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(cmp16 + TARGET, le16, 4), 0);
    EXPECT_TRUE(is_active(sw32));
    EXPECT_TRUE(is_active(sw16));
    // The change test covers the whole width.
    EXPECT_EQ(scan_fakes.cache.change_tests[0].len, 4);
    // The forced argument is what lets a screen change count a device as changed.
    EXPECT_EQ(scan_fakes.cache.change_tests[0].forced, TRUE);
}

// A width the compiler never gives is read as at most the two words the
// 32-bit operand holds.
TEST_F(EffectTest, AWordFetcherReadsNoMoreThanTwoWords) {
    const PLC_DEVICE dev = make_test_device(TEST_WORD_TYPE, 60);
    // Six bytes would be three words. The operand at offset 7 has room for two, so a third would
    // land at offset 11, in VAL1.
    fetcher(dev, 6, 1, TARGET);
    uchar* cmp = compare(FUNC_EFFECT_COMPARE + 3, 0x83, 0x00020001, FED);  // = 0x00020001, 32-bit
    uchar* sw = governed(false);
    end_table();
    scan_fakes.cache.set(dev, 1);
    scan_fakes.cache.set(device_plus(dev, 1), 2);
    scan_fakes.cache.set(device_plus(dev, 2), 3);

    walk();
    ASSERT_EQ(scan_fakes.cache.reads.size(), 1u);
    EXPECT_EQ(scan_fakes.cache.reads[0].num, 2);
    // The first word is the low half: 1 from device 60 and 2 from device 61 give 0x00020001.
    EXPECT_EQ(entry_u32(cmp, TARGET), 0x00020001u);
    // Had the 3 from the third device been written as well, this limit would have become
    // 0x00020003 and the comparison would fail.
    EXPECT_EQ(entry_u32(cmp, VAL1), 0x00020001u);
    EXPECT_TRUE(is_active(sw));
}

TEST_F(EffectTest, TheNegatedFamilyDecidesTheOtherWay) {
    const PLC_DEVICE dev = make_test_device(TEST_WORD_TYPE, 100);
    fetcher(dev, 2, 1, TARGET);
    // The negation comes from the function code; the compare code 0x05 is the same as for the
    // plain "value < 5". So 7 activates the governed entry and 3 clears it.
    compare(FUNC_EFFECT_COMPARE_NOT + 5, 0x05, 5, FED);  // not (value < 5)
    uchar* sw = governed(false);
    end_table();

    scan_fakes.cache.set(dev, 7);
    walk();
    EXPECT_TRUE(is_active(sw));
    scan_fakes.cache.set(dev, 3);
    walk();
    EXPECT_FALSE(is_active(sw));
}

TEST_F(EffectTest, AConditionOfKind2LeavesTheGovernedEntryAloneAndReportsOnEveryWalk) {
    const PLC_DEVICE dev = make_test_device(TEST_WORD_TYPE, 100);
    fetcher(dev, 2, 1, TARGET);
    uchar* illegal = compare(FUNC_EFFECT_COMPARE + 2, 0x02, 5, FED);
    // The two governed entries start in opposite states, so a switch in either direction would
    // show.
    uchar* sw1 = governed(true);
    fetcher(dev, 2, 1, TARGET);
    uchar* compiled = compare(0x00, 0x02, 5, FED);  // as the compiler emits kind 2
    uchar* sw2 = governed(false);
    end_table();

    scan_fakes.cache.set(dev, 3);
    walk();
    // With the flags cleared no fetcher passes anything on. The second pair of messages comes from
    // the compare entries themselves, which stay active because neither handler switches them off.
    scan_fakes.cache.clear_changes();
    walk();
    EXPECT_EQ(scan_fakes.messages, (std::vector<std::string>{"Illegal compare code", "Dummy function called.FunCode = 0",
                                                             "Illegal compare code", "Dummy function called.FunCode = 0"}));
    EXPECT_TRUE(is_active(illegal));
    EXPECT_TRUE(is_active(compiled));
    EXPECT_TRUE(is_active(sw1));
    EXPECT_FALSE(is_active(sw2));
}

TEST_F(EffectTest, TheAlwaysOnEntryActivatesOnceOrOnEveryDeviceChangeWalk) {
    // The link of 11 is this entry's own length, so it points at the entry directly behind. This
    // one clears its active flag after running; the 0x88 entry below keeps its own.
    uchar* once = EntryImage(0x90, EXT_NEXT_SCAN, FUNC_EFFECT_ALWAYS_ON).link(11).u8(0).append();
    uchar* sw1 = governed(false);
    uchar* every = EntryImage(0x88, 0, FUNC_EFFECT_ALWAYS_ON).link(11).u8(0).append();
    uchar* sw2 = governed(false);
    end_table();

    walk();
    EXPECT_TRUE(is_active(sw1));
    EXPECT_TRUE(is_active(sw2));
    EXPECT_FALSE(is_active(once));
    EXPECT_TRUE(is_active(every));

    // Both governed entries are cleared by hand, so whatever is active after the next walk was
    // activated by that walk.
    sw1[2] &= static_cast<uchar>(~SCAN_ACTIVE);
    sw2[2] &= static_cast<uchar>(~SCAN_ACTIVE);
    walk();
    EXPECT_FALSE(is_active(sw1));
    EXPECT_TRUE(is_active(sw2));
}

// During a screen change every word device counts as changed; one that is
// not cached is passed on as 0.
TEST_F(EffectTest, AnUncachedDeviceDuringAScreenChangeIsPassedOnAsZero) {
    const PLC_DEVICE dev = make_test_device(TEST_WORD_TYPE, 100);
    fetcher(dev, 2, 1, TARGET);
    uchar* cmp = compare(FUNC_EFFECT_COMPARE + 3, 0x03, 0, FED);  // value = 0
    uchar* sw = governed(false);
    end_table();
    // A pattern that is neither 0 nor the initial filler proves that the 0 found later was written
    // by the fetcher.
    std::memset(cmp + TARGET, 0xAA, 4);

    walk();
    EXPECT_FALSE(is_active(sw));  // no change, not forced

    // The device was never put in the cache. Forcing makes the fetcher act anyway, and the 0 it
    // passes on satisfies "value = 0".
    scan_fakes.cache.forced_changes = true;
    walk();
    EXPECT_EQ(entry_u32(cmp, TARGET), 0u);
    EXPECT_TRUE(is_active(sw));
}

}  // namespace
