/*
 * Builds at compile time a table that maps a font and size code to a glyph table and
 * magnification, and computes from it how many pixels a string covers. Double-byte codes take
 * another path: a per-encoding function turns the code into a byte offset, which is then added to
 * the stored font file's glyph table. The rectangle functions build on one another, from plain
 * text to the frame around it to the revised rectangle with its margin mask. Nothing here draws or
 * keeps changing state; double-byte look-up also depends on the font file and the configured
 * encoding.
 */
#include "graphics/font.h"

#include "graphics/rect_geometry.h"
#include "store/machine_config.h"
#include "store/own_config.h"

#include <array>
#include <cstdlib>

namespace {

// Magnification codes and what they magnify by.
constexpr std::array<uchar, 6> mag_codes = {0, 1, 3, 4, 6, 8};
constexpr uchar mag_of(uchar code) {
    switch (code) {
    case 0: return 1;
    case 1: return 2;
    case 3: return 4;
    case 4: return 8;
    case 6: return 12;
    default: return 16;
    }
}

// Fonts 1 and 2 switch to their big glyphs, at half the magnification, for
// a nonzero width code with height code 1, 3 or 4.
constexpr bool uses_big_glyphs(uchar w, uchar h) { return w != 0 && (h == 1 || h == 3 || h == 4); }

enum GlyphKind { G8X8, G8X16, G16X16, G16X32, G32X32 };

// Compile-time form of a FONT_INFO row that names the glyph table by kind; make_font_info turns
// the kind into a pointer.
struct Row {
    uchar font, width, height;
    GlyphKind kind;
    uchar mag_x, mag_y;
};

// One 8x8 row, 4 fonts x 6 widths x 6 heights = 144 rows and the end row make the 146 of
// FONT_INFO_ROWS. Adding a font or magnification code means changing that constant too.
constexpr std::array<Row, FONT_INFO_ROWS> make_rows() {
    std::array<Row, FONT_INFO_ROWS> rows{};
    int n = 0;
    rows[n++] = {FONT_8X8, 0, 0, G8X8, 1, 1};
    for (uchar font : {FONT_8X16, FONT_16X16, FONT_HALF_IN_DOUBLE, FONT_SJIS}) {
        for (uchar w : mag_codes) {
            for (uchar h : mag_codes) {
                uchar mx = mag_of(w), my = mag_of(h);
                Row r{font, w, uchar(h << 4), G8X16, mx, my};
                if (font == FONT_8X16 || font == FONT_16X16) {
                    bool big = uses_big_glyphs(w, h);
                    if (font == FONT_8X16) r.kind = big ? G16X32 : G8X16;
                    else r.kind = big ? G32X32 : G16X16;
                    // Big glyphs are twice as large each way, so halving keeps the pixel size:
                    // size code 0x11 gives 16x32 at 1 x 1 instead of 8x16 at 2 x 2. Both codes are
                    // nonzero here, so the magnification is at least 2 and the half never becomes
                    // 0, which would end the table early.
                    if (big) {
                        r.mag_x = uchar(mx / 2);
                        r.mag_y = uchar(my / 2);
                    }
                } else if (font == FONT_SJIS) {
                    r.kind = G16X16;
                }
                rows[n++] = r;
            }
        }
    }
    rows[n++] = {0, 0, 0, G8X8, 0, 0};  // end of the table
    return rows;
}
constexpr auto rows = make_rows();
// get_font_table stops only at a row with mag_x 0, so the last row must be that end mark.
static_assert(rows[FONT_INFO_ROWS - 1].mag_x == 0);

constexpr const uchar* table_of(GlyphKind k) {
    switch (k) {
    case G8X8: return font_8x8;
    case G8X16: return font_8x16;
    case G16X16: return font_16x16;
    case G16X32: return font_16x32;
    default: return font_32x32;
    }
}

constexpr std::array<FONT_INFO, FONT_INFO_ROWS> make_font_info() {
    std::array<FONT_INFO, FONT_INFO_ROWS> info{};
    for (int i = 0; i < FONT_INFO_ROWS; ++i) {
        const Row& r = rows[size_t(i)];
        info[size_t(i)] = {r.font, r.width, r.height, r.mag_x ? table_of(r.kind) : nullptr, r.mag_x, r.mag_y};
    }
    return info;
}

// Recognises the glyph size by the table's address, so a new built-in table needs its own line
// here or it counts as 8x8.
POINT org_of(const uchar* table) {
    if (table == font_8x16) return {8, 16};
    if (table == font_16x16) return {16, 16};
    if (table == font_16x32) return {16, 32};
    if (table == font_32x32) return {32, 32};
    return {8, 8};
}

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

const uchar* double_glyph(size_t offset) {
    BYTE* file = get_font_data_address();
    if (file == nullptr) return nullptr;
    return file + DOUBLE_FONT_TABLE_OFFSET + offset;
}

}  // namespace

