// Condition and reversal chains: the entries the builders append, worked out
// from the entry layouts, and what the chains do when walked.
#include <cstring>

#include "compiler/common_analysis.h"
#include "compiler/make_scantable_condition.h"
#include "lamp_fixture.h"
#include "scan/scan_common.h"

namespace {

constexpr uint8_t M = TEST_BIT_TYPE;
constexpr uint8_t D = TEST_WORD_TYPE;
// The fetcher ends with the operand offset at byte 12 + kDev, so its size is 13 + kDev: 21 bytes
// with an 8-byte device.
constexpr long kFetch = 21 - kShort;

// Each test decodes a condition, lets a builder append its entries at NexttableAddress and reads
// them back from the address noted before. A chain is a run of fetchers, which copy device values
// into the operands of the compare entry behind them.
class ChainTest : public LampTest {
protected:
    // Decodes a condition block written by the screen-file writer.
    COMMON_CONDITION decode(const sf::Condition& c, DWORD* consumed = nullptr) {
        sf::Writer w(kForm);
        w.condition(c);
        // The bytes are copied into the fixture because the writer ends with this function, while
        // the analysis bound points at them. A further decode() replaces them.
        data.assign(w.bytes().begin(), w.bytes().end());
        bound = {data.data(), data.data() + data.size(), false};
        set_analysis_bound(&bound);
        COMMON_CONDITION cond{};
        DWORD cnt = 0;
        Common_Analysis_Condition_(data.data(), 0, &cnt, &cond);
        if (consumed != nullptr) *consumed = cnt;
        return cond;
    }
    std::vector<uchar> data;
    RECORD_READER bound{};
};

// The worked chain: kind 11 (first <= tested <= second), 16-bit signed, the
// first operand the constant 10, the second operand the device D20.
sf::Condition range_condition() {
    sf::Condition c;
    // The low bits hold the kind, 0x0B = 11, and 0x20 marks the second operand as a device. In the
    // same way 0x40 marks the first operand as a device and 0x80 selects 32-bit values, as the
    // shapes further down show.
    c.code = 0x2B;
    c.dev = test_dev(D, 10);
    c.first.format = 1;
    c.first.value = 10;
    c.second.dev = test_dev(D, 20);
    return c;
}

TEST_F(ChainTest, ARangeConditionWithADeviceLimitCompilesToTwoFetchersAndACompare) {
    DWORD consumed = 0;
    const COMMON_CONDITION cond = decode(range_condition(), &consumed);
    // One code byte, the tested device, 3 bytes for the constant operand and the limit device.
    EXPECT_EQ(consumed, DWORD(1 + kDev + 3 + kDev));  // 20 bytes (QV350 18)
    // Noted before building, since the builders move NexttableAddress on as they append.
    uchar* top = NexttableAddress;
    ASSERT_EQ(Make_Scantable_Common_Permission(cond.code_compare, &cond, 0, PERMISSION_SWITCH), OK);
    const uchar* governed = append_plain_entry(SCAN_DRAWTASK, 0, 0x86, 8);

    const auto e = read_scan_entries(top);
    ASSERT_EQ(e.size(), 4u);
    const size_t o = e[0].offset;
    // The constant needs no fetcher, so there are two: first the limit device, then the tested
    // device. Their links count from their own start to the compare entry, which gives 2 * kFetch
    // for the first and kFetch for the second.
    EXPECT_EQ(e[0], (ScanEntry{o, int16_t(kFetch), 0x88, 0, 0x12}));
    EXPECT_EQ(e[1], (ScanEntry{o + kFetch, int16_t(kFetch), 0x88, 0, 0x12}));
    EXPECT_EQ(e[2], (ScanEntry{o + 2 * kFetch, 27, 0x08, 0, 0x4E}));
    const uchar* f1 = scan_at(e[0].offset);
    const uchar* f2 = scan_at(e[1].offset);
    const uchar* cmp = scan_at(e[2].offset);
    // Second device into offset 15, the tested device into 7.
    EXPECT_TRUE(same_device(entry_device(f1, 6), make_test_device(D, 20)));
    EXPECT_EQ(f1[6 + kDev], 2);        // Byte_Device
    EXPECT_EQ(f1[7 + kDev], 0xFF);     // LastValue
    EXPECT_EQ(entry_link(f1, 8 + kDev), 2 * kFetch);
    EXPECT_EQ(f1[12 + kDev], 15);
    EXPECT_TRUE(same_device(entry_device(f2, 6), make_test_device(D, 10)));
    EXPECT_EQ(entry_link(f2, 8 + kDev), kFetch);
    EXPECT_EQ(f2[12 + kDev], 7);
    EXPECT_EQ(cmp[6], 0x2B);
    // The compare entry holds the tested value at 7, the first operand at 11 and the second at 15.
    // An operand that comes from a device starts as 0xFFFFFFFF until its fetcher writes it, while
    // the constant 10 is already in place.
    EXPECT_EQ(entry_u32(cmp, 7), 0xFFFFFFFFu);
    EXPECT_EQ(entry_u32(cmp, 11), 10u);
    EXPECT_EQ(entry_u32(cmp, 15), 0xFFFFFFFFu);
    // The link equals the entry's own size of 27 bytes, so it leads to the entry appended right
    // behind.
    EXPECT_EQ(entry_link(cmp, 19), 27);
    EXPECT_EQ(cmp + 27, governed);
    EXPECT_EQ(cmp[23], 0);  // Address_Write
    EXPECT_EQ(cmp[24], 1);  // Materialized_Inf
    EXPECT_EQ(cmp[25], 0);
    EXPECT_EQ(cmp[26], 0);
}

TEST_F(ChainTest, TheRangeChainSwitchesItsEntryByTheTestedAndTheLimitDevice) {
    const COMMON_CONDITION cond = decode(range_condition());
    ASSERT_EQ(Make_Scantable_Common_Permission(cond.code_compare, &cond, 0, PERMISSION_SWITCH), OK);
    // A touch entry: the device-change walk leaves its active bit alone.
    uchar* governed = append_plain_entry(SCAN_TOUCH_ON, 0, 0x02, 8);
    // Comes after the last append, so that the end of the walked table lies behind the governed
    // entry.
    set_watch_scantable_eot(NexttableAddress);

    // 10 <= 15 <= 20 holds, so the entry must be on after the walk.
    scan_fakes.cache.set(make_test_device(D, 10), 15);
    scan_fakes.cache.set(make_test_device(D, 20), 20);
    scanning(SCAN_CHANGE_DEVICE, 0);
    EXPECT_NE(governed[2] & SCAN_ACTIVE, 0);

    scan_fakes.cache.clear_changes();
    // 21 is above the limit of 20 held by D20, so the same entry must go off. D20 itself is not
    // set again.
    scan_fakes.cache.set(make_test_device(D, 10), 21);
    scanning(SCAN_CHANGE_DEVICE, 0);
    EXPECT_EQ(governed[2] & SCAN_ACTIVE, 0);
}

// The compare function of each use of a condition.
TEST_F(ChainTest, TheCompareFunctionFollowsTheUseOfTheCondition) {
    const COMMON_CONDITION cond = decode(range_condition());
    struct Case {
        int form, call_type;
        uint16_t func;
        uint8_t write;
    };
    // For kind 11 the switch use takes 0x4E. The other two uses take 0x6B in form 0 and 0x78 in
    // form 1, so the form picks the function, and the call type alone picks the write offset in
    // byte 23.
    for (const Case c : {Case{0, PERMISSION_SWITCH, 0x4E, 0}, Case{0, PERMISSION_WRDEV, 0x6B, 6},
                         Case{1, PERMISSION_WRDEV, 0x78, 6}, Case{1, PERMISSION_LOGGING, 0x78, 7},
                         Case{0, PERMISSION_LOGGING, 0x6B, 7}}) {
        uchar* top = NexttableAddress;
        ASSERT_EQ(Make_Scantable_Common_Permission(cond.code_compare, &cond, c.form, c.call_type), OK);
        const auto e = read_scan_entries(top, NexttableAddress);
        ASSERT_EQ(e.size(), 3u);
        EXPECT_EQ(e[2].func_code, c.func) << c.call_type << "/" << c.form;
        EXPECT_EQ(scan_at(e[2].offset)[23], c.write);
    }
    // As a reverse condition: the reversal family, fetchers 0x23.
    uchar* top = NexttableAddress;
    // This builder returns the compare entry itself instead of a status, and null when it fails,
    // so the test can read the entry without searching for it.
    uchar* cmp = Make_Scantable_Permission_Control_Reverse_(&cond, 0, 1, NO_DATA_GROUP, DRAWTYPE_REVERSE, 1, 0);
    ASSERT_NE(cmp, nullptr);
    EXPECT_EQ(scan_func_codes(read_scan_entries(top, NexttableAddress)), (std::vector<uint16_t>{0x23, 0x23, 0x6B}));
    EXPECT_EQ(entry_link(cmp, 19), 27);
    EXPECT_EQ(cmp[23], 6);  // REVERSE_CONTROL.code_discernment
}

// One condition and the chain expected from it. The width is the byte count of the fetched value:
// 0 for a bit, 2 for a word, 4 for a double word.
struct ShapeCase {
    const char* name;
    sf::Condition cond;
    std::vector<uint8_t> writes;  // fetchers' operand offsets, in table order
    uint8_t width;
    uint32_t value1, value2;
    uint16_t func;
};

class ChainShapes : public ChainTest, public ::testing::WithParamInterface<ShapeCase> {};

// Fills in a device and a constant for both operands, whatever the code. The code's bits decide
// which of the two is used, so a builder that picks the wrong one shows up in the fetchers or in
// the compare values.
sf::Condition make(uint8_t code, uint32_t v1 = 0, uint32_t v2 = 0, uint8_t type = D) {
    sf::Condition c;
    c.code = code;
    c.dev = test_dev(type, 1);
    c.first.dev = test_dev(D, 2);
    c.first.value = v1;
    c.second.dev = test_dev(D, 3);
    c.second.value = v2;
    return c;
}

TEST_P(ChainShapes, FetchersAndCompareValues) {
    const ShapeCase& p = GetParam();
    const COMMON_CONDITION cond = decode(p.cond);
    uchar* top = NexttableAddress;
    ASSERT_EQ(Make_Scantable_Common_Permission(cond.code_compare, &cond, 0, PERMISSION_SWITCH), OK);
    const auto e = read_scan_entries(top, NexttableAddress);
    ASSERT_EQ(e.size(), p.writes.size() + 1);
    for (size_t i = 0; i < p.writes.size(); ++i) {
        const uchar* f = scan_at(e[i].offset);
        EXPECT_EQ(f[6 + kDev], p.width);
        EXPECT_EQ(f[12 + kDev], p.writes[i]);
        // The nearer a fetcher is to the compare entry, the shorter its link. With three fetchers
        // of 21 bytes the links are 63, 42 and 21.
        EXPECT_EQ(entry_link(f, 8 + kDev), long(p.writes.size() - i) * kFetch);
    }
    const uchar* cmp = scan_at(e.back().offset);
    EXPECT_EQ(e.back().func_code, p.func);
    EXPECT_EQ(entry_u32(cmp, 11), p.value1);
    EXPECT_EQ(entry_u32(cmp, 15), p.value2);
}

// The switch compare function is 0x43 plus the kind: kind 0 gives 0x43, kind 5 gives 0x48, kind 12
// gives 0x4F. Kinds 2 and 13 fall outside this rule and get function 0, though their fetcher and
// values are still built. Device operands are fetched in the order first, second, tested, which is
// 11, 15, 7.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChainShapes,
    ::testing::Values(
        ShapeCase{"BitOn", make(0x00, 0, 0, M), {7}, 0, 1, 0xFFFFFFFF, 0x43},
        ShapeCase{"BitOff", make(0x01, 0, 0, M), {7}, 0, 0, 0xFFFFFFFF, 0x44},
        ShapeCase{"Range32BothDevices", make(0xEB), {11, 15, 7}, 4, 0xFFFFFFFF, 0xFFFFFFFF, 0x4E},
        ShapeCase{"Constant16IsZeroExtended", make(0x03, 0xFFFF), {7}, 2, 0x0000FFFF, 0, 0x46},
        ShapeCase{"Constant32Unchanged", make(0x8C, 0x80000001, 0xFFFFFFFE), {7}, 4, 0x80000001, 0xFFFFFFFE, 0x4F},
        ShapeCase{"FirstOperandADevice", make(0x45, 0, 0), {11, 7}, 2, 0xFFFFFFFF, 0, 0x48},
        ShapeCase{"KindTwoGetsTheDummy", make(0x02, 1, 2), {7}, 2, 1, 2, 0x00},
        ShapeCase{"KindThirteenGetsTheDummy", make(0x0D, 1, 2), {7}, 2, 1, 2, 0x00}),
    [](const ::testing::TestParamInfo<ShapeCase>& i) { return std::string(i.param.name); });

