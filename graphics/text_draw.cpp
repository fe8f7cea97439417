#include "graphics/text_draw.h"

#include "graphics/bitmap_core.h"
#include "graphics/font.h"
#include "graphics/pixel_access.h"
#include "graphics/rect_geometry.h"
#include "store/machine_config.h"
#include "store/true_type.h"

#include <cstring>

FBMEM text_clr;
uint16_t text_clr_lcdmemory;
uchar check_ASCII = 0;
BOOL is_SJIS_Mode = FALSE;

namespace {

RECT text_rect_h;  // draw_text_core
RECT text_rect_v;  // draw_text_core_vertical
RECT text_rect_t;  // draw_true_text_core

// A drawing target: the area, its base rectangle and the part of it that
// may be written (the base rectangle within the area, and on the packed LCD
// within the frame memory). Positions come from stored screen data, so
// every pixel is checked against it.
struct Target {
    uchar* bmp;
    RECT base;
    RECT limit;
    bool lcd;
    size_t stride;  // pixels per row (canvas)

    Target(const RECT* rect, uchar* target) : bmp(target), base(*rect), limit(*rect) {
        lcd = pixel_access::is_packed_lcd(bmp);
        stride = size_t(base.righttop.x - base.leftbottom.x + 1);
        if (lcd) {
            RECT in_lcd;
            if (!intersect_rect(&limit, &pixel_access::lcd_memory_rect, &in_lcd)) in_lcd = make_rect(0, -1, -1, 0);
            limit = in_lcd;
        } else {
            pixel_access::limit_rows_to_area(bmp, &base, &limit);
        }
        if (bmp == nullptr) limit = make_rect(0, -1, -1, 0);
    }
    bool inside(int x, int y) const {
        return x >= limit.leftbottom.x && x <= limit.righttop.x && y >= limit.righttop.y &&
               y <= limit.leftbottom.y;
    }
    FBMEM* at(int x, int y) const {
        return reinterpret_cast<FBMEM*>(bmp) + size_t(y - base.righttop.y) * stride +
               size_t(x - base.leftbottom.x);
    }
    void put(int x, int y) const {
        if (!inside(x, y)) return;
        if (lcd) {
            uchar* w = pixel_access::lcd_word_address(bmp, x, y);
            uint16_t m = pixel_access::lcd_field_mask(x);
            pixel_access::put_lcd_word(w, uint16_t((pixel_access::lcd_word(w) & ~m) | (text_clr_lcdmemory & m)));
        } else {
            *at(x, y) = text_clr;
        }
    }
    // Copies one pixel, background included.
    void copy(int xs, int ys, int xd, int yd) const {
        if (!inside(xs, ys) || !inside(xd, yd)) return;
        if (lcd) {
            uint16_t v = uint16_t((pixel_access::lcd_word(pixel_access::lcd_word_address(bmp, xs, ys)) >>
                                   ((xs & 1) ? 6 : 0)) & 0x3F);
            pixel_access::put_lcd_pixel(bmp, xd, yd, FBMEM(v));
        } else {
            *at(xd, yd) = *at(xs, ys);
        }
    }
};

bool is_double_font(uchar font) { return font >= FONT_SJIS && font <= FONT_DOUBLE_LAST; }

bool is_lead_byte(uchar c) {
    if (check_ASCII == 1) return (c >= 0x80 && c <= 0x9F) || c >= 0xE0;
    if (check_ASCII == 2) return c >= 0x80;
    return false;
}

void set_text_color(const RGB* text_rgb) {
    text_clr = rgb_to_fbmem(text_rgb);
    text_clr_lcdmemory = uint16_t((text_clr & 0x3F) * 65);
}

// One character of a bitmap-font string: its glyph and metrics.
struct Glyph {
    const uchar* data;  // null: nothing to draw (no double-byte font file)
    POINT org;
    POINT mag;
    bool sjis;          // single-byte glyph inside double-byte text
};

// Takes the next character from text at i (rules of check_ASCII) and
// advances i. The table/org/mag of the string's own font serve plain bytes.
Glyph next_glyph(uchar* text, size_t len, size_t& i, uchar font, uchar size, const uchar* table,
                 POINT org, POINT mag) {
    Glyph g{nullptr, org, mag, false};
    uchar c = text[i];
    if (check_ASCII == 1 || check_ASCII == 2) {
        if (is_lead_byte(c)) {
            if (i + 1 < len) {
                get_font_table(FONT_SJIS, size, &g.org, &g.mag);
                g.data = seek_Address_from_ROMcode(font, WORD((c << 8) | text[i + 1]));
                i += 2;
                return g;
            }
            // A lead byte without its trail byte shows (and becomes) a space.
            text[i] = 0x20;
            c = 0x20;
        }
        const uchar* half = get_font_table(FONT_HALF_IN_DOUBLE, size, &g.org, &g.mag);
        g.data = FONT_ADDRESS(half, c, g.org.x / 8 * g.org.y);
        g.sjis = c != '_';
    } else {
        g.data = FONT_ADDRESS(table, c, org.x / 8 * org.y);
    }
    ++i;
    return g;
}

bool glyph_bit(const uchar* data, int row_bytes, int col, int row) {
    return (data[size_t(row) * size_t(row_bytes) + size_t(col / 8)] & (0x80 >> (col % 8))) != 0;
}

// Landscape glyph at (x, y0), its top-left; only the first canvas row of
// each glyph row is written. A half-width glyph inside double-byte text sits
// one glyph row lower without its last row (canvas only).
void draw_text_line(const Target& t, const Glyph& g, int x, int y0) {
    int row_bytes = g.org.x / 8;
    bool shift = g.sjis && !t.lcd;
    for (int r = 0; r < g.org.y; ++r) {
        if (shift && r == g.org.y - 1) break;
        int y = y0 + (shift ? r + 1 : r) * g.mag.y;
        for (int c = 0; c < g.org.x; ++c) {
            if (!glyph_bit(g.data, row_bytes, c, r)) continue;
            for (int k = 0; k < g.mag.x; ++k) t.put(x + c * g.mag.x + k, y);
        }
    }
}

// Rows first_row + n * mag (n < groups) copied into the mag - 1 rows below
// each, over columns left..right.
void draw_text_times(const Target& t, int first_row, int groups, int mag, int left, int right) {
    for (int g = 0; g < groups; ++g) {
        int src = first_row + g * mag;
        for (int k = 1; k < mag; ++k)
            for (int x = left; x <= right; ++x) t.copy(x, src, x, src + k);
    }
}

}  // namespace

