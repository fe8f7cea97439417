// Rectangle geometry shared by every drawing routine: the two coordinate
// systems (canvas, with its 8-pixel margin, and LCD), overlap and clipping
// tests, intersection and subtraction of rectangles, bitmap byte sizes.
#pragma once

#include "graphics/graphics_types.h"

// Whole canvas, canvas coordinates.
extern const RECT vdisplay_rect;
// Visible part of the canvas, canvas coordinates.
extern const RECT display_rect;
// The LCD, LCD coordinates.
extern const RECT real_rect;

// The rectangle of a position and a size; points to one static result that
// the next call overwrites.
RECT* pointsize_to_rect(const POINTSIZE* ps);

// Bytes of one bitmap row covering the rectangle.
short get_bmp_width(const RECT* pix);
// Bytes of a bitmap covering the rectangle.
uint32_t get_rect_byte(const RECT* pix);

// LCD to canvas coordinates (+8, +8) and back. Source and result may be the
// same record.
STATUS revise_pos_outside__(const POINT* pos, POINT* moved);
STATUS revise_rect_outside__(const RECT* rect, RECT* moved);
STATUS undo_rect_outside(const RECT* rect, RECT* moved);
// Moves both corners by the offset; portrait applies width to y and height
// to x.
STATUS shift_rect(const RECT* rect, const SIZE* offset, RECT* moved);

// The zero margin mask (static result).
MARGINMASK* get_marginmask(const POINT* pos, const SIZE* size);
MARGINMASK* get_marginmask_rect(const RECT* rect);

// 1 when rect lies wholly outside base_rect. Inline with the clip below:
// every copy and flush clips a few times, and a small flush pays these
// calls for a few rows only.
inline BOOL is_over_rect(const RECT* base_rect, const RECT* rect) {
    if (rect->leftbottom.x > base_rect->righttop.x) return TRUE;
    if (rect->righttop.x < base_rect->leftbottom.x) return TRUE;
    if (rect->leftbottom.y < base_rect->righttop.y) return TRUE;
    if (rect->righttop.y > base_rect->leftbottom.y) return TRUE;
    return FALSE;
}
BOOL is_over_vdisplay(const RECT* rect);
// output = draw_rect clipped to base_rect; 0 (output unclipped) when
// draw_rect lies wholly outside.
inline BOOL revise_rect_over(const RECT* base_rect, const RECT* draw_rect, RECT* output_rect) {
    RECT out = *draw_rect;
    if (is_over_rect(base_rect, draw_rect)) {
        *output_rect = out;
        return FALSE;
    }
    auto lower_of = [](short a, short b) { return a < b ? a : b; };
    auto higher_of = [](short a, short b) { return a > b ? a : b; };
    out.leftbottom.x = higher_of(out.leftbottom.x, base_rect->leftbottom.x);
    out.righttop.x = lower_of(out.righttop.x, base_rect->righttop.x);
    out.leftbottom.y = lower_of(out.leftbottom.y, base_rect->leftbottom.y);
    out.righttop.y = higher_of(out.righttop.y, base_rect->righttop.y);
    *output_rect = out;
    return TRUE;
}
// Intersection of two rectangles (static result), null when they miss.
RECT* get_union_rect(const RECT* rect_a, const RECT* rect_b);
// main minus sub as at most four pieces: above, below, left, right.
STATUS get_subtract_rects(const RECT* main_rect, const RECT* subtract_rect, REGION_RECTS* rects);

// Helpers of this layer.
// Intersection without the static result (safe from any thread); false
// when the rectangles miss.
bool intersect_rect(const RECT* a, const RECT* b, RECT* out);
// Grows region to the bounding box of region and r.
void grow_rect(RECT* region, const RECT* r);
constexpr bool is_empty_rect(const RECT* r) {
    return r->righttop.x < r->leftbottom.x || r->leftbottom.y < r->righttop.y;
}
constexpr RECT make_rect(int left, int bottom, int right, int top) {
    return RECT{{static_cast<short>(left), static_cast<short>(bottom)},
                {static_cast<short>(right), static_cast<short>(top)}};
}