TEST_F(ChainTest, ADataDisplayReverseConditionPutsAGroupChangeBeforeEveryFetcher) {
    const COMMON_CONDITION cond = decode(make(0x6B));  // three fetchers
    uchar* top = NexttableAddress;
    // The fourth argument is a real group number here, not NO_DATA_GROUP, and this is what puts
    // the group change entries into the chain.
    uchar* cmp = Make_Scantable_Permission_Control_Reverse_(&cond, 0, 3, 0, DRAWTYPE_REVERSE, 0, 0);
    ASSERT_NE(cmp, nullptr);
    const auto e = read_scan_entries(top, NexttableAddress);
    EXPECT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x3C, 0x23, 0x3C, 0x23, 0x3C, 0x23, 0x6B}));
    for (size_t i = 0; i < 3; ++i) {
        const uchar* g = scan_at(e[2 * i].offset);
        EXPECT_EQ(e[2 * i].tbl_bytes, 14);
        EXPECT_EQ(e[2 * i].tbl_attr, 0xC0);
        EXPECT_EQ(g[8], 0);                 // Process
        EXPECT_EQ(entry_link(g, 9), 14);    // the fetcher behind it
        EXPECT_EQ(e[2 * i + 1].tbl_attr, 0x08);  // not valid yet: inactive
        // Past the group changes between it and the compare entry.
        EXPECT_EQ(entry_link(scan_at(e[2 * i + 1].offset), 8 + kDev), long(2 - i) * (kFetch + 14) + kFetch);
    }
    // The compare entry's own 27 bytes plus 14, the size of one more group change entry.
    EXPECT_EQ(entry_link(cmp, 19), 41);
    EXPECT_EQ(cmp[23], 6);
    EXPECT_EQ(cmp[24], 3);
    EXPECT_EQ(cmp[25], 0);
}

