// Bar-graph handlers: the watchers copy value and limits into the drawing
// entry (read width by graph format, BCD converted, 16-bit values not
// sign-extended), the drawing hands them to the bar drawing and shows the
// percentage text, in the blink-off phase too.
#include <cstring>

#include "clockbar_fixture.h"
#include "kernel/event_mng.h"
#include "scan/scan_bargraph.h"

namespace {
// The tests compile one bar record into the scan table and then call the watcher and drawing
// handlers directly on the entries, so no scan loop runs. What passes between them is the drawing
// entry: the value stands at byte 62, the maximum at 66, the minimum at 70 and the reversal state
// at 74.
class BargraphRuntime : public ClockBarTest {
protected:
    const PLC_DEVICE value_dev = make_test_device(TEST_WORD_TYPE, 100);
    const PLC_DEVICE max_dev = make_test_device(TEST_WORD_TYPE, 200);
    const PLC_DEVICE min_dev = make_test_device(TEST_WORD_TYPE, 300);
    // Filled by compile_bar; watcher and drawing index into it, so they may be called only after a
    // successful compile.
    std::vector<ScanEntry> es;

    // A failed ASSERT leaves this helper only, not the calling test, and es then keeps its earlier
    // content.
    void compile_bar(const BarRecord& r) {
        ASSERT_EQ(compile({r.bytes()}), 0);
        es = entries();
    }
    // Skips the first entry and counts the watchers that were built. With constant limits
    // watcher(0) handles the value; when both limits are devices, 0 is the maximum and 1 the
    // minimum.
    uchar* watcher(int i) const { return scan_at(es[size_t(1 + i)].offset); }
    uchar* drawing() const { return scan_at(es.back().offset); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& t : scan_fakes.texts) out.push_back(t.text);
        return out;
    }
};

