// Bar-graph parts compiled by the screen compiler: entries for each
// combination of constant and device limits (device_fix 0-3), the
// constants as the drawing entry holds them, the bar and percentage
// rectangles. Sizes from the entry layouts: redraw 19, reversal control
// 13, watcher 21 (QV350 20), drawing 77.
#include <cstring>

#include "clockbar_fixture.h"
#include "compiler/clock_bargraph.h"
#include "kernel/endian.h"
#include "scan/scan_bargraph.h"

namespace {
constexpr long kWatcher = 21 - kCbShort;
// Entries embed a PLC_DEVICE, so fields after it are addressed relative to its size: in a watcher
// the byte count is at 6 + kDev, the format at 7 + kDev and the link at 8 + kDev.
constexpr size_t kDev = sizeof(PLC_DEVICE);
constexpr short kMargin = model::canvas_margin;

// Copied with memcpy because a rectangle starts at offsets such as 6 or 35 of a packed entry,
// where a RECT pointer could be misaligned.
RECT bar_rect_at(const uchar* e, size_t off) {
    RECT r;
    std::memcpy(&r, e + off, sizeof r);
    return r;
}
bool same_box(const RECT& a, const RECT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Compiles a single bar-graph record and hands back its scan entries in table order: redraws
// first, then the optional reversal control, the watchers, and the drawing last. Offsets in the
// tests count from the start of an entry.
class BargraphCompile : public ClockBarTest {
protected:
    // The entries of one compiled bar graph.
    std::vector<ScanEntry> compile_bar(const BarRecord& r) {
        // ASSERT_EQ returns without a value and so cannot stand in a function with a result; after
        // a failed compile the entries are still returned.
        EXPECT_EQ(compile({r.bytes()}), 0);
        return entries();
    }
    // Relies on the drawing being the last entry; es must not be empty.
    static const uchar* last(const std::vector<ScanEntry>& es) { return scan_at(es.back().offset); }
};

// The first Limit field picks the source: 8 is a constant, 0 a device read as 2 bytes, 1 a device
// read as 4. device_fix only labels the trace; the limits in the record decide how many watchers
// are made.
TEST_F(BargraphCompile, WatchersAndLinksForEachLimitSource) {
    const Limit max_const{8, {}, 500}, min_const{8, {}, 10};
    const Limit max_dev{0, cb_dev(0x21, 200)}, min_dev{1, cb_dev(0x21, 300)};
    struct Case {
        int device_fix;
        Limit max, min;
        std::vector<long> links;   // of the watchers, in table order
        // Offsets in the drawing entry that receive the readings: 62 the value, 66 the maximum, 70
        // the minimum.
        std::vector<int> writes;
        std::vector<int> bytes;
        // The control's own 13 bytes plus 21 for each watcher: 13 + 3 * 21 = 76 in the last case.
        long reverse_link;         // QV320 value
        // 0xFFFFFFFF is expected where the limit comes from a device, the given number where it is
        // constant.
        uint32_t value_max, value_min;
    } cases[] = {
        {0, max_const, min_const, {21}, {62}, {2}, 34, 500, 10},
        {1, max_const, min_dev, {42, 21}, {70, 62}, {4, 2}, 55, 500, 0xFFFFFFFF},
        {2, max_dev, min_const, {42, 21}, {66, 62}, {2, 2}, 55, 0xFFFFFFFF, 10},
        {3, max_dev, min_dev, {63, 42, 21}, {66, 70, 62}, {2, 4, 2}, 76, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device_fix);
        // The cases share one test, so the set-up is repeated by hand; entries left from the case
        // before would upset the exact count below.
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        BarRecord r;
        r.max = c.max;
        r.min = c.min;
        // Adds the reversal control as entry 1; a default record has none.
        r.normal = 1;
        const auto es = compile_bar(r);
        const size_t n = c.links.size();
        ASSERT_EQ(es.size(), 2 + n + 1);
        EXPECT_EQ(es[0].func_code, 0x42);
        EXPECT_EQ(es[1].tbl_bytes, 13);
        EXPECT_EQ(es[1].func_code, 0x7C);
        // The reversal control reaches the drawing past every watcher; on
        // QV350 each watcher is a byte shorter (33, 53, 73).
        const uchar* rc = scan_at(es[1].offset);
        EXPECT_EQ(entry_link(rc, 8), c.reverse_link - long(n) * kCbShort);
        // Offset of the drawing byte the control acts on; that byte starts at 0, as checked below.
        EXPECT_EQ(rc[12], 74);
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const ScanEntry& w = es[2 + i];
            EXPECT_EQ(w.tbl_bytes, kWatcher);
            EXPECT_EQ(w.tbl_attr, 0x88);
            EXPECT_EQ(w.func_code, 0x11);
            const uchar* e = scan_at(w.offset);
            // 63/42/21 ahead, QV350 60/40/20.
            EXPECT_EQ(entry_link(e, 7 + kDev + 1), c.links[i] - long(n - i) * kCbShort);
            EXPECT_EQ(e[kWatcher - 1], c.writes[i]);
            EXPECT_EQ(e[6 + kDev], c.bytes[i]);
            EXPECT_EQ(e[7 + kDev], 0x01);  // the graph format
        }
        const ScanEntry& d = es.back();
        EXPECT_EQ(d.tbl_bytes, 77);
        EXPECT_EQ(d.tbl_attr, 0x01);
        EXPECT_EQ(d.func_code, 0x8B);
        // A link counts bytes from the start of its own entry to the start of the drawing: 19 + 13
        // + 21 = 53 for the first case with 21-byte watchers.
        EXPECT_EQ(entry_link(scan_at(es[0].offset), 14), long(d.offset - es[0].offset));
        EXPECT_EQ(entry_u32(last(es), 62), 0xFFFFFFFFu);
        EXPECT_EQ(entry_u32(last(es), 66), c.value_max);
        EXPECT_EQ(entry_u32(last(es), 70), c.value_min);
        EXPECT_EQ(last(es)[74], 0);
        EXPECT_EQ(last(es)[76], 255);
    }
}

TEST_F(BargraphCompile, WithoutReversalTheWatchersFollowTheRedraw) {
    const auto es = compile_bar(BarRecord{});
    ASSERT_EQ(es.size(), 3u);
    EXPECT_EQ(es[1].func_code, 0x11);
    // The only watcher is followed directly by the drawing, so the link is its own length.
    EXPECT_EQ(entry_link(scan_at(es[1].offset), 7 + kDev + 1), kWatcher);
}

TEST_F(BargraphCompile, ValueDeviceReadWithTheFormatWidth) {
    BarRecord r;
    r.format = 0x81;
    r.max = Limit{0, cb_dev(0x21, 200)};
    compile_bar(r);
    const auto& regs = compiler_services.registrations;
    // The value is registered first, although its watcher comes last in the table. Format 0x81
    // makes it 4 bytes wide; the maximum keeps the 2 bytes of its own source type 0.
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[0].dev.dev_addr_org, 100u);
    EXPECT_EQ(regs[0].bytes, 4);
    EXPECT_EQ(regs[1].dev.dev_addr_org, 200u);
    EXPECT_EQ(regs[1].bytes, 2);
}