TEST_F(ChainTest, ReversalTargetsByDrawtype) {
    const COMMON_CONDITION cond = decode(make(0x00, 0, 0, M));
    struct Case {
        int drawtype;
        long ahead;
        uint8_t write;
    };
    // The lamp's show condition has to step over the reference-device entry as well, 27 + (26 -
    // kShort). The other drawtypes link to the entry right behind. The write offset depends on the
    // drawtype too, and 16 is the shown flag of the lamp's drawing entry.
    for (const Case c : {Case{DRAWTYPE_LAMP_SHOW, 53 - kShort, 16}, Case{DRAWTYPE_LAMP_SHOW_NEXT, 27, 16},
                         Case{DRAWTYPE_DATA_SHOW, 27, 0}, Case{DRAWTYPE_LINE, 27, 8}, Case{1, 27, 6}}) {
        // The normal code 4 and the condition code 9 differ so that a swap would be noticed: the
        // condition code goes to byte 24 and the normal code to byte 25.
        uchar* cmp = Make_Scantable_Permission_Control_Reverse_(&cond, 4, 9, NO_DATA_GROUP, c.drawtype, 0, 1);
        ASSERT_NE(cmp, nullptr);
        EXPECT_EQ(entry_link(cmp, 19), c.ahead) << c.drawtype;
        EXPECT_EQ(cmp[23], c.write) << c.drawtype;
        EXPECT_EQ(cmp[24], 9);
        EXPECT_EQ(cmp[25], 4);
        EXPECT_EQ(cmp[26], 1);  // is_next_onoff
    }
}