RECT* draw_text_core(uchar* text, uchar font, uchar size, const RGB* text_rgb, const POINT* pos,
                     const RECT* rect, uchar* target) {
    Target t(rect, target);
    POINT org, mag;
    const uchar* table = get_font_table(is_double_font(font) ? FONT_SJIS : font, size, &org, &mag);
    if (text == nullptr || text[0] == '\0') return nullptr;
    size_t len = std::strlen(reinterpret_cast<const char*>(text));
    get_text_rect_(int(len), font, size, pos, &text_rect_h, FALSE);
    int x = pos->x;
    const int y0 = pos->y - org.y * mag.y + 1;
    set_text_color(text_rgb);
    Glyph last{nullptr, org, mag, false};
    for (size_t i = 0; i < len;) {
        Glyph g = next_glyph(text, len, i, font, size, table, org, mag);
        is_SJIS_Mode = g.sjis ? TRUE : FALSE;
        if (g.data) draw_text_line(t, g, x, y0);
        x += g.org.x * g.mag.x;
        last = g;
    }
    check_ASCII = 0;
    is_SJIS_Mode = FALSE;
    if (last.mag.y > 1) {
        const RECT& r = text_rect_h;
        int groups = t.lcd ? (r.leftbottom.y - r.righttop.y + 1 + last.mag.y - 1) / last.mag.y : last.org.y;
        int first = t.lcd ? r.righttop.y : y0;
        draw_text_times(t, first, groups, last.mag.y, r.leftbottom.x, r.righttop.x);
    }
    return &text_rect_h;
}

RECT* draw_text_core_vertical(uchar* text, uchar font, uchar size, const RGB* text_rgb, const POINT* pos,
                              const POINT* pos_lefttop, const RECT* rect, uchar* target) {
    Target t(rect, target);
    POINT org, mag;
    const uchar* table = get_font_table(is_double_font(font) ? FONT_SJIS : font, size, &org, &mag);
    if (text == nullptr || text[0] == '\0') return nullptr;
    size_t len = std::strlen(reinterpret_cast<const char*>(text));
    // Portrait form whatever the orientation flag: the string runs down.
    RECT lr;
    get_text_rect_(int(len), font, size, pos, &lr, FALSE);
    int extent = lr.righttop.x - lr.leftbottom.x + 1;
    int h = lr.leftbottom.y - lr.righttop.y + 1;
    text_rect_v = make_rect(pos->x, pos->y + extent - 1, pos->x + h - 1, pos->y);
    set_text_color(text_rgb);
    int cell_y = pos_lefttop->y;
    const int cell_x = pos_lefttop->x;
    int glyph_rows = 0;  // sum of the glyphs' widths
    Glyph last{nullptr, org, mag, false};
    for (size_t i = 0; i < len;) {
        Glyph g = next_glyph(text, len, i, font, size, table, org, mag);
        is_SJIS_Mode = g.sjis ? TRUE : FALSE;
        if (g.data) {
            const int H = g.org.y, row_bytes = g.org.x / 8;
            for (int r = 0; r < H; ++r) {
                if (g.sjis && r == H - 1) break;
                int xs = cell_x + (H - 1 - r) * g.mag.y - (g.sjis ? g.mag.y : 0);
                for (int c = 0; c < g.org.x; ++c) {
                    if (!glyph_bit(g.data, row_bytes, c, r)) continue;
                    for (int k = 0; k < g.mag.y; ++k) t.put(xs + k, cell_y + c * g.mag.x);
                }
            }
        }
        cell_y += g.org.x * g.mag.x;
        glyph_rows += g.org.x;
        last = g;
    }
    check_ASCII = 0;
    is_SJIS_Mode = FALSE;
    if (last.mag.x > 1)
        draw_text_times(t, pos_lefttop->y, glyph_rows, last.mag.x, text_rect_v.leftbottom.x,
                        text_rect_v.righttop.x);
    return &text_rect_v;
}

