// TrueType font files: look-ups, numbering and the rasteriser.
#include "graphics/text_draw.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "store/true_type.h"
#include "text_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {


// A font file: FILE_HEADER, head, flags, then fixed-pitch glyphs for 32-126
// (glyph(c) gives each glyph's bytes) or, packed, 94 offsets and the data.
std::vector<BYTE> make_font(int h, int w, const std::string& name,
                            const std::function<std::vector<BYTE>(int)>& glyph, bool packed = false) {
    // The fixed part is 28 bytes, zero-filled so fields not set below read as 0. Multi-byte values
    // mix byte orders: height and width are little-endian, the two lengths at the front
    // big-endian.
    std::vector<BYTE> f(28);
    f[9] = 0x40;  // file code
    put_le16(&f[23], uint16_t(h));
    put_le16(&f[25], uint16_t(w));
    f[27] = uchar(name.size());
    for (char ch : name) f.push_back(BYTE(ch));
    // Four zero bytes and the packed flag follow the name, so glyph data or the offset table
    // starts at 33 plus the name length. The tests compute their expected addresses from that sum.
    f.insert(f.end(), 4, 0);
    f.push_back(packed ? 1 : 0);
    if (!packed) {
        // Starts at the space, so a glyph sits at (code - 32) times its size.
        for (int c = 32; c <= 126; ++c) {
            auto g = glyph(c);
            f.insert(f.end(), g.begin(), g.end());
        }
    } else {
        std::vector<BYTE> data;
        // The packed form has no entry for the space: 94 offsets of 4 bytes take 376 bytes, which
        // puts the data at 33 + 376 = 409 when the name is empty.
        for (int c = 33; c <= 126; ++c) {
            BYTE off[4];
            // Taken before the glyph is appended, so it is the glyph's start counted from the
            // beginning of the data, not of the file.
            put_le32(off, uint32_t(data.size()));
            f.insert(f.end(), off, off + 4);
            auto g = glyph(c);
            data.insert(data.end(), g.begin(), g.end());
        }
        f.insert(f.end(), data.begin(), data.end());
    }
    // Written last because both lengths depend on the finished size. Each leaves out the bytes up
    // to and including its own field, 4 and 8.
    put_be32(&f[0], uint32_t(f.size() - 4));
    put_be32(&f[4], uint32_t(f.size() - 8));
    return f;
}

// Gives each case empty font tables, landscape drawing and an ordinary screen number, since the
// code under test keeps these in globals.
class TrueType : public ::testing::Test {
protected:
    void SetUp() override {
        is_vertical_type = FALSE;
        curr_screen.real_screen_no = 1;
        init_true_type_addr();
        std::memset(menu_font, 0, sizeof menu_font);
    }
    // The tables still hold pointers into vectors that ended with the test body, so they are
    // cleared before another case can follow them.
    void TearDown() override {
        init_true_type_addr();
        std::memset(menu_font, 0, sizeof menu_font);
        is_vertical_type = FALSE;
    }
    // Registers the vector's own buffer without a copy: look-ups return addresses inside it. The
    // vector must outlive its use and must not grow afterwards, while edits to its bytes take
    // effect at the next look-up.
    void store(int number, std::vector<BYTE>& f) { set_true_type_address(WORD(number), f.data()); }
};

