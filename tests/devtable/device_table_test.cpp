// The device table: merging into ranges, value and flag storage, spare
// bytes, zeroing rules and the limits of its three areas.
#include "fixture.h"

#include "kernel/machine_info.h"

using namespace devtest;

namespace {


// Builds the device table from small request lists and checks which ranges come out, where their
// value and flag bytes lie and what the build zeroes. A test registers requests, sets up the
// driver, area lengths or start state, calls create_device_table and then reads the rows. The
// request list outlives a build, so a test can change the surroundings and build again from the
// same requests. The rows compared are copies, but their pointers still lead into the live value
// and flag areas.
class DeviceTable : public DevTableTest {
protected:
    // Copies rows until the end row, which is not included, so a size check counts ranges only.
    // The loop has no other bound and needs a table that was built. Copies taken before a rebuild
    // stay comparable after it.
    std::vector<READ_DEVICE_ROW> rows() {
        std::vector<READ_DEVICE_ROW> v;
        for (READ_DEVICE_ROW* r = get_device_table_address(); r->dev_type != DEVTBL_END_TYPE; ++r) v.push_back(*r);
        return v;
    }
    // Meaningful only for rows stored in the value area. The history row 0xAA points into area 17,
    // so its test compares pointers instead.
    int32_t value_offset(const READ_DEVICE_ROW& r) { return static_cast<int32_t>(r.bgn_ptr - values()); }
    int32_t flag_offset(const READ_DEVICE_ROW& r) { return static_cast<int32_t>(r.bgn_chg - flags()); }
};

}  // namespace

// Without requests the index start is the end row itself, so a walk over the index rows stops at
// once.
TEST_F(DeviceTable, EmptyListGivesOnlyTheEndRow) {
    EXPECT_EQ(create_device_table(), OK);
    EXPECT_EQ(get_device_table_address()->dev_type, DEVTBL_END_TYPE);
    EXPECT_EQ(p_IndexBgnAddr, get_device_table_address());
}

// Ranges merge only when they overlap or touch and agree in their state. A gap of one address or a
// different watching flag is enough to keep them apart.
TEST_F(DeviceTable, NeighboursMergeGapsAndKeepStatesSplit) {
    ASSERT_EQ(reg(device(D, 100), {.bytes = 10}), OK);   // 100-104
    ASSERT_EQ(reg(device(D, 103), {.bytes = 16}), OK);   // 103-110
    ASSERT_EQ(reg(device(D, 200)), OK);
    ASSERT_EQ(reg(device(D, 202)), OK);                  // one address between
    ASSERT_EQ(reg(device(D, 300)), OK);
    ASSERT_EQ(reg(device(D, 301), {.watching = true}), OK);
    ASSERT_EQ(create_device_table(), OK);

    auto r = rows();
    ASSERT_EQ(r.size(), 5u);
    // Kept rows first (order 0), then the rest by address.
    EXPECT_EQ(r[0].bgn_addr, 301u);
    EXPECT_EQ(r[1].bgn_addr, 100u);
    EXPECT_EQ(r[1].end_addr, 110u);
    // The two requests hold 5 and 8 words and share 103 and 104, so the merged range has 5 + 8 - 2
    // = 11 words, 22 bytes.
    EXPECT_EQ(r[1].dev_len, 22);
    EXPECT_EQ(r[1].total_len, 22);
    // End pointers are inclusive, hence the + 1. There is one flag per word but two value bytes
    // per word.
    EXPECT_EQ(r[1].end_chg - r[1].bgn_chg + 1, 11);
    EXPECT_EQ(r[1].end_ptr - r[1].bgn_ptr + 1, 22);
    EXPECT_EQ(r[2].bgn_addr, 200u);
    EXPECT_EQ(r[3].bgn_addr, 202u);
    EXPECT_EQ(r[4].bgn_addr, 300u);

    // Storage is handed out front to back in row order, no spares with a
    // driver of plain word order.
    int32_t v = 0, f = 0;
    // With these rows the values start at 0, 2, 24, 26 and 28, and the flags at 0, 1, 12, 13 and
    // 14.
    for (const auto& row : r) {
        EXPECT_EQ(value_offset(row), v);
        EXPECT_EQ(flag_offset(row), f);
        v += row.dev_len;
        f += row.dev_len / row.dev_size;
    }
}

