// Colour conversion, inversion and area copies between the drawing areas.
#include "graphics/bitmap_core.h"

#include "graphics/canvas_area.h"
#include "graphics/pixel_access.h"
#include "graphics/rect_geometry.h"
#include "kernel/mmap.h"

#include <algorithm>
#include <cstring>

using namespace pixel_access;

namespace {

uchar* area_address(int id) {
    if (id >= MMAP_LCD_MEMORY && id <= MMAP_OVERLAY_CANVAS) return get_canvas_address(id);
    return (uchar*)get_mmap_address(id);
}

inline FBMEM* canvas_pixel(uchar* bmp, const RECT* base, int x, int y) {
    size_t stride = stride_of(bmp, base);
    return reinterpret_cast<FBMEM*>(bmp + size_t(y - base->righttop.y) * stride) +
           (x - base->leftbottom.x);
}

FBMEM get_pixel(uchar* bmp, const RECT* base, int x, int y) {
    if (is_packed_lcd(bmp)) {
        uint16_t w = lcd_word(lcd_word_address(bmp, x, y));
        return FBMEM((x & 1) ? (w >> 6) & 0x3F : w & 0x3F);
    }
    return *canvas_pixel(bmp, base, x, y);
}

void set_pixel(uchar* bmp, const RECT* base, int x, int y, FBMEM v) {
    if (is_packed_lcd(bmp))
        put_lcd_pixel(bmp, x, y, v);
    else
        *canvas_pixel(bmp, base, x, y) = v;
}

}  // namespace

STATUS RGB_to_FBMEM(const RGB* rgb, FBMEM* out) {
#if PANEL_RGB565
    *out = FBMEM((rgb->red << 11) | ((rgb->green << 5) & 0x07E0) | (rgb->blue & 0x1F));
#else
    *out = rgb->blue;
#endif
    return OK;
}

STATUS get_bmp_rect(const RECT* pix, RECT* bmp) {
    RECT out = *pix;
#if PANEL_RGB565
    out.leftbottom.x = short(pix->leftbottom.x * 2);
    out.righttop.x = short(pix->righttop.x * 2 + 1);
#endif
    *bmp = out;
    return OK;
}

STATUS turnover_bmp_core(const RECT* base_rect, const RECT* rect, uchar* bmp) {
    if (bmp == nullptr) return OK;
    if (is_packed_lcd(bmp)) return turnover_bmp_core_lcdmemory(base_rect, rect, bmp);
    RECT v;
    if (!revise_rect_over(base_rect, rect, &v)) return OK;
    limit_rows_to_area(bmp, base_rect, &v);
    int width = v.righttop.x - v.leftbottom.x + 1;
    for (int y = v.righttop.y; y <= v.leftbottom.y; ++y) {
        FBMEM* p = canvas_pixel(bmp, base_rect, v.leftbottom.x, y);
        for (int i = 0; i < width; ++i) p[i] = FBMEM(~p[i]);
    }
    return OK;
}

STATUS turnover_bmp_core_lcdmemory(const RECT* base_rect, const RECT* rect, uchar* bmp) {
    if (bmp == nullptr) return OK;
    RECT v, in_lcd;
    if (!revise_rect_over(base_rect, rect, &v)) return OK;
    if (!revise_rect_over(&lcd_memory_rect, &v, &in_lcd)) return OK;
    int x0 = in_lcd.leftbottom.x, x1 = in_lcd.righttop.x;
    int first = x0 & ~1, last = x1 & ~1;
    uint16_t left_mask = (x0 & 1) ? 0x0FC0 : 0x0FFF;
    uint16_t right_mask = (x1 & 1) ? 0x0FFF : 0x003F;
    for (int y = in_lcd.righttop.y; y <= in_lcd.leftbottom.y; ++y) {
        uchar* w = lcd_word_address(bmp, first, y);
        for (int X = first; X <= last; X += 2, w += 2) {
            uint16_t m = 0x0FFF;
            if (X == first) m &= left_mask;
            if (X == last) m &= right_mask;
            put_lcd_word(w, uint16_t(lcd_word(w) ^ m));
        }
    }
    return OK;
}