TEST_F(BargraphRuntime, ValueConvertedByFormat) {
    // The same device word tells the formats apart: 0x0250 read as BCD is 250, as binary 2 * 256 +
    // 80 = 592. For 0xFFF0 the entry must hold 65520, where sign extension would give 0xFFFFFFF0.
    struct Case {
        uint8_t format;
        uint32_t device;   // what the device holds
        uint32_t value;    // what the drawing entry gets
        int size;          // read unit
    } cases[] = {
        {0x00, 0x0250, 250, 2},           // BCD 16-bit
        {0x01, 0x0250, 592, 2},           // unsigned 16-bit
        {0x11, 0xFFF0, 0xFFF0, 2},        // signed 16-bit, not sign-extended
        {0x10, 0x00123456, 123456, 4},    // BCD 32-bit
        {0x81, 0x00123456, 0x00123456, 4},
        {0x91, 0xFFFFFFF0, 0xFFFFFFF0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        // gtest runs SetUp once per test, so the loop repeats the setup by hand for each case.
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        BarRecord r;
        r.format = c.format;
        compile_bar(r);
        scan_fakes.cache.set(value_dev, c.device, true);
        // Cleared first, so the flag found afterwards can only have been set by the watcher.
        clear_scan_active(drawing());
        ASSERT_EQ(check_bargraph_value(watcher(0)), OK);
        EXPECT_EQ(entry_u32(drawing(), 62), c.value);
        EXPECT_NE(drawing()[2] & SCAN_ACTIVE, 0);
        ASSERT_FALSE(scan_fakes.cache.reads.empty());
        EXPECT_EQ(scan_fakes.cache.reads.back().size, c.size);
        // A 32-bit value is one unit of four bytes, not two words.
        EXPECT_EQ(scan_fakes.cache.reads.back().num, 1);
    }
}

TEST_F(BargraphRuntime, LimitWatchersReadWithTheGraphFormatWidth) {
    BarRecord r;
    r.format = 0x81;
    r.max = Limit{0, cb_dev(0x21, 200)};  // a word device
    r.min = Limit{1, cb_dev(0x21, 300)};  // a double word
    compile_bar(r);
    // Both halves are non-zero: a two-byte read would deliver just 2 and fail the check.
    scan_fakes.cache.set(max_dev, 0x00010002, true);
    scan_fakes.cache.set(min_dev, 7, true);
    check_bargraph_value(watcher(0));
    EXPECT_EQ(scan_fakes.cache.reads.back().size, 4);  // a double word for the word maximum
    EXPECT_EQ(entry_u32(drawing(), 66), 0x00010002u);
    check_bargraph_value(watcher(1));
    EXPECT_EQ(entry_u32(drawing(), 70), 7u);
    // The value field still holds its start value, so a limit watcher writes its own field only.
    EXPECT_EQ(entry_u32(drawing(), 62), 0xFFFFFFFFu);
}

TEST_F(BargraphRuntime, FirstWalkCountsAsAChangeLaterOnlyRealChanges) {
    compile_bar(BarRecord{});
    scan_fakes.cache.set(value_dev, 40, false);
    clear_scan_active(drawing());
    check_bargraph_value(watcher(0));
    EXPECT_EQ(drawing()[2] & SCAN_ACTIVE, 0);
    // The watcher asks for the forced test, which is what lets a first walk report an unchanged
    // device as changed.
    EXPECT_EQ(scan_fakes.cache.change_tests.back().forced, TRUE);
    scan_fakes.cache.forced_changes = true;
    check_bargraph_value(watcher(0));
    EXPECT_NE(drawing()[2] & SCAN_ACTIVE, 0);
    EXPECT_EQ(entry_u32(drawing(), 62), 40u);
}

TEST_F(BargraphRuntime, DrawingPassesValueLimitsAndShowsThePercentage) {
    BarRecord r;
    r.value_display = 0x11;
    r.frame = 1;
    r.type = 0x18;
    compile_bar(r);
    put_le32(drawing() + 62, 250);
    // The percentage is the fake's answer, not calculated here; 250 between 0 and 1000 is 25 as
    // well.
    clock_bargraph_fakes.percent = 25;
    ASSERT_EQ(draw_bargraph(drawing()), OK);
    ASSERT_EQ(clock_bargraph_fakes.bargraphs.size(), 1u);
    const BargraphCall& b = clock_bargraph_fakes.bargraphs[0];
    EXPECT_EQ(b.maxval, 1000u);
    EXPECT_EQ(b.minval, 0u);
    EXPECT_EQ(b.curval, 250u);
    EXPECT_EQ(b.type, 0x18);
    EXPECT_EQ(b.format, 0x01);
    EXPECT_EQ(b.drawflag, 1);
    EXPECT_EQ(b.pattern.ptrn_code, 3);
    // The three colours differ in their red part, so a mix-up between them would show.
    EXPECT_EQ(b.pattern.ptrn_clr.red, 1);
    EXPECT_EQ(b.pattern.grph_clr.red, 2);
    EXPECT_EQ(b.pattern.base_clr.red, 3);
    EXPECT_EQ(b.frame.enabled, 1);
    EXPECT_EQ(b.frame.color.red, 6);
    EXPECT_EQ(parcentage, 25);
    EXPECT_EQ(texts(), std::vector<std::string>{" 25%"});
}

TEST_F(BargraphRuntime, BlinkOffErasesFrameIncludedAndKeepsThePercentage) {
    BarRecord r;
    r.value_display = 0x10;
    r.frame = 1;
    compile_bar(r);
    RECT inset;
    // Copied out because byte 6 of an entry need not be aligned for a RECT.
    std::memcpy(&inset, drawing() + 6, sizeof inset);
    drawing()[74] = 2;
    clock_bargraph_fakes.percent = 60;
    machine_info.event_id = EVENT_CHANGE_DEVICE;
    ASSERT_EQ(draw_bargraph(drawing()), OK);
    ASSERT_EQ(clock_bargraph_fakes.bargraphs.size(), 1u);
    EXPECT_EQ(clock_bargraph_fakes.bargraphs[0].drawflag, 0);
    // Points into scan_fakes.draws, so it must not be used after the list is cleared below.
    const DrawCall* erase = nullptr;
    for (const auto& d : scan_fakes.draws)
        if (d.name == "forward_bitmap_mask_core") erase = &d;
    ASSERT_NE(erase, nullptr);
    // y grows downwards, so each side moves one pixel outwards and the erased area takes in the
    // frame.
    EXPECT_EQ(erase->rect.leftbottom.x, inset.leftbottom.x - 1);
    EXPECT_EQ(erase->rect.leftbottom.y, inset.leftbottom.y + 1);
    EXPECT_EQ(erase->rect.righttop.x, inset.righttop.x + 1);
    EXPECT_EQ(erase->rect.righttop.y, inset.righttop.y - 1);
    EXPECT_EQ(texts(), std::vector<std::string>{" 60"});

    // In a redraw walk's task run the blink-off bar is left alone.
    scan_fakes.draws.clear();
    scan_fakes.texts.clear();
    machine_info.event_id = EVENT_REDRAW_PARTS;
    EXPECT_EQ(draw_bargraph(drawing()), OK);
    EXPECT_TRUE(scan_fakes.draws.empty());
    EXPECT_TRUE(texts().empty());

    // A refused redraw region: -1, nothing erased.
    machine_info.event_id = EVENT_CHANGE_DEVICE;
    // Stays NG for the rest of the test, so this step has to come last.
    scan_fakes.redraw_result = NG;
    EXPECT_EQ(draw_bargraph(drawing()), NG);
    for (const auto& d : scan_fakes.draws) EXPECT_NE(d.name, "forward_bitmap_mask_core");
}

TEST_F(BargraphRuntime, ReversedBarIsInvertedWithoutText) {
    compile_bar(BarRecord{});
    drawing()[74] = 1;
    draw_bargraph(drawing());
    bool inverted = false;
    for (const auto& d : scan_fakes.draws) inverted = inverted || d.name == "turnover_bmp_core";
    EXPECT_TRUE(inverted);
    EXPECT_TRUE(texts().empty());
    // The bar is drawn as usual and the inversion is a separate drawing call.
    EXPECT_EQ(clock_bargraph_fakes.bargraphs.back().drawflag, 1);
}
}  // namespace