TEST_F(ChainTest, AlwaysOnEntries) {
    uchar* top = NexttableAddress;
    ASSERT_EQ(Make_Scantable_Switch_Alwayson(1), OK);
    ASSERT_EQ(Make_Scantable_Switch_Alwayson(2), OK);
    const auto e = read_scan_entries(top, NexttableAddress);
    // Both calls build the same 11-byte entry with function 0xA1, linked to whatever follows it.
    // The argument changes nothing but the two attribute bytes.
    EXPECT_EQ(e[0], (ScanEntry{e[0].offset, 11, 0x90, 0x01, 0xA1}));
    EXPECT_EQ(e[1], (ScanEntry{e[0].offset + 11, 11, 0x88, 0x00, 0xA1}));
    EXPECT_EQ(entry_link(scan_at(e[0].offset), 6), 11);
    EXPECT_EQ(entry_link(scan_at(e[1].offset), 6), 11);
}

TEST_F(ChainTest, ReverseControlAndLineDrawCode) {
    uchar* top = NexttableAddress;
    REVERSE_CONTROL rc{};
    // Byte 12 of a control entry is the offset written in the linked drawing entry, so it depends
    // on the kind of part: 17 for a lamp, 23 for a switch, 40 for a data display.
    ASSERT_EQ(Make_Scantable_Control_Reverse(2, REVERSE_PART_LAMP, 0, DRAWTYPE_REVERSE, &rc), OK);
    ASSERT_EQ(Make_Scantable_Control_Reverse(3, REVERSE_PART_SWITCH, 0, DRAWTYPE_REVERSE, &rc), OK);
    ASSERT_EQ(Make_Scantable_Control_Reverse(1, REVERSE_PART_DATA, 1, 1, &rc), OK);
    ASSERT_EQ(Make_Scantable_Set_Reverse(4, 2, 3), OK);
    const auto e = read_scan_entries(top, NexttableAddress);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0], (ScanEntry{e[0].offset, 13, 0xA0, 0, 0x7C}));
    // The third control starts behind two entries of 13 bytes. Unlike the lamp's control it lacks
    // the 0x80 bit, so it starts inactive.
    EXPECT_EQ(e[2], (ScanEntry{e[0].offset + 26, 13, 0x20, 0, 0x7E}));
    EXPECT_EQ(e[3], (ScanEntry{e[0].offset + 39, 9, 0xA0, 0, 0x7F}));
    const uchar* lamp = scan_at(e[0].offset);
    EXPECT_EQ(lamp[6], 2);
    EXPECT_EQ(entry_link(lamp, 8), 13);
    EXPECT_EQ(lamp[12], 17);
    EXPECT_EQ(scan_at(e[1].offset)[12], 23);  // the switch drawing entry's Status_Reversal
    EXPECT_EQ(entry_link(scan_at(e[2].offset), 8), 44);
    EXPECT_EQ(scan_at(e[2].offset)[12], 40);
    const uchar* line = scan_at(e[3].offset);
    // The arguments (4, 2, 3) are stored in another order: the second and third come first, the
    // first one last.
    EXPECT_EQ(line[6], 2);
    EXPECT_EQ(line[7], 3);
    EXPECT_EQ(line[8], 4);
}

}  // namespace
