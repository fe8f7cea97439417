// The write-device compiler: the chains of its rows, entry by entry, and
// which rows a compile takes.
#include <cstddef>

#include "compiler/writedevice_to_scantable.h"
#include "kernel/mmap.h"
#include "scan/scan_effect_condition.h"
#include "scan/scan_switch.h"
#include "scan/scan_wrdev.h"
#include "scansupport/scan_entries.h"
#include "wrdev_fixture.h"

namespace {

using Chain = WrdevTest;

// Describes an expected entry by its offset from the start of the table, its size, its two
// attributes and its function code, for comparison with what read_scan_table finds.
ScanEntry wd_entry(size_t off, int16_t bytes, uint8_t attr, uint8_t ext, uint16_t func) {
    return ScanEntry{off, bytes, attr, ext, func};
}

// The function codes of a row's conditions chain without conditions.
const std::vector<uint16_t> kBareChain = {0xA1, 0x51, 0xA1, 0x52, 0x50};

// Checks one row byte by byte: fetch the condition's device, compare it, pass the first condition,
// an always-on entry, the second condition and the screen check, then write. The other tests
// mostly compare function codes and rely on this layout.
TEST_F(Chain, AGlobalConstantRowWithABitConditionCompilesToTheWorkedChain) {
    WdRow r;
    r.cond1 = true;
    r.c1.code = 0x00;  // kind 0: the bit is on
    r.c1.dev = wd_dev(TEST_BIT_TYPE, 5);
    r.code = 0x04;
    r.operands = wd_ops_word(wd_dev(TEST_WORD_TYPE, 200), 7);
    uchar* file = place(wrdev_file({r}));
    ASSERT_EQ(WritedeviceToScantable(file, -1, 1, 1), 0);

    // Only entries that hold a device shrink by kWdShort. With kWdShort 0 the offsets are 0, 21,
    // 48, 60, 71, 83 and 99, and the end mark follows at 99 + 34 = 133.
    const long fetch = 21 - kWdShort, write = 34 - kWdShort;
    const size_t cond1 = size_t(fetch + 27), always = cond1 + 12, cond2 = always + 11, check = cond2 + 12,
                 wr = check + 16;
    const std::vector<ScanEntry> want = {
        wd_entry(0, int16_t(fetch), 0x88, 0, 0x12),      wd_entry(size_t(fetch), 27, 0x08, 0, 0x60),
        wd_entry(cond1, 12, 0x08, 0, 0x51),              wd_entry(always, 11, 0x88, 0, 0xA1),
        wd_entry(cond2, 12, 0x08, 0, 0x52),              wd_entry(check, 16, 0x08, 0, 0x50),
        wd_entry(wr, int16_t(write), 0x01, 0, 0x88),
    };
    EXPECT_EQ(read_scan_table(), want);
    // The end mark of the watch segment lies behind the write entry.
    EXPECT_EQ(entry_u16(scan_at(wr + size_t(write)), 0), 0xFFFF);

    uchar* f = scan_at(0);
    // Links count from the entry that holds them. The fetch entry is at 0, so its link equals its
    // own size and leads to the compare entry right behind it.
    EXPECT_EQ(entry_link(f, offsetof(EFFECT_CONDITION_GETVALUE, Address_Table)), fetch);
    EXPECT_EQ(f[offsetof(EFFECT_CONDITION_GETVALUE, Address_Write)], 7);
    uchar* c = scan_at(size_t(fetch));
    // Condition kind 0 means the bit is on, so the fetched value is compared with 1.
    EXPECT_EQ(entry_u32(c, offsetof(EFFECT_CONDITION_COMPARE, Value_Compare_01)), 1u);
    EXPECT_EQ(entry_link(c, offsetof(EFFECT_CONDITION_COMPARE, Address_Table)), 27);
    EXPECT_EQ(c[offsetof(EFFECT_CONDITION_COMPARE, Address_Write)], 6);
    uchar* w1 = scan_at(cond1);
    EXPECT_EQ(w1[offsetof(WDEVICE_CONDITION, Effect_Compare)], 1);
    // 12 + 11 + 12 = 35 leads from the first condition entry over the always-on and second
    // condition entries to the screen check. Changing the size of any of the three changes this
    // link.
    EXPECT_EQ(entry_link(w1, offsetof(WDEVICE_CONDITION, Address_Table)), 35);
    EXPECT_EQ(w1[offsetof(WDEVICE_CONDITION, Address_Write)], 6);
    EXPECT_EQ(entry_link(scan_at(always), offsetof(EFFECT_CONDITION_ALWAYS_ON, Address_Table)), 11);
    EXPECT_EQ(entry_link(scan_at(cond2), offsetof(WDEVICE_CONDITION, Address_Table)), 12);
    uchar* k = scan_at(check);
    // A global row belongs to no screen, so both flags of the check are 0; a screen row has
    // Flag_Basescreen set and carries its number.
    EXPECT_EQ(k[offsetof(WDEVICE_CHECK_NOSCREEN, Flag_Condition)], 0);
    EXPECT_EQ(k[offsetof(WDEVICE_CHECK_NOSCREEN, Flag_Basescreen)], 0);
    EXPECT_EQ(k[offsetof(WDEVICE_CHECK_NOSCREEN, mode_movement)], 0x04);
    EXPECT_EQ(entry_link(k, offsetof(WDEVICE_CHECK_NOSCREEN, Address_Table)), 16);
    uchar* w = scan_at(wr);
    EXPECT_EQ(w[offsetof(SWITCH_COMMUNICATETASK, mode_movement)], 0x04);
    EXPECT_TRUE(same_device(entry_device(w, offsetof(SWITCH_COMMUNICATETASK, Operation_Device)),
                            wd_plc(TEST_WORD_TYPE, 200)));
    // The byte right behind the device is the operand's size, 2 for a word.
    EXPECT_EQ(w[offsetof(SWITCH_COMMUNICATETASK, Operation_Device) + sizeof(PLC_DEVICE)], 2);
    EXPECT_EQ(entry_u32(w, offsetof(SWITCH_COMMUNICATETASK, Value_Add)), 7u);
    EXPECT_EQ(w[offsetof(SWITCH_COMMUNICATETASK, For_Switch_TrueFalse)], 0);
}

TEST_F(Chain, AGlobalSetRowWithoutConditionsGivesTheBareChainAndTheOnEntry) {
    WdRow r;
    r.code = 0x00;
    r.operands = wd_ops_dev(wd_dev(TEST_BIT_TYPE, 10));
    ASSERT_EQ(WritedeviceToScantable(place(wrdev_file({r})), -1, 1, 1), 0);
    // Without a condition there is nothing to fetch or compare, and a single always-on entry
    // (0xA1) stands in place of those two.
    auto codes = kBareChain;
    codes.push_back(0x88);
    const auto entries = read_scan_table();
    EXPECT_EQ(scan_func_codes(entries), codes);
    // Still 35, as the three entries the link steps over are the same with and without a
    // condition.
    EXPECT_EQ(entry_link(scan_at(entries[1].offset), offsetof(WDEVICE_CONDITION, Address_Table)), 35);
}

TEST_F(Chain, AMomentaryScreenRowReleasesThroughItsResetEntryAndArmsItsOffEntry) {
    WdRow r;
    r.basespec = 1;
    r.screen = 5;
    r.code = 0x02;
    r.operands = wd_ops_dev(wd_dev(TEST_BIT_TYPE, 10));
    ASSERT_EQ(WritedeviceToScantable(place(wrdev_file({r})), 5, 0, 1), 0);
    const auto entries = read_scan_table();
    // The expected order is the reset entry at index 0, a bare chain at 1 to 5, the off entry 0x89
    // at 6, a second chain at 7 to 11 and the on entry 0x88 at 12. The indexes used below rest on
    // this, which is why the comparison is an ASSERT.
    std::vector<uint16_t> codes = {0x40};
    codes.insert(codes.end(), kBareChain.begin(), kBareChain.end());
    codes.push_back(0x89);
    codes.insert(codes.end(), kBareChain.begin(), kBareChain.end());
    codes.push_back(0x88);
    ASSERT_EQ(scan_func_codes(entries), codes);
    EXPECT_EQ(entries[0].tbl_attr, 0x90);
    EXPECT_EQ(entries[0].ext_attr, EXT_CANCEL_MOMENT);
    const size_t off = entries[6].offset, on = entries[12].offset;
    // The reset entry lies at offset 0, so its link to the off entry is simply that entry's
    // offset.
    EXPECT_EQ(entry_link(scan_at(0), offsetof(WDEVICE_MOMENTARYRESET, Address_Table)), long(off));
    uchar* o = scan_at(on);
    EXPECT_EQ(o[offsetof(SWITCH_COMMUNICATETASK, Flag_Onmode)], 0);
    // The off entry is placed before the on entry, so this link is negative. It has to be read as
    // a signed value.
    EXPECT_EQ(entry_link(o, offsetof(SWITCH_COMMUNICATETASK, Address_Table)), long(off) - long(on));
    EXPECT_EQ(o[offsetof(SWITCH_COMMUNICATETASK, Address_Write)], 25 - kWdShort);
    // The screen row's check entry names its screen.
    EXPECT_EQ(scan_at(entries[5].offset)[offsetof(WDEVICE_CHECK_NOSCREEN, Flag_Basescreen)], 1);
    EXPECT_EQ(entry_u16(scan_at(entries[5].offset), offsetof(WDEVICE_CHECK_NOSCREEN, no_screen)), 5);
}

TEST_F(Chain, AMomentaryGlobalRowHasNoResetEntry) {
    WdRow r;
    r.code = 0x02;
    r.operands = wd_ops_dev(wd_dev(TEST_BIT_TYPE, 10));
    ASSERT_EQ(WritedeviceToScantable(place(wrdev_file({r})), -1, 1, 1), 0);
    const auto codes = scan_func_codes(read_scan_table());
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 0xA1);
    // Two bare chains of five, the off entry and the on entry make 12. The screen row of the test
    // before has 13, the extra one being its reset entry.
    EXPECT_EQ(codes.size(), 12u);
}