STATUS forward_bitmap_mask_core(const RECT* srce_rect_, const RECT* dest_rect_, int srce_id,
                                int dest_id, const RECT* srce_base_rect,
                                const RECT* dest_base_rect, const MARGINMASK* /*mask*/) {
    uchar* src = area_address(srce_id);
    uchar* dst = area_address(dest_id);
    if (src == nullptr || dst == nullptr) return OK;
    // Which side is the packed LCD frame memory is looked up once a copy:
    // a small flush pays this fixed cost for a few rows only.
    const bool src_lcd = is_packed_lcd(src), dst_lcd = is_packed_lcd(dst);

    // Clip the source, move the destination's edges alike, clip the
    // destination and move the source back the same way.
    const RECT s = *srce_rect_;
    RECT d = *dest_rect_;
    RECT sc, dc;
    if (!revise_rect_over(srce_base_rect, &s, &sc)) return OK;
    d.leftbottom.x = short(d.leftbottom.x + (sc.leftbottom.x - s.leftbottom.x));
    d.righttop.x = short(d.righttop.x + (sc.righttop.x - s.righttop.x));
    d.leftbottom.y = short(d.leftbottom.y + (sc.leftbottom.y - s.leftbottom.y));
    d.righttop.y = short(d.righttop.y + (sc.righttop.y - s.righttop.y));
    if (is_empty_rect(&d)) return OK;
    RECT base_d = *dest_base_rect;
    if (dst_lcd && !revise_rect_over(&lcd_memory_rect, dest_base_rect, &base_d)) return OK;
    if (!revise_rect_over(&base_d, &d, &dc)) return OK;
    sc.leftbottom.x = short(sc.leftbottom.x + (dc.leftbottom.x - d.leftbottom.x));
    sc.righttop.x = short(sc.righttop.x + (dc.righttop.x - d.righttop.x));
    sc.leftbottom.y = short(sc.leftbottom.y + (dc.leftbottom.y - d.leftbottom.y));
    sc.righttop.y = short(sc.righttop.y + (dc.righttop.y - d.righttop.y));
    if (is_empty_rect(&sc)) return OK;
    limit_rows_to_area(src, srce_base_rect, &sc);
    // The LCD's rows are already inside its frame memory (base_d above).
    if (!dst_lcd) limit_rows_to_area(dst, &base_d, &dc);

    int width = std::min(sc.righttop.x - sc.leftbottom.x, dc.righttop.x - dc.leftbottom.x) + 1;
    int rows = std::min(sc.leftbottom.y - sc.righttop.y, dc.leftbottom.y - dc.righttop.y) + 1;
    if (width <= 0 || rows <= 0) return OK;
    const int sx = sc.leftbottom.x, sy = sc.righttop.y;
    const int dx = dc.leftbottom.x, dy = dc.righttop.y;

    if (src_lcd) {
        // Reading the packed form back happens only for odd callers; go
        // pixel by pixel.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < width; ++c)
                set_pixel(dst, &base_d, dx + c, dy + r,
                          get_pixel(src, srce_base_rect, sx + c, sy + r));
        return OK;
    }
    // The source is a canvas: its stride comes from its base rectangle.
    const size_t src_stride = canvas_stride(srce_base_rect);
    const uchar* from = src + size_t(sy - srce_base_rect->righttop.y) * src_stride +
                        size_t(sx - srce_base_rect->leftbottom.x) * sizeof(FBMEM);
#if !PANEL_RGB565
    if (dst_lcd) {
        // Addresses and strides are worked out once; the lines only move
        // pointers.
        forward_lines_lcdmemory(dst + size_t(dy) * canvas_geometry::lcd_stride, dx, width, rows,
                                reinterpret_cast<const FBMEM*>(from), src_stride / sizeof(FBMEM));
        return OK;
    }
#endif
    // Canvas rows; within one area the rows may overlap, so copy away from
    // the overlap.
    const size_t bytes = size_t(width) * sizeof(FBMEM);
    const size_t dst_stride = stride_of(dst, &base_d);
    uchar* to = reinterpret_cast<uchar*>(canvas_pixel(dst, &base_d, dx, dy));
    if (src == dst && dy > sy) {
        for (int r = rows - 1; r >= 0; --r)
            std::memmove(to + size_t(r) * dst_stride, from + size_t(r) * src_stride, bytes);
    } else {
        for (int r = 0; r < rows; ++r, to += dst_stride, from += src_stride) std::memmove(to, from, bytes);
    }
    return OK;
}