// The addresses follow one another without a gap, so only the differing slot, station or unit can
// keep the rows apart.
TEST_F(DeviceTable, StationsAndSlotsSplitRanges) {
#ifndef PLC_IFACE_OLD
    load_fake_driver(1);
    ASSERT_EQ(reg(device(D, 10, 0, 0)), OK);
    ASSERT_EQ(reg(device(D, 11, 1, 0)), OK);  // other slot
    ASSERT_EQ(reg(device(D, 12, 1, 2)), OK);  // other station
    ASSERT_EQ(create_device_table(), OK);
    auto r = rows();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].model_index, 1);
    EXPECT_EQ(r[2].plc_index, 2);
#else
    ASSERT_EQ(reg(device(D, 10, 0, 1)), OK);
    ASSERT_EQ(reg(device(D, 11, 0, 2)), OK);  // other unit
    ASSERT_EQ(create_device_table(), OK);
    EXPECT_EQ(rows().size(), 2u);
#endif
}

// Two adjacent bit devices stay two rows of one address, one value byte and one flag each, where
// words would have become one range.
TEST_F(DeviceTable, SingleBitRowsNeverMerge) {
    ASSERT_EQ(reg(device(D, 40)), OK);
    ASSERT_EQ(reg(device(D, 41)), OK);
    // A kind without a word form keeps its bit type in the list.
    DEVICE_WORK* w = get_device_work_address(DEVWORK_SORT_TABLE);
    // The list is patched between registering and building, because the build takes type and size
    // from it. Size 0 marks the single bit.
    for (int i = 0; i < 2; ++i) {
        w[i].dev_type = 0x05;
        w[i].dev_size = 0;
    }
    ASSERT_EQ(create_device_table(), OK);
    auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    for (const auto& row : r) {
        EXPECT_EQ(row.dev_len, 1);
        EXPECT_EQ(row.bgn_addr, row.end_addr);
        EXPECT_EQ(row.end_ptr, row.bgn_ptr);
        EXPECT_EQ(row.end_chg, row.bgn_chg);
    }
    EXPECT_EQ(r[1].bgn_ptr - r[0].bgn_ptr, 1);
}

// Three spare bytes follow a PLC range when its driver uses word order or when no driver is
// active. They lie outside the range's end pointer and have no flags of their own.
TEST_F(DeviceTable, SpareBytesWithoutDriverOrWithWordOrder) {
    ASSERT_EQ(reg(device(D, 0), {.bytes = 4}), OK);
    ASSERT_EQ(reg(device(D, 10), {.bytes = 2}), OK);
    struct Case {
        bool driver;
        uint8_t word_order;
        int32_t spare;
    };
    for (Case c : {Case{true, 0, 0}, Case{true, 1, 3}, Case{false, 0, 3}}) {
        caps[0].word_order = c.word_order;
        load_fake_driver(0);
        // The entry is emptied after the loading and before the build, which has to see it empty.
        if (!c.driver) plc_driver_info[0] = nullptr;
        ASSERT_EQ(create_device_table(), OK);
        auto r = rows();
        ASSERT_EQ(r.size(), 2u);
        // The first range takes 4 bytes, so the second starts at 4 without spares and at 4 + 3 = 7
        // with them.
        EXPECT_EQ(value_offset(r[1]), 4 + c.spare) << c.driver << int(c.word_order);
        EXPECT_EQ(r[0].end_ptr - r[0].bgn_ptr, 3);  // the range's last byte
        EXPECT_EQ(flag_offset(r[1]), 2);            // no spare flags
    }
}

