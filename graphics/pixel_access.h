// Pixel writers shared by the rasterisers: a drawing target is a canvas (one
// FBMEM per pixel, row stride from its rectangle) or, on the 64-colour
// models, the LCD frame memory in its packed word form.
#pragma once

#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"

#include <bit>
#include <cstring>

namespace pixel_access {

// True when bmp is the LCD frame memory in packed form (64-colour models).
inline bool is_packed_lcd(const uchar* bmp) {
#if PANEL_RGB565
    (void)bmp;
    return false;
#else
    return bmp != nullptr && bmp == get_canvas_address(MMAP_LCD_MEMORY);
#endif
}

// The part of the LCD frame memory that exists, in LCD coordinates.
inline constexpr RECT lcd_memory_rect =
    make_rect(0, canvas_geometry::lcd_lines - 1,
              canvas_geometry::lcd_stride / int(sizeof(FBMEM)) - 1, 0);

// One little-endian LCD word, read and written as one 16-bit access where
// the CPU is little-endian (no byte-wise store the compiler must keep as
// two), byte by byte elsewhere.
inline uint16_t lcd_word(const uchar* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return uint16_t(p[0] | (p[1] << 8));
}
inline void put_lcd_word(uchar* p, uint16_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline uchar* lcd_word_address(uchar* lcd, int x, int y) {
    return lcd + size_t(y) * canvas_geometry::lcd_stride + size_t(x & ~1);
}
// Mask of pixel x's field in its word.
inline uint16_t lcd_field_mask(int x) { return (x & 1) ? 0x0FC0 : 0x003F; }
inline uint16_t lcd_field_value(int x, FBMEM code) {
    return uint16_t((code & 0x3F) << ((x & 1) ? 6 : 0));
}
inline void put_lcd_pixel(uchar* lcd, int x, int y, FBMEM code) {
    uchar* w = lcd_word_address(lcd, x, y);
    uint16_t m = lcd_field_mask(x);
    put_lcd_word(w, uint16_t((lcd_word(w) & ~m) | lcd_field_value(x, code)));
}

#if !PANEL_RGB565
// Packs 2 x `words` canvas pixels into `words` whole LCD words: word i
// takes the low six bits of src[2i] in bits 0-5 and of src[2i + 1] in bits
// 6-11, bits 12-15 zero. Reads exactly 2 x words bytes and writes exactly
// 2 x words bytes; the two ranges must not overlap.
void pack_lcd_words(uchar* __restrict dst, const FBMEM* __restrict src, size_t words);

// Copies `rows` lines of canvas pixels into the LCD frame memory: line r
// takes pixels src + r x src_stride (FBMEM units) into LCD pixels x0 ..
// x0 + width - 1 of the line at lcd_line + r x the LCD stride (lcd_line is
// the line's first byte). The first and last word of each line are merged
// under the edge masks, the words between are written whole.
void forward_lines_lcdmemory(uchar* lcd_line, int x0, int width, int rows, const FBMEM* src,
                             size_t src_stride);
#endif

// Keeps the rows of r inside the area that bmp is, when it is one of the
// known drawing areas (a base rectangle may describe more rows than the
// area holds, as the flowing-message strip's does).
void limit_rows_to_area(const uchar* bmp, const RECT* base, RECT* r);
// Row stride in bytes of a target described by its base rectangle.
size_t stride_of(const uchar* bmp, const RECT* base);
// The same for a target known to be a canvas (not the packed LCD memory).
inline size_t canvas_stride(const RECT* base) {
    return size_t(base->righttop.x - base->leftbottom.x + 1) * sizeof(FBMEM);
}

// Fills box (already clipped to the target) with one pixel value.
void fill_box(const RECT* rect, uchar* bmp, const RECT* box, FBMEM clr);
// Clips box to rect (and to the LCD frame memory when that is the target)
// and fills it.
void fill_clipped_box(const RECT* rect, uchar* bmp, RECT box, FBMEM clr);
// Writes one pixel known to lie inside rect.
void put_pixel(const RECT* rect, uchar* bmp, int x, int y, FBMEM clr);

}  // namespace pixel_access
