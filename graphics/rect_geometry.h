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

// 1 when rect lies wholly outside base_rect.
BOOL is_over_rect(const RECT* base_rect, const RECT* rect);
BOOL is_over_vdisplay(const RECT* rect);
// output = draw_rect clipped to base_rect; 0 (output unclipped) when
// draw_rect lies wholly outside.
BOOL revise_rect_over(const RECT* base_rect, const RECT* draw_rect, RECT* output_rect);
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
