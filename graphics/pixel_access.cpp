// Box and pixel writers for canvases and the packed LCD frame memory.
#include "graphics/pixel_access.h"

#include <algorithm>

namespace pixel_access {

size_t stride_of(const uchar* bmp, const RECT* base) {
    if (is_packed_lcd(bmp)) return canvas_geometry::lcd_stride;
    return size_t(base->righttop.x - base->leftbottom.x + 1) * sizeof(FBMEM);
}

void limit_rows_to_area(const uchar* bmp, const RECT* base, RECT* r) {
    int id = get_canvas_id(bmp);
    if (id == 0) return;
    size_t stride = stride_of(bmp, base);
    if (stride == 0) return;
    long rows = long(get_canvas_area_size(id) / stride);
    long last = long(base->righttop.y) + rows - 1;
    if (r->leftbottom.y > last) r->leftbottom.y = short(last);
}

void fill_box(const RECT* rect, uchar* bmp, const RECT* box, FBMEM clr) {
    if (bmp == nullptr || is_empty_rect(box)) return;
    const int x0 = box->leftbottom.x, x1 = box->righttop.x;
    if (is_packed_lcd(bmp)) {
        const uint16_t v = uint16_t((clr & 0x3F) | ((clr & 0x3F) << 6));
        const int first = x0 & ~1, last = x1 & ~1;
        const uint16_t left_mask = (x0 & 1) ? 0x0FC0 : 0x0FFF;
        const uint16_t right_mask = (x1 & 1) ? 0x0FFF : 0x003F;
        for (int y = box->righttop.y; y <= box->leftbottom.y; ++y) {
            uchar* w = lcd_word_address(bmp, first, y);
            for (int X = first; X <= last; X += 2, w += 2) {
                if (X == first || X == last) {
                    uint16_t m = 0x0FFF;
                    if (X == first) m &= left_mask;
                    if (X == last) m &= right_mask;
                    put_lcd_word(w, uint16_t((lcd_word(w) & ~m) | (v & m)));
                } else {
                    put_lcd_word(w, v);
                }
            }
        }
        return;
    }
    const size_t stride = size_t(rect->righttop.x - rect->leftbottom.x + 1);
    FBMEM* row = reinterpret_cast<FBMEM*>(bmp) +
                 size_t(box->righttop.y - rect->righttop.y) * stride +
                 (x0 - rect->leftbottom.x);
    const int width = x1 - x0 + 1;
    for (int y = box->righttop.y; y <= box->leftbottom.y; ++y, row += stride)
        std::fill_n(row, width, clr);
}

void fill_clipped_box(const RECT* rect, uchar* bmp, RECT box, FBMEM clr) {
    RECT v;
    if (!revise_rect_over(rect, &box, &v)) return;
    if (is_packed_lcd(bmp)) {
        RECT in_lcd;
        if (!revise_rect_over(&lcd_memory_rect, &v, &in_lcd)) return;
        v = in_lcd;
    } else {
        limit_rows_to_area(bmp, rect, &v);
    }
    fill_box(rect, bmp, &v, clr);
}

void put_pixel(const RECT* rect, uchar* bmp, int x, int y, FBMEM clr) {
    if (is_packed_lcd(bmp)) {
        if (x < 0 || y < 0 || x > lcd_memory_rect.righttop.x || y > lcd_memory_rect.leftbottom.y)
            return;
        put_lcd_pixel(bmp, x, y, clr);
        return;
    }
    RECT at = make_rect(x, y, x, y);
    limit_rows_to_area(bmp, rect, &at);
    if (is_empty_rect(&at)) return;
    const size_t stride = size_t(rect->righttop.x - rect->leftbottom.x + 1);
    reinterpret_cast<FBMEM*>(bmp)[size_t(y - rect->righttop.y) * stride + (x - rect->leftbottom.x)] =
        clr;
}

}  // namespace pixel_access
