// Bitmap-font rasterisers: landscape, magnified, portrait, mixed single- and
// double-byte text, and the LCD frame memory.
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "graphics/text_draw.h"
#include "store/machine_config.h"
#include "text_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {


class TextDraw : public ::testing::Test {
protected:
    void SetUp() override {
        is_vertical_type = FALSE;
        check_ASCII = 0;
        test_font_file = nullptr;
        init_canvas_areas(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        test_font_file = nullptr;
        check_ASCII = 0;
        init_canvas_areas(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
};

// Ink pixels of a landscape string of built-in glyphs drawn from (x0, y0),
// each glyph org.x x org.y magnified mag.x x mag.y.
std::set<std::pair<int, int>> landscape_ink(const char* text, const uchar* table, int ox, int oy, int mx, int my,
                                            int x0, int y0) {
    std::set<std::pair<int, int>> ink_at;
    for (int k = 0; text[k]; ++k) {
        const uchar* g = table + glyph_index(uchar(text[k])) * (ox / 8 * oy);
        for (int r = 0; r < oy; ++r)
            for (int c = 0; c < ox; ++c)
                if (glyph_bit(g, ox, c, r))
                    for (int dy = 0; dy < my; ++dy)
                        for (int dx = 0; dx < mx; ++dx) ink_at.insert({x0 + (k * ox + c) * mx + dx, y0 + r * my + dy});
    }
    return ink_at;
}

void expect_picture(Target& t, const std::set<std::pair<int, int>>& ink_at) {
    for (int y = t.rect.righttop.y; y <= t.rect.leftbottom.y; ++y)
        for (int x = t.rect.leftbottom.x; x <= t.rect.righttop.x; ++x)
            ASSERT_EQ(t.at(x, y), ink_at.count({x, y}) ? ink : back) << x << "," << y;
}

void expect_rect(const RECT* r, int l, int b, int rt, int tp) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->leftbottom.x, l);
    EXPECT_EQ(r->leftbottom.y, b);
    EXPECT_EQ(r->righttop.x, rt);
    EXPECT_EQ(r->righttop.y, tp);
}

TEST_F(TextDraw, EmptyStringDrawsNothing) {
    Target t(0, 0, 20, 20, back);
    uchar text[] = "";
    EXPECT_EQ(draw_text_core(text, 0, 0, &ink_rgb, &t.rect.leftbottom, &t.rect, t.bmp()), nullptr);
    EXPECT_EQ(draw_text_core_vertical(text, 0, 0, &ink_rgb, &t.rect.leftbottom, &t.rect.leftbottom, &t.rect, t.bmp()),
              nullptr);
    for (FBMEM p : t.px) ASSERT_EQ(p, back);
}

struct SizeCase {
    uchar font, size;
    const uchar* table;
    int ox, oy, mx, my;
};

TEST_F(TextDraw, StringAtEachSizeMatchesItsGlyphs) {
    const SizeCase cases[] = {
        {0x00, 0x00, font_8x8, 8, 8, 1, 1},      {0x01, 0x00, font_8x16, 8, 16, 1, 1},
        {0x01, 0x01, font_8x16, 8, 16, 2, 1},    {0x01, 0x61, font_8x16, 8, 16, 2, 12},
        {0x01, 0x34, font_16x32, 16, 32, 4, 2},  {0x02, 0x00, font_16x16, 16, 16, 1, 1},
        {0x02, 0x11, font_32x32, 32, 32, 1, 1},  {0x01, 0x88, font_8x16, 8, 16, 16, 16},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "font " << int(c.font) << " size " << int(c.size));
        const int w = 2 * c.ox * c.mx, h = c.oy * c.my;
        Target t(3, 2, w + 10, h + 6, back);
        POINT pos{6, short(2 + 3 + h - 1)};  // left-bottom pixel
        uchar text[] = "A\xB1";
        RECT* r = draw_text_core(text, c.font, c.size, &ink_rgb, &pos, &t.rect, t.bmp());
        expect_rect(r, 6, pos.y, 6 + w - 1, pos.y - h + 1);
        expect_picture(t, landscape_ink("A\xB1", c.table, c.ox, c.oy, c.mx, c.my, 6, pos.y - h + 1));
    }
}

