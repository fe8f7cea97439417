// Shared by the text suites: the font file stand-in, a small drawing target
// and glyph-table references.
#pragma once

#include "graphics/canvas_area.h"
#include "graphics/font.h"
#include "graphics/graphics_types.h"
#include "graphics/rect_geometry.h"
#include "kernel/model.h"

#include <string>
#include <vector>

// The double-byte font file get_font_data_address answers (null: none).
extern BYTE* test_font_file;

// The text colour the cases draw with and its pixel value, and a
// background pixel value.
#if PANEL_RGB565
inline constexpr RGB ink_rgb = {1, 2, 3};
inline constexpr FBMEM ink = 0x0843;
#else
inline constexpr RGB ink_rgb = {0, 0, 0x2B};
inline constexpr FBMEM ink = 0x2B;
#endif
inline constexpr FBMEM back = 0x05;

// A stand-alone drawing target with its own rectangle.
struct Target {
    RECT rect;
    int width, height;
    std::vector<FBMEM> px;
    Target(int left, int top, int w, int h, FBMEM fill = 0)
        : rect(make_rect(left, top + h - 1, left + w - 1, top)), width(w), height(h), px(size_t(w) * h, fill) {}
    uchar* bmp() { return reinterpret_cast<uchar*>(px.data()); }
    FBMEM& at(int x, int y) { return px[size_t(y - rect.righttop.y) * width + size_t(x - rect.leftbottom.x)]; }
};

// Bit (col, row) of a glyph of `w` pixels a row, most significant bit left.
inline bool glyph_bit(const uchar* glyph, int w, int col, int row) {
    return (glyph[row * (w / 8) + col / 8] & (0x80 >> (col % 8))) != 0;
}

// Index of a single-byte code in a built-in table: 0x20-0x7F code - 0x20,
// 0xA0-0xDF code - 0x40.
inline int glyph_index(int code) { return code < 0x80 ? code - 0x20 : code - 0x40; }