// An action that needs a device's value gets two chains: the first ends in a read entry (0x3E),
// the second in the write entry. The read entry links to the write entry.
TEST_F(Chain, ActionsThatComputeReadTheirOperandsFirst) {
    struct Case {
        uint8_t code;
        wsf::Bytes ops;
        uint8_t origin_bytes, add_bytes;
    };
    const wsf::Dev out = wd_dev(TEST_WORD_TYPE, 100), origin = wd_dev(TEST_WORD_TYPE, 101);
    const wsf::Dev dout = wd_dev(TEST_DWORD_TYPE, 100), dorigin = wd_dev(TEST_DWORD_TYPE, 110),
                   dadd = wd_dev(TEST_DWORD_TYPE, 120);
    // The first case has an origin word and no device to add, so its add size is 0. The second has
    // two double words of 4 bytes each.
    const Case cases[] = {
        {0x05, wd_ops_word_origin(out, 3, origin), 2, 0},
        {0x16, wd_ops_two(dout, dorigin, dadd), 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        // Starts each case with an empty table; otherwise the second case would find the entries
        // of the first in front of its own.
        init_scanning();
        init_global_scantable();
        WdRow r;
        r.code = c.code;
        r.operands = c.ops;
        ASSERT_EQ(WritedeviceToScantable(place(wrdev_file({r})), -1, 1, 1), 0);
        const auto entries = read_scan_table();
        std::vector<uint16_t> codes = kBareChain;
        codes.push_back(0x3E);
        codes.insert(codes.end(), kBareChain.begin(), kBareChain.end());
        codes.push_back(0x88);
        ASSERT_EQ(scan_func_codes(entries), codes);
        // Index 5 is the entry right behind the first bare chain. It holds two device fields, so
        // kWdShort comes off its size twice.
        const ScanEntry& read = entries[5];
        EXPECT_EQ(read.tbl_bytes, 29 - 2 * kWdShort);
        EXPECT_EQ(read.tbl_attr, 0x01);
        uchar* rd = scan_at(read.offset);
        constexpr size_t ref = offsetof(SWITCH_ADDORIGINDEVICE, Reference_Device);
        constexpr size_t ref_add = offsetof(SWITCH_ADDORIGINDEVICE, Reference_Add_Device);
        EXPECT_TRUE(same_device(entry_device(rd, ref), c.code == 0x05 ? wd_plc(TEST_WORD_TYPE, 101)
                                                                       : wd_plc(TEST_DWORD_TYPE, 110)));
        EXPECT_EQ(rd[ref + sizeof(PLC_DEVICE)], c.origin_bytes);
        EXPECT_EQ(rd[ref_add + sizeof(PLC_DEVICE)], c.add_bytes);
        // With an add size of 0 the device field is not looked at.
        if (c.add_bytes != 0) {
            EXPECT_TRUE(same_device(entry_device(rd, ref_add), wd_plc(TEST_DWORD_TYPE, 120)));
        }
        // The link leads over the whole second chain to the last entry, the write.
        EXPECT_EQ(entry_link(rd, offsetof(SWITCH_ADDORIGINDEVICE, Address_Table)),
                  long(entries.back().offset - read.offset));
        EXPECT_EQ(rd[offsetof(SWITCH_ADDORIGINDEVICE, Address_Write)], 17 - kWdShort);
    }
}

TEST_F(Chain, AScreenChangeRowHasOneChainAndNoReadEntry) {
    WdRow r;
    r.code = 0x07;
    r.operands = {0x00, 0x0C, 0x00};
    ASSERT_EQ(WritedeviceToScantable(place(wrdev_file({r})), -1, 1, 1), 0);
    auto codes = kBareChain;
    codes.push_back(0x9C);
    EXPECT_EQ(scan_func_codes(read_scan_table()), codes);
}

TEST_F(Chain, ACompileTakesOnlyItsOwnRowsAndRegistersOnlyTheirReads) {
    WdRow global;
    global.code = 0x05;
    global.operands = wd_ops_word_origin(wd_dev(TEST_WORD_TYPE, 100), 1, wd_dev(TEST_WORD_TYPE, 101));
    // Each row is copied from the one before and then altered. The two rows that must not be taken
    // thus carry the same condition and origin as the screen 5 row, and taking one by mistake
    // would show up as extra registrations.
    WdRow on5 = global;
    on5.basespec = 1;
    on5.screen = 5;
    // A compare of a word with a device operand (0x44: first operand a
    // device): registered only when the row is compiled, else stepped over.
    on5.cond1 = true;
    on5.c1.code = 0x44;
    on5.c1.dev = wd_dev(TEST_WORD_TYPE, 210);
    on5.c1.first.dev = wd_dev(TEST_WORD_TYPE, 211);
    on5.operands = wd_ops_word_origin(wd_dev(TEST_WORD_TYPE, 200), 1, wd_dev(TEST_WORD_TYPE, 201));
    WdRow on_ffff = on5;
    on_ffff.screen = 0xFFFF;
    WdRow never = on5;
    never.basespec = 2;
    uchar* file = place(wrdev_file({global, on5, on_ffff, never}));

    // Start-up: the global row, its origin registered as a global device;
    // a screen row for screen 0xFFFF is not taken for the start-up compile.
    ASSERT_EQ(WritedeviceToScantable(file, -1, 1, 1), 0);
    // Two bare chains, a read and a write: the 12 entries of one row out of the four.
    EXPECT_EQ(scan_func_codes(read_scan_table()).size(), 12u);
    // The origin, word 101, is registered because it is read. The output, word 100, is only
    // written and is not.
    ASSERT_EQ(compiler_services.registrations.size(), 1u);
    EXPECT_TRUE(same_device(compiler_services.registrations[0].dev, wd_plc(TEST_WORD_TYPE, 101)));
    EXPECT_TRUE(compiler_services.registrations[0].watching);

    // Screen 6: nothing of screen 5's row.
    compiler_services.registrations.clear();
    // Marks the end of the start-up entries. A compile that takes no row, or that only registers,
    // must leave NexttableAddress here.
    uchar* watch_end = NexttableAddress;
    ASSERT_EQ(WritedeviceToScantable(file, 6, 0, 1), 0);
    EXPECT_EQ(NexttableAddress, watch_end);
    EXPECT_TRUE(compiler_services.registrations.empty());

    // Screen 5 without entries: the reads of its row only.
    ASSERT_EQ(WritedeviceToScantable(file, 5, 0, 0), 0);
    EXPECT_EQ(NexttableAddress, watch_end);
    // The reads come in the order condition device, condition operand, origin. The output, word
    // 200, is again missing.
    ASSERT_EQ(compiler_services.registrations.size(), 3u);
    EXPECT_TRUE(same_device(compiler_services.registrations[0].dev, wd_plc(TEST_WORD_TYPE, 210)));
    EXPECT_TRUE(same_device(compiler_services.registrations[1].dev, wd_plc(TEST_WORD_TYPE, 211)));
    EXPECT_TRUE(same_device(compiler_services.registrations[2].dev, wd_plc(TEST_WORD_TYPE, 201)));
    for (const DeviceRegistration& d : compiler_services.registrations) EXPECT_FALSE(d.watching);

    // Screen 5 with entries: appended behind the watch segment.
    ASSERT_EQ(WritedeviceToScantable(file, 5, 0, 1), 0);
    // Each chain has seven entries, one more than the worked chain because the compare's operand
    // is a device too; with the read and the write that makes 2 * 7 + 2 = 16.
    EXPECT_EQ(scan_func_codes(read_scan_entries(watch_end)).size(), 16u);  // two chains with a compare each
}

TEST_F(Chain, AFileWithoutRowsAppendsNothingAndPlacesNoEndMark) {
    uchar* before = NexttableAddress;
    // No rows is a success and not an error, so the caller gets 0 although nothing was built.
    ASSERT_EQ(WritedeviceToScantable(place(wrdev_file({})), -1, 1, 1), 0);
    EXPECT_EQ(NexttableAddress, before);
    EXPECT_TRUE(read_scan_table().empty());
}

TEST_F(Chain, AFileCutShortOrAWorkAreaThatRunsOutFailsTheCompile) {
    WdRow r;
    r.code = 0x04;
    r.operands = wd_ops_word(wd_dev(TEST_WORD_TYPE, 200), 7);
    auto cut = wrdev_file({r});
    // Takes the last bytes off the row's data while the header still promises the full file.
    cut.resize(cut.size() - 3);
    const uint32_t total = uint32_t(cut.size());
    // Bytes 4 to 7 hold the file's length less 8, high byte first. They are set to match the
    // shortened file, so the compile has to fail on the incomplete row itself and not on a length
    // that disagrees.
    cut[4] = uint8_t((total - 8) >> 24);
    cut[5] = uint8_t((total - 8) >> 16);
    cut[6] = uint8_t((total - 8) >> 8);
    cut[7] = uint8_t(total - 8);
    EXPECT_EQ(WritedeviceToScantable(place(cut), -1, 1, 1), -1);
    // A failed compile must leave no entries behind that a scan could run.
    EXPECT_TRUE(read_scan_table().empty());

    // Shrinks all four areas, so that moving on from one to another does not help. The row is
    // whole this time, which leaves the lack of room as the cause of the failure.
    for (int id : {MMAP_ID_REFER_QUEUE, MMAP_ID_WORK_CANVAS, MMAP_ID_OVERLAY_CANVAS, MMAP_ID_FLOW_STRIP})
        scan_fakes.area_lengths[id] = 8;
    EXPECT_EQ(WritedeviceToScantable(place(wrdev_file({r})), -1, 1, 1), -1);
    EXPECT_TRUE(read_scan_table().empty());
}

}  // namespace