// Index rows come after the ordinary ones, sorted by their index number and not by address. D 11
// has number 1 and D 12 number 0, so D 12 comes first.
TEST_F(DeviceTable, IndexRowsStandAloneFromTheFirstIndexRow) {
    ASSERT_EQ(reg(device(D, 10)), OK);
    ASSERT_EQ(reg(device(D, 11), {.index = true, .rddbn = 1}), OK);
    ASSERT_EQ(reg(device(D, 12), {.index = true, .rddbn = 0}), OK);
    ASSERT_EQ(reg(device(D, 13)), OK);
    ASSERT_EQ(create_device_table(), OK);
    auto r = rows();
    ASSERT_EQ(r.size(), 4u);  // 10 and 13 are no neighbours; index rows stand alone
    EXPECT_EQ(r[0].bgn_addr, 10u);
    EXPECT_EQ(r[1].bgn_addr, 13u);
    EXPECT_EQ(r[2].bgn_addr, 12u);  // index number 0 first
    EXPECT_EQ(r[3].bgn_addr, 11u);
    EXPECT_EQ(p_IndexBgnAddr, get_device_table_address() + 2);
    // The index number counts from the first index row: number 1 is row 2 + 1 of the whole table.
    EXPECT_EQ(get_device_table_address_for_index(1)->bgn_addr, 11u);
}

// The history kind lives in its own area and has no change flags. It takes no room between its
// neighbours, so the values of 0xAE follow directly on those of 0xA6.
TEST_F(DeviceTable, InternalRangesAndTheHistoryArea) {
    ASSERT_EQ(reg(device(0xA2, 0), {.bytes = 512, .watching = true}), OK);
    ASSERT_EQ(reg(device(0xA6, 0), {.bytes = 4096, .watching = true}), OK);
    ASSERT_EQ(reg(device(0xAA, 0), {.bytes = AREA_HISTORY_LEN, .watching = true}), OK);
    ASSERT_EQ(reg(device(0xAE, 0), {.bytes = 2 * 82, .watching = true}), OK);
    ASSERT_EQ(reg(device(0xAF, 0), {.bytes = 2 * 702, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 0)), OK);
    ASSERT_EQ(create_device_table(), OK);
    auto r = rows();
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(value_offset(r[0]), 0);
    EXPECT_EQ(value_offset(r[1]), 512);
    EXPECT_EQ(r[2].dev_type, 0xAA);
    EXPECT_EQ(r[2].bgn_ptr, world.base(17));
    EXPECT_EQ(r[2].end_ptr, world.base(17) + AREA_HISTORY_LEN - 1);
    EXPECT_EQ(r[2].bgn_chg, nullptr);
    // The last address comes from the full byte length, two bytes to an address, not from the
    // length field that is held at 0xFFFF.
    EXPECT_EQ(r[2].end_addr, static_cast<uint32_t>(AREA_HISTORY_LEN / 2 - 1));
    EXPECT_EQ(r[2].dev_len, 0xFFFF);  // longer than the length field: held at its largest value
    EXPECT_EQ(value_offset(r[3]), 512 + 4096);
    EXPECT_EQ(value_offset(r[4]), 512 + 4096 + 164);
    EXPECT_EQ(value_offset(r[5]), 512 + 4096 + 164 + 1404);
    EXPECT_EQ(flag_offset(r[3]), 256 + 2048);
    EXPECT_EQ(flag_offset(r[4]), 256 + 2048 + 82);
    EXPECT_EQ(flag_offset(r[5]), 256 + 2048 + 82 + 702);
}