constinit const std::array<FONT_INFO, FONT_INFO_ROWS> font_info = make_font_info();

// Splits the size code into its width nibble and its height nibble, left in the high position as
// the rows store it. org and magnif may each be null when the caller does not need them.
const uchar* get_font_table(uchar font, uchar size, POINT* org, POINT* magnif) {
    uchar w = uchar(size & 0x0F), h = uchar(size & 0xF0);
    for (const FONT_INFO* r = font_info.data(); r->mag_x != 0; ++r) {
        if (r->font == font && r->width == w && r->height == h) {
            if (org) *org = org_of(r->data);
            if (magnif) *magnif = {short(r->mag_x), short(r->mag_y)};
            return r->data;
        }
    }
    if (org) *org = {8, 8};
    if (magnif) *magnif = {1, 1};
    return font_8x8;
}

// The table has no glyphs for 0x80-0x9F, so the upper range is shifted down to follow the lower
// one: 0x7F is glyph 95, 0xA0 is 96 and 0xDF is 159, the last.
const uchar* FONT_ADDRESS(const uchar* table, uchar code, int glyph_bytes) {
    int index = 0;  // the space glyph
    if (in(code, 0x20, 0x7F)) index = code - 0x20;
    else if (in(code, 0xA0, 0xDF)) index = code - 0x40;
    // Control codes below 0x20 have no glyph of their own: before the table
    // they would read foreign memory, so they show the space like the other
    // codes without a glyph.
    return table + size_t(index) * size_t(glyph_bytes);
}

// Lead bytes with gaps between their ranges are packed into consecutive rows of 192 glyphs. Code
// 0x889F has row 5 and slot 95, so its offset is (5 * 192 + 95) * 32 = 33760. Codes outside the
// ranges give glyph 112.
size_t SJIS_glyph_offset(WORD code) {
    constexpr size_t row_size = 192 * DOUBLE_GLYPH_BYTES;
    int lead = code >> 8, trail = code & 0xFF;
    int row = -1;
    if (in(lead, 0x81, 0x84)) row = lead - 0x81;
    else if (in(lead, 0x87, 0x9F)) row = lead - 0x87 + 4;
    else if (in(lead, 0xE0, 0xEA)) row = lead - 0xE0 + 29;
    if (row < 0 || trail < 0x40) return 112 * DOUBLE_GLYPH_BYTES;
    return size_t(row) * row_size + size_t(trail - 0x40) * DOUBLE_GLYPH_BYTES;
}

// Rows hold 96 slots counted from trail 0xA0, though only 0xA1-0xFE are accepted. Code 0xB0A1 is
// row 9, slot 1: (9 * 96 + 1) * 32 = 27680. Other codes give slot 1 of row 0.
size_t GB2312_glyph_offset(WORD code) {
    constexpr size_t row_size = 96 * DOUBLE_GLYPH_BYTES;
    int lead = code >> 8, trail = code & 0xFF;
    int row = -1;
    if (in(lead, 0xA1, 0xA9)) row = lead - 0xA1;
    else if (in(lead, 0xB0, 0xF7)) row = lead - 0xB0 + 9;
    if (row < 0 || !in(trail, 0xA1, 0xFE)) return 1 * DOUBLE_GLYPH_BYTES;
    return size_t(row) * row_size + size_t(trail - 0xA0) * DOUBLE_GLYPH_BYTES;
}

