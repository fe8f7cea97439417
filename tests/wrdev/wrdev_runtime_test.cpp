// Write-device rows at run time: when a row writes, on which screens, and
// the arithmetic of its write.
#include "compiler/writedevice_to_scantable.h"
#include "scan/scan_wrdev.h"
#include "scansupport/scan_entries.h"
#include "wrdev_fixture.h"

namespace {

using RowRun = WrdevTest;

// Counts over the whole record of writes, which walk() does not clear, so the result is a running
// total since the test last emptied scan_fakes.writes.
size_t writes_to(const PLC_DEVICE& dev) {
    size_t n = 0;
    for (const DeviceWrite& w : scan_fakes.writes)
        if (same_device(w.dev, dev)) ++n;
    return n;
}

// Follows one row through its edges: true during start-up (no write), true in regular mode (first
// write), still true (none), false (none), true again (second write).
TEST_F(RowRun, AGlobalRowWritesOnceEachTimeItsConditionBecomesTrueAfterStartUpWrites) {
    WdRow r;
    r.cond1 = true;
    r.c1.code = 0x00;
    r.c1.dev = wd_dev(TEST_BIT_TYPE, 5);
    r.code = 0x04;
    r.operands = wd_ops_word(wd_dev(TEST_WORD_TYPE, 200), 7);
    ASSERT_EQ(WritedeviceToScantable(place(wrdev_file({r})), -1, 1, 1), 0);
    const PLC_DEVICE bit = wd_plc(TEST_BIT_TYPE, 5), d200 = wd_plc(TEST_WORD_TYPE, 200);

    // The initial values are being written: the row waits.
    machine_info.run_mode = RUNMODE_WRITE_INIT_DEVICE;
    // The bit is already 1 while the row has to wait. The two walks must not use up that edge,
    // because the first walk in regular mode is still expected to write without a new change of
    // the bit.
    scan_fakes.cache.set(bit, 1);
    walk();
    walk();
    EXPECT_TRUE(scan_fakes.writes.empty());

    machine_info.run_mode = RUNMODE_REGULAR;
    walk();
    ASSERT_EQ(scan_fakes.writes.size(), 1u);
    EXPECT_TRUE(same_device(scan_fakes.writes[0].dev, d200));
    EXPECT_EQ(scan_fakes.writes[0].bytes, 2);
    // The constant goes out as a 16-bit value with the low byte first: 7 becomes {7, 0}.
    EXPECT_EQ(scan_fakes.writes[0].value, (std::vector<uint8_t>{7, 0}));

    // Staying true writes nothing more.
    walk();
    // Storing 1 over 1 is no new edge, so the count has to stay at 1.
    scan_fakes.cache.set(bit, 1);
    walk();
    EXPECT_EQ(writes_to(d200), 1u);

    // 1 -> 0 -> 1 writes again.
    scan_fakes.cache.set(bit, 0);
    // The row needs a walk while the bit is 0 to see its condition false. Setting 0 and then 1
    // without a walk between would leave it nothing to notice.
    walk();
    EXPECT_EQ(writes_to(d200), 1u);
    scan_fakes.cache.set(bit, 1);
    walk();
    EXPECT_EQ(writes_to(d200), 2u);
}

TEST_F(RowRun, AScreenRowActsOnItsScreenAndOnKeyboardAndLoginScreensOpenedFromIt) {
    // Screen 5 is the last user screen loaded.
    wsf::ScreenFile screen5(5, kWdForm);
    // The screen file has to be in place before load_scantable(5) runs, which must then report 5
    // as the last screen.
    scan_fakes.screens[5] = place(screen5.bytes());
    WdRow r;
    r.basespec = 1;
    r.screen = 5;
    r.code = 0x00;
    r.operands = wd_ops_dev(wd_dev(TEST_BIT_TYPE, 10));
    scan_fakes.wrdev_file = place(wrdev_file({r}));
    ASSERT_EQ(load_scantable(5), 0);
    ASSERT_EQ(get_scan_last_screen(), 5);
    // Read once for the whole case loop: the table is not loaded again, and the offsets found here
    // serve to reset its entries in place.
    const std::vector<ScanEntry> rows = read_scan_table();

    struct Case {
        uint16_t screen;
        bool writes;
    };
    // Accepted and refused system numbers lie close together: 0xE40F writes but 0xE500 does not,
    // 0xF7FF writes but 0xF9FF does not.
    const Case cases[] = {
        {5, true}, {0xF0FF, true}, {0xF7FF, true}, {0xE400, true}, {0xE40F, true},
        {6, false}, {0xE104, false}, {0xF9FF, false}, {0xE500, false},
    };
    for (const Case& c : cases) {
        // A fresh chain: its condition bits cleared and the gates ready.
        for (const ScanEntry& e : rows) {
            // The reset goes through the offset into the table itself, since that is what the next
            // walk reads. A row without conditions fires once, so without the reset a later
            // accepted screen would show no write.
            uchar* p = scan_at(e.offset);
            if (e.func_code == FUNC_WDEVICE_CHECK) p[offsetof(WDEVICE_CHECK_NOSCREEN, Flag_Condition)] = 0;
            if (e.func_code == FUNC_WDEVICE_CONDITION1 || e.func_code == FUNC_WDEVICE_CONDITION2) set_scan_active(p);
        }
        scan_fakes.writes.clear();
        // Just the current number changes here; the table still belongs to screen 5.
        curr_screen.screen_no = c.screen;
        walk();
        EXPECT_EQ(scan_fakes.writes.size(), c.writes ? 1u : 0u) << std::hex << c.screen;
    }
}

TEST_F(RowRun, AScreenVisitedAgainThroughASystemScreenKeepsItsRowsOnce) {
    wsf::ScreenFile screen5(5, kWdForm);
    scan_fakes.screens[5] = place(screen5.bytes());
    WdRow r;
    r.basespec = 1;
    r.screen = 5;
    r.code = 0x00;
    r.operands = wd_ops_dev(wd_dev(TEST_BIT_TYPE, 10));
    scan_fakes.wrdev_file = place(wrdev_file({r}));
    ASSERT_EQ(load_scantable(5), 0);
    // The result is not checked: this load merely has to come between the two loads of screen 5.
    load_scantable(0xE000);
    ASSERT_EQ(load_scantable(5), 0);
    // The row contributes one check entry, so a row added a second time on the return to screen 5
    // would give 2.
    size_t checks = 0;
    for (const ScanEntry& e : read_scan_table())
        if (e.func_code == FUNC_WDEVICE_CHECK) ++checks;
    EXPECT_EQ(checks, 1u);
}

TEST_F(RowRun, AMomentaryScreenRowIsReleasedWhenMomentaryActionsAreCancelled) {
    WdRow r;
    r.basespec = 1;
    r.screen = 1;
    r.code = 0x02;
    r.operands = wd_ops_dev(wd_dev(TEST_BIT_TYPE, 10));
    ASSERT_EQ(WritedeviceToScantable(place(wrdev_file({r})), 1, 0, 1), 0);
    // The row was converted by a direct call and no load_scantable follows, so the test sets this
    // end mark itself from NexttableAddress.
    set_global2_scantable_eot(NexttableAddress);
    // Without conditions both chains fire once, OFF first: OFF is not
    // armed yet, ON writes and arms it.
    walk();
    ASSERT_EQ(scan_fakes.writes.size(), 1u);
    EXPECT_EQ(scan_fakes.writes[0].value, std::vector<uint8_t>{1});
    // The cancel event releases it.
    scanning(SCAN_EXTEND, EXT_CANCEL_MOMENT);
    // Calls run_tasks() and not walk(), so that no device-change scan mixes with the tasks queued
    // by the cancel event.
    run_tasks();
    ASSERT_EQ(scan_fakes.writes.size(), 2u);
    EXPECT_EQ(scan_fakes.writes[1].value, std::vector<uint8_t>{0});
}

TEST_F(RowRun, ArithmeticRowsWriteTheSwitchResultOfTheOriginAndTheConstant) {
    struct Case {
        uint8_t code;
        uint16_t origin, constant, result;
    };
    // BCD results stay BCD: 12 * 3 = 36 is 0x0036, not 0x0024, and 100 / 3 drops the remainder. In
    // the last case the quotient is cut towards zero; read as unsigned, 0xFFF6 / 3 would give
    // 0x5552.
    const Case cases[] = {
        {0x09, 0x0012, 3, 0x0036},  // BCD times
        {0x49, 0x0100, 3, 0x0033},  // BCD divided
        {0x49, 0x0100, 0, 0x0000},  // divided by 0
        {0x69, 0xFFF6, 3, 0xFFFD},  // signed binary divided: -10 / 3 = -3
    };
    const PLC_DEVICE out = wd_plc(TEST_WORD_TYPE, 100), origin = wd_plc(TEST_WORD_TYPE, 101);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        // Both resets remove the chain of the previous case, so the single write expected below
        // can come from the current row alone.
        init_scanning();
        init_global_scantable();
        scan_fakes.writes.clear();
        WdRow r;
        r.code = c.code;
        r.operands = wd_ops_word_origin(wd_dev(TEST_WORD_TYPE, 100), c.constant, wd_dev(TEST_WORD_TYPE, 101));
        ASSERT_EQ(WritedeviceToScantable(place(wrdev_file({r})), -1, 1, 1), 0);
        // The origin is read when the row's task runs, and run_tasks() answers that read from this
        // cache, so the value must be set before the walk.
        scan_fakes.cache.set(origin, c.origin);
        walk();
        ASSERT_EQ(scan_fakes.writes.size(), 1u);
        EXPECT_TRUE(same_device(scan_fakes.writes[0].dev, out));
        EXPECT_EQ(scan_fakes.writes[0].value, (std::vector<uint8_t>{uint8_t(c.result), uint8_t(c.result >> 8)}));
    }
}

}  // namespace