// A rebuild gives watched ranges the same storage as before as long as they stay first in the same
// order. That lets their values outlive a change of screen.
TEST_F(DeviceTable, KeptValuesSurviveARebuild) {
    ASSERT_EQ(reg(device(0xA6, 0), {.bytes = 8, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 50), {.bytes = 4, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 70), {.bytes = 4}), OK);
    ASSERT_EQ(create_device_table(), OK);
    auto before = rows();
    // The 16 bytes are the whole storage in use: 8 for 0xA6, 4 for D 50 and 4 for D 70.
    std::memset(values(), 0x5A, 16);

    // Drops the request for D 70 and keeps the two watched ones. D 90 then gets the bytes at 12
    // that D 70 had.
    clear_device_work();
    ASSERT_EQ(reg(device(D, 90), {.bytes = 4}), OK);
    ASSERT_EQ(create_device_table(), OK);
    auto after = rows();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].bgn_ptr, before[0].bgn_ptr);
    EXPECT_EQ(after[1].bgn_ptr, before[1].bgn_ptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(values()[i], 0x5A) << i;  // the screen's new range keeps what was there
}

// The three rows stand for an internal range, a watched PLC range and a range of the screen.
// Internal values are never zeroed by these builds.
TEST_F(DeviceTable, ZeroingBeforeStartAndOnSystemScreens) {
    ASSERT_EQ(reg(device(0xA6, 0), {.bytes = 4, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 50), {.bytes = 2, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 70), {.bytes = 2}), OK);
    struct Case {
        bool started;
        uint16_t screen;
        bool internal_zero, kept_zero, plain_zero;
    };
    // The last three cases mark the span of system screens: 0xE500 and 0xE513 still zero the
    // screen's range, 0xE514 no longer does.
    const Case cases[] = {
        {true, 1, false, false, false},
        {false, 1, false, true, true},     // before the start every PLC range
        {true, 0xE500, false, false, true},
        {true, 0xE513, false, false, true},
        {true, 0xE514, false, false, false},
    };
    for (const Case& c : cases) {
        world.started = c.started;
        curr_screen.screen_no = c.screen;
        // Filled anew for each case, since zeros left by the case before would look like zeroing
        // by this one.
        std::memset(values(), 0x77, 64);
        ASSERT_EQ(create_device_table(), OK);
        auto r = rows();
        ASSERT_EQ(r.size(), 3u);
        auto zeroed = [](const READ_DEVICE_ROW& row, int spare) {
            for (uint8_t* p = row.bgn_ptr; p <= row.end_ptr + spare; ++p)
                if (*p != 0) return false;
            return true;
        };
        EXPECT_EQ(zeroed(r[0], 0), c.internal_zero) << c.screen;
        EXPECT_EQ(zeroed(r[1], 0), c.kept_zero) << c.screen;
        EXPECT_EQ(zeroed(r[2], 0), c.plain_zero) << c.screen;
    }
}

// Internal bytes are 0 and 1. D 70 has 2 and 3 with spares 4 to 6, D 80 has 7 and 8 with spares 9
// to 11, so zeroing must end before byte 12.
TEST_F(DeviceTable, SpareBytesAreZeroedWithTheRange) {
    ASSERT_EQ(reg(device(0xA6, 0), {.bytes = 2, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 70), {.bytes = 2}), OK);
    ASSERT_EQ(reg(device(D, 80), {.bytes = 2}), OK);
    plc_driver_info[0] = nullptr;  // no driver: three spares after each PLC range
    world.started = false;
    std::memset(values(), 0x77, 32);
    ASSERT_EQ(create_device_table(), OK);
    auto r = rows();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(value_offset(r[1]), 2);
    EXPECT_EQ(value_offset(r[2]), 7);
    for (int i = 2; i < 12; ++i) EXPECT_EQ(values()[i], 0) << i;
    EXPECT_EQ(values()[12], 0x77);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(values()[i], 0x77) << i;  // internal values stay
}