// Formats 0x00 and 0x10 hold BCD constants: 0x0250 is read digit by digit as 250. With 0x01 and
// 0x91 the constants pass through, and 0xFFF0 is widened without a sign, to 65520.
TEST_F(BargraphCompile, ConstantsConvertedFromBcdForBcdFormats) {
    struct Case {
        uint8_t format;
        Limit max, min;
        uint32_t value_max, value_min;
    } cases[] = {
        {0x01, {8, {}, 1000}, {8, {}, 0}, 1000, 0},
        {0x00, {8, {}, 0x1000}, {8, {}, 0x0250}, 1000, 250},
        {0x10, {9, {}, 0x00123456}, {9, {}, 0x99}, 123456, 99},
        {0x91, {9, {}, 0xFFFFFFF0}, {8, {}, 0xFFF0}, 0xFFFFFFF0, 0xFFF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        BarRecord r;
        r.format = c.format;
        r.max = c.max;
        r.min = c.min;
        const auto es = compile_bar(r);
        EXPECT_EQ(entry_u32(last(es), 66), c.value_max);
        EXPECT_EQ(entry_u32(last(es), 70), c.value_min);
        EXPECT_EQ(last(es)[16], c.format);
    }
}

TEST_F(BargraphCompile, FramedBarInsetAndRedrawRectangleGrown) {
    BarRecord r;
    r.frame = 1;
    const auto es = compile_bar(r);
    // Canvas rectangle of (10, 100)-(110, 20): moved by the margin.
    const RECT canvas{{short(10 + kMargin), short(100 + kMargin)}, {short(110 + kMargin), short(20 + kMargin)}};
    // y grows downwards, so moving the bottom edge inwards subtracts 1. Before the margin, the
    // inset is (11, 99)-(109, 21) and the grown rectangle (9, 101)-(111, 19).
    const RECT inset{{short(canvas.leftbottom.x + 1), short(canvas.leftbottom.y - 1)},
                     {short(canvas.righttop.x - 1), short(canvas.righttop.y + 1)}};
    const RECT grown{{short(canvas.leftbottom.x - 1), short(canvas.leftbottom.y + 1)},
                     {short(canvas.righttop.x + 1), short(canvas.righttop.y - 1)}};
    EXPECT_TRUE(same_box(bar_rect_at(last(es), 6), inset));
    EXPECT_TRUE(same_box(bar_rect_at(scan_at(es[0].offset), 6), grown));
    EXPECT_EQ(last(es)[17], 1);
    EXPECT_EQ(last(es)[18], 6);
    EXPECT_EQ(last(es)[21], 1);
}

TEST_F(BargraphCompile, UnframedBarAndPortraitCorners) {
    const auto es = compile_bar(BarRecord{});
    const RECT canvas{{short(10 + kMargin), short(100 + kMargin)}, {short(110 + kMargin), short(20 + kMargin)}};
    EXPECT_TRUE(same_box(bar_rect_at(last(es), 6), canvas));
    EXPECT_TRUE(same_box(bar_rect_at(scan_at(es[0].offset), 6), canvas));

    ScanTest::SetUp();
    reset_compiler_service_fakes();
    compiler_services.vertical_model = true;  // a portrait-mounted panel
    const auto ps = compile_bar(BarRecord{});
    // Put back at once so that the portrait setting does not carry over into later tests.
    is_vertical_type = FALSE;
    // (x, y) -> (W - 1 - y, x): left-bottom (W-1-100, 110), right-top (W-1-20, 10).
    const short w1 = short(model::lcd_width - 1);
    // The margin is added after the turn. A larger y becomes a smaller x, so 100 gives the left
    // edge and 20 the right: W - 101 lies left of W - 21.
    const RECT turned{{short(w1 - 100 + kMargin), short(110 + kMargin)}, {short(w1 - 20 + kMargin), short(10 + kMargin)}};
    EXPECT_TRUE(same_box(bar_rect_at(last(ps), 6), turned));
}

TEST_F(BargraphCompile, PercentageTextRectangleAndSecondRedraw) {
    struct Case {
        uint8_t display;
        // Four 8-pixel characters for 0x11 and three for 0x10; the right edge is inclusive, giving
        // 231 and 223.
        short right;
    } cases[] = {{0x11, short(200 + 4 * 8 - 1)}, {0x10, short(200 + 3 * 8 - 1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.display));
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        BarRecord r;
        r.value_display = c.display;
        const auto es = compile_bar(r);
        ASSERT_EQ(es.size(), 4u);
        EXPECT_EQ(es[0].func_code, 0x42);
        EXPECT_EQ(es[1].func_code, 0x42);
        const RECT text = bar_rect_at(last(es), 35);
        EXPECT_EQ(text.leftbottom.x, 200);
        EXPECT_EQ(text.leftbottom.y, 120);
        EXPECT_EQ(text.righttop.x, c.right);
        EXPECT_TRUE(same_box(bar_rect_at(scan_at(es[1].offset), 6), text));
        // One watcher lies between the second redraw and the drawing: 19 + 21 = 40, or 39 with a
        // 20-byte watcher.
        EXPECT_EQ(entry_link(scan_at(es[1].offset), 14), long(es[3].offset - es[1].offset));
        EXPECT_EQ(last(es)[34], c.display);
        EXPECT_EQ(last(es)[45], 1);   // P_Font
        EXPECT_EQ(last(es)[51], 4);   // P_Color_Char
        EXPECT_EQ(last(es)[54], 5);   // P_Color_Background
    }
}

TEST_F(BargraphCompile, DecoderConsumesEveryLimitForm) {
    BarRecord r;
    r.max = Limit{9, {}, 70000};
    r.min = Limit{1, cb_dev(0x21, 300)};
    r.value_display = 0x11;
    r.frame = 1;
    r.security = 0x23;
    const sf::Bytes rec = r.bytes();
    const RECORD_READER bound{rec.data(), rec.data() + rec.size(), false};
    set_analysis_bound(&bound);
    CUSTOM_BARGRAPH b{};
    LEN_ANALYSIS len{};
    Analysis_circle_bargraph(const_cast<uchar*>(rec.data()), &len, &b);
    EXPECT_FALSE(is_analysis_overrun());
    // The whole record must be consumed: a field decoded with the wrong width would shift those
    // after it and change this length.
    EXPECT_EQ(len.custom_bargraph, rec.size());
    EXPECT_EQ(b.maxdata_value_dword, 70000u);
    EXPECT_EQ(b.mindevice_plc.dev_addr_org, 300u);
    EXPECT_EQ(b.attribute_value_display.mapping.x, 200);
    EXPECT_EQ(b.security_info.level_security_display, 3);
    EXPECT_EQ(b.coordinates_mapping.righttop.y, 20);

    // Cut before the rectangle: the bound fails.
    const RECORD_READER short_bound{rec.data(), rec.data() + rec.size() - 2, false};
    // Only the bound is two bytes short; the buffer behind it is whole, so the overrun has to be
    // noticed from the bound.
    set_analysis_bound(&short_bound);
    Analysis_circle_bargraph(const_cast<uchar*>(rec.data()), &len, &b);
    EXPECT_TRUE(is_analysis_overrun());
}
}  // namespace