namespace {

// Where glyph pixel (col, row) of character k lands.
struct TrueCell {
    const RECT* text;
    bool portrait;
    int width;
    void place(int k, int col, int row, int* x, int* y) const {
        if (portrait) {
            *x = text->righttop.x - row;
            *y = text->righttop.y + k * width + col;
        } else {
            *x = text->leftbottom.x + k * width + col;
            *y = text->righttop.y + row;
        }
    }
};

bool in_rect(const RECT& r, int x, int y) {
    return x >= r.leftbottom.x && x <= r.righttop.x && y >= r.righttop.y && y <= r.leftbottom.y;
}

void draw_true_pixel(const Target& t, const RECT& visible, const TrueCell& cell, int k, int col, int row) {
    int x, y;
    cell.place(k, col, row, &x, &y);
    if (in_rect(visible, x, y)) t.put(x, y);
}

// Plain glyph: height rows of pat_width / 8 bytes; padding columns unused.
void draw_true_text(const Target& t, const RECT& visible, const TrueCell& cell, int k, const BYTE* glyph,
                    int height, int width, int pat_width) {
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            if (glyph_bit(glyph, pat_width / 8, col, row)) draw_true_pixel(t, visible, cell, k, col, row);
}

// Packed glyph: runs over height x pat_width pixels row by row. The first
// byte: bit 6 the colour of the first run, bits 0-5 + 1 its length; later
// bytes: bits 0-6 + 1. After each byte bit 7 clear flips the colour. The
// decoder reads no more than `room` bytes.
void draw_true_text_packed(const Target& t, const RECT& visible, const TrueCell& cell, int k,
                           const BYTE* glyph, uint32_t room, int height, int width, int pat_width) {
    if (room == 0) return;
    const long total = long(height) * pat_width;
    long pixel = 0;
    bool ink = (glyph[0] & 0x40) != 0;
    long run = (glyph[0] & 0x3F) + 1;
    bool keep = (glyph[0] & 0x80) != 0;
    uint32_t p = 1;
    for (;;) {
        for (long n = 0; n < run && pixel < total; ++n, ++pixel) {
            int col = int(pixel % pat_width), row = int(pixel / pat_width);
            if (ink && col < width) draw_true_pixel(t, visible, cell, k, col, row);
        }
        if (pixel >= total || p >= room) break;
        if (!keep) ink = !ink;
        run = (glyph[p] & 0x7F) + 1;
        keep = (glyph[p] & 0x80) != 0;
        ++p;
    }
}

}  // namespace

RECT* draw_true_text_core(const uchar* text, WORD font_num, WORD height, WORD width, const RGB* text_rgb,
                          const POINT* pos, const RECT* rect, uchar* target) {
    if (text == nullptr || text[0] == '\0' || width == 0 || height == 0) return nullptr;
    Target t(rect, target);
    bool packed = (get_true_type_data_info(font_num) & TRUE_TYPE_FLAG_PACKED) != 0;
    int pat_width = (int(width) + 7) / 8 * 8;
    int len = int(std::strlen(reinterpret_cast<const char*>(text)));
    bool portrait = is_vertical() != 0;
    int extent = int(width) * len;
    if (portrait)
        text_rect_t = make_rect(pos->x, pos->y, pos->x + int(height) - 1, pos->y - extent + 1);
    else
        text_rect_t = make_rect(pos->x, pos->y, pos->x + extent - 1, pos->y - int(height) + 1);
    RECT visible;
    if (!intersect_rect(&text_rect_t, rect, &visible)) return nullptr;
    set_text_color(text_rgb);
    TrueCell cell{&text_rect_t, portrait, int(width)};
    for (int k = 0; k < len; ++k) {
        BYTE* glyph = get_true_type_pattern_addr(font_num, text[k], nullptr);
        if (glyph == nullptr) continue;  // no glyph: the cell keeps what is under it
        if (packed)
            draw_true_text_packed(t, visible, cell, k, glyph, get_true_type_pattern_room(font_num, glyph),
                                  height, width, pat_width);
        else
            draw_true_text(t, visible, cell, k, glyph, height, width, pat_width);
    }
    return &text_rect_t;
}
