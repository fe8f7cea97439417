// The read request table: cutting by frame size, the six sections, value
// windows, the index rule, request texts and the table's limits.
#include "fixture.h"

#include "compiler/make_scantable_data_main.h"
#include "kernel/machine_info.h"
#include "logging/data_logging.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"

using namespace devtest;

namespace {


class ReadDenbun : public DevTableTest {
protected:
    // Needs a built device table: the walk stops at the row of type DEVTBL_END_TYPE, which is not
    // returned.
    std::vector<READ_DEVICE_ROW*> table_rows() {
        std::vector<READ_DEVICE_ROW*> v;
        for (READ_DEVICE_ROW* r = get_device_table_address(); r->dev_type != DEVTBL_END_TYPE; ++r) v.push_back(r);
        return v;
    }
    READ_DEVICE_ROW* row_at(uint32_t first) {
        for (READ_DEVICE_ROW* r : table_rows())
            if (r->bgn_addr == first) return r;
        return nullptr;
    }
};

// One expected request. dev_len is the bytes it reads itself; total_len is the bytes from its
// start to the end of the whole range, so it shrinks from request to request.
struct Cut {
    uint32_t first, last;
    uint16_t dev_len, total_len;
};

}  // namespace

// A frame of 26 words carries 52 bytes, so 60 words (120 bytes) are cut into 52, 52 and 16, with
// 120, 68 and 16 bytes left at each start. Double words go by eight per request, 32 bytes,
// although 52 bytes would hold more: 20 of them give 32, 32 and 16. Byte devices count one byte
// each, so the first request covers 52 addresses, 100 to 151.
TEST_F(ReadDenbun, RangesAreCutByTheFrameOfTheirAccessSize) {
    struct Case {
        const char* what;
        uint8_t type;
        int8_t size;
        uint32_t devices;
        uint8_t words_per_frame;
        std::vector<Cut> want;
    };
    const Case cases[] = {
        {"60 words", 0x26, 2, 60, 26, {{100, 125, 52, 120}, {126, 151, 52, 68}, {152, 159, 16, 16}}},
        {"52 words", 0x26, 2, 52, 26, {{100, 125, 52, 104}, {126, 151, 52, 52}}},
        {"26 words", 0x26, 2, 26, 26, {{100, 125, 52, 52}}},
        {"20 double words", 0x66, 4, 20, 26, {{100, 107, 32, 80}, {108, 115, 32, 48}, {116, 119, 16, 16}}},
        {"60 bytes", 0x46, 1, 60, 26, {{100, 151, 52, 60}, {152, 159, 8, 8}}},
        {"one bit", 0x05, 0, 1, 26, {{100, 100, 1, 1}}},
        {"20 words, frame 0 means 8", 0x26, 2, 20, 0, {{100, 107, 16, 40}, {108, 115, 16, 24}, {116, 119, 8, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit is set before the driver is loaded, because loading puts the driver in place
        // with the caps of its slot. The rebind then drops the entry of the previous case.
        caps[0].words_per_frame = c.words_per_frame;
        load_fake_driver(0);
        rebind();
        // Registered as plain words first, whatever the case is; the entry is then rewritten to
        // the type under test.
        ASSERT_EQ(reg(device(D, 100), {.bytes = static_cast<int32_t>(2 * c.devices)}), OK);
        // The access size of a range comes from the list entry.
        DEVICE_WORK* w = get_device_work_address(DEVWORK_SORT_TABLE);
        w->dev_type = c.type;
        w->dev_size = c.size;
        // The last address counts devices of the new size, not words: 20 double words from 100 end
        // at 119. This has to happen before create_read_denbun, which builds from the list.
        w->end_addr = c.size == 0 ? 100 : 100 + c.devices - 1;
        ASSERT_EQ(create_read_denbun(), OK);
        auto local = section(dentbl_local, dentbl_index);
        ASSERT_EQ(local.size(), c.want.size());
        for (size_t k = 0; k < local.size(); ++k) {
            const READ_DEVICE_ROW& t = local[k]->dev_tbl;
            EXPECT_EQ(t.bgn_addr, c.want[k].first) << k;
            EXPECT_EQ(t.end_addr, c.want[k].last) << k;
            EXPECT_EQ(t.dev_len, c.want[k].dev_len) << k;
            EXPECT_EQ(t.total_len, c.want[k].total_len) << k;
            EXPECT_EQ(t.dev_type, c.type);
            // The window ends are inclusive, hence the + 1 in the next check: a 52-byte request
            // ends at its start plus 51.
            EXPECT_EQ(t.dev_size, c.size);
            // Each request's main window is its own slice of the one row.
            EXPECT_EQ(t.end_ptr - t.bgn_ptr + 1, t.dev_len) << k;
            if (k > 0) {
                EXPECT_EQ(t.bgn_ptr, local[k - 1]->dev_tbl.end_ptr + 1) << k;
            }
        }
    }
}

// Three builds over the same registrations. The first two stop after the internal entry, once
// because of the run mode and once because slot 0 has no driver; a null dentbl_global tells that
// the PLC sections are not built. The third build adds them behind the internal section.
TEST_F(ReadDenbun, OnlyTheInternalSectionBeforeTheRunStartsOrWithoutDriver) {
    ASSERT_EQ(reg(device(0xA6, 0), {.bytes = 8, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 10), {.watching = true}), OK);
    ASSERT_EQ(reg(device(D, 20)), OK);

    machine_info.run_mode = RUNMODE_INITIAL;
    ASSERT_EQ(create_read_denbun(), OK);
    ASSERT_NE(dentbl_hmx, nullptr);
    EXPECT_EQ(dentbl_end - dentbl_hmx, 1);
    EXPECT_EQ(dentbl_hmx->dev_tbl.dev_type, 0xA6);
    // Internal devices get no request text, as there is no PLC to ask.
    EXPECT_EQ(dentbl_hmx->req_msg.len, 0);
    EXPECT_EQ(dentbl_global, nullptr);
    EXPECT_EQ(rdden_max, 0);

    machine_info.run_mode = RUNMODE_REGULAR;
    plc_driver_info[0] = nullptr;
    ASSERT_EQ(create_read_denbun(), OK);
    EXPECT_EQ(dentbl_global, nullptr);
    EXPECT_EQ(rdden_max, 0);

    load_fake_driver(0);
    // Remembered to show that the later build leaves the internal section where it was and appends
    // right after it.
    READ_DENBUN* hmx = dentbl_hmx;
    ASSERT_EQ(create_read_denbun(), OK);
    EXPECT_EQ(dentbl_hmx, hmx);
    EXPECT_EQ(dentbl_log_high, hmx + 1);
    // The internal entry is not counted: the two are the watched D 10 and the screen's D 20.
    EXPECT_EQ(rdden_max, 2);
    EXPECT_EQ(dentbl_next, dentbl_global);
}

// The sections lie in one array in the order internal, high-speed logging, global, local, index
// and basic. Each one ends where the next begins, so an empty section has two equal borders.
TEST_F(ReadDenbun, SixSections) {
    ASSERT_EQ(reg(device(0xA6, 0), {.bytes = 8, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 1000), {.bytes = 4, .watching = true, .logging = true, .area = 2}), OK);
    // Starts right after D 1000..1001, so nothing but the different logging area keeps the two
    // apart.
    ASSERT_EQ(reg(device(D, 1002), {.bytes = 4, .watching = true, .logging = true, .area = 5}), OK);
    ASSERT_EQ(reg(device(D, 200), {.bytes = 6, .watching = true}), OK);
    // The mark is used up by the next accepted registration, so it covers D 300 and not D 400.
    start_basic_device();
    ASSERT_EQ(reg(device(D, 300), {.bytes = 4, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 400), {.bytes = 4}), OK);
    ASSERT_EQ(reg(device(D, 500), {.bytes = 2, .index = true, .rddbn = 0}), OK);
    ASSERT_EQ(create_read_denbun(), OK);

    auto first_addrs = [](READ_DENBUN* from, READ_DENBUN* to) {
        std::vector<uint32_t> v;
        for (READ_DENBUN* d : section(from, to)) v.push_back(d->dev_tbl.bgn_addr);
        return v;
    };
    using V = std::vector<uint32_t>;
    EXPECT_EQ(first_addrs(dentbl_hmx, dentbl_log_high), (V{0}));
    EXPECT_EQ(first_addrs(dentbl_log_high, dentbl_global), (V{1000, 1002}));  // areas never share a request
    EXPECT_EQ(dentbl_end_high, dentbl_global);
    // These arrays are indexed by logging area number and give each area its own part of the
    // section; an area without entries stays null.
    EXPECT_EQ(dentbl_log_highs[2], dentbl_log_high);
    EXPECT_EQ(dentbl_end_highs[2], dentbl_log_high + 1);
    EXPECT_EQ(dentbl_log_highs[5], dentbl_log_high + 1);
    EXPECT_EQ(dentbl_end_highs[5], dentbl_log_high + 2);
    EXPECT_EQ(dentbl_log_highs[0], nullptr);
    EXPECT_EQ(first_addrs(dentbl_global, dentbl_local), (V{200, 1000, 1002}));  // the basic device is not global
    EXPECT_EQ(first_addrs(dentbl_local, dentbl_index), (V{400}));
    EXPECT_EQ(first_addrs(dentbl_index, dentbl_basic), (V{500}));
    EXPECT_EQ(first_addrs(dentbl_basic, dentbl_end), (V{300}));
    // Three global, one local, one index and one basic request. The high-speed entries are left
    // out of the count, although the same devices appear again in the global section.
    EXPECT_EQ(rdden_max, 6);
    EXPECT_EQ(dentbl_next, dentbl_global);
    // A length in bytes over all sections, the internal one included: here nine entries, against
    // the six counted above.
    EXPECT_EQ(read_denbun_length, (dentbl_end - dentbl_hmx) * static_cast<int32_t>(sizeof(READ_DENBUN)));
    EXPECT_EQ(IndexRefdevReadingNo, -1);
    for (READ_DENBUN* d : section(dentbl_log_high, dentbl_end)) {
        EXPECT_GT(d->req_msg.len, 0);
        EXPECT_EQ(d->res_msg.len, 0);
    }
    EXPECT_EQ(req_text(dentbl_local), "B26 400-401 n4 u0");
}

// The global section survives a screen change in place, with its answers emptied. Local, index and
// basic are built again behind it from the new screen's registrations.
TEST_F(ReadDenbun, ScreenChangeRebuildsOnlyTheLastThreeSections) {
    ASSERT_EQ(reg(device(D, 200), {.bytes = 6, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 400), {.bytes = 4}), OK);
    ASSERT_EQ(create_read_denbun(), OK);
    READ_DENBUN* global = dentbl_global;
    READ_DENBUN* local = dentbl_local;
    // Pretended answers, so that the clearing below has something to remove.
    for (READ_DENBUN* d : section(dentbl_global, dentbl_end)) d->res_msg.len = 3;

    clear_read_denbun();
    // The unwatched D 400 has left the work list; the watched D 200 stays.
    EXPECT_EQ(get_device_work_count(), 1);
    EXPECT_EQ(dentbl_global->res_msg.len, 0);
    ASSERT_EQ(reg(device(D, 600), {.bytes = 8}), OK);
    ASSERT_EQ(reg(device(D, 700), {.bytes = 2}), OK);
    ASSERT_EQ(create_read_denbun(), OK);
    EXPECT_EQ(dentbl_global, global);
    EXPECT_EQ(dentbl_local, local);
    ASSERT_EQ(dentbl_index - dentbl_local, 2);
    EXPECT_EQ(dentbl_local[0].dev_tbl.bgn_addr, 700u);  // single words before double-word lengths
    EXPECT_EQ(dentbl_local[1].dev_tbl.bgn_addr, 600u);
    // One kept global request and the two new local ones.
    EXPECT_EQ(rdden_max, 3);
}

// Sets the cursor, the flags, the counters and the outside pointers to values they do not have
// after a clear, so that each check below proves a reset.
TEST_F(ReadDenbun, ClearForgetsCyclicAnswersAndResetsTheCursor) {
    ASSERT_EQ(reg(device(0xA6, 0), {.bytes = 8, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 200), {.watching = true}), OK);
    ASSERT_EQ(create_read_denbun(), OK);
    for (READ_DENBUN* d : section(dentbl_hmx, dentbl_end)) d->res_msg.len = 5;
    dentbl_curr = dentbl_global;
    dentbl_back = dentbl_global;
    rdden_ing = rdden_received = TRUE;
    rdden_cnt = 3;
    written_device_cnt = 2;
    // Stands for a caller's result variable. The clear must let go of its address, or a later
    // answer could be written through a stale pointer.
    uint32_t result = 0;
    refer_dev.set_val = &result;
    // Line graphs and markings point straight at table entries. These pointers have to go with the
    // answers, since the entries may describe other devices after the next build.
    linegraph_marking[2] = dentbl_global;
    marking_setting[0].marking = dentbl_global;
    EXPECT_FALSE(is_invalid_denbun_table());

    clear_denbun_table();
    EXPECT_EQ(dentbl_hmx->res_msg.len, 5);  // the internal section keeps its answers
    EXPECT_EQ(dentbl_global->res_msg.len, 0);
    EXPECT_EQ(dentbl_global->res_msg.msg[0], 0);
    EXPECT_EQ(dentbl_curr, DENTBL_START_CYCLE);
    // The start value is a marker and not an entry, which is why the table now counts as invalid;
    // a new build sets dentbl_next to a real entry again.
    EXPECT_EQ(dentbl_next, DENTBL_START_CYCLE);
    EXPECT_EQ(dentbl_back, DENTBL_NO_ENTRY);
    EXPECT_TRUE(is_invalid_denbun_table());
    EXPECT_EQ(rdden_max, 0);
    EXPECT_FALSE(rdden_ing);
    EXPECT_FALSE(rdden_received);
    EXPECT_EQ(rdden_cnt, -2);
    EXPECT_EQ(written_device_cnt, 0);
    EXPECT_EQ(refer_dev.set_val, nullptr);
    EXPECT_EQ(linegraph_marking[2], nullptr);
    EXPECT_EQ(marking_setting[0].marking, nullptr);
}

// Unlike clear_denbun_table, the init drops the section borders as well, so the next build starts
// from nothing. The work list is not touched by it.
TEST_F(ReadDenbun, InitMarksEverySectionUnbuilt) {
    ASSERT_EQ(reg(device(D, 200), {.watching = true}), OK);
    ASSERT_EQ(create_read_denbun(), OK);
    // Values that differ from the ones checked below, so a field the init skipped would show.
    basic_reading = BASIC_DONE;
    link_reading = TRUE;
    UseIndexReference = UseIndexReferenceMoni = TRUE;
    IndexRefdevSerialNo = 4;
    is_chgscr_need_check_comeback_plc = FALSE;
    init_read_denbun();
    for (READ_DENBUN* p : {dentbl_hmx, dentbl_log_high, dentbl_end_high, dentbl_global, dentbl_local, dentbl_index,
                           dentbl_basic, dentbl_end})
        EXPECT_EQ(p, nullptr);
    EXPECT_EQ(basic_reading, BASIC_INVALID);
    EXPECT_FALSE(link_reading);
    EXPECT_FALSE(UseIndexReference);
    EXPECT_FALSE(UseIndexReferenceMoni);
    EXPECT_EQ(IndexRefdevSerialNo, -1);
    EXPECT_TRUE(is_chgscr_need_check_comeback_plc);
    // The limit is kept in bytes, the length of the area, and not as a number of entries.
    EXPECT_EQ(read_denbun_max, AREA_READ_DENBUN_LEN);
    EXPECT_EQ(get_device_work_count(), 1);  // the kept registration stays
}

// While high-speed logging samples, the cycle begins at the logging entries instead of the global
// section. The mode must be set before the build, which chooses the first entry.
TEST_F(ReadDenbun, SamplingStartsTheCycleInTheHighSpeedSection) {
    ASSERT_EQ(reg(device(D, 1000), {.bytes = 4, .watching = true, .logging = true, .area = 0}), OK);
    data_logging_high_mode_status = HIGH_MODE_SAMPLING;
    ASSERT_EQ(create_read_denbun(), OK);
    EXPECT_EQ(dentbl_next, dentbl_log_high);
}

// A screen device that overlaps kept ones has two places for its value: inside the kept row and in
// its own row. Its request carries a window for both, so one answer can serve both rows.
TEST_F(ReadDenbun, KeptRowIsTheMainWindowTheScreenRowTheSecond) {
    ASSERT_EQ(reg(device(D, 50), {.bytes = 6, .watching = true}), OK);
    // D 50..52 and D 53..55 adjoin and become one row of six words, with 12 value bytes and six
    // change flags.
    ASSERT_EQ(reg(device(D, 53), {.bytes = 6, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 52), {.bytes = 6}), OK);  // not inside either kept entry
    ASSERT_EQ(create_read_denbun(), OK);
    auto rows = table_rows();
    ASSERT_EQ(rows.size(), 2u);
    READ_DEVICE_ROW* kept = rows[0];
    READ_DEVICE_ROW* own = rows[1];
    ASSERT_EQ(kept->bgn_addr, 50u);
    ASSERT_EQ(kept->end_addr, 55u);
    ASSERT_EQ(own->bgn_addr, 52u);

    // Global: the two kept entries merge into one request over the kept row.
    ASSERT_EQ(dentbl_local - dentbl_global, 1);
    EXPECT_EQ(dentbl_global->dev_tbl.bgn_ptr, kept->bgn_ptr);
    EXPECT_EQ(dentbl_global->dev_local.bgn_ptr, nullptr);
    // Local: main window inside the kept row, second over its own row.
    ASSERT_EQ(dentbl_index - dentbl_local, 1);
    const READ_DENBUN* l = dentbl_local;
    // D 52 is two words into the kept row, so the window starts at byte 4 and its six bytes end at
    // byte 9. Flags go by word: 2 to 4.
    EXPECT_EQ(l->dev_tbl.bgn_ptr, kept->bgn_ptr + 4);
    EXPECT_EQ(l->dev_tbl.end_ptr, kept->bgn_ptr + 9);
    EXPECT_EQ(l->dev_tbl.bgn_chg, kept->bgn_chg + 2);
    EXPECT_EQ(l->dev_tbl.end_chg, kept->bgn_chg + 4);
    EXPECT_EQ(l->dev_local.bgn_ptr, own->bgn_ptr);
    EXPECT_EQ(l->dev_local.end_ptr, own->end_ptr);
    EXPECT_EQ(l->dev_local.bgn_chg, own->bgn_chg);
    EXPECT_EQ(l->dev_local.end_chg, own->end_chg);
}

// With no index parts on the screen, the basic request takes the index row of the same devices as
// its second window. With such parts it must not, because an index row's address can then move
// away from the device that the basic request reads.
TEST_F(ReadDenbun, NoSecondWindowFromIndexRowsWhileTheScreenHasIndexParts) {
    for (int16_t parts : {0, 1}) {
        // Empties the list, so both rounds register the same devices from the start.
        rebind();
        ASSERT_EQ(reg(device(D, 50), {.bytes = 6, .watching = true}), OK);
        ASSERT_EQ(reg(device(D, 53), {.bytes = 6, .watching = true}), OK);
        start_basic_device();
        ASSERT_EQ(reg(device(D, 52), {.bytes = 6, .watching = true}), OK);
        ASSERT_EQ(reg(device(D, 52), {.bytes = 6, .index = true, .rddbn = 0}), OK);
        // Set before the build, which decides about the second window.
        No_Datapart_UseIndexRef = parts;
        ASSERT_EQ(create_read_denbun(), OK);
        ASSERT_EQ(dentbl_end - dentbl_basic, 1);
        const READ_DENBUN* b = dentbl_basic;
        // The row starts at D 50, so D 52 lies four bytes in, in both rounds.
        EXPECT_EQ(b->dev_tbl.bgn_ptr, get_device_table_address()->bgn_ptr + 4);
        if (parts == 0) {
            EXPECT_EQ(b->dev_local.bgn_ptr, p_IndexBgnAddr->bgn_ptr);
        } else {
            EXPECT_EQ(b->dev_local.bgn_ptr, nullptr);
        }
    }
}

#ifndef PLC_IFACE_OLD
// Same type, address and station number, but in slots 0 and 1. The windows have to be matched by
// slot too, or the answer of one PLC would land in the values of the other.
TEST_F(ReadDenbun, StationsWithOneUnitNumberNeverShareAWindow) {
    load_fake_driver(1);
    ASSERT_EQ(reg(device(D, 100, 0, 3), {.bytes = 4}), OK);
    ASSERT_EQ(reg(device(D, 100, 1, 3), {.bytes = 4}), OK);
    ASSERT_EQ(create_read_denbun(), OK);
    auto rows = table_rows();
    ASSERT_EQ(rows.size(), 2u);
    auto local = section(dentbl_local, dentbl_index);
    ASSERT_EQ(local.size(), 2u);
    for (READ_DENBUN* d : local) {
        // Pairs request and row by model_index, so the test does not depend on the order of
        // either.
        READ_DEVICE_ROW* own = rows[0]->model_index == d->dev_tbl.model_index ? rows[0] : rows[1];
        EXPECT_EQ(d->dev_tbl.bgn_ptr, own->bgn_ptr);
        EXPECT_EQ(d->dev_tbl.bgn_chg, own->bgn_chg);
        EXPECT_EQ(d->dev_local.bgn_ptr, nullptr);
    }
}

// The letter in the request text tells which record layout the driver was handed. It depends on
// both the slot and q6: slot 0 changes from B to A, slot 3 from D to C.
TEST_F(ReadDenbun, EachSlotGetsTheLayoutItsDriverTakes) {
    load_fake_driver(3);
    ASSERT_EQ(reg(device(D, 100, 0, 1)), OK);
    ASSERT_EQ(reg(device(D, 100, 3, 1)), OK);
    for (uint16_t q6 : {0, 1}) {
        caps[0].q6 = caps[3].q6 = q6;
        ASSERT_EQ(create_read_denbun(), OK);
        auto local = section(dentbl_local, dentbl_index);
        ASSERT_EQ(local.size(), 2u);
        // Swaps two pointers in the test's own vector; the request table keeps its order.
        if (local[0]->dev_tbl.model_index != 0) std::swap(local[0], local[1]);
        EXPECT_EQ(req_text(local[0]), q6 ? "A26 100-100 n2 u1" : "B26 100-100 n2 u1");
        EXPECT_EQ(req_text(local[1]), q6 ? "C26 100-100 n2 u1" : "D26 100-100 n2 u1");
    }
}
#else
// Here the flag and the driver's q6 change together, and the rebuilt request text shows the layout
// in use: B first, then A.
TEST_F(ReadDenbun, TheActiveDriverGetsTheLayoutItTakes) {
    ASSERT_EQ(reg(device(D, 100, 0, 1)), OK);
    for (BOOL newer : {FALSE, TRUE}) {
        is_device_table_new = newer;
        caps[0].q6 = newer;
        ASSERT_EQ(create_read_denbun(), OK);
        EXPECT_EQ(req_text(dentbl_local), newer ? "A26 100-100 n2 u1" : "B26 100-100 n2 u1");
    }
}
#endif

// The section follows the index numbers, not the order of registration: the 30 words of index 0
// come first, as D 500..525 and D 526..529, then index 1.
TEST_F(ReadDenbun, IndexRequestsTakeTheHeadAndTailOfTheirRow) {
    ASSERT_EQ(reg(device(D, 700), {.bytes = 4, .index = true, .rddbn = 1}), OK);
    ASSERT_EQ(reg(device(D, 500), {.bytes = 60, .index = true, .rddbn = 0}), OK);  // 30 words: 26 + 4
    ASSERT_EQ(create_read_denbun(), OK);
    auto index = section(dentbl_index, dentbl_basic);
    ASSERT_EQ(index.size(), 3u);
    READ_DEVICE_ROW* big = get_device_table_address_for_index(0);
    READ_DEVICE_ROW* small = get_device_table_address_for_index(1);
    ASSERT_EQ(big->bgn_addr, 500u);
    ASSERT_EQ(small->bgn_addr, 700u);

    EXPECT_EQ(index[0]->dev_tbl.bgn_addr, 500u);
    EXPECT_EQ(index[0]->dev_tbl.bgn_ptr, big->bgn_ptr);
    // The head covers 26 words, so it ends at byte 51 and flag 25 of the row.
    EXPECT_EQ(index[0]->dev_tbl.end_ptr, big->bgn_ptr + 51);
    EXPECT_EQ(index[0]->dev_tbl.bgn_chg, big->bgn_chg);
    EXPECT_EQ(index[0]->dev_tbl.end_chg, big->bgn_chg + 25);
    EXPECT_EQ(index[1]->dev_tbl.bgn_addr, 526u);
    EXPECT_EQ(index[1]->dev_tbl.end_ptr, big->end_ptr);
    // The tail is measured back from the end of the row: four words are eight bytes and four
    // flags, so it starts 7 bytes and 3 flags before the inclusive ends.
    EXPECT_EQ(index[1]->dev_tbl.bgn_ptr, big->end_ptr - 7);
    EXPECT_EQ(index[1]->dev_tbl.end_chg, big->end_chg);
    EXPECT_EQ(index[1]->dev_tbl.bgn_chg, big->end_chg - 3);
    EXPECT_EQ(index[2]->dev_tbl.bgn_ptr, small->bgn_ptr);
    EXPECT_EQ(index[2]->dev_tbl.end_ptr, small->end_ptr);
    for (READ_DENBUN* d : index) EXPECT_EQ(d->dev_local.bgn_ptr, nullptr);
}

// With one word per frame, a range needs as many entries as it has words, so 1600 words fill the
// table exactly and 1601 overflow it. The overflow refuses the whole build and leaves no requests
// to cycle through.
TEST_F(ReadDenbun, TheTableHoldsSixteenHundredEntries) {
    caps[0].words_per_frame = 1;
    load_fake_driver(0);
    ASSERT_EQ(reg(device(D, 0), {.bytes = 2 * 1600}), OK);
    ASSERT_EQ(create_read_denbun(), OK);
    EXPECT_EQ(rdden_max, 1600);

    rebind();
    ASSERT_EQ(reg(device(D, 0), {.bytes = 2 * 1601}), OK);
    // Captured to check that the refusal prints nothing.
    testing::internal::CaptureStdout();
    EXPECT_EQ(create_read_denbun(), NG);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(rdden_max, 0);
}

// The change-flag area is cut to one byte, too little for the two words registered, so the device
// table cannot be built. The build must stop there, since the request windows point into that
// table's rows.
TEST_F(ReadDenbun, AFailedDeviceTableFailsBeforeAnySection) {
    // Comes before the registration, because resizing binds the tables again and empties the work
    // list.
    set_area_length(16, 1);
    ASSERT_EQ(reg(device(D, 0), {.bytes = 4}), OK);
    testing::internal::CaptureStdout();
    EXPECT_EQ(create_read_denbun(), NG);
    // Ends the capture and drops the text; what is printed here is not part of the check.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dentbl_hmx, nullptr);
}