// The two trail ranges share a row of 160 slots: 0x40-0x7F fill 0-63 and 0xA1-0xFE fill 65-158,
// leaving slot 64 unused. Code 0xA4A1 is row 3, slot 65, at offset 17440. Other codes give the
// first glyph.
size_t BIG5_glyph_offset(WORD code) {
    constexpr size_t row_size = 160 * DOUBLE_GLYPH_BYTES;
    int lead = code >> 8, trail = code & 0xFF;
    int row = -1, slot = -1;
    if (in(lead, 0xA1, 0xC6)) row = lead - 0xA1;
    else if (in(lead, 0xC9, 0xF9)) row = lead - 0xC9 + 38;
    if (in(trail, 0x40, 0x7F)) slot = trail - 0x40;
    else if (in(trail, 0xA1, 0xFE)) slot = trail - 0xA1 + 65;
    if (row < 0 || slot < 0) return 0;
    return size_t(row) * row_size + size_t(slot) * DOUBLE_GLYPH_BYTES;
}

// Works like the GB2312 layout with three lead ranges, but trail 0xA0 is also accepted and gives
// slot 0. Code 0xB0A1 is row 12, slot 1, at offset 36896.
size_t KSX_glyph_offset(WORD code) {
    constexpr size_t row_size = 96 * DOUBLE_GLYPH_BYTES;
    int lead = code >> 8, trail = code & 0xFF;
    int row = -1;
    if (in(lead, 0xA1, 0xAC)) row = lead - 0xA1;
    else if (in(lead, 0xB0, 0xC8)) row = lead - 0xB0 + 12;
    else if (in(lead, 0xCA, 0xFD)) row = lead - 0xCA + 37;
    if (row < 0 || !in(trail, 0xA0, 0xFE)) return 1 * DOUBLE_GLYPH_BYTES;
    return size_t(row) * row_size + size_t(trail - 0xA0) * DOUBLE_GLYPH_BYTES;
}

const uchar* SJIS_seek_Address(WORD code) { return double_glyph(SJIS_glyph_offset(code)); }
const uchar* GP2312_seek_Address(WORD code) { return double_glyph(GB2312_glyph_offset(code)); }
const uchar* BIG5_seek_Address(WORD code) { return double_glyph(BIG5_glyph_offset(code)); }
const uchar* KSX_seek_Address(WORD code) { return double_glyph(KSX_glyph_offset(code)); }

// The configured encoding matters only for FONT_DOUBLE_CONFIG. Other font codes and unknown
// selections give glyph 112 whatever the code is.
const uchar* seek_Address_from_ROMcode(uchar font, WORD code) {
    if (font == FONT_SJIS) return SJIS_seek_Address(code);
    if (font == FONT_DOUBLE_CONFIG) {
        switch (machine_config.font_config.font) {
        case FONT_SELECT_SJIS: return SJIS_seek_Address(code);
        case FONT_SELECT_GB2312: return GP2312_seek_Address(code);
        case FONT_SELECT_BIG5: return BIG5_seek_Address(code);
        case FONT_SELECT_KSX: return KSX_seek_Address(code);
        default: break;
        }
    }
    return double_glyph(112 * DOUBLE_GLYPH_BYTES);
}

// Fonts 0x20-0x3F are all measured as FONT_SJIS, since only that double-byte font has rows in
// font_info. Edges are inclusive, hence the - 1: five 8x16 characters at (10, 100) cover x 10-49
// and y 85-100. In portrait with is_alarm the string runs down the screen, so its length extends y
// and its height extends x.
STATUS get_text_rect_(int length, uchar font, uchar size, const POINT* pos, RECT* rect, BOOL is_alarm) {
    bool is_double = font >= FONT_SJIS && font <= FONT_DOUBLE_LAST;
    POINT org, mag;
    get_font_table(is_double ? FONT_SJIS : font, size, &org, &mag);
    int w = org.x * mag.x, h = org.y * mag.y;
    // Double-byte text counts bytes: a 16-pixel glyph takes two, and an odd
    // last byte adds nothing.
    int extent = is_double ? w * (length / 2) : w * length;
    if (is_vertical() && is_alarm) {
        *rect = make_rect(pos->x, pos->y + extent - 1, pos->x + h - 1, pos->y);
    } else {
        *rect = make_rect(pos->x, pos->y, pos->x + extent - 1, pos->y - h + 1);
    }
    return OK;
}