TEST_F(TrueType, FixedPitchGlyphAddresses) {
    auto f = make_font(16, 9, "Mono", [](int) { return std::vector<BYTE>(32, 0); });
    store(0, f);
    BYTE* base = f.data() + 4;  // name length 4
    // 'A' is 65, so its glyph starts at 33 + (65 - 32) * 32 = 1089.
    EXPECT_EQ(get_true_type_pattern_addr(0, 'A', nullptr), base + 1089);
    EXPECT_EQ(get_true_type_pattern_addr(0, '!', nullptr), base + 33 + 32);
    EXPECT_EQ(get_true_type_pattern_addr(0, '~', nullptr), base + 33 + 94 * 32);
    // The space is refused although the file holds a glyph for it; the other codes lie outside
    // 32-126.
    for (int c : {int(' '), 127, 200, 0}) EXPECT_EQ(get_true_type_pattern_addr(0, BYTE(c), nullptr), nullptr) << c;
    EXPECT_EQ(get_true_type_pattern_addr(1, 'A', nullptr), nullptr);   // no font 1
    EXPECT_EQ(get_true_type_pattern_addr(64, 'A', nullptr), nullptr);  // no such number
    EXPECT_EQ(get_true_type_data_info(0), 0);
}

TEST_F(TrueType, GlyphsOutsideTheFilesValidLengthAreRefused) {
    // Fixed pitch: a valid length that ends inside the glyph of '~'.
    auto f = make_font(16, 9, "", [](int) { return std::vector<BYTE>(32, 0); });
    store(0, f);
    // The stored value is the valid length less 8, here giving 3072 bytes. The glyph of '~' ends
    // at 33 + 95 * 32 = 3073, one byte too far, while that of '}' ends at 3041.
    put_be32(&f[4], uint32_t(33 + 94 * 32 + 31 - 8));
    EXPECT_NE(get_true_type_pattern_addr(0, '}', nullptr), nullptr);
    EXPECT_EQ(get_true_type_pattern_addr(0, '~', nullptr), nullptr);
    // Packed: a stored offset pointing past the file.
    auto p = make_font(2, 8, "", [](int) { return std::vector<BYTE>{0x0F}; }, true);
    store(1, p);
    EXPECT_EQ(get_true_type_data_info(1), 1);
    EXPECT_EQ(get_true_type_pattern_addr(1, 'B', nullptr), p.data() + 409 + ('B' - 33));
    // Overwrites the offset entry of 'B' alone, at 33 + 4 * 33 = 165, so its neighbour 'C' must
    // still be found.
    put_le32(&p[33 + 4 * ('B' - 33)], 0x7FFFFFF0u);
    EXPECT_EQ(get_true_type_pattern_addr(1, 'B', nullptr), nullptr);
    EXPECT_NE(get_true_type_pattern_addr(1, 'C', nullptr), nullptr);
}

TEST_F(TrueType, SearchByHeightWidthAndName) {
    auto a = make_font(16, 8, "Sans", [](int) { return std::vector<BYTE>(16, 0); });
    auto b = make_font(24, 12, "", [](int) { return std::vector<BYTE>(48, 0); });
    auto c = make_font(32, 16, "Serif", [](int) { return std::vector<BYTE>(64, 0); });
    store(0, a);
    store(1, b);
    store(3, c);
    const BYTE sans[] = "Sans", serif[] = "Serif", sanz[] = "Sanz";
    EXPECT_EQ(search_true_type_num(16, 8, 4, sans, nullptr), 0);
    EXPECT_EQ(search_true_type_num(24, 12, 0, nullptr, nullptr), 1);
    EXPECT_EQ(search_true_type_num(32, 16, 5, serif, nullptr), 255);  // stops at the gap of 2
    EXPECT_EQ(search_true_type_num(16, 8, 4, sanz, nullptr), 255);
    init_true_type_addr();
    // With no gap left the search runs through numbers 0-63 and ends at 64, a different failure
    // value from the 255 given at a gap.
    for (int n = 0; n < 64; ++n) store(n, a);
    EXPECT_EQ(search_true_type_num(16, 8, 4, sanz, nullptr), 64);
}

