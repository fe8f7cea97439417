// The stored-bitmap drawers: every format built from pixel arrays, drawn
// plain and compressed in both schemes, clipped at every edge; colour
// tables, transparency and refusals; fills and the background.
#include "bitmap_fixtures.h"
#include "compiler/analysis_screendata.h"
#include "graphics/bitmap_core.h"
#include "graphics/graphics_fakes.h"
#include "graphics/mark.h"

#include <gtest/gtest.h>

using namespace bitmap_fixtures;

namespace {

// Salt of the fill put on the work canvas before each draw. expect_picture computes the same fill
// again from x, y and this salt, so a test that refills the work canvas must use this value or
// untouched pixels are reported as errors.
constexpr int NUMBERED_SALT = 4;

// Fixture of the drawer tests. Each test starts with the work canvas holding the numbered fill,
// where a stray write shows up as a wrong pixel.
class BitmapDraw : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        fill_numbered(work, NUMBERED_SALT);
        // A global that the packed drawers read: 0 picks the panel's own scheme, 1 LZ4. It is
        // reset before and after each test because tests leave it at whatever they used last.
        compress_mode = 0;
    }
    void TearDown() override {
        compress_mode = 0;
        CanvasTest::TearDown();
    }

    // Every pixel of the work canvas: the picture where it lies inside the
    // canvas, the numbered fill elsewhere.
    void expect_picture(const Pixels& p, int left, int top) {
        // Both loops stop after eight wrong pixels, so a draw that misses completely doesn't print
        // one failure for each pixel of the canvas.
        int failures = 0;
        for (int y = 0; y < H && failures < 8; ++y)
            for (int x = 0; x < W && failures < 8; ++x) {
                // Half-open bounds in canvas coordinates. With left = -3, canvas column 0 is
                // compared with picture column 3, which is how clipping at the left and top edges
                // is checked.
                const bool in = x >= left && x < left + p.w && y >= top && y < top + p.h;
                const FBMEM want = in ? p.at(x - left, y - top) : numbered(x, y, NUMBERED_SALT);
                if (at(work, x, y) != want) {
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << int(at(work, x, y))
                                  << ", expected " << int(want);
                    ++failures;
                }
            }
    }
    // A picture of size 0 x 0 contains no pixel, so each canvas pixel is compared with the
    // numbered fill and the empty pixel array is never indexed.
    void expect_untouched() { expect_picture(Pixels(0, 0), 0, 0); }
};

// Rectangle edges are inclusive and make_rect takes left, bottom, right, top. A 13 x 5 picture at
// (20, 30) becomes left 20, bottom 34, right 32, top 30.
RECT rect_of(int left, int top, int w, int h) { return make_rect(left, top + h - 1, left + w - 1, top); }

// The ways a 64-colour (QV350: raw) bitmap is stored.
enum class Kind { plain, own, lz4 };
const char* kind_name(Kind k) { return k == Kind::plain ? "plain" : k == Kind::own ? "own" : "lz4"; }

// Draws picture p at (left, top) into target (base rectangle base) in the
// given kind; returns the drawer's data position (plain: the data start).
struct Drawn {
    // For compressed kinds, what the packed drawer returned: a position in the stored data, or
    // null when it refused or had nothing to draw.
    uchar* result;
    // Start and end of the stored stream, null for plain. draw_kind frees the block on return, so
    // these addresses serve for comparison and must not be read through.
    uchar* data;
    uchar* data_end;
};
Drawn draw_kind(Kind kind, const Pixels& p, int left, int top, uchar* target,
                const RECT* base = &vdisplay_rect) {
    RECT r = rect_of(left, top, p.w, p.h);
    RECT clip = *base;
    MARGINMASK mask{0, 0};
    // In the 64-colour form the bytes depend on left, because pixels are packed in groups of four
    // aligned to canvas x. Left 5 and width 6 cover x = 5 to 10, which is groups 1 and 2, so 6
    // bytes a row.
    const Bytes raw = encode_plain(p, left);
    // The size before compression, taken from the unclipped rectangle. The packed drawer gets this
    // same number, not the length of the compressed stream.
    const DWORD byte_size = get_rect_byte(&r);
    if (kind == Kind::plain) {
        Stored s(raw);
        draw_bitmap_core(&clip, s.data(), 0, byte_size, 0, &r, &mask, target);
        return {s.data(), nullptr, nullptr};
    }
    // Must be set before the draw and must match the packer used on the next line, since the
    // drawer learns the scheme from this global and not from an argument.
    compress_mode = kind == Kind::lz4 ? 1 : 0;
    Stored s(kind == Kind::lz4 ? lz4_pack(raw) : own_pack(raw));
    uchar* res = draw_packed_bmp_core(&clip, s.data(), 0, byte_size, 0, &r, &mask, target);
    return {res, s.data(), s.end()};
}

// A named rectangle for the clipping tests. left and top may be negative and the size may exceed
// the canvas; the picture is always encoded whole and the drawer does the clipping.
struct ClipCase {
    const char* name;
    int left, top, w, h;
};
// Between them the cases cross each canvas edge alone and all four at once. "over every edge" runs
// from x = -6 to W + 6 and from y = -5 to H + 3, so it must replace the whole canvas.
const ClipCase clip_cases[] = {
    {"inside", 20, 30, 13, 5},
    {"left edge inside a group", 5, 12, 6, 3},
    {"one pixel wide", 6, 40, 1, 4},
    {"negative left edge", -3, 50, 10, 4},
    {"past the right edge", W - 5, 60, 12, 3},
    {"above the top", 100, -2, 9, 5},
    {"below the bottom", 200, H - 3, 7, 6},
    {"over every edge", -6, -5, W + 13, H + 9},
    {"portrait column", W - 40, -4, 24, H + 8},
};

