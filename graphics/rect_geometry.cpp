// Rectangle geometry and coordinate conversions.
#include "graphics/rect_geometry.h"

#include "store/machine_config.h"

namespace {
constexpr int margin = model::canvas_margin;

// These compare plain numbers, not screen positions: y grows downwards, so the higher y of two
// edges is the one nearer the bottom of the screen.
inline short lower_of(short a, short b) { return a < b ? a : b; }
inline short higher_of(short a, short b) { return a > b ? a : b; }
}  // namespace

// constinit forces compile-time values, so initialisers in other source files can already read
// these rectangles. Corners are inclusive, hence the - 1 on the right and bottom edges.
constinit const RECT vdisplay_rect = make_rect(0, model::canvas_height - 1, model::canvas_width - 1, 0);
constinit const RECT display_rect = make_rect(margin, margin + model::lcd_height - 1,
                                    margin + model::lcd_width - 1, margin);
constinit const RECT real_rect = make_rect(0, model::lcd_height - 1, model::lcd_width - 1, 0);

RECT* pointsize_to_rect(const POINTSIZE* ps) {
    static RECT result;
    result.leftbottom = ps->leftbottom;
    result.righttop.x = static_cast<short>(ps->leftbottom.x + ps->size.width);
    result.righttop.y = static_cast<short>(ps->leftbottom.y - ps->size.height);
    return &result;
}

short get_bmp_width(const RECT* pix) {
    // Both edge columns belong to the rectangle, so columns 10 to 19 are ten pixels. The byte
    // count must fit a short.
    int width = pix->righttop.x - pix->leftbottom.x + 1;
    return static_cast<short>(width * static_cast<int>(sizeof(FBMEM)));
}

uint32_t get_rect_byte(const RECT* pix) {
    auto rows = static_cast<uint16_t>(pix->leftbottom.y - pix->righttop.y + 1);
    return static_cast<uint32_t>(static_cast<int32_t>(get_bmp_width(pix))) * rows;
}

STATUS revise_pos_outside__(const POINT* pos, POINT* moved) {
    POINT out;
    out.x = static_cast<short>(pos->x + margin);
    out.y = static_cast<short>(pos->y + margin);
    *moved = out;
    return OK;
}

STATUS revise_rect_outside__(const RECT* rect, RECT* moved) {
    // The offset is equal on both axes, so the portrait swap inside shift_rect doesn't change it
    // and undo_rect_outside reverses it.
    SIZE offset{static_cast<short>(margin), static_cast<short>(margin)};
    return shift_rect(rect, &offset, moved);
}

STATUS undo_rect_outside(const RECT* rect, RECT* moved) {
    SIZE offset{static_cast<short>(-margin), static_cast<short>(-margin)};
    return shift_rect(rect, &offset, moved);
}

STATUS shift_rect(const RECT* rect, const SIZE* offset, RECT* moved) {
    // Portrait screens give their offsets crosswise.
    short dx = offset->width, dy = offset->height;
    if (is_vertical()) {
        dx = offset->height;
        dy = offset->width;
    }
    RECT out;
    out.leftbottom.x = static_cast<short>(rect->leftbottom.x + dx);
    out.leftbottom.y = static_cast<short>(rect->leftbottom.y + dy);
    out.righttop.x = static_cast<short>(rect->righttop.x + dx);
    out.righttop.y = static_cast<short>(rect->righttop.y + dy);
    *moved = out;
    return OK;
}

MARGINMASK* get_marginmask(const POINT* /*pos*/, const SIZE* /*size*/) {
    static MARGINMASK mask;
    // Zeroed on each call because callers share this record and may have written to it. Neither
    // argument is read, which lets get_marginmask_rect pass nulls.
    mask.leftmask = 0;
    mask.rightmask = 0;
    return &mask;
}

MARGINMASK* get_marginmask_rect(const RECT* /*rect*/) {
    return get_marginmask(nullptr, nullptr);
}

BOOL is_over_vdisplay(const RECT* rect) { return is_over_rect(&vdisplay_rect, rect); }

// Moves the edges inwards and leaves out untouched on a miss. Columns 0 to 10 and 10 to 20 still
// meet, in the single column 10.
bool intersect_rect(const RECT* a, const RECT* b, RECT* out) {
    RECT r;
    r.leftbottom.x = higher_of(a->leftbottom.x, b->leftbottom.x);
    r.righttop.x = lower_of(a->righttop.x, b->righttop.x);
    r.leftbottom.y = lower_of(a->leftbottom.y, b->leftbottom.y);
    r.righttop.y = higher_of(a->righttop.y, b->righttop.y);
    if (is_empty_rect(&r)) return false;
    *out = r;
    return true;
}

// region must already hold a real rectangle, because its old edges take part in the result. Two
// distant rectangles also take in the gap between them.
void grow_rect(RECT* region, const RECT* r) {
    const RECT add = *r;
    region->leftbottom.x = lower_of(region->leftbottom.x, add.leftbottom.x);
    region->righttop.x = higher_of(region->righttop.x, add.righttop.x);
    region->leftbottom.y = higher_of(region->leftbottom.y, add.leftbottom.y);
    region->righttop.y = lower_of(region->righttop.y, add.righttop.y);
}

RECT* get_union_rect(const RECT* rect_a, const RECT* rect_b) {
    static RECT result;
    RECT out;
    if (!intersect_rect(rect_a, rect_b, &out)) return nullptr;
    result = out;
    return &result;
}

STATUS get_subtract_rects(const RECT* main_rect, const RECT* subtract_rect, REGION_RECTS* rects) {
    // Copied so that either input may be an element of rects, which is overwritten below.
    const RECT m = *main_rect;
    const RECT s = *subtract_rect;
    rects->rect_cnt = 0;
    RECT overlap;
    if (!intersect_rect(&m, &s, &overlap)) {
        rects->rect[rects->rect_cnt++] = m;
        return OK;
    }
    auto append = [rects](const RECT& piece) {
        if (!is_empty_rect(&piece)) rects->rect[rects->rect_cnt++] = piece;
    };
    // Band above the subtracted rectangle, then below, over main's width.
    if (m.righttop.y < s.righttop.y)
        append(make_rect(m.leftbottom.x, s.righttop.y - 1, m.righttop.x, m.righttop.y));
    if (m.leftbottom.y > s.leftbottom.y)
        append(make_rect(m.leftbottom.x, m.leftbottom.y, m.righttop.x, s.leftbottom.y + 1));
    // Left and right parts of the middle band.
    short band_top = higher_of(m.righttop.y, s.righttop.y);
    // The middle band is cut to the rows both rectangles share, so the side pieces don't overlap
    // the full-width bands. Main 0 to 9 on both axes minus columns 3 to 5 of rows 4 to 6 gives
    // rows 0 to 3, rows 7 to 9, then columns 0 to 2 and 6 to 9 of rows 4 to 6.
    short band_bottom = lower_of(m.leftbottom.y, s.leftbottom.y);
    if (m.leftbottom.x < s.leftbottom.x)
        append(make_rect(m.leftbottom.x, band_bottom, s.leftbottom.x - 1, band_top));
    if (m.righttop.x > s.righttop.x)
        append(make_rect(s.righttop.x + 1, band_bottom, m.righttop.x, band_top));
    // The count is still zero here when the subtracted rectangle covers main.
    return OK;
}
