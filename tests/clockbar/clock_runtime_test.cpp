// Clock handlers: the item watcher redraws only on a change of its item,
// the drawing shows the item's text, the PLC clock reference sets the
// clock only on a real change and in both area layouts, the output writes
// the clock at every time change outside the menu run modes. Expected
// texts and clocks worked out from the item kinds and the two layouts.
#include <cstring>

#include "clockbar_fixture.h"
#include "compiler/clock_bargraph.h"
#include "kernel/event_mng.h"
#include "scan/scan_clock.h"
#include "store/clock_data.h"

namespace {
// Every test starts at 13:30:59 on the 1st of month 12, year 24, weekday 2. The tests then change
// machine_info.systime and call the watcher or drawing handler themselves, looking at the drawing
// entry's active flag and at what the fakes recorded.
class ClockRuntime : public ClockBarTest {
protected:
    void SetUp() override {
        ClockBarTest::SetUp();
        set_time(13, 30, 59, 1, 12, 24, 2);
    }
    // Takes the hour first, while DATETIME is initialised from the seconds upwards, so the
    // arguments are reordered here. The year has two digits.
    static void set_time(int h, int m, int s, int day, int mon, int year, int wday) {
        machine_info.systime = DATETIME{uint8_t(s), uint8_t(m), uint8_t(h), uint8_t(day), uint8_t(mon),
                                        uint8_t(year), uint8_t(wday)};
    }
    // The item watcher and drawing entry of one compiled clock part.
    void compile_clock(uint8_t kind, uint8_t frame = 0) {
        ClockRecord r;
        r.kind = kind;
        r.frame = frame;
        ASSERT_EQ(compile({r.bytes()}), 0);
        const auto es = entries();
        ASSERT_EQ(es.size(), 3u);
        // The redraw entry at index 0 is skipped. Both pointers go into the scan table and belong
        // to the latest compile.
        renew = scan_at(es[1].offset);
        draw = scan_at(es[2].offset);
    }
    bool draw_active() const { return (draw[2] & SCAN_ACTIVE) != 0; }
    std::string drawn_text() {
        scan_fakes.texts.clear();
        EXPECT_EQ(draw_clock(draw), OK);
        return scan_fakes.texts.empty() ? std::string("<none>") : scan_fakes.texts.back().text;
    }
    uchar* renew = nullptr;
    uchar* draw = nullptr;
};

TEST_F(ClockRuntime, RedrawnOnlyWhenItsItemChanges) {
    // Each case changes a foreign item first, which must not wake the drawing, and then its own
    // item, which must. The lambdas capture nothing and so convert to plain function pointers.
    struct Case {
        uint8_t kind;
        void (*other)(DATETIME&);  // a change of another item
        void (*own)(DATETIME&);    // a change of the item shown
    } cases[] = {
        {0, [](DATETIME& t) { t.tm_mon = 3; }, [](DATETIME& t) { t.tm_year = 25; }},
        {1, [](DATETIME& t) { t.tm_mday = 3; }, [](DATETIME& t) { t.tm_mon = 1; }},
        {2, [](DATETIME& t) { t.tm_hour = 3; }, [](DATETIME& t) { t.tm_mday = 2; }},
        {3, [](DATETIME& t) { t.tm_min = 3; }, [](DATETIME& t) { t.tm_hour = 14; }},
        {4, [](DATETIME& t) { t.tm_sec = 3; }, [](DATETIME& t) { t.tm_min = 31; }},
        {5, [](DATETIME& t) { t.tm_min = 3; }, [](DATETIME& t) { t.tm_sec = 0; }},
        {8, [](DATETIME& t) { t.tm_mday = 9; }, [](DATETIME& t) { t.tm_wday = 3; }},
        {17, [](DATETIME& t) { t.tm_mday = 9; }, [](DATETIME& t) { t.tm_mon = 11; }},
        {19, [](DATETIME& t) { t.tm_min = 9; }, [](DATETIME& t) { t.tm_hour = 1; }},
        {0x84, [](DATETIME& t) { t.tm_hour = 9; }, [](DATETIME& t) { t.tm_min = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        // The call above names the base SetUp, which bypasses this fixture's own, so the start
        // time has to be set again.
        set_time(13, 30, 59, 1, 12, 24, 2);
        compile_clock(c.kind);
        // The first watch draws the item once (no value shown yet).
        clear_scan_active(draw);
        ASSERT_EQ(check_clock_display(renew), OK);
        EXPECT_TRUE(draw_active());
        // The watcher keeps the value it last saw at byte 7; the cast is needed because the
        // getter's result is compared as a signed number.
        EXPECT_EQ(int16_t(entry_u16(renew, 7)), get_clock_value(c.kind));
        clear_scan_active(draw);
        c.other(machine_info.systime);
        check_clock_display(renew);
        EXPECT_FALSE(draw_active());
        // Kind 19 goes from 13 to 1, which a twelve-hour clock shows as 01 both times. A redraw is
        // still expected, so the comparison is on the hour itself and not on the text.
        c.own(machine_info.systime);
        check_clock_display(renew);
        EXPECT_TRUE(draw_active());
        EXPECT_EQ(int16_t(entry_u16(renew, 7)), get_clock_value(c.kind));
    }
}

TEST_F(ClockRuntime, UnknownKindIsNeverRedrawnAndShowsSpaces) {
    // The compile succeeds even with a kind that has no item.
    compile_clock(7);
    clear_scan_active(draw);
    check_clock_display(renew);
    // Unlike the known kinds, not even the first watch wakes the drawing.
    EXPECT_FALSE(draw_active());
    EXPECT_EQ(drawn_text(), "  ");
    EXPECT_EQ(scan_fakes.count_messages("get_clockstring: illegal type [7]"), 2);  // build and draw
}

TEST_F(ClockRuntime, DrawnTextOfEachKind) {
    // Kind 19 is the twelve-hour display: hours 0 and 12 give 12, and 13 gives 01. The top bit
    // turns the leading zero into a space, so 0x85 shows " 5" where 5 shows "05", and 0x93 is kind
    // 19 with that bit.
    struct Case {
        uint8_t kind;
        int hour, sec, wday, mon;
        const char* text;
    } cases[] = {
        {5, 13, 5, 2, 12, "05"},    {0x85, 13, 5, 2, 12, " 5"}, {19, 0, 0, 2, 12, "12"},
        {19, 12, 0, 2, 12, "12"},   {19, 13, 0, 2, 12, "01"},   {0x93, 13, 0, 2, 12, " 1"},
        {8, 13, 0, 2, 12, "Tue"},   {17, 13, 0, 2, 12, "Dec"},  {3, 13, 0, 2, 12, "13"},
        {0, 13, 0, 2, 12, "24"},    {1, 13, 0, 2, 3, "03"},     {2, 13, 0, 2, 12, "01"},
    };
    compile_clock(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        set_time(c.hour, 30, c.sec, 1, c.mon, 24, c.wday);
        // Changes the kind in the finished entry instead of compiling again. The rectangle stays
        // that of a two-digit clock, so only the text is checked here.
        draw[33] = c.kind;
        EXPECT_EQ(drawn_text(), c.text);
    }
}

TEST_F(ClockRuntime, ReversedAndBlinkOffDrawing) {
    compile_clock(5, 1);
    RECT rect;
    std::memcpy(&rect, draw + 6, sizeof rect);

    // Reversed: the text, then the inside of the frame inverted.
    draw[34] = 1;
    scan_fakes.draws.clear();
    EXPECT_EQ(drawn_text(), "59");
    ASSERT_GE(scan_fakes.draws.size(), 1u);
    // Points into scan_fakes.draws and is valid only until the next clear.
    const DrawCall* turn = nullptr;
    for (const auto& d : scan_fakes.draws)
        if (d.name == "turnover_bmp_core") turn = &d;
    ASSERT_NE(turn, nullptr);
    // The clock's rectangle includes its frame, so the inversion moves one pixel inwards on each
    // side; with y growing downwards the top edge becomes y + 1.
    EXPECT_EQ(turn->rect.leftbottom.x, rect.leftbottom.x + 1);
    EXPECT_EQ(turn->rect.righttop.y, rect.righttop.y + 1);

    // Blink-off phase: erased from the base canvas, no text.
    draw[34] = 2;
    scan_fakes.draws.clear();
    machine_info.event_id = EVENT_CHANGE_SYSTIME;
    EXPECT_EQ(drawn_text(), "<none>");
    // Passes when either a redraw rectangle was requested or something was drawn; the check for
    // the erasing call follows below.
    EXPECT_EQ(scan_fakes.count_calls("add_redraw_rect") + int(scan_fakes.draws.size()) > 0, true);
    bool erased = false;
    for (const auto& d : scan_fakes.draws) erased = erased || d.name == "forward_bitmap_mask_core";
    EXPECT_TRUE(erased);

    // A refused redraw region: nothing erased, -1.
    scan_fakes.redraw_result = NG;
    scan_fakes.draws.clear();
    // Called directly, because drawn_text expects OK.
    EXPECT_EQ(draw_clock(draw), NG);
    for (const auto& d : scan_fakes.draws) EXPECT_NE(d.name, "forward_bitmap_mask_core");
    // Put back so that the next step is decided by the event alone.
    scan_fakes.redraw_result = OK;

    // In the task run of a redraw walk the blink-off part is left alone.
    machine_info.event_id = EVENT_REDRAW_PARTS;
    scan_fakes.draws.clear();
    EXPECT_EQ(draw_clock(draw), OK);
    EXPECT_TRUE(scan_fakes.draws.empty());
}

// ---- PLC clock reference ------------------------------------------------------------

class PlcClockReference : public ClockBarTest {
protected:
    const PLC_DEVICE area = make_test_device(TEST_WORD_TYPE, 300);
    uchar* entry = nullptr;

    void build(uint8_t setting) {
        machine_config.clock_config.refer = CLOCK_REFER{setting, area};
        // Saved before the build, which moves NexttableAddress past the new entry.
        entry = NexttableAddress;
        ASSERT_EQ(Make_Scantable_Clock_Referencedevice(), 0);
    }
    // The area's words, each little-endian in the order the bytes stand.
    void set_area(const std::vector<uint16_t>& words, bool changed) {
        // Word i of the layout lies i devices after the start of the area.
        for (size_t i = 0; i < words.size(); ++i)
            scan_fakes.cache.set(device_plus(area, uint32_t(i)), words[i], changed);
    }
    // Pads the seven clock bytes to eight and packs them in pairs, low byte first: 0x59 and 0x30
    // become the word 0x3059.
    static std::vector<uint16_t> bcd_words(std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> b(bytes);
        b.resize(8, 0);
        std::vector<uint16_t> w;
        for (size_t i = 0; i < 8; i += 2) w.push_back(uint16_t(b[i] | (b[i + 1] << 8)));
        return w;
    }
};

TEST_F(PlcClockReference, FirstWalkOfAScreenDoesNotSetTheClock) {
    build(0);
    set_area(bcd_words({0x59, 0x30, 0x13, 0x01, 0x12, 0x24, 0x02}), false);
    // The fake would now report a change to any test that asks for the forced one.
    scan_fakes.cache.forced_changes = true;  // a screen's first walk
    ASSERT_EQ(check_plc_clock_value(entry), OK);
    EXPECT_TRUE(clock_bargraph_fakes.rtc_sets.empty());
    ASSERT_FALSE(scan_fakes.cache.change_tests.empty());
    // The bar watcher passes TRUE here. With FALSE a screen's first walk is no change, so opening
    // a screen cannot set the clock to a stale area.
    EXPECT_EQ(scan_fakes.cache.change_tests.back().forced, FALSE);
    EXPECT_EQ(scan_fakes.cache.change_tests.back().len, 8);
}

TEST_F(PlcClockReference, BothLayoutsSetTheClockOnAChange) {
    // The BCD bytes run from seconds to year and the words from year to seconds, both ending with
    // the weekday. Values out of range wrap: year 124 becomes 24, month 13 becomes 1, day 32
    // becomes 1, hour 25 becomes 1, second 60 becomes 0 and weekday 7 becomes 0. A BCD month of 0
    // becomes 1.
    struct Case {
        const char* name;
        uint8_t setting;
        std::vector<uint16_t> words;
        DATETIME expect;  // sec, min, hour, day, mon, year, wday
    } cases[] = {
        {"bcd", 0, bcd_words({0x59, 0x30, 0x13, 0x01, 0x12, 0x24, 0x02}), {59, 30, 13, 1, 12, 24, 2}},
        {"bcd day 0x25", 0, bcd_words({0x00, 0x00, 0x00, 0x25, 0x07, 0x26, 0x06}), {0, 0, 0, 25, 7, 26, 6}},
        {"bcd month 0", 0, bcd_words({0x01, 0x02, 0x03, 0x04, 0x00, 0x24, 0x01}), {1, 2, 3, 4, 1, 24, 1}},
        {"words", 2, {24, 12, 25, 13, 30, 59, 2}, {59, 30, 13, 25, 12, 24, 2}},
        {"words out of range", 2, {124, 13, 32, 25, 61, 60, 7}, {0, 1, 1, 1, 1, 24, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTest::SetUp();
        // The setting goes into the configuration before the entry is built, since the entry
        // stores the byte count that follows from it.
        build(c.setting);
        set_area(c.words, true);
        ASSERT_EQ(check_plc_clock_value(entry), OK);
        // One change leads to exactly one setting of the clock.
        ASSERT_EQ(clock_bargraph_fakes.rtc_sets.size(), 1u);
        const DATETIME& t = clock_bargraph_fakes.rtc_sets[0];
        EXPECT_EQ(t.tm_sec, c.expect.tm_sec);
        EXPECT_EQ(t.tm_min, c.expect.tm_min);
        EXPECT_EQ(t.tm_hour, c.expect.tm_hour);
        EXPECT_EQ(t.tm_mday, c.expect.tm_mday);
        EXPECT_EQ(t.tm_mon, c.expect.tm_mon);
        EXPECT_EQ(t.tm_year, c.expect.tm_year);
        EXPECT_EQ(t.tm_wday, c.expect.tm_wday);
        // Read in words: four for the BCD bytes, seven in the word layout.
        ASSERT_FALSE(scan_fakes.cache.reads.empty());
        EXPECT_EQ(scan_fakes.cache.reads.back().size, 2);
        EXPECT_EQ(scan_fakes.cache.reads.back().num, c.setting == 2 ? 7 : 4);
    }
}

TEST_F(PlcClockReference, UnchangedAreaLeavesTheClock) {
    build(2);
    // The area holds a valid time that differs from nothing the watcher is told about: without the
    // change mark it must be ignored.
    set_area({24, 12, 25, 13, 30, 59, 2}, false);
    check_plc_clock_value(entry);
    EXPECT_TRUE(clock_bargraph_fakes.rtc_sets.empty());
}

// ---- clock output ---------------------------------------------------------------------

TEST_F(ClockRuntime, OutputWritesTheClockOutsideTheMenuModes) {
    const PLC_DEVICE out = make_test_device(TEST_WORD_TYPE, 400);
    set_time(13, 30, 59, 25, 12, 24, 2);
    // Setting 2 writes seven words, low byte first, so year 24 is 24, 0. Setting 1 writes BCD
    // bytes from the seconds on, with a zero as the eighth. Setting 0 writes nothing, even in the
    // regular mode.
    struct Case {
        uint8_t setting;
        RUN_MODE mode;
        std::vector<uint8_t> bytes;  // empty: nothing written
    } cases[] = {
        {2, RUNMODE_REGULAR, {24, 0, 12, 0, 25, 0, 13, 0, 30, 0, 59, 0, 2, 0}},
        {1, RUNMODE_REGULAR, {0x59, 0x30, 0x13, 0x25, 0x12, 0x24, 0x02, 0x00}},
        {0, RUNMODE_REGULAR, {}},
        {2, RUNMODE_SYSMENU, {}},
        {2, RUNMODE_SD_MENU, {}},
        {2, RUNMODE_SET_ENV, {}},
        {1, RUNMODE_SET_SHUKKA, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.setting) << " mode " << int(c.mode));
        // The loop does not repeat the setup, so the writes of the previous case have to be
        // dropped here.
        scan_fakes.writes.clear();
        machine_config.clock_config.output = CLOCK_OUTPUT{c.setting, out};
        // The same setting 2 writes in the regular mode and not in a menu mode, so the mode alone
        // decides in those cases.
        machine_info.run_mode = c.mode;
        // Each case appends a new entry to the table, and this is the address where it will start.
        uchar* entry = NexttableAddress;
        ASSERT_EQ(Make_Scantable_Clock_RenewSystime_Output(), 0);
        ASSERT_EQ(check_system_time(entry), OK);
        if (c.bytes.empty()) {
            EXPECT_TRUE(scan_fakes.writes.empty());
            continue;
        }
        // The whole clock goes out in a single write, not one per item.
        ASSERT_EQ(scan_fakes.writes.size(), 1u);
        const DeviceWrite& w = scan_fakes.writes[0];
        EXPECT_TRUE(same_device(w.dev, out));
        EXPECT_EQ(w.bytes, int(c.bytes.size()));
        EXPECT_EQ(w.data_type, 5);
        EXPECT_EQ(w.gen_output, TRUE);
        EXPECT_EQ(w.value, c.bytes);
    }
}
}  // namespace