TEST_F(BitmapDraw, PlainAndCompressedDrawTheSamePixelsClippedAtEveryEdge) {
    // Portrait panels draw into the same landscape-shaped canvases: the
    // screen data's rectangles are turned before they reach the drawers.
    for (bool portrait : {false, true}) {
        fakes.vertical = portrait;
        for (const ClipCase& c : clip_cases)
            for (Kind kind : {Kind::plain, Kind::own, Kind::lz4}) {
                SCOPED_TRACE(std::string(c.name) + " / " + kind_name(kind) +
                             (portrait ? " / portrait" : ""));
                fill_numbered(work, NUMBERED_SALT);
                // The mask keeps the salt between 0 and 7 for negative edges too (-3 gives 5), so
                // the pixel formula never works with a negative number.
                const Pixels p = varied_pixels(c.w, c.h, c.left & 7);
                const Drawn d = draw_kind(kind, p, c.left, c.top, area(work));
                expect_picture(p, c.left, c.top);
                // The own scheme has no stored length, so the drawer's return value is how a
                // caller finds the next bitmap. It must be the end of the stream even when rows or
                // columns were clipped away.
                if (kind == Kind::own) {
                    EXPECT_EQ(d.result, d.data_end);
                }
                // For an LZ4 block the drawer hands back the start of the data instead, so the
                // result cannot be used to step to a following bitmap.
                if (kind == Kind::lz4) {
                    EXPECT_EQ(d.result, d.data);
                }
            }
    }
}

TEST_F(BitmapDraw, NothingVisibleDrawsNothing) {
    for (Kind kind : {Kind::plain, Kind::own, Kind::lz4}) {
        SCOPED_TRACE(kind_name(kind));
        const Pixels p = varied_pixels(5, 5, 1);
        // Two pixels beyond the right edge, at a valid height: the rectangle and the clip don't
        // meet at all.
        const Drawn d = draw_kind(kind, p, W + 2, 10, area(work));
        // draw_kind fills in result itself for plain bitmaps, so it says nothing about the drawer
        // there. The packed drawer answers null when no pixel is visible.
        if (kind != Kind::plain) {
            EXPECT_EQ(d.result, nullptr);
        }
        expect_untouched();
    }
}

TEST_F(BitmapDraw, SmallTargetWhoseLeftEdgeIsInsideAGroup) {
    // The target starts at x = 5: the group at x = 4 lies partly outside
    // its memory and only its visible pixels are written.
    SmallCanvas c(5, 0, 7, 3, 0);
    for (Kind kind : {Kind::plain, Kind::own, Kind::lz4}) {
        SCOPED_TRACE(kind_name(kind));
        std::fill(c.px.begin(), c.px.end(), FBMEM(0));
        const Pixels p = varied_pixels(7, 3, 2);
        // The small canvas's own rectangle is passed as the clip, so x = 5 is the first column
        // with memory behind it. The picture fills x = 5 to 11: three pixels of group 1 and all of
        // group 2.
        draw_kind(kind, p, 5, 0, c.bmp(), &c.rect);
        for (int y = 0; y < 3; ++y)
            for (int x = 5; x < 12; ++x) EXPECT_EQ(c.get(x, y), p.at(x - 5, y)) << x << "," << y;
    }
}

TEST_F(BitmapDraw, FullScreenBitmapDrawsIdenticallyInEveryScheme) {
    // Larger than the decompression window: chunk ends fall inside groups.
    const Pixels p = banded_pixels(model::lcd_width, model::lcd_height);
    std::vector<std::vector<FBMEM>> results;
    for (Kind kind : {Kind::plain, Kind::own, Kind::lz4}) {
        SCOPED_TRACE(kind_name(kind));
        fill_numbered(work, NUMBERED_SALT);
        draw_kind(kind, p, model::canvas_margin, model::canvas_margin, area(work));
        expect_picture(p, model::canvas_margin, model::canvas_margin);
        results.push_back(work);
    }
    // Entry 0 is the plain drawing, then own, then LZ4. Whole canvases are compared, margins
    // included.
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    const Bytes raw = encode_plain(p, model::canvas_margin);
    // Guards the test itself: if the picture fitted in one window, the compressed draws would no
    // longer cross a chunk boundary and the test would pass without covering it.
    EXPECT_GT(raw.size(), size_t(UNPACK_WINDOW_SIZE));
}