TEST_F(DeviceTable, InternalLayoutDoesNotDependOnTheDriver) {
    // The internal values are the backup memory's byte layout: the same
    // offsets with and without an active driver or its word order.
    ASSERT_EQ(reg(device(0xA2, 0), {.bytes = 512, .watching = true}), OK);
    ASSERT_EQ(reg(device(0xA6, 0), {.bytes = 4096, .watching = true}), OK);
    ASSERT_EQ(reg(device(0xAE, 0), {.bytes = 2 * 82, .watching = true}), OK);
    ASSERT_EQ(reg(device(0xAF, 0), {.bytes = 2 * 702, .watching = true}), OK);
    // The three turns are plain word order, swapped word order and no driver. The last two would
    // add spares after a PLC range.
    for (int c = 0; c < 3; ++c) {
        caps[0].word_order = c == 1 ? 1 : 0;
        load_fake_driver(0);
        if (c == 2) plc_driver_info[0] = nullptr;
        ASSERT_EQ(create_device_table(), OK);
        auto r = rows();
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(value_offset(r[1]), 512) << c;
        EXPECT_EQ(value_offset(r[2]), 512 + 4096) << c;
        EXPECT_EQ(value_offset(r[3]), 512 + 4096 + 164) << c;
    }
}

// The value and flag areas are made too small in turn, so each message can be tied to its own
// limit.
TEST_F(DeviceTable, FullValueAndFlagAreasFailWithTheirMessage) {
    set_area_length(15, 10);
    ASSERT_EQ(reg(device(D, 0), {.bytes = 10}), OK);  // fits exactly
    ASSERT_EQ(reg(device(D, 50), {.bytes = 2}), OK);
    testing::internal::CaptureStdout();
    EXPECT_EQ(create_device_table(), NG);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("error : DEVICE_VALUE is full !"), std::string::npos);
    EXPECT_EQ(rows().size(), 1u);  // the rows written so far stay

    // The value area gets its full length back first. Then 5 flags suffice for the 5 words of D 0,
    // and D 50 needs a sixth.
    set_area_length(15, AREA_DEVICE_VALUE_LEN);
    set_area_length(16, 5);
    ASSERT_EQ(reg(device(D, 0), {.bytes = 10}), OK);
    ASSERT_EQ(reg(device(D, 50), {.bytes = 2}), OK);
    testing::internal::CaptureStdout();
    EXPECT_EQ(create_device_table(), NG);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("error : DEVICE_FLAG is full !"), std::string::npos);
}

// The end row needs a place too, so a third range fails even though its own row would fit. Unlike
// a full value or flag area, this prints nothing.
TEST_F(DeviceTable, TheLastRowOfTheAreaIsTheEndRow) {
    // Room for three rows: two ranges and the end row.
    set_area_length(19, 3 * static_cast<int32_t>(sizeof(READ_DEVICE_ROW)));
    ASSERT_EQ(reg(device(D, 0)), OK);
    ASSERT_EQ(reg(device(D, 10)), OK);
    EXPECT_EQ(create_device_table(), OK);
    ASSERT_EQ(reg(device(D, 20)), OK);
    testing::internal::CaptureStdout();
    EXPECT_EQ(create_device_table(), NG);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DeviceTable, ChangeFlagsClearAndInit) {
    std::memset(flags(), 3, AREA_CHANGE_FLAG_LEN);
    clear_device_changed();
    for (int i = 0; i < AREA_CHANGE_FLAG_LEN; ++i) ASSERT_EQ(flags()[i], 0) << i;
    init_device_changed();
    for (int i = 0; i < AREA_CHANGE_FLAG_LEN; ++i) ASSERT_EQ(flags()[i], 0x11) << i;
    // The flags hold 0x11 at this point, so the zeros read next can only come from the binding.
    init_read_device();  // binding clears them too
    EXPECT_EQ(flags()[0], 0);
    EXPECT_EQ(flags()[AREA_CHANGE_FLAG_LEN - 1], 0);
}