TEST_F(TextDraw, VerticalMagnificationCopiesWholeRowsBackgroundIncluded) {
    // Font 2 at size 0x10: 16 x 16 glyphs at 1 x 2. Every glyph row is drawn
    // once and the canvas row below becomes its copy over the text width.
    Target t(0, 0, 40, 40);
    for (size_t i = 0; i < t.px.size(); ++i) t.px[i] = FBMEM(0x10 + i % 7);
    Target before = t;
    POINT pos{4, 35};
    uchar text[] = "A";
    RECT* r = draw_text_core(text, 0x02, 0x10, &ink_rgb, &pos, &t.rect, t.bmp());
    expect_rect(r, 4, 35, 19, 4);
    const uchar* g = font_16x16 + 33 * 32;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            FBMEM want = before.at(x, y);
            if (x >= 4 && x <= 19 && y >= 4 && y <= 35) {
                int row = (y - 4) / 2, first = 4 + row * 2;
                want = glyph_bit(g, 16, x - 4, row) ? ink : before.at(x, first);
            }
            ASSERT_EQ(t.at(x, y), want) << x << "," << y;
        }
}

TEST_F(TextDraw, PortraitTurnsGlyphsTopToPlusX) {
    // Font 1 size 0x01: 8 x 16 glyphs at 2 x 1. Each character takes
    // 8 x 2 rows down the target; glyph pixel (c, r) goes to cell row 2c
    // (and its copy below) and column 15 - r.
    Target t(0, 0, 40, 50, back);
    POINT pos{10, 5};
    uchar text[] = "AB";
    RECT* r = draw_text_core_vertical(text, 0x01, 0x01, &ink_rgb, &pos, &pos, &t.rect, t.bmp());
    expect_rect(r, 10, 36, 25, 5);
    std::set<std::pair<int, int>> ink_at;
    for (int k = 0; k < 2; ++k) {
        const uchar* g = font_8x16 + glyph_index(text[k]) * 16;
        for (int rr = 0; rr < 16; ++rr)
            for (int c = 0; c < 8; ++c)
                if (glyph_bit(g, 8, c, rr)) {
                    ink_at.insert({10 + 15 - rr, 5 + k * 16 + 2 * c});
                    ink_at.insert({10 + 15 - rr, 5 + k * 16 + 2 * c + 1});
                }
    }
    expect_picture(t, ink_at);
}

class DoubleByte : public TextDraw {
protected:
    void SetUp() override {
        TextDraw::SetUp();
        file.assign(0x70000, 0);
        test_font_file = file.data();
        // Glyph of Shift JIS 0x82A0 (row 1, slot 0x60): a full 16 x 16 square.
        std::memset(file.data() + 60 + 6144 + 0x60 * 32, 0xFF, 32);
    }
    std::vector<BYTE> file;
};

TEST_F(DoubleByte, HalfWidthGlyphsSitOnTheDoubleByteBaseline) {
    Target t(0, 0, 40, 40, back);
    POINT pos{0, 30};
    uchar text[] = "A\x82\xA0_";
    check_ASCII = 1;
    RECT* r = draw_text_core(text, 0x20, 0x00, &ink_rgb, &pos, &t.rect, t.bmp());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(check_ASCII, 0);
    std::set<std::pair<int, int>> ink_at;
    const uchar* a = font_8x16 + glyph_index('A') * 16;
    for (int rr = 0; rr < 15; ++rr)  // one row lower, the last row dropped
        for (int c = 0; c < 8; ++c)
            if (glyph_bit(a, 8, c, rr)) ink_at.insert({c, 15 + rr + 1});
    for (int y = 15; y <= 30; ++y)
        for (int x = 8; x < 24; ++x) ink_at.insert({x, y});
    const uchar* u = font_8x16 + glyph_index('_') * 16;  // '_' is not shifted
    bool bottom_ink = false;
    for (int rr = 0; rr < 16; ++rr)
        for (int c = 0; c < 8; ++c)
            if (glyph_bit(u, 8, c, rr)) {
                ink_at.insert({24 + c, 15 + rr});
                if (rr >= 13) bottom_ink = true;
            }
    ASSERT_TRUE(bottom_ink);
    expect_picture(t, ink_at);
}