TEST_F(BitmapDraw, BaseBitmapsThroughTheScreenLoaderReachTheBaseCanvas) {
    const Pixels p = varied_pixels(30, 20, 3);
    RECT lcd = rect_of(100, 50, p.w, p.h);  // LCD coordinates
    // Encoded for x = 108, not 100: the loader shifts LCD coordinates by 8 in both directions, so
    // LCD (100, 50) lands at canvas (108, 58), as the last loop checks.
    Stored plain(encode_plain(p, 108));
    Stored packed(own_pack(encode_plain(p, 108)));
    for (bool portrait : {false, true}) {
        SCOPED_TRACE(portrait ? "portrait" : "landscape");
        fakes.vertical = portrait;
        fill_numbered(base, NUMBERED_SALT);
        // The third argument tells plain (0) from compressed (1). compress_mode is still 0 from
        // SetUp, so the compressed call below is read in the own scheme.
        draw_base_bmp(&lcd, plain.data(), 0, get_rect_byte(&lcd), 0, 0, nullptr);
        std::vector<FBMEM> first = base;
        // Refilled so that the second draw can't pass on pixels left by the first.
        fill_numbered(base, NUMBERED_SALT);
        draw_base_bmp(&lcd, packed.data(), 1, get_rect_byte(&lcd), 0, 0, nullptr);
        EXPECT_EQ(base, first);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) ASSERT_EQ(at(base, 108 + x, 58 + y), p.at(x, y));
    }
}

TEST_F(BitmapDraw, FlowingMessageStripAlwaysUsesTheOwnScheme) {
    const Pixels p = varied_pixels(16, 12, 4);
    RECT r = rect_of(40, 20, p.w, p.h);
    MARGINMASK mask{0, 0};
    Stored first(own_pack(encode_plain(p, 40)));
    compress_mode = 1;  // the screen's bitmaps are LZ4 blocks
    // The stream is in the own scheme while compress_mode says LZ4. Correct pixels and a result at
    // the end of the stream show that the drawer goes by the target strip and ignores the mode
    // here.
    uchar* end = draw_packed_bmp_core(&flow_draw_rect, first.data(), 0, get_rect_byte(&r), 0, &r,
                                      &mask, area(flow));
    EXPECT_EQ(end, first.end());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) ASSERT_EQ(at(flow, 40 + x, 20 + y), p.at(x, y));
}

TEST_F(BitmapDraw, BitmapsStoredBackToBackFollowEachOther) {
    // Two blocks in one stored area: the first's returned position is the
    // second's start.
    const Pixels a = varied_pixels(16, 10, 5), b = varied_pixels(16, 10, 6);
    Bytes both = own_pack(encode_plain(a, 32));
    const size_t first_len = both.size();
    // Packed separately, so its back references start from the initial window again and not from
    // the first bitmap's bytes. The drawer has to reset its history for each bitmap.
    Bytes second = own_pack(encode_plain(b, 48));
    both.insert(both.end(), second.begin(), second.end());
    Stored s(both);
    RECT ra = rect_of(32, 20, 16, 10), rb = rect_of(48, 20, 16, 10);
    MARGINMASK mask{0, 0};
    RECT clip = vdisplay_rect;
    uchar* next = draw_packed_bmp_core(&clip, s.data(), 0, get_rect_byte(&ra), 0, &ra, &mask, area(work));
    // An ASSERT, because next is the input of the second draw: going on with a null or misplaced
    // pointer would only blur the failure.
    ASSERT_EQ(next, s.data() + first_len);
    EXPECT_EQ(draw_packed_bmp_core(&clip, next, 0, get_rect_byte(&rb), 0, &rb, &mask, area(work)),
              s.end());
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(at(work, 32 + x, 20 + y), a.at(x, y));
            ASSERT_EQ(at(work, 48 + x, 20 + y), b.at(x, y));
        }
}