// width is the advance of one character, so length is not halved for double-byte text as it is in
// get_text_rect_.
STATUS get_true_text_rect_(int length, WORD height, WORD width, const POINT* pos, BOOL is_draw_rect,
                           RECT* rect) {
    int extent = length * int(width);
    if (is_vertical() && is_draw_rect) {
        *rect = make_rect(pos->x, pos->y + extent - 1, pos->x + int(height) - 1, pos->y);
    } else {
        *rect = make_rect(pos->x, pos->y, pos->x + extent - 1, pos->y - int(height) + 1);
    }
    return OK;
}

namespace {
// y grows downward, so the bottom edge is raised in value and the top edge lowered. A 40x16 text
// gets a 44x20 frame.
void grow_frame(RECT* r) {
    r->leftbottom.x = short(r->leftbottom.x - 2);
    r->leftbottom.y = short(r->leftbottom.y + 2);
    r->righttop.x = short(r->righttop.x + 2);
    r->righttop.y = short(r->righttop.y - 2);
}
}  // namespace

STATUS get_frame_rect(int length, uchar font, uchar size, const POINT* pos, RECT* rect) {
    get_text_rect_(length, font, size, pos, rect, TRUE);
    grow_frame(rect);
    return OK;
}

STATUS get_true_frame_rect(int length, WORD height, WORD width, const POINT* pos, RECT* rect) {
    get_true_text_rect_(length, height, width, pos, TRUE, rect);
    grow_frame(rect);
    return OK;
}

// With a frame, pos is overwritten before revise_rect_outside__ changes rect, so the caller gets
// the unrevised frame corner. The mask must come last because it is looked up from the revised
// rectangle; mask may be null.
STATUS get_text_rectmask(int length, uchar font, uchar fsize, POINT* pos, int frame, RECT* rect,
                         MARGINMASK* mask) {
    if (frame == 1) {
        get_frame_rect(length, font, fsize, pos, rect);
        *pos = rect->leftbottom;
    } else {
        get_text_rect_(length, font, fsize, pos, rect, TRUE);
    }
    revise_rect_outside__(rect, rect);
    if (mask) *mask = *get_marginmask_rect(rect);
    return OK;
}

// pos is const here, so unlike in get_text_rectmask it stays at the text's own corner even with a
// frame.
STATUS get_true_text_rectmask(int length, WORD height, WORD width, const POINT* pos, int frame,
                              RECT* rect, MARGINMASK* mask) {
    if (frame == 1) get_true_frame_rect(length, height, width, pos, rect);
    else get_true_text_rect_(length, height, width, pos, TRUE, rect);
    revise_rect_outside__(rect, rect);
    if (mask) *mask = *get_marginmask_rect(rect);
    return OK;
}

// TrueType cells are the given width and height, with f_size ignored. Bitmap fonts are measured as
// a one-byte string at the origin: plain 8x16 has its right edge at 7 and its top at -15, giving 8
// and 16. Passing FALSE keeps the cell upright in portrait.
STATUS get_char_size(uchar font, uchar f_size, WORD height, WORD width, SIZE* size) {
    if (font == FONT_TRUETYPE || font == FONT_TRUETYPE2) {
        *size = {short(width), short(height)};
        return OK;
    }
    POINT pos{0, 0};
    RECT r;
    get_text_rect_(1, font, f_size, &pos, &r, FALSE);
    size->width = short(std::abs(r.righttop.x - r.leftbottom.x) + 1);
    size->height = short(std::abs(r.leftbottom.y - r.righttop.y) + 1);
    return OK;
}