TEST_F(DoubleByte, LoneLeadByteBecomesASpaceAndDecodingLastsOneString) {
    Target t(0, 0, 40, 40, back);
    POINT pos{0, 30};
    uchar text[] = "A\x82";
    check_ASCII = 1;
    draw_text_core(text, 0x20, 0x00, &ink_rgb, &pos, &t.rect, t.bmp());
    EXPECT_EQ(text[1], ' ');
    // The next string without a fresh check_ASCII: every byte one glyph of
    // the 16 x 16 table; 0x82 has none and shows the space.
    Target t2(0, 0, 40, 40, back);
    uchar text2[] = "\x82\xA0";
    draw_text_core(text2, 0x20, 0x00, &ink_rgb, &pos, &t2.rect, t2.bmp());
    for (int y = 15; y <= 30; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(t2.at(x, y), back);
}

TEST_F(DoubleByte, MissingFontFileDrawsNothingForDoubleByteCodes) {
    test_font_file = nullptr;
    Target t(0, 0, 40, 40, back);
    POINT pos{0, 30};
    uchar text[] = "\x82\xA0";
    check_ASCII = 1;
    ASSERT_NE(draw_text_core(text, 0x20, 0x00, &ink_rgb, &pos, &t.rect, t.bmp()), nullptr);
    for (FBMEM p : t.px) ASSERT_EQ(p, back);
}

TEST_F(TextDraw, TextOutsideTheTargetIsNotWritten) {
    // A position from damaged screen data: glyphs reaching past the target's
    // rectangle are cut there. The buffer has guard pixels behind the 20 x 20
    // target and around it on the right.
    std::vector<FBMEM> buf(20 * 20 + 200, back);
    RECT rect = make_rect(0, 19, 19, 0);
    POINT pos{12, 30};  // 32-pixel-high glyphs from row -1 to 30, past the right edge
    uchar text[] = "AAAA";
    draw_text_core(text, 0x01, 0x11, &ink_rgb, &pos, &rect, reinterpret_cast<uchar*>(buf.data()));
    for (size_t i = 400; i < buf.size(); ++i) ASSERT_EQ(buf[i], back) << i;
    // Inside, the first glyph's columns 0-7 are drawn as usual.
    const uchar* g = font_16x32 + 33 * 64;
    for (int y = 0; y < 20; ++y)
        for (int x = 12; x < 20; ++x)
            ASSERT_EQ(buf[size_t(y) * 20 + x], glyph_bit(g, 16, x - 12, y + 1) ? ink : back) << x << "," << y;
}

class LcdText : public TextDraw {
protected:
    void SetUp() override {
        TextDraw::SetUp();
        lcd.assign(canvas_geometry::lcd_bytes / 2, 0);
#if !PANEL_RGB565
        for (auto& w : lcd) w = uint16_t(0x15 | (0x15 << 6));
#else
        for (auto& w : lcd) w = 0x1234;
#endif
        init_canvas_areas(reinterpret_cast<uchar*>(lcd.data()), nullptr, nullptr, nullptr, nullptr);
    }
    FBMEM pixel(int x, int y) const {
#if !PANEL_RGB565
        uint16_t w = lcd[size_t(y) * (canvas_geometry::lcd_stride / 2) + size_t(x / 2)];
        return FBMEM((w >> ((x & 1) ? 6 : 0)) & 0x3F);
#else
        return lcd[size_t(y) * model::lcd_width + size_t(x)];
#endif
    }
    std::vector<uint16_t> lcd;
#if !PANEL_RGB565
    static constexpr FBMEM initial = 0x15;
#else
    static constexpr FBMEM initial = 0x1234;
#endif
};

TEST_F(LcdText, DrawsIntoTheFrameMemoryFields) {
    // Odd and even x, magnified vertically (font 1 size 0x10: 8 x 16 at 1 x 2).
    POINT pos{3, 40};
    uchar text[] = "AM";
    uchar* target = get_canvas_address(MMAP_LCD_MEMORY);
    RECT* r = draw_text_core(text, 0x01, 0x10, &ink_rgb, &pos, &real_rect, target);
    expect_rect(r, 3, 40, 18, 9);
    auto ink_at = landscape_ink("AM", font_8x16, 8, 16, 1, 2, 3, 9);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(pixel(x, y), ink_at.count({x, y}) ? ink : initial) << x << "," << y;
}

}  // namespace
