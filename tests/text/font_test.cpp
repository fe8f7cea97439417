// Font and size codes, glyph look-up and text rectangles.
#include "graphics/font.h"
#include "store/machine_config.h"
#include "text_support.h"

#include <gtest/gtest.h>

namespace {

class Font : public ::testing::Test {
protected:
    void SetUp() override {
        is_vertical_type = FALSE;
        machine_config.font_config.font = 0;
        test_font_file = nullptr;
    }
    void TearDown() override {
        is_vertical_type = FALSE;
        test_font_file = nullptr;
    }
};

TEST_F(Font, TableHas146RowsEndingInAnEndRow) {
    int rows = 0;
    while (font_info[size_t(rows)].mag_x != 0) ++rows;
    EXPECT_EQ(rows, 145);
    EXPECT_EQ(font_info.size(), 146u);
}

struct Lookup {
    uchar font, size;
    const uchar* table;
    short ox, oy, mx, my;
};

TEST_F(Font, FontAndSizeCodesGiveTableGlyphAndMagnification) {
    const Lookup cases[] = {
        {0x00, 0x00, font_8x8, 8, 8, 1, 1},
        {0x01, 0x00, font_8x16, 8, 16, 1, 1},
        {0x01, 0x01, font_8x16, 8, 16, 2, 1},     // a 16 x 16 cell
        {0x01, 0x11, font_16x32, 16, 32, 1, 1},
        {0x01, 0x34, font_16x32, 16, 32, 4, 2},   // a 64 x 64 cell
        {0x01, 0x61, font_8x16, 8, 16, 2, 12},
        {0x01, 0x10, font_8x16, 8, 16, 1, 2},     // width code 0: never the big glyphs
        {0x01, 0x88, font_8x16, 8, 16, 16, 16},
        {0x02, 0x11, font_32x32, 32, 32, 1, 1},
        {0x02, 0x10, font_16x16, 16, 16, 1, 2},
        {0x02, 0x48, font_32x32, 32, 32, 8, 4},   // width x16, height x8
        {0x1F, 0x11, font_8x16, 8, 16, 2, 2},
        {0x20, 0x66, font_16x16, 16, 16, 12, 12},
        {0x01, 0x22, font_8x8, 8, 8, 1, 1},       // code 2 has no row
        {0x00, 0x01, font_8x8, 8, 8, 1, 1},       // font 0 has size 0x00 only
        {0x21, 0x00, font_8x8, 8, 8, 1, 1},       // looked up by callers as 0x20
    };
    for (const Lookup& c : cases) {
        POINT org{}, mag{};
        const uchar* t = get_font_table(c.font, c.size, &org, &mag);
        SCOPED_TRACE(testing::Message() << "font " << int(c.font) << " size " << int(c.size));
        EXPECT_EQ(t, c.table);
        EXPECT_EQ(org.x, c.ox);
        EXPECT_EQ(org.y, c.oy);
        EXPECT_EQ(mag.x, c.mx);
        EXPECT_EQ(mag.y, c.my);
    }
}

TEST_F(Font, BuiltInTablesLieBackToBackWithTheirSizes) {
    EXPECT_EQ(font_8x16 - font_8x8, 1280);
    EXPECT_EQ(font_16x16 - font_8x16, 2560);
    EXPECT_EQ(font_16x32 - font_16x16, 5120);
    EXPECT_EQ(font_32x32 - font_16x32, 10240);
    EXPECT_EQ(font_tables + 39680 - font_32x32, 20480);
    // The space is blank and every printable ASCII letter and katakana has
    // ink in every table.
    const struct { const uchar* t; int bytes; } tables[] = {
        {font_8x8, 8}, {font_8x16, 16}, {font_16x16, 32}, {font_16x32, 64}, {font_32x32, 128}};
    for (auto& t : tables) {
        auto ink = [&](int code) {
            const uchar* g = t.t + glyph_index(code) * t.bytes;
            for (int i = 0; i < t.bytes; ++i)
                if (g[i]) return true;
            return false;
        };
        EXPECT_FALSE(ink(' '));
        for (int code : {int('A'), int('z'), int('0'), int('_'), 0xB1, 0xDD}) EXPECT_TRUE(ink(code)) << code;
    }
}

TEST_F(Font, SingleByteGlyphAddresses) {
    const struct { int code, index; } cases[] = {
        {0x20, 0}, {'A', 33}, {0x7F, 95}, {0xA0, 96}, {0xB1, 113}, {0xDF, 159},
        // no glyph: the space
        {0x80, 0}, {0x9F, 0}, {0xE0, 0}, {0xFF, 0},
        // control codes below 0x20 would index before the table: the space too
        {0x00, 0}, {0x0A, 0}, {0x1F, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(FONT_ADDRESS(font_8x16, uchar(c.code), 16), font_8x16 + c.index * 16) << c.code;
        EXPECT_EQ(FONT_ADDRESS(font_32x32, uchar(c.code), 128), font_32x32 + c.index * 128) << c.code;
    }
}

struct DoubleCase {
    size_t (*offset)(WORD);
    WORD code;
    size_t want;
};

TEST_F(Font, DoubleByteGlyphOffsets) {
    const DoubleCase cases[] = {
        // Shift JIS: 192 slots of 32 bytes a row; no glyph row 0 slot 112
        {SJIS_glyph_offset, 0x8140, 0},
        {SJIS_glyph_offset, 0x84FF, 3 * 6144 + 191 * 32},
        {SJIS_glyph_offset, 0x889F, 5 * 6144 + 0x5F * 32},
        {SJIS_glyph_offset, 0xE040, 29 * 6144},
        {SJIS_glyph_offset, 0xEA40, 39 * 6144},
        {SJIS_glyph_offset, 0x8540, 112 * 32},  // lead 0x85 is not in the table
        {SJIS_glyph_offset, 0x813F, 112 * 32},  // trail below 0x40
        {SJIS_glyph_offset, 0xEB40, 112 * 32},
        // GB2312: 96 slots a row, trail 0xA1-0xFE to 1-94; no glyph slot 1
        {GB2312_glyph_offset, 0xA1A1, 32},
        {GB2312_glyph_offset, 0xA9FE, 8 * 3072 + 94 * 32},
        {GB2312_glyph_offset, 0xB0A1, 9 * 3072 + 32},
        {GB2312_glyph_offset, 0xF7FE, 80 * 3072 + 94 * 32},
        {GB2312_glyph_offset, 0xB0A0, 32},
        {GB2312_glyph_offset, 0xB0FF, 32},
        {GB2312_glyph_offset, 0xAAA1, 32},
        // BIG5: 160 slots a row; no glyph row 0 slot 0
        {BIG5_glyph_offset, 0xA140, 0},
        {BIG5_glyph_offset, 0xA17F, 63 * 32},
        {BIG5_glyph_offset, 0xA1A1, 65 * 32},
        {BIG5_glyph_offset, 0xA1FE, 158 * 32},
        {BIG5_glyph_offset, 0xC940, 38 * 5120},
        {BIG5_glyph_offset, 0xF9A1, 86 * 5120 + 65 * 32},
        {BIG5_glyph_offset, 0xA1A0, 0},
        {BIG5_glyph_offset, 0xA180, 0},
        {BIG5_glyph_offset, 0xC740, 0},
        // KS X 1001: 96 slots a row, trail 0xA0-0xFE to 0-94; no glyph slot 1
        {KSX_glyph_offset, 0xB0A0, 12 * 3072},  // accepted, unlike GB2312
        {KSX_glyph_offset, 0xACFE, 11 * 3072 + 94 * 32},
        {KSX_glyph_offset, 0xCAA1, 37 * 3072 + 32},
        {KSX_glyph_offset, 0xFDA0, 88 * 3072},
        {KSX_glyph_offset, 0xADA1, 32},
        {KSX_glyph_offset, 0xA19F, 32},
    };
    for (auto& c : cases) EXPECT_EQ(c.offset(c.code), c.want) << std::hex << c.code;
}

TEST_F(Font, DoubleByteLookupFollowsFontCodeAndSelection) {
    std::vector<BYTE> file(0x70000);
    test_font_file = file.data();
    const BYTE* table = file.data() + 60;
    EXPECT_EQ(seek_Address_from_ROMcode(0x20, 0x889F), table + 5 * 6144 + 0x5F * 32);
    machine_config.font_config.font = 2;  // BIG5
    EXPECT_EQ(seek_Address_from_ROMcode(0x21, 0xA17F), table + 63 * 32);
    machine_config.font_config.font = 1;  // GB2312
    EXPECT_EQ(seek_Address_from_ROMcode(0x21, 0xB0A1), table + 9 * 3072 + 32);
    machine_config.font_config.font = 3;  // KS X 1001
    EXPECT_EQ(seek_Address_from_ROMcode(0x21, 0xB0A0), table + 12 * 3072);
    machine_config.font_config.font = 255;  // none: the Shift JIS no-glyph slot
    EXPECT_EQ(seek_Address_from_ROMcode(0x21, 0xB0A1), table + 112 * 32);
    machine_config.font_config.font = 0;
    EXPECT_EQ(seek_Address_from_ROMcode(0x22, 0x889F), table + 112 * 32);
    test_font_file = nullptr;
    EXPECT_EQ(seek_Address_from_ROMcode(0x20, 0x889F), nullptr);
}

void expect_rect(const RECT& r, int l, int b, int rt, int t) {
    EXPECT_EQ(r.leftbottom.x, l);
    EXPECT_EQ(r.leftbottom.y, b);
    EXPECT_EQ(r.righttop.x, rt);
    EXPECT_EQ(r.righttop.y, t);
}

TEST_F(Font, TextRectangles) {
    RECT r;
    POINT pos{10, 100};
    get_text_rect_(3, 0x01, 0x11, &pos, &r, FALSE);
    expect_rect(r, 10, 100, 57, 69);
    get_text_rect_(4, 0x20, 0x00, &pos, &r, FALSE);  // 4 bytes: two 16-pixel glyphs
    expect_rect(r, 10, 100, 41, 85);
    get_text_rect_(5, 0x25, 0x00, &pos, &r, FALSE);  // the odd byte adds nothing
    expect_rect(r, 10, 100, 41, 85);
    get_text_rect_(2, 0x00, 0x00, &pos, &r, TRUE);   // landscape: the flag changes nothing
    expect_rect(r, 10, 100, 25, 93);
    // Portrait with the flag: the string runs down from pos, its top-left.
    is_vertical_type = TRUE;
    get_text_rect_(3, 0x01, 0x11, &pos, &r, TRUE);
    expect_rect(r, 10, 147, 41, 100);
    get_text_rect_(3, 0x01, 0x11, &pos, &r, FALSE);
    expect_rect(r, 10, 100, 57, 69);
}

TEST_F(Font, FramesAndCanvasRectangles) {
    RECT r;
    POINT pos{10, 100};
    get_frame_rect(3, 0x01, 0x11, &pos, &r);
    expect_rect(r, 8, 102, 59, 67);
    MARGINMASK mask{1, 1};
    get_text_rectmask(3, 0x01, 0x11, &pos, 1, &r, &mask);
    expect_rect(r, 16, 110, 67, 75);
    EXPECT_EQ(pos.x, 8);
    EXPECT_EQ(pos.y, 102);
    EXPECT_EQ(mask.leftmask, 0);
    EXPECT_EQ(mask.rightmask, 0);
    pos = {10, 100};
    get_text_rectmask(3, 0x01, 0x11, &pos, 0, &r, &mask);
    expect_rect(r, 18, 108, 65, 77);
    EXPECT_EQ(pos.x, 10);

    get_true_text_rect_(4, 20, 12, &pos, FALSE, &r);
    expect_rect(r, 10, 100, 57, 81);
    get_true_frame_rect(4, 20, 12, &pos, &r);
    expect_rect(r, 8, 102, 59, 79);
    get_true_text_rectmask(4, 20, 12, &pos, 1, &r, &mask);
    expect_rect(r, 16, 110, 67, 87);
    is_vertical_type = TRUE;
    get_true_text_rect_(4, 20, 12, &pos, TRUE, &r);
    expect_rect(r, 10, 147, 29, 100);
}

TEST_F(Font, CharacterCells) {
    SIZE s;
    get_char_size(0x40, 0x00, 24, 13, &s);
    EXPECT_EQ(s.width, 13);
    EXPECT_EQ(s.height, 24);
    get_char_size(0x01, 0x34, 0, 0, &s);
    EXPECT_EQ(s.width, 64);
    EXPECT_EQ(s.height, 64);
    // One byte of double-byte text has no extent: its right edge lies one
    // pixel left of its left edge, which reads as a width of 2.
    get_char_size(0x20, 0x00, 0, 0, &s);
    EXPECT_EQ(s.width, 2);
    EXPECT_EQ(s.height, 16);
}

}  // namespace
