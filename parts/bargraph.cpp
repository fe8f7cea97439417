// Bar graphs: whether a bar shows, its length and percentage, and its
// drawing into the work canvas (bar-graph parts) or the overlay canvas
// (bars of line graphs).
#include "parts/bargraph.h"

#include <cstdio>

#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "graphics/mark.h"
#include "graphics/rect_geometry.h"
#include "store/machine_config.h"

namespace {

// Formats 0x11 (16-bit) and 0x91 (32-bit) are signed; every other format
// compares as unsigned 32-bit.
int64_t widen(uint32_t v, uint8_t format) {
    if (format == 0x11) return int16_t(v & 0xFFFF);
    if (format == 0x91) return int32_t(v);
    return v;
}

// Share of `size` (pixels, or 100 for the percentage) of value v between lo
// and hi, with the rounding of the bars. A share that rounds to the whole
// while v is below the maximum is one less, and one that rounds to nothing
// while v is above the minimum is one, so that a bar never looks full or
// empty when it is not.
int bar_length(int64_t v, int64_t lo, int64_t hi, int size, bool adjust) {
    const double ratio = double(v - lo) * size / double(hi - lo);
    int n = round_bar_share(ratio);
    if (adjust) {
        if (n == size && v < hi) {
            n = size - 1;
        } else if (n == 0 && v > lo) {
            n = 1;
        }
    }
    return n;
}

// The bar inside rect: one edge moved so that the bar is `len` long from the
// opposite edge; 0 still shows one pixel.
RECT bar_rect(const RECT& rect, int d, int m, int l) {
    RECT bar = rect;
    const int mm = m > 0 ? m : 1;
    const int ll = l > 0 ? l : 1;
    enum { FROM_LEFT, FROM_RIGHT, FROM_BOTTOM, FROM_TOP } from;
    if (!is_vertical()) {
        from = d == 3 ? FROM_RIGHT : d == 4 ? FROM_BOTTOM : d == 5 ? FROM_TOP : FROM_LEFT;
    } else {
        from = d == 3 ? FROM_BOTTOM : d == 4 ? FROM_LEFT : d == 5 ? FROM_RIGHT : FROM_TOP;
    }
    switch (from) {
        case FROM_LEFT:
            bar.righttop.x = short(rect.leftbottom.x + mm - 1);
            break;
        case FROM_RIGHT:
            bar.leftbottom.x = short(rect.righttop.x - mm + 1);
            break;
        case FROM_BOTTOM:
            bar.righttop.y = short(rect.leftbottom.y - ll + 1);
            break;
        case FROM_TOP:
            bar.leftbottom.y = short(rect.righttop.y + ll - 1);
            break;
    }
    return bar;
}

}  // namespace

int round_bar_share(double x) {
    const int t = int(x);
    return t == 99 ? 99 : int(x + 0.5);
}

int make_bargraph(uint32_t maxval, uint32_t minval, uint32_t curval, uint8_t type, uint8_t format,
                  const PATTERN* pattern, const FRAME_ATTR* frame, const RECT* rect, int drawflag) {
    int64_t hi = widen(maxval, format), lo = widen(minval, format), v = widen(curval, format);
    bool bar = true;
    if (hi < lo || v <= lo) {
        bar = false;
    } else if (hi == lo) {
        hi = 1;
        lo = 0;
        v = 1;
    }

    uchar* work = get_canvas_address(MMAP_WORK_CANVAS);
    bool allowed = false;
    if (drawflag != 0 && !is_empty_rect(rect) && !is_over_vdisplay(rect)) {
        make_rect_bitmap_core(&vdisplay_rect, rect, &pattern->base_clr, work);
        allowed = true;
    }

    int percent = 0;
    if (bar) {
        if (v > hi) v = hi;
        const int w = rect->righttop.x - rect->leftbottom.x + 1;
        const int h = rect->leftbottom.y - rect->righttop.y + 1;
        const int m = bar_length(v, lo, hi, w, w > 1);
        const int l = bar_length(v, lo, hi, h, h > 1);
        percent = bar_length(v, lo, hi, 100, true);
        if (allowed) {
            const RECT r = bar_rect(*rect, (type >> 3) & 7, m, l);
            make_bargraph_value_core(pattern, &vdisplay_rect, &r, work);
        }
    }

    if (drawflag != 0 && frame->enabled != 0) {
        const RECT around = make_rect(rect->leftbottom.x - 1, rect->leftbottom.y + 1, rect->righttop.x + 1,
                                      rect->righttop.y - 1);
        make_frame_main(&vdisplay_rect, &around, &frame->color, MMAP_WORK_CANVAS);
    }
    return percent;
}

const char* get_bargraphstring(uint8_t enabled, int parcentage) {
    static char text[8];
    std::snprintf(text, sizeof text, (enabled & 0x01) != 0 ? "%3d%%" : "%3d", parcentage);
    return text;
}

STATUS revise_bargraph_rect(RECT* rect, uint8_t frame_setting) {
    if (frame_setting == 0) return OK;
    rect->leftbottom.x = short(rect->leftbottom.x + 1);
    rect->leftbottom.y = short(rect->leftbottom.y - 1);
    rect->righttop.x = short(rect->righttop.x - 1);
    rect->righttop.y = short(rect->righttop.y + 1);
    return OK;
}

STATUS draw_line_bargraph(uint8_t ptrn_code, const RGB* ptrn_color, const RGB* bar_color, uint8_t frame_flag,
                          const RGB* frame_color, const RECT* rect, DIRECTION bottom) {
    if (is_empty_rect(rect)) return OK;
    PATTERN p{};
    p.ptrn_code = ptrn_code;
    p.ptrn_clr = *ptrn_color;
    p.grph_clr = *bar_color;
    make_bargraph_value_core(&p, &vdisplay_rect, rect, get_canvas_address(MMAP_OVERLAY_CANVAS));
    if (frame_flag != 0) make_frame_main_line_bargraph(&vdisplay_rect, rect, frame_color, MMAP_OVERLAY_CANVAS, bottom);
    return OK;
}