TEST_F(TrueType, MenuScreensTakeTheMenuFonts) {
    // The values sit on both sides of the range limits, such as 1023 and 1024, or 0xE40F and
    // 0xE410.
    const struct { WORD scr; BOOL menu; } cases[] = {
        {0, FALSE}, {1023, FALSE}, {1024, TRUE}, {0xE000, TRUE}, {0xE0FF, TRUE}, {0xF0FF, FALSE},
        {0xF7FF, FALSE}, {0xF8FF, TRUE}, {0xE400, FALSE}, {0xE40F, FALSE}, {0xE410, TRUE}, {0xE500, TRUE}};
    for (auto& c : cases) {
        curr_screen.real_screen_no = c.scr;
        EXPECT_EQ(is_menu_font_screen(), c.menu) << std::hex << c.scr;
    }
    auto m = make_font(16, 8, "", [](int) { return std::vector<BYTE>(16, 0); });
    auto u = make_font(16, 8, "", [](int) { return std::vector<BYTE>(16, 0); });
    menu_font[0] = m.data();
    store(0, u);
    curr_screen.real_screen_no = 0xE000;
    EXPECT_EQ(get_true_type_address(255), m.data());
    // Number 0 has a user font stored too, so this shows that the menu font takes its place on a
    // menu screen.
    EXPECT_EQ(get_true_type_address(0), m.data());
    EXPECT_EQ(get_true_type_address(1), nullptr);
    curr_screen.real_screen_no = 5;
    EXPECT_EQ(get_true_type_address(0), u.data());
}

TEST_F(TrueType, NumberingOfNewFonts) {
    init_true_type_data();
    add_next_use_true_type();
    EXPECT_EQ(get_next_true_type_num(), 0);  // none stored
    init_next_use_true_type();
    set_used_true_type_num(3);
    set_used_true_type_num(1);
    add_next_use_true_type();
    // Numbering continues after the highest used number, 3, and does not fill the gaps at 0 and 2.
    // Each call hands out one number and moves on.
    EXPECT_EQ(get_next_true_type_num(), 4);
    EXPECT_EQ(get_next_true_type_num(), 5);
    EXPECT_FALSE(is_over_true_type_max());
    init_next_use_true_type();
    // 63 is the last font number, so the next one would be 64.
    set_used_true_type_num(63);
    add_next_use_true_type();
    EXPECT_TRUE(is_over_true_type_max());
}

// Plain glyphs of width 12 (two bytes a row): every bit set, padding too.
std::vector<BYTE> full_glyph12(int) { return std::vector<BYTE>(3 * 2, 0xFF); }

TEST_F(TrueType, ClippedOnTheLeftTheNextCharacterFollowsAfterTheRest) {
    auto f = make_font(3, 12, "", full_glyph12);
    store(0, f);
    Target t(5, 0, 40, 3, back);  // cuts 5 pixels off the text's left
    POINT pos{0, 2};
    const uchar text[] = "AA";
    RECT* r = draw_true_text_core(text, 0, 3, 12, &ink_rgb, &pos, &t.rect, t.bmp());
    ASSERT_NE(r, nullptr);
    // The returned rectangle covers the whole text before clipping: two cells of 12 pixels, x 0 to
    // 23, though the target starts at x = 5.
    EXPECT_EQ(r->leftbottom.x, 0);
    EXPECT_EQ(r->righttop.x, 23);
    EXPECT_EQ(r->righttop.y, 0);
    // Columns 5-11 of the first glyph, then the second glyph 7 pixels on;
    // the padding columns 12-15 never show.
    for (int y = 0; y < 3; ++y)
        for (int x = 5; x < 45; ++x) ASSERT_EQ(t.at(x, y), x <= 23 ? ink : back) << x << "," << y;
}