TEST_F(BitmapDraw, CorruptOrTruncatedStreamsStopAndDrawNothingFurther) {
    const Pixels p = varied_pixels(40, 8, 7);
    const Bytes raw = encode_plain(p, 40);
    RECT r = rect_of(40, 30, p.w, p.h);
    MARGINMASK mask{0, 0};
    RECT clip = vdisplay_rect;
    struct Case {
        const char* name;
        int mode;
        Bytes stored;
    };
    const Bytes own = own_pack(raw), lz4 = lz4_pack(raw);
    // A match whose offset reaches before the output's start.
    Bytes lz4_bad = {0x00, 0xFF, 0xFF};
    // More input follows the bad match, so the block doesn't simply end there and the reference
    // itself has to be caught.
    lz4_bad.insert(lz4_bad.end(), 20, 0);
    Bytes own_long = own;
    own_long.insert(own_long.begin(), {0x7F});  // a 128-byte literal first
    own_long.insert(own_long.begin() + 1, 128, 0x15);
    // "own empty" announces six literals (0x05 + 1) and has none. In "running past the bitmap"
    // each triple is a match of 128 bytes at distance 256 plus one literal, so three give 387
    // bytes, while this 40 x 8 bitmap takes 240 in the 64-colour form.
    const Case cases[] = {
        {"own truncated", 0, Bytes(own.begin(), own.end() - 3)},
        {"own empty", 0, Bytes{0x05}},
        {"own running past the bitmap", 0, Bytes{0xFF, 0x00, 0x01, 0xFF, 0x00, 0x01, 0xFF, 0x00, 0x01}},
        {"lz4 truncated", 1, Bytes(lz4.begin(), lz4.begin() + long(lz4.size() / 3))},
        {"lz4 reference before the start", 1, lz4_bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_numbered(work, NUMBERED_SALT);
        compress_mode = uchar(c.mode);
        Stored s(c.stored);
        // Null is the sign of failure. The canvas must still hold the fill afterwards, so bytes
        // decoded before the error may not have been drawn either.
        EXPECT_EQ(draw_packed_bmp_core(&clip, s.data(), 0, get_rect_byte(&r), 0, &r, &mask, area(work)),
                  nullptr);
        expect_untouched();
    }
    // A picture larger than one chunk, cut short just after the stream of
    // its first chunk: that chunk's rows are drawn, the bitmap's last row
    // is not.
    const Pixels big = banded_pixels(model::lcd_width, model::lcd_height);
    const Bytes big_raw = encode_plain(big, 8);
    Bytes big_own = own_pack(big_raw);
    size_t first_chunk_input = 0;
    {
        // The inner scope unregisters and frees the complete stream before the shortened copy is
        // stored.
        Stored whole(big_own);
        // Resets the decompressor's state; needed before the first unpack_bmp call of a stream, as
        // unpack_all in the fixtures also does.
        init_unpacktbl();
        uchar* pos = whole.data();
        uchar* chunk = nullptr;
        // One call yields one chunk and moves pos past the input it used. A count below the full
        // size proves that the picture needs more than one chunk.
        ASSERT_LT(unpack_bmp(&pos, &chunk, DWORD(big_raw.size()), UNPACK_MODE_OWN, whole.end()),
                  int32_t(big_raw.size()));
        first_chunk_input = size_t(pos - whole.data());
    }
    // Keeps the whole input of the first chunk and two bytes beyond it, so the failure comes while
    // a later chunk is being decoded.
    big_own.resize(first_chunk_input + 2);
    fill_numbered(work, NUMBERED_SALT);
    compress_mode = 0;
    Stored s(big_own);
    RECT rb = rect_of(8, 8, big.w, big.h);
    EXPECT_EQ(draw_packed_bmp_core(&clip, s.data(), 0, get_rect_byte(&rb), 0, &rb, &mask, area(work)),
              nullptr);
    // Just the first and last rows are checked: where drawing stops in between depends on the
    // window size. The first row must be the picture, the last one still the fill.
    for (int x = 0; x < big.w; ++x) {
        ASSERT_EQ(at(work, 8 + x, 8), big.at(x, 0));
        ASSERT_EQ(at(work, 8 + x, 8 + big.h - 1), numbered(8 + x, 8 + big.h - 1, NUMBERED_SALT));
    }
}

TEST_F(BitmapDraw, AnLz4BlockShorterThanItsBitmapIsRefusedByItsStoredLength) {
    const Pixels p = varied_pixels(40, 8, 9);
    const Bytes raw = encode_plain(p, 40);
    RECT r = rect_of(40, 30, p.w, p.h);
    MARGINMASK mask{0, 0};
    RECT clip = vdisplay_rect;
    compress_mode = 1;
    // A block of all but the bitmap's last 40 bytes, and stored behind it
    // bytes that read as the rest of a block: a match of 4 at distance 1,
    // then 36 literals. Bounded by the stored data alone, the block would
    // come out as long as the bitmap.
    const size_t cut = raw.size() - 40;
    // Shortens the bitmap's bytes before packing, so this is a complete, valid LZ4 block that
    // merely decodes to 40 bytes too few.
    Bytes stored = lz4_pack(Bytes(raw.begin(), raw.begin() + long(cut)));
    const size_t block = stored.size();
    // A block ends in literals, and the low half of its last token is 0, which reads as a match of
    // 4 once an offset follows. 0x01, 0x00 is that offset, 1; token 0xF0 with 21 means 15 + 21 =
    // 36 literals. Together 4 + 36 = 40 bytes, just what was cut.
    stored.insert(stored.end(), {0x01, 0x00, 0xF0, 21});
    stored.insert(stored.end(), 36 + 100, 0x2A);
    {
        Stored s(stored);
        // This length is what makes the draw fail: decoding has to stop at the block's real end
        // although the registered area goes on.
        ASSERT_EQ(set_bmp_stored_length(s.data(), uint32_t(block)), OK);
        EXPECT_EQ(draw_packed_bmp_core(&clip, s.data(), 0, get_rect_byte(&r), 0, &r, &mask, area(work)), nullptr);
        expect_untouched();
    }
    // The whole block with its stored length, more data behind it: drawn,
    // and only its own bytes read.
    Bytes whole = lz4_pack(raw);
    // Taken before the padding is appended, since it is the block's own length that gets
    // registered.
    const size_t whole_len = whole.size();
    whole.insert(whole.end(), 64, 0x2A);
    {
        Stored s(whole);
        ASSERT_EQ(set_bmp_stored_length(s.data(), uint32_t(whole_len)), OK);
        // The room is the registered length, not the larger rest of the area with its 64 bytes of
        // padding.
        EXPECT_EQ(get_bmp_stream_room(s.data()), whole_len);
        EXPECT_EQ(draw_packed_bmp_core(&clip, s.data(), 0, get_rect_byte(&r), 0, &r, &mask, area(work)), s.data());
        expect_picture(p, 40, 30);
    }
    // The lengths sit in a table shared by all tests and keyed by address, so none is left behind
    // for a later test's block.
    clear_bmp_stored_lengths();
}

TEST_F(BitmapDraw, StoredLengthsAreKeptByStartAndBoundedByTheirArea) {
    Bytes a(100), b(50);
    Stored sa(a), sb(b);
    // With no length registered for a start, the room runs to the end of the area: 100 - 10 = 90.
    EXPECT_EQ(get_bmp_stream_room(sa.data() + 10), 90u);
    ASSERT_EQ(set_bmp_stored_length(sa.data() + 10, 20), OK);
    // Registering accepts a length beyond the area; the limit is applied on lookup, which gives 50
    // and not 70.
    ASSERT_EQ(set_bmp_stored_length(sb.data(), 70), OK);  // longer than its area
    ASSERT_EQ(set_bmp_stored_length(sa.data(), 5), OK);
    EXPECT_EQ(get_bmp_stream_room(sa.data() + 10), 20u);
    EXPECT_EQ(get_bmp_stream_room(sa.data()), 5u);
    // Lookup needs the exact start. Offset 11 lies inside the block registered at 10 but has no
    // entry, so it gets the rest of the area, 89.
    EXPECT_EQ(get_bmp_stream_room(sa.data() + 11), 89u);
    EXPECT_EQ(get_bmp_stream_room(sb.data()), 50u);
    // A start registered again takes its new length.
    ASSERT_EQ(set_bmp_stored_length(sa.data() + 10, 30), OK);
    EXPECT_EQ(get_bmp_stream_room(sa.data() + 10), 30u);
    // Outside every area: no room, registered or not.
    Bytes loose(10);
    ASSERT_EQ(set_bmp_stored_length(loose.data(), 10), OK);
    // A registered length alone grants nothing: the start must also lie in a registered data area.
    EXPECT_EQ(get_bmp_stream_room(loose.data()), 0u);
    // Also empties the table for the loop below, which counts on having all BMP_STORED_MAX places
    // free.
    clear_bmp_stored_lengths();
    EXPECT_EQ(get_bmp_stream_room(sa.data() + 10), 90u);
    // The table holds BMP_STORED_MAX starts.
    for (int i = 0; i < BMP_STORED_MAX; ++i)
        ASSERT_EQ(set_bmp_stored_length(reinterpret_cast<const uchar*>(uintptr_t(0x1000 + i)), 1), OK);
    // sa.data() lost its entry in the clear above, so it counts as a new start and finds the table
    // full.
    EXPECT_EQ(set_bmp_stored_length(sa.data(), 5), NG);
    clear_bmp_stored_lengths();
}

TEST_F(BitmapDraw, DataOutsideTheStoredAreasOrShorterThanTheRectangleIsRefused) {
    const Pixels p = varied_pixels(12, 6, 8);
    const Bytes raw = encode_plain(p, 20);
    RECT r = rect_of(20, 20, p.w, p.h);
    MARGINMASK mask{0, 0};
    RECT clip = vdisplay_rect;
    Bytes loose = raw;  // never registered
    draw_bitmap_core(&clip, loose.data(), 0, get_rect_byte(&r), 0, &r, &mask, area(work));
    Bytes packed = own_pack(raw);
    EXPECT_EQ(draw_packed_bmp_core(&clip, packed.data(), 0, get_rect_byte(&r), 0, &r, &mask, area(work)),
              nullptr);
    // One byte less than the rectangle needs, the smallest shortage there is, so an off-by-one in
    // the size check would show.
    Stored short_plain(Bytes(raw.begin(), raw.end() - 1));
    draw_bitmap_core(&clip, short_plain.data(), 0, get_rect_byte(&r), 0, &r, &mask, area(work));
    // One check covers all three refusals, as nothing has refilled the canvas since SetUp.
    expect_untouched();
    // The same bitmap registered draws.
    Stored ok(raw);
    draw_bitmap_core(&clip, ok.data(), 0, get_rect_byte(&r), 0, &r, &mask, area(work));
    expect_picture(p, 20, 20);
}

TEST_F(BitmapDraw, StoredDataAreas) {
    Bytes a(100), b(50);
    ASSERT_EQ(set_bmp_data_area(a.data(), a.size()), OK);
    EXPECT_EQ(get_bmp_data_room(a.data()), 100u);
    EXPECT_EQ(get_bmp_data_room(a.data() + 99), 1u);
    // The end is exclusive: the last byte has room 1, the address after it has none.
    EXPECT_EQ(get_bmp_data_room(a.data() + 100), 0u);
    EXPECT_EQ(get_bmp_data_room(b.data()), 0u);
    // A start that is already known has its length replaced, so offset 39 becomes the last byte
    // inside and 40 is out.
    EXPECT_EQ(set_bmp_data_area(a.data(), 40), OK);  // re-registered shorter
    EXPECT_EQ(get_bmp_data_room(a.data() + 39), 1u);
    EXPECT_EQ(get_bmp_data_room(a.data() + 40), 0u);
    EXPECT_EQ(set_bmp_data_area(b.data(), 0), NG);
    EXPECT_EQ(set_bmp_data_area(nullptr, 5), NG);
    clear_bmp_data_area(a.data());
    EXPECT_EQ(get_bmp_data_room(a.data()), 0u);
    // One block more than the table holds. The expected count relies on no other area being
    // registered, which is why a was cleared above and b was never accepted.
    std::vector<Bytes> many(BMP_DATA_AREA_MAX + 1, Bytes(4));
    int accepted = 0;
    for (auto& m : many) accepted += set_bmp_data_area(m.data(), m.size()) == OK;
    EXPECT_EQ(accepted, BMP_DATA_AREA_MAX);
    // The areas must go before the vectors free their memory, or the table would keep addresses
    // that no longer belong to stored data.
    for (auto& m : many) clear_bmp_data_area(m.data());
}

TEST_F(BitmapDraw, BitmapsAreNotDrawnIntoTheLcdFrameMemory) {
    const Pixels p = varied_pixels(8, 4, 1);
    Stored s(encode_plain(p, 8));
    RECT r = rect_of(8, 8, 8, 4);
    MARGINMASK mask{0, 0};
    RECT lcd_rect = real_rect;
    // Copy of the LCD memory to compare with after the refused draw. The RGB565 build checks a
    // drawn pixel instead and doesn't use it.
    const std::vector<uint16_t> before = lcd_words;
    (void)before;
    draw_bitmap_core(&lcd_rect, s.data(), 0, get_rect_byte(&r), 0, &r, &mask, lcd());
#if PANEL_RGB565
    // The 16-bit LCD memory has the canvas form: the bitmap is drawn.
    EXPECT_EQ(lcd_pixel(8, 8), p.at(0, 0));
#else
    EXPECT_EQ(lcd_words, before);
#endif
}

// ------------------------------------------------------------ colour tables

struct Table {
    // Holds the entries in a registered area, because the drawer checks the table's memory as well
    // as the pixel data. t.color points into it, so a Table must outlive the draw.
    Stored colours;
    COLORTBL t;
    // transparent is an int so that -1 can mean none while colour value 0 remains usable as the
    // transparent colour.
    Table(const std::vector<FBMEM>& entries, uchar compress, int transparent = -1)
        : colours(Bytes(reinterpret_cast<const uchar*>(entries.data()),
                        reinterpret_cast<const uchar*>(entries.data() + entries.size()))) {
        t.compress = compress;
        t.color_num = uint32_t(entries.size());
        t.color = reinterpret_cast<FBMEM*>(colours.data());
        t.use_transparent_color = transparent >= 0;
        t.transparent_color = FBMEM(transparent >= 0 ? transparent : 0);
    }
};

#if PANEL_RGB565
constexpr FBMEM colour_a = 0xF800, colour_b = 0x07E0, colour_c = 0x001F, colour_d = 0x1234;
#else
constexpr FBMEM colour_a = 0x30, colour_b = 0x0C, colour_c = 0x03, colour_d = 0x15;
#endif

TEST_F(BitmapDraw, TwoColourRowsStartAnywhereInAByte) {
    // Width 10: row 1 starts at bit 10, bit position 5 of byte 1.
    //   row 0: 1000000001   row 1: 0110000000
    Stored bits(Bytes{0x80, 0x58, 0x00});
    Table tbl({colour_a, colour_b}, 0);
    RECT r = rect_of(30, 40, 10, 2);
    MARGINMASK mask{0, 0};
    RECT clip = vdisplay_rect;
    // The size argument of this drawer counts pixels, not bytes: 10 x 2 = 20, although the bits
    // take up only three bytes.
    uchar* end = draw_color_table_bmp_core(&clip, bits.data(), 0, 20, 0, &r, &mask, area(work), &tbl.t);
    EXPECT_EQ(end, bits.data() + 2);  // 20 pixels walked: two whole bytes
    // 0x58 is 01011000: its first two bits finish row 0 and the other six begin row 1, whose last
    // four pixels come from the third byte.
    const char* rows_[] = {"1000000001", "0110000000"};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(at(work, 30 + x, 40 + y), rows_[y][x] == '1' ? colour_b : colour_a) << x << "," << y;
}

TEST_F(BitmapDraw, ColourTableBitmapsInEveryFormClippedAtEveryEdge) {
    for (int bpp : {1, 8})
        for (const ClipCase& c : clip_cases)
            for (Kind kind : {Kind::plain, Kind::own, Kind::lz4}) {
                SCOPED_TRACE(std::string(c.name) + " / " + kind_name(kind) + " / bpp " +
                             std::to_string(bpp));
                fill_numbered(work, NUMBERED_SALT);
                std::vector<FBMEM> entries = {colour_a, colour_b};
                if (bpp == 8)
                    for (int i = 2; i < 200; ++i) entries.push_back(FBMEM(i * 5 + 1));
                // The table's compress flag says whether the indexes are packed at all;
                // compress_mode, set below, then says in which scheme.
                Table tbl(entries, kind == Kind::plain ? 0 : 1);
                std::vector<uchar> idx(size_t(c.w) * size_t(c.h));
                Pixels want(c.w, c.h);
                for (size_t n = 0; n < idx.size(); ++n) {
                    // At one bit this gives runs of three, 0 0 0 1 1 1 0, which don't line up with
                    // bytes. At eight bits it steps through the table by 13, so neighbouring
                    // pixels use different entries.
                    idx[n] = uchar(bpp == 1 ? (n * 7 / 3) % 2 : (n * 13) % entries.size());
                    want.px[n] = entries[idx[n]];
                }
                const Bytes raw = encode_indexes(idx, bpp);
                compress_mode = kind == Kind::lz4 ? 1 : 0;
                Stored s(kind == Kind::plain ? raw : kind == Kind::own ? own_pack(raw) : lz4_pack(raw));
                RECT r = rect_of(c.left, c.top, c.w, c.h);
                MARGINMASK mask{0, 0};
                RECT clip = vdisplay_rect;
                uchar* end = draw_color_table_bmp_core(&clip, s.data(), 0, DWORD(idx.size()), 0, &r,
                                                       &mask, area(work), &tbl.t);
                expect_picture(want, c.left, c.top);
                if (kind == Kind::own) {
                    EXPECT_EQ(end, s.end());
                }
                if (kind == Kind::lz4) {
                    EXPECT_EQ(end, s.data());
                }
                if (kind == Kind::plain) {
                    // After the last row drawn.
                    const int last = std::min(c.top + c.h - 1, H - 1) - c.top;
                    // Drawing stops at the last visible row, but rows above the canvas are still
                    // counted. "below the bottom" is 7 x 6 at H - 3: last is 2, so 21 pixels are
                    // walked, giving 21 / 8 = 2 bytes at one bit and 21 at eight.
                    const size_t walked = size_t(c.w) * size_t(last + 1);
                    EXPECT_EQ(end, s.data() + (bpp == 1 ? walked / 8 : walked));
                }
            }
}

TEST_F(BitmapDraw, TransparentPixelsKeepTheCanvasAndStillTakeTheirPlace) {
    for (int bpp : {1, 8}) {
        SCOPED_TRACE(bpp);
        fill_numbered(work, NUMBERED_SALT);
        // Entry 0 equals the transparent colour.
        Table tbl(bpp == 1 ? std::vector<FBMEM>{colour_d, colour_a}
                           : std::vector<FBMEM>{colour_d, colour_a, colour_b, colour_c},
                  0, colour_d);
        std::vector<uchar> idx;
        // The 33 pixels are three rows of 11, a width that is no multiple of 3 or 4, so rows begin
        // at different places in the index pattern. If a transparent pixel failed to use up its
        // index, those after it would shift and mismatch.
        for (int n = 0; n < 33; ++n) idx.push_back(uchar(bpp == 1 ? n % 3 == 0 : n % 4));
        Stored s(encode_indexes(idx, bpp));
        RECT r = rect_of(50, 60, 11, 3);
        MARGINMASK mask{0, 0};
        RECT clip = vdisplay_rect;
        draw_color_table_bmp_core(&clip, s.data(), 0, 33, 0, &r, &mask, area(work), &tbl.t);
        const FBMEM* entries = reinterpret_cast<const FBMEM*>(tbl.colours.data());
        for (int n = 0; n < 33; ++n) {
            const int x = 50 + n % 11, y = 60 + n / 11;
            const uchar i = idx[size_t(n)];
            EXPECT_EQ(at(work, x, y), i == 0 ? numbered(x, y, NUMBERED_SALT) : entries[i]) << n;
        }
    }
}

TEST_F(BitmapDraw, IndexesBeyondTheTableAreNotDrawn) {
    Table tbl({colour_a, colour_b, colour_c}, 0);
    // Index 3 is the first one past the three entries and 255 the largest possible. The valid 2
    // and 1 at the end show that skipped pixels still take up their column.
    Stored s(Bytes{0, 1, 2, 3, 200, 255, 2, 1});
    RECT r = rect_of(70, 70, 8, 1);
    MARGINMASK mask{0, 0};
    RECT clip = vdisplay_rect;
    draw_color_table_bmp_core(&clip, s.data(), 0, 8, 0, &r, &mask, area(work), &tbl.t);
    const FBMEM e[3] = {colour_a, colour_b, colour_c};
    const uchar idx[8] = {0, 1, 2, 3, 200, 255, 2, 1};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(at(work, 70 + x, 70), idx[x] < 3 ? e[idx[x]] : numbered(70 + x, 70, NUMBERED_SALT)) << x;
}

TEST_F(BitmapDraw, InvalidColourTablesAreReportedAndDrawNothing) {
    // Index 1 would be valid in a table of two colours, so a refusal can come only from the table
    // itself.
    Stored s(Bytes(16, 1));
    RECT r = rect_of(10, 10, 4, 4);
    MARGINMASK mask{0, 0};
    RECT clip = vdisplay_rect;
    COLORTBL no_colours{0, 2, nullptr, 0, 0};
    // A table that claims more entries than its stored data holds.
    Stored short_table(Bytes(3 * sizeof(FBMEM), 0));
    // Claims four entries where the registered area holds three.
    COLORTBL too_long{0, 4, reinterpret_cast<FBMEM*>(short_table.data()), 0, 0};
    struct Case {
        const char* name;
        COLORTBL* t;
    } cases[] = {{"missing", nullptr}, {"no colours", &no_colours}, {"past its data", &too_long}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        uchar* end = draw_color_table_bmp_core(&clip, s.data(), 0, 16, 0, &r, &mask, area(work), c.t);
        const std::string out = testing::internal::GetCapturedStdout();
        // An invalid table gives back the start of the data, unlike the null with which
        // draw_packed_bmp_core reports failure.
        EXPECT_EQ(end, s.data());
        EXPECT_NE(out.find("draw_color_table_bmp_core Invalid color table"), std::string::npos) << out;
        expect_untouched();
    }
}

#if !PANEL_RGB565
// ------------------------------------------------------------ alarm-list stream

TEST_F(BitmapDraw, AlarmListStreamPlainAndCompressedClippedAtEveryEdge) {
    // No width is above 32, so the whole picture shows in compressed form too. Columns from the
    // picture's width up to 32 are filler, and one drawn by mistake would land where
    // expect_picture wants the numbered fill.
    const ClipCase cases[] = {
        {"inside", 21, 30, 13, 5},       {"negative left", -5, 40, 30, 3},
        {"past the right", W - 7, 50, 20, 4}, {"above the top", 90, -3, 17, 6},
        {"below the bottom", 120, H - 2, 9, 5},
    };
    for (const ClipCase& c : cases)
        for (Kind kind : {Kind::plain, Kind::own, Kind::lz4}) {
            SCOPED_TRACE(std::string(c.name) + " / " + kind_name(kind));
            fill_numbered(work, NUMBERED_SALT);
            const Pixels p = varied_pixels(c.w, c.h, 9);
            // Compressed rows are always 32 pixels; wider rectangles show
            // only those.
            const Bytes raw = encode_stream64(p, kind == Kind::plain ? c.w : 32);
            compress_mode = kind == Kind::lz4 ? 1 : 0;
            Stored s(kind == Kind::plain ? raw : kind == Kind::own ? own_pack(raw) : lz4_pack(raw));
            RECT r = rect_of(c.left, c.top, c.w, c.h);
            MARGINMASK mask{0, 0};
            RECT clip = vdisplay_rect;
            uchar* end = draw_vertical_alarm_bmp_core(&clip, s.data(), 0, 0, 0, &r, &mask, area(work),
                                                      kind == Kind::plain ? 0 : 1);
            expect_picture(p, c.left, c.top);
            if (kind == Kind::own) {
                EXPECT_EQ(end, s.end());
            }
            if (kind == Kind::plain) {
                const int last = std::min(c.top + c.h - 1, H - 1) - c.top;
                // Four pixels take three bytes, and only whole groups count. The case at H - 2
                // shows two rows of 9: 18 / 4 = 4 groups, so the position is 12 bytes in.
                EXPECT_EQ(end, s.data() + size_t(c.w) * size_t(last + 1) / 4 * 3);
            }
        }
}
#endif

// ------------------------------------------------------------ fills

TEST_F(BitmapDraw, FillClipsToItsTarget) {
    // Left -3, bottom 12, right 4, top 10: what remains after clipping is x = 0 to 4 and y = 10 to
    // 12. The loop checks a wider area to catch spill on the other sides.
    RECT r = make_rect(-3, 12, 4, 10);
    make_rect_bitmap_core(&vdisplay_rect, &r, &ink_rgb, area(work));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(at(work, x, y), x <= 4 && y >= 10 && y <= 12 ? ink : numbered(x, y, NUMBERED_SALT));
}

#if !PANEL_RGB565
TEST_F(BitmapDraw, FillInTheLcdMemoryMergesEdgeWords) {
    // x = 3 .. 4: two words, the first under 0x0FC0, the second under 0x003F.
    RECT r = make_rect(3, 5, 4, 5);
    make_rect_bitmap_core_lcdmemory(&real_rect, &r, &ink_rgb, lcd());
    // A word holds two pixels, the even x in bits 0 to 5 and the odd x in bits 6 to 11, with the
    // top four bits set. Here x = 2 keeps its old value and x = 3 is ink.
    EXPECT_EQ(lcd_raw_word(2, 5), uint16_t(0xF000 | lcd_initial | (ink << 6)));
    // The other way round: x = 4 is ink in the low bits and its neighbour x = 5 must survive in
    // the high ones.
    EXPECT_EQ(lcd_raw_word(4, 5), uint16_t(0xF000 | ink | (lcd_initial << 6)));
    EXPECT_EQ(lcd_pixel(5, 5), lcd_initial);
    EXPECT_EQ(lcd_pixel(3, 4), lcd_initial);
}
#endif

TEST_F(BitmapDraw, SolidBackgroundsPaintTheWholeBaseCanvas) {
    struct Case {
        const char* name;
        RGB colour;
        int byte;  // every byte, or -1: every pixel the colour's value
    };
    const Case cases[] = {{"white", white, 0xFF}, {"black", black, 0}, {"other", ink_rgb, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_numbered(base, 1);
        PATTERN pat{};
        pat.ptrn_code = PATTERN_PLAIN;
        pat.grph_clr = c.colour;
        paint_background_pattern(&pat);
        const auto* bytes = reinterpret_cast<const uchar*>(base.data());
        if (c.byte >= 0) {
            // White and black are checked byte by byte over the full canvas memory, outside the
            // visible part too.
            for (size_t i = 0; i < canvas_geometry::canvas_bytes; ++i) ASSERT_EQ(bytes[i], c.byte) << i;
        } else {
            for (FBMEM v : base) ASSERT_EQ(v, ink);
        }
    }
}

TEST_F(BitmapDraw, PatternBackgroundsCoverTheVisiblePartOnly) {
    fill_numbered(base, 1);
    // Starts from the same fill as base, so that the reference pattern drawn into it and the
    // painted background can be compared over the whole canvas.
    std::vector<FBMEM> expected = base;
    PATTERN pat{};
    pat.ptrn_code = 3;
    pat.ptrn_clr = ink_rgb;
    pat.grph_clr = black;
    make_bargraph_value_core(&pat, &vdisplay_rect, &display_rect,
                             reinterpret_cast<uchar*>(expected.data()));
    paint_background_pattern(&pat);
    EXPECT_EQ(base, expected);
    // Equality alone would also hold if both draws covered everything. The two corners still
    // showing the fill prove that the pattern stays off the canvas's outer margin.
    EXPECT_EQ(at(base, 0, 0), numbered(0, 0, 1));
    EXPECT_EQ(at(base, W - 1, H - 1), numbered(W - 1, H - 1, 1));
}

}  // namespace
