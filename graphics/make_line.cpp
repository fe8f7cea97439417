// Line rasteriser. The slope is held in fixed point with 7 fractional bits;
// a sloped line is drawn column by column with vertical runs joining each
// column to the previous one. Horizontal and vertical lines are filled as
// clipped boxes.
#include "graphics/make_line.h"

#include "graphics/bitmap_core.h"
#include "graphics/pixel_access.h"
#include "graphics/rect_geometry.h"

#include <algorithm>
#include <utility>

using pixel_access::fill_clipped_box;

namespace {

// Y(x) = b + ((a * x) >> 7), the shift rounding toward minus infinity.
inline int64_t line_y(int64_t a, int64_t b, int x) { return b + ((a * x) >> 7); }

// 1 when the segment may touch the rectangle.
BOOL line_is_outside_rect(const RECT* rect, int64_t a, const POINT* start, const POINT* end) {
    if (end->x < rect->leftbottom.x || start->x > rect->righttop.x) return FALSE;
    int top, bottom;
    if (a < 0) {
        top = end->y;
        bottom = start->y;
    } else if (a > 0) {
        top = start->y;
        bottom = end->y;
    } else {
        top = std::min<int>(start->y, end->y);
        bottom = std::max<int>(start->y, end->y);
    }
    if (bottom < rect->righttop.y || top > rect->leftbottom.y) return FALSE;
    return TRUE;
}

void plot_vertical_line(uchar line_type, const RECT* rect, const POINT* start, const POINT* end,
                        FBMEM clr, uchar* bmp) {
    const int x = start->x;
    int top = std::min<int>(start->y, end->y), bottom = std::max<int>(start->y, end->y);
    int left = x, right = x;
    if (line_type == LINE_TYPE_DOUBLE) {
        left = x - 1;
    } else if (line_type == LINE_TYPE_TRIPLE) {
        left = x - 1;
        right = x + 1;
        top -= 1;
    }
    fill_clipped_box(rect, bmp, make_rect(left, bottom, right, top), clr);
}

void plot_horizontal_line(uchar line_type, const RECT* rect, const POINT* start,
                          const POINT* end, FBMEM clr, uchar* bmp) {
    const int y = start->y;
    int left = start->x, right = end->x, top = y, bottom = y;
    if (line_type == LINE_TYPE_DOUBLE) {
        top = y - 1;
    } else if (line_type == LINE_TYPE_TRIPLE) {
        top = y - 1;
        bottom = y + 1;
        left -= 1;
    }
    fill_clipped_box(rect, bmp, make_rect(left, bottom, right, top), clr);
}

void plot_dot(uchar line_type, const RECT* rect, int pos_x, int pos_y, FBMEM clr, uchar* bmp) {
    if (pos_x < rect->leftbottom.x || pos_x > rect->righttop.x || pos_y < rect->righttop.y ||
        pos_y > rect->leftbottom.y)
        return;
    RECT box = make_rect(pos_x, pos_y, pos_x, pos_y);
    if (line_type == LINE_TYPE_DOUBLE)
        box = make_rect(pos_x, pos_y, pos_x + 1, pos_y - 1);
    else if (line_type == LINE_TYPE_TRIPLE)
        box = make_rect(pos_x - 1, pos_y + 1, pos_x + 1, pos_y - 1);
    fill_clipped_box(rect, bmp, box, clr);
}

void plot_line(uchar line_type, const RECT* rect, POINT start, POINT end, int64_t a, int64_t b,
               FBMEM clr, uchar* bmp) {
    int start_x = start.x, end_x = end.x;
    if (end.y != line_y(a, b, end_x)) {
        plot_dot(line_type, rect, end.x, end.y, clr, bmp);
        --end_x;
    }
    if (start.y != line_y(a, b, start_x)) {
        plot_dot(line_type, rect, start.x, start.y, clr, bmp);
        ++start_x;
    }
    // Each column joins the previous column's row with a vertical run. A
    // column that stays on the previous row (or moves by one) gets its dot
    // at the computed row, so the line passes through both end points.
    int64_t prev = start.y;
    for (int x = start_x; x <= end_x; ++x) {
        int64_t y = line_y(a, b, x);
        if (a < 0) {
            if (y > prev - 1) {
                plot_dot(line_type, rect, x, int(y), clr, bmp);
            } else {
                for (int64_t yy = prev - 1; yy >= y; --yy) plot_dot(line_type, rect, x, int(yy), clr, bmp);
            }
        } else {
            if (y < prev + 1) {
                plot_dot(line_type, rect, x, int(y), clr, bmp);
            } else {
                for (int64_t yy = prev + 1; yy <= y; ++yy) plot_dot(line_type, rect, x, int(yy), clr, bmp);
            }
        }
        prev = y;
    }
}

}  // namespace

STATUS make_line_core(const RECT* rect, const POINT* start_, const POINT* end_, uchar line_type,
                      const RGB* color, uchar* bmp) {
    if (bmp == nullptr) return OK;
    POINT start = *start_, end = *end_;
    if (end.x < start.x) std::swap(start, end);
    const int64_t dx = int64_t(end.x) - start.x;
    const int64_t dy = int64_t(end.y) - start.y;
    int64_t a = 0, b = 0;
    if (dx != 0) {
        a = (dy * 128) / dx;  // truncates toward zero
        b = end.y - ((a * end.x) >> 7);
    }
    if (!line_is_outside_rect(rect, a, &start, &end)) return OK;
    const FBMEM clr = rgb_to_fbmem(color);
    if (dx == 0)
        plot_vertical_line(line_type, rect, &start, &end, clr, bmp);
    else if (dy == 0)
        plot_horizontal_line(line_type, rect, &start, &end, clr, bmp);
    else
        plot_line(line_type, rect, start, end, a, b, clr, bmp);
    return OK;
}
