#include "menu_canvas.h"

#include "menu_glyphs.h"

namespace sysmenu {

namespace {
constexpr int GLYPH_W = 8, GLYPH_H = 16;
// Every canvas is the LCD with this margin on each side; 64-colour bitmaps
// are packed in the canvas's groups of four columns.
constexpr int CANVAS_MARGIN = 8;

// The picture's pixel at canvas row `row`, column `col` of its rectangle
// as the panel draws it: in portrait the rectangle is turned, its rows the
// picture's columns from the left, each from the picture's bottom up.
uint8_t canvas_pixel(const Placement& p, const Mono& m, int row, int col) {
    if (!p.portrait) return m.at(col, row);
    return m.at(row, m.height() - 1 - col);
}
int canvas_rows(const Placement& p, const Mono& m) { return p.portrait ? m.width() : m.height(); }
int canvas_cols(const Placement& p, const Mono& m) { return p.portrait ? m.height() : m.width(); }
}  // namespace

void Mono::frame() {
    for (int x = 0; x < w_; ++x) set(x, 0), set(x, h_ - 1);
    for (int y = 0; y < h_; ++y) set(0, y), set(w_ - 1, y);
}

void Mono::text(int x, int y, const std::string& s, int scale) {
    for (size_t i = 0; i < s.size(); ++i) {
        const uint8_t* g = menu_glyph_8x16(s[i]);
        const int gx = x + int(i) * GLYPH_W * scale;
        for (int r = 0; r < GLYPH_H; ++r)
            for (int c = 0; c < GLYPH_W; ++c) {
                if (((g[r] >> (7 - c)) & 1) == 0) continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) set(gx + c * scale + sx, y + r * scale + sy);
            }
    }
}

void Mono::centred_text(const std::string& s, int scale, int left) {
    const int x = left >= 0 ? left : (w_ - text_width(s, scale)) / 2;
    text(x, (h_ - GLYPH_H * scale) / 2, s, scale);
}

int text_width(const std::string& s, int scale) { return int(s.size()) * GLYPH_W * scale; }

screenfile::Box area_box(const Rect& r) {
    return screenfile::Box{int16_t(r.x), int16_t(r.y + r.h - 1), int16_t(r.x + r.w - 1), int16_t(r.y)};
}

screenfile::Bytes mono_bitmap(const Placement& p, const Mono& m) {
    const int rows = canvas_rows(p, m), cols = canvas_cols(p, m);
    screenfile::Bytes out((size_t(rows) * size_t(cols) + 7) / 8, 0);
    size_t k = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c, ++k)
            if (canvas_pixel(p, m, r, c) != 0) out[k >> 3] = uint8_t(out[k >> 3] | (0x80 >> (k & 7)));
    return out;
}

screenfile::Bytes pixel_bitmap(const Placement& p, const Rect& r, const Mono& m, uint16_t c0, uint16_t c1) {
    const int rows = canvas_rows(p, m), cols = canvas_cols(p, m);
    screenfile::Bytes out;
    if (p.pixels == screenfile::PixelForm::rgb565) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                const uint16_t v = canvas_pixel(p, m, y, x) ? c1 : c0;
                out.push_back(uint8_t(v));
                out.push_back(uint8_t(v >> 8));
            }
        return out;
    }
    // The rectangle's left canvas column: in portrait the picture's bottom
    // row turned.
    const int left = (p.portrait ? p.lcd_width - 1 - (r.y + r.h - 1) : r.x) + CANVAS_MARGIN;
    const int first_group = left >> 2, last_group = (left + cols - 1) >> 2;
    for (int y = 0; y < rows; ++y)
        for (int g = first_group; g <= last_group; ++g) {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                const int x = g * 4 + i - left;
                const uint16_t code = x >= 0 && x < cols && canvas_pixel(p, m, y, x) ? c1 : c0;
                v |= uint32_t(code & 0x3F) << (6 * i);
            }
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v >> 16));
        }
    return out;
}

}  // namespace sysmenu
