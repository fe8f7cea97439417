// Clock parts compiled by the screen compiler, and the configuration's
// global clock entries: entry heads, links and fields worked out from the
// entry layouts (redraw 19 bytes, reversal control 13, item watcher 14,
// drawing 38; the global entries 20 bytes, 19 on QV350).
#include <cstring>

#include "clockbar_fixture.h"
#include "compiler/clock_bargraph.h"
#include "compiler/scantable_build.h"
#include "kernel/endian.h"
#include "scan/scan_clock.h"

namespace {
// The head fields of one scan entry: length, two attribute bytes and function code. Comparing
// lists of these checks the number, order and kind of the compiled entries in one step.
struct ClockHead {
    int16_t bytes;
    uint8_t attr;
    uint8_t ext;
    uint16_t func;
    bool operator==(const ClockHead&) const = default;
};
// Gives gtest a readable failure message. The casts keep the bytes from printing as characters,
// and std::dec is needed because std::hex would stay set on the stream.
std::ostream& operator<<(std::ostream& os, const ClockHead& h) {
    return os << "(" << h.bytes << ", 0x" << std::hex << int(h.attr) << ", 0x" << int(h.ext) << ", 0x" << h.func
              << std::dec << ")";
}
std::vector<ClockHead> clock_heads(const std::vector<ScanEntry>& es) {
    std::vector<ClockHead> out;
    for (const auto& e : es) out.push_back({e.tbl_bytes, e.tbl_attr, e.ext_attr, e.func_code});
    return out;
}
// Copies the rectangle out, as a packed entry may place it at an address not aligned for RECT.
RECT rect_at(const uchar* e, size_t off) {
    RECT r;
    std::memcpy(&r, e + off, sizeof r);
    return r;
}
// Compares raw bytes, which is valid as long as RECT has no padding.
bool same_rect(const RECT& a, const RECT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first number of each head is the entry's length, and the expected links below are sums of
// these lengths. A changed layout therefore alters both the head and the links across it.
constexpr ClockHead kRedraw{19, 0x90, 0x08, 0x42};
constexpr ClockHead kRenew{14, 0x90, 0x80, 0x80};
constexpr ClockHead kDraw{38, 0x81, 0x00, 0x83};
constexpr ClockHead kReverse{13, 0xA0, 0x00, 0x7C};

using ClockCompile = ClockBarTest;

// The plain case without reversal: redraw, watcher and drawing follow one another, and both links
// lead to the drawing.
TEST_F(ClockCompile, SecondsClockGoldenEntries) {
    ClockRecord r;
    r.kind = 5;
    ASSERT_EQ(compile({r.bytes()}), 0);
    const auto es = entries();
    ASSERT_EQ(clock_heads(es), (std::vector<ClockHead>{kRedraw, kRenew, kDraw}));

    const uchar* redraw = scan_at(es[0].offset);
    const uchar* renew = scan_at(es[1].offset);
    const uchar* draw = scan_at(es[2].offset);
    // Links count from the start of the entry that holds them: 19 bytes of redraw plus 14 of
    // watcher reach the drawing at 33.
    EXPECT_EQ(entry_link(redraw, offsetof(REDRAW_CONTROL, Address_Table)), 19 + 14);
    // Two characters of 8 x 16 at the text's left-bottom point (the text
    // rectangle fake of the data-part fakes).
    const RECT text{{100, 50}, {115, 35}};
    // The corners are inclusive: 100 + 2 * 8 - 1 = 115 on the right and 50 - 16 + 1 = 35 at the
    // top.
    EXPECT_TRUE(same_rect(rect_at(redraw, offsetof(REDRAW_CONTROL, part_rect)), text));

    EXPECT_EQ(renew[offsetof(CLOCK_RENEW_SYSTEMTIME, Kind_Clock)], 5);
    // No item of the clock has this value, so the first watch finds a difference and draws.
    EXPECT_EQ(entry_u16(renew, offsetof(CLOCK_RENEW_SYSTEMTIME, LastValue)), 0xFFFF);
    EXPECT_EQ(entry_link(renew, offsetof(CLOCK_RENEW_SYSTEMTIME, Address_Table)), 14);
    EXPECT_EQ(renew[offsetof(CLOCK_RENEW_SYSTEMTIME, Address_Write)], 0);

    EXPECT_TRUE(same_rect(rect_at(draw, 6), text));
    EXPECT_EQ(draw[16], 0);      // Font_Num: not a TrueType font
    EXPECT_EQ(draw[17], 1);      // Font
    EXPECT_EQ(entry_u16(draw, 20), 0);  // Width
    // Colours take three bytes each: 22 and 24 are the first and last of the character colour, and
    // 25 begins the background.
    EXPECT_EQ(draw[22], 10);     // Color_Char
    EXPECT_EQ(draw[24], 30);
    EXPECT_EQ(draw[25], 40);     // Color_Background
    EXPECT_EQ(draw[28], 0);      // Frame
    EXPECT_EQ(draw[33], 5);      // Kind_Clock
    EXPECT_EQ(draw[34], 0);      // Attribute_Reversal
    EXPECT_EQ(draw[35], 0);      // LastReversal
    EXPECT_EQ(entry_u16(draw, 36), 0xFFFF);
}

TEST_F(ClockCompile, NormalReversalControlLinksPastTheWatcherToTheDrawing) {
    ClockRecord r;
    r.normal = 1;
    ASSERT_EQ(compile({r.bytes()}), 0);
    const auto es = entries();
    ASSERT_EQ(clock_heads(es), (std::vector<ClockHead>{kRedraw, kReverse, kRenew, kDraw}));
    const uchar* rc = scan_at(es[1].offset);
    EXPECT_EQ(rc[6], 1);  // the draw code
    // From the control's start, 13 bytes of its own and 14 of the watcher lead to the drawing.
    EXPECT_EQ(entry_link(rc, 8), 27);
    // The offset of Attribute_Reversal inside the drawing entry, so link and offset together name
    // the byte that holds the reversal state.
    EXPECT_EQ(rc[12], 34);
    // The inserted control lengthens the redraw's link from 33 to 46.
    EXPECT_EQ(entry_link(scan_at(es[0].offset), offsetof(REDRAW_CONTROL, Address_Table)), 19 + 13 + 14);
}

TEST_F(ClockCompile, ConditionalReversalBuildsItsChainBeforeTheControl) {
    ClockRecord r;
    r.cond_code = 1;
    r.cond.code = 0;  // bit on
    r.cond.dev = cb_dev(0x01, 7);
    ASSERT_EQ(compile({r.bytes()}), 0);
    const auto es = entries();
    // Needed before the indexing below: one redraw, at least one condition entry and the three at
    // the end.
    ASSERT_GE(es.size(), 5u);
    const auto hs = clock_heads(es);
    EXPECT_EQ(hs.front(), kRedraw);
    // Taken from the end, so the test does not depend on how many entries the condition needs.
    const std::vector<ClockHead> tail(hs.end() - 3, hs.end());
    EXPECT_EQ(tail, (std::vector<ClockHead>{kReverse, kRenew, kDraw}));
    // Between the redraw and the control: the fetcher and the compare.
    EXPECT_EQ(es[1].func_code, 0x23);
    const uchar* rc = scan_at(es[es.size() - 3].offset);
    // Still 13 + 14, because the condition chain stands before the control and not between it and
    // the drawing.
    EXPECT_EQ(entry_link(rc, 8), 27);
    EXPECT_EQ(rc[12], 34);
}

TEST_F(ClockCompile, RectangleHoldsTheItemText) {
    machine_info.systime.tm_wday = 2;
    machine_info.systime.tm_mon = 12;
    // Names of three letters (kinds 8 and 17) end at 100 + 24 - 1 = 123, two-digit items at 115.
    struct Case {
        uint8_t kind;
        short right;
    } cases[] = {{8, 123}, {17, 123}, {0x85, 115}, {19, 115}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        ClockRecord r;
        r.kind = c.kind;
        ASSERT_EQ(compile({r.bytes()}), 0);
        const auto es = entries();
        ASSERT_EQ(es.size(), 3u);
        EXPECT_EQ(rect_at(scan_at(es[2].offset), 6).righttop.x, c.right);
    }
}

TEST_F(ClockCompile, TrueTypeFontAndFrame) {
    // A TrueType clock: font number and cell in the entry.
    sf::Part p(39, kCbForm);
    // The calls append the fields in record order, so moving one shifts everything after it.
    p.u16(0).u8(0).u8(0).u8(4).u8(0).font_cell(0x40, 24, 12);
    p.rgb({1, 2, 3}).u8(0).reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0).u8(0).u8(1).rgb({9, 9, 9}).u8(2).u16(30).u16(60);
    ASSERT_EQ(compile({p.end()}), 0);
    const auto es = entries();
    ASSERT_EQ(es.size(), 3u);
    const uchar* draw = scan_at(es[2].offset);
    // The number comes from the fake's font search and not from the record, whose font code 0x40
    // goes to the next byte.
    EXPECT_EQ(draw[16], 3);  // the font number the fake finds
    EXPECT_EQ(draw[17], 0x40);
    // The record's cell of 24 and 12 is copied here, while the other kind of font leaves a width
    // of 0.
    EXPECT_EQ(entry_u16(draw, 18), 24);
    EXPECT_EQ(entry_u16(draw, 20), 12);
    EXPECT_EQ(draw[28], 1);
    EXPECT_EQ(draw[29], 9);
    EXPECT_EQ(draw[32], 2);
    EXPECT_EQ(draw[25], 0);  // no background colour
}

TEST_F(ClockCompile, DecoderReadsEveryFieldAndConsumesTheRecord) {
    ClockRecord r;
    r.kind = 0x83;
    r.security = 0x35;
    r.frame = 1;
    const sf::Bytes rec = r.bytes();
    // Start, end and overrun flag of the area the decoder may read. The pointers refer to rec,
    // which must live as long as the bound is in use.
    const RECORD_READER bound{rec.data(), rec.data() + rec.size(), false};
    set_analysis_bound(&bound);
    CUSTOM_CLOCK c{};
    LEN_ANALYSIS len{};
    Analysis_clock(const_cast<uchar*>(rec.data()), &len, &c);
    EXPECT_FALSE(is_analysis_overrun());
    // Equal to the full size, so no field was skipped or read twice.
    EXPECT_EQ(len.custom_clock, rec.size());
    // Despite its name this field takes the whole kind byte: item 3 together with the top bit that
    // blanks a leading zero.
    EXPECT_EQ(c.zero_suppress, 0x83);
    // Only the low part of 0x35 is the level; the 0x30 is dropped.
    EXPECT_EQ(c.security_info.level_security_display, 5);
    EXPECT_EQ(c.color_backcolor.red, 40);
    EXPECT_EQ(c.color_frame.blue, 9);
    EXPECT_EQ(c.line, 1);
    EXPECT_EQ(c.coordinate_x, 100);
    EXPECT_EQ(c.coordinate_y, 50);
}

TEST_F(ClockCompile, RecordSteppedOverByItsStatedLength) {
    ClockRecord longer;
    // Three bytes beyond the known fields. Stepping by the decoded length would start the second
    // record three bytes early and spoil its entries.
    longer.extra = 3;
    ASSERT_EQ(compile({longer.bytes(), ClockRecord{}.bytes()}), 0);
    EXPECT_EQ(clock_heads(entries()), (std::vector<ClockHead>{kRedraw, kRenew, kDraw, kRedraw, kRenew, kDraw}));
}

TEST_F(ClockCompile, RecordCutShortByTheFileEndFailsTheBound) {
    const sf::Bytes rec = ClockRecord{}.bytes();
    // Only the bound is shortened; the vector keeps the whole record, so a read past the bound
    // still hits valid memory.
    const RECORD_READER bound{rec.data(), rec.data() + rec.size() - 3, false};
    set_analysis_bound(&bound);
    CUSTOM_CLOCK c{};
    LEN_ANALYSIS len{};
    Analysis_clock(const_cast<uchar*>(rec.data()), &len, &c);
    EXPECT_TRUE(is_analysis_overrun());
}

// ---- global clock entries -----------------------------------------------------------

using GlobalClockEntries = ClockBarTest;

TEST_F(GlobalClockEntries, ReferenceAndOutputEntriesByLayout) {
    const PLC_DEVICE refer = make_test_device(TEST_WORD_TYPE, 300);
    const PLC_DEVICE out = make_test_device(TEST_WORD_TYPE, 400);
    // Of these settings only 2 uses the word layout, seven words or 14 bytes; the others give the
    // 8 bytes of the BCD layout.
    struct Case {
        uint8_t setting;
        uint8_t bytes;
    } cases[] = {{0, 8}, {2, 14}, {3, 8}};
    // One byte less on the model with the short form, which also moves the last byte checked
    // below.
    const long size = 20 - kCbShort;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.setting));
        ScanTest::SetUp();
        machine_config.clock_config.refer = CLOCK_REFER{c.setting, refer};
        machine_config.clock_config.output = CLOCK_OUTPUT{c.setting, out};
        // Each build call appends at NexttableAddress and moves it on, so the start has to be
        // saved before the first one.
        uchar* top = NexttableAddress;
        ASSERT_EQ(Make_Scantable_Clock_Referencedevice(), 0);
        ASSERT_EQ(Make_Scantable_Clock_RenewSystime_Output(), 0);
        ASSERT_EQ(NexttableAddress - top, 2 * size);
        const auto es = read_scan_entries(top, NexttableAddress);
        ASSERT_EQ(clock_heads(es), (std::vector<ClockHead>{{int16_t(size), 0x88, 0x00, 0x0F},
                                                           {int16_t(size), 0x90, 0x80, 0x81}}));
        const uchar* r = scan_at(es[0].offset);
        const uchar* o = scan_at(es[1].offset);
        EXPECT_TRUE(same_device(entry_device(r, 6), refer));
        EXPECT_TRUE(same_device(entry_device(o, 6), out));
        EXPECT_EQ(r[6 + sizeof(PLC_DEVICE)], c.bytes);
        EXPECT_EQ(o[6 + sizeof(PLC_DEVICE)], c.bytes);
        // The reference entry links to whatever directly follows it, whereas the output entry has
        // no link and keeps zero there.
        EXPECT_EQ(entry_link(r, 7 + sizeof(PLC_DEVICE)), size);
        EXPECT_EQ(entry_u32(o, 7 + sizeof(PLC_DEVICE)), 0u);
        EXPECT_EQ(r[size - 1], 0);
        EXPECT_EQ(o[size - 1], 0);
    }
}
}  // namespace