TEST_F(TrueType, SpaceKeepsItsCellAndNothingVisibleGivesNull) {
    auto f = make_font(3, 12, "", full_glyph12);
    store(0, f);
    Target t(0, 0, 40, 3, back);
    POINT pos{0, 2};
    const uchar text[] = "A A";
    ASSERT_NE(draw_true_text_core(text, 0, 3, 12, &ink_rgb, &pos, &t.rect, t.bmp()), nullptr);
    // This font's space glyph is full ink as well, so a blank middle cell (x 12-23) proves that
    // the space moves the position without being drawn.
    for (int x = 0; x < 40; ++x) ASSERT_EQ(t.at(x, 1), (x < 12 || (x >= 24 && x < 36)) ? ink : back) << x;
    POINT far{100, 2};
    EXPECT_EQ(draw_true_text_core(text, 0, 3, 12, &ink_rgb, &far, &t.rect, t.bmp()), nullptr);
    const uchar empty[] = "";
    EXPECT_EQ(draw_true_text_core(empty, 0, 3, 12, &ink_rgb, &pos, &t.rect, t.bmp()), nullptr);
}

TEST_F(TrueType, PortraitRunsDownWithGlyphTopsToPlusX) {
    // Glyph 'A': 3 rows of width 12; row r has only column r set.
    auto f = make_font(3, 12, "", [](int) {
        return std::vector<BYTE>{0x80, 0x00, 0x40, 0x00, 0x20, 0x0F};  // row 2's padding set
    });
    store(0, f);
    is_vertical_type = TRUE;
    Target t(0, 0, 20, 40, back);
    POINT pos{10, 30};
    const uchar text[] = "A";
    RECT* r = draw_true_text_core(text, 0, 3, 12, &ink_rgb, &pos, &t.rect, t.bmp());
    ASSERT_NE(r, nullptr);
    // The position is the lower left corner. Turned, the cell is 3 wide and 12 high, so its right
    // edge is 10 + 3 - 1 = 12 and its top 30 - 12 + 1 = 19.
    EXPECT_EQ(r->righttop.x, 12);
    EXPECT_EQ(r->righttop.y, 19);
    // Glyph row r goes to x = 12 - r, column c to y = 19 + c.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x) {
            // Checking the whole target also catches the padding bits of row 2, which would show
            // at x = 10, y = 31 to 34.
            bool on = (x == 12 && y == 19) || (x == 11 && y == 20) || (x == 10 && y == 21);
            ASSERT_EQ(t.at(x, y), on ? ink : back) << x << "," << y;
        }
}

TEST_F(TrueType, PackedRunsKeepOrFlipTheirColour) {
    // 8 x 2 glyph: 0xC3 an ink run of 4 that keeps its colour, 0x05 six more
    // ink pixels then a flip, 0x05 six background pixels.
    auto f = make_font(2, 8, "", [](int) { return std::vector<BYTE>{0xC3, 0x05, 0x05}; }, true);
    store(0, f);
    Target t(0, 0, 16, 2, back);
    POINT pos{0, 1};
    const uchar text[] = "B";
    ASSERT_NE(draw_true_text_core(text, 0, 2, 8, &ink_rgb, &pos, &t.rect, t.bmp()), nullptr);
    // The runs add up to 4 + 6 + 6 = 16 pixels and carry on across the row end: ten ink pixels
    // fill row 0 and the first two of row 1.
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(t.at(x, 0), x < 8 ? ink : back) << x;
        EXPECT_EQ(t.at(x, 1), x < 2 ? ink : back) << x;
    }
}

TEST_F(TrueType, PackedStreamEndingEarlyStopsAtTheFileEnd) {
    // One byte of ink (4 pixels, colour kept) and nothing more in the file.
    auto f = make_font(2, 8, "", [](int) { return std::vector<BYTE>{0xC3}; }, true);
    store(0, f);
    Target t(0, 0, 8, 2, back);
    POINT pos{0, 1};
    const uchar text[] = "~";  // the last glyph: its stream ends the file
    // A stream that ends early still counts as drawn, so the result is not null; the pixels it
    // does not reach keep the background.
    ASSERT_NE(draw_true_text_core(text, 0, 2, 8, &ink_rgb, &pos, &t.rect, t.bmp()), nullptr);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(t.at(x, 0), x < 4 ? ink : back) << x;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(t.at(x, 1), back) << x;
}

}  // namespace
