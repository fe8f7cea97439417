// Plot marks, icons, fill patterns, frames and the wait animation.
#include "graphics/mark.h"

#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/screen_message.h"
#include "graphics/make_line.h"
#include "graphics/pixel_access.h"
#include "graphics/rect_geometry.h"
#include "kernel/mmap.h"
#include "parts/alarmlist.h"
#include "scan/keyboard_doc.h"
#include "store/machine_config.h"

#include <algorithm>
#include <cstring>

using namespace pixel_access;

// Turns bit tables into pixels: marks, icons and fill patterns are looked up by type and
// orientation, clipped to a writable rectangle and written in the caller's colours. The bitmap's
// address decides whether pixels go to a canvas or into packed LCD words, while the rectangle
// passed with it gives origin and row stride. Frames are left to the line drawer. The wait
// animation shares two globals: set_wait_icon_pos stores the place and restarts the frames,
// draw_wait_icon shows one frame and steps on, and erase_wait_icon works from the stored place.
POINT wait_icon_pos = {0, 0};
uchar wait_image_num = ICON_WAIT_FIRST;
// Holds the landscape place at start; portrait needs a call of set_default_icon_rect, which sets
// this and default_icon_frame together.
POINT default_icon_pos = {short(model::lcd_width - ICON_SIZE), short(model::lcd_height - ICON_SIZE)};
RECT default_icon_frame = make_rect(model::lcd_width - ICON_SIZE + model::canvas_margin,
                                    model::lcd_height - 1 + model::canvas_margin,
                                    model::lcd_width - 1 + model::canvas_margin,
                                    model::lcd_height - ICON_SIZE + model::canvas_margin);

namespace {

uchar* area_address(int id) {
    uchar* p = get_canvas_address(id);
    return p != nullptr ? p : (uchar*)get_mmap_address(id);
}

// The target rectangle a pixel may be written in: rect, and for the packed
// LCD frame memory also the memory itself; rows also kept inside a known
// area.
RECT writable_rect(const RECT* rect, const uchar* bmp) {
    RECT w = *rect;
    if (is_packed_lcd(bmp)) {
        RECT in_lcd;
        // Inverted on both axes, so inside() rejects every pixel even where the caller makes no
        // empty test, as in make_mark_core.
        if (!revise_rect_over(&lcd_memory_rect, rect, &in_lcd)) return make_rect(0, -1, -1, 0);
        return in_lcd;
    }
    limit_rows_to_area(bmp, rect, &w);
    return w;
}

// All four edges are included; y grows downwards, so righttop.y is the smallest row.
inline bool inside(const RECT& r, int x, int y) {
    return x >= r.leftbottom.x && x <= r.righttop.x && y >= r.righttop.y && y <= r.leftbottom.y;
}

inline bool icon_cell(const uchar* entry, int row, int col) {
    // 16 cell rows of 2 bytes; a cell is 2 x 2 pixels.
    int cr = row / 2, cc = col / 2;
    // Row 5, column 21 is cell row 2, cell column 10: byte 2 * 2 + 1 = 5, mask 0x80 >> 2 = 0x20.
    return (entry[cr * 2 + cc / 8] & (0x80 >> (cc % 8))) != 0;
}

void draw_icon_pixels(const RECT* rect, const POINT* pos, const RGB* color, const RGB* bgcolor,
                      uchar type, uchar* bmp) {
    if (bmp == nullptr || type >= ICON_NUM) return;
    const uchar* entry = is_vertical() ? icon_ptrn_map_vertical[type] : icon_ptrn_map[type];
    const FBMEM fg = rgb_to_fbmem(color), bg = rgb_to_fbmem(bgcolor);
    const RECT w = writable_rect(rect, bmp);
    if (is_empty_rect(&w)) return;
    for (int row = 0; row < ICON_SIZE; ++row) {
        int y = pos->y + row;
        for (int col = 0; col < ICON_SIZE; ++col) {
            int x = pos->x + col;
            // This test is needed because put_pixel does not check columns on a canvas: an x left
            // of the rectangle would land in the row above.
            if (!inside(w, x, y)) continue;
            // Pass rect here, not w: put_pixel derives the canvas origin and stride from it, and w
            // may have been cut.
            put_pixel(rect, bmp, x, y, icon_cell(entry, row, col) ? fg : bg);
        }
    }
}

}  // namespace

STATUS make_mark_core(const RECT* rect, const POINT* pos, const RGB* color, uchar type, uchar* bmp) {
    if (bmp == nullptr || type >= MARK_NUM) return OK;
    // The mark is drawn exactly when its centre lies inside rect.
    if (!inside(*rect, pos->x, pos->y)) return OK;
    const uchar* mark = is_vertical() ? lineg_mark_map_vertical[type] : lineg_mark_map[type];
    if (!(mark[0] & 0x01)) return OK;
    const FBMEM clr = rgb_to_fbmem(color);
    const RECT w = writable_rect(rect, bmp);
    for (int row = 0; row < 5; ++row) {
        // Table row 2, column 2 falls on pos, so a mark at x = 10 covers columns 8 to 12.
        int y = pos->y - 2 + row;
        for (int col = 0; col < 5; ++col) {
            int x = pos->x - 2 + col;
            if ((mark[row] & (0x80 >> col)) && inside(w, x, y)) put_pixel(rect, bmp, x, y, clr);
        }
    }
    return OK;
}

STATUS make_icon_core(const RECT* rect, const POINT* pos, const RGB* color, const RGB* bgcolor,
                      uchar type, uchar* bmp) {
    if (is_packed_lcd(bmp)) return make_icon_lcdmemory(rect, pos, color, bgcolor, type, bmp);
    draw_icon_pixels(rect, pos, color, bgcolor, type, bmp);
    return OK;
}

STATUS make_icon_lcdmemory(const RECT* rect, const POINT* pos, const RGB* color,
                           const RGB* bgcolor, uchar type, uchar* bmp) {
    // Each pixel goes into its half of its word, the neighbour in the word
    // staying as it was, so an odd column is drawn as exactly as an even one.
    draw_icon_pixels(rect, pos, color, bgcolor, type, bmp);
    return OK;
}

STATUS make_bargraph_value_core(const PATTERN* pattern, const RECT* base, const RECT* graph_,
                                uchar* bmp) {
    if (bmp == nullptr || pattern->ptrn_code >= PATTERN_NUM) return OK;
    RECT v;
    // No overlap leaves nothing to draw and still counts as OK. The next clip narrows v further,
    // to the rows or LCD memory that can be written.
    if (!revise_rect_over(base, graph_, &v)) return OK;
    const RECT w = writable_rect(base, bmp);
    if (!revise_rect_over(&w, &v, &v)) return OK;
    const FBMEM pclr = rgb_to_fbmem(&pattern->ptrn_clr);
    const FBMEM gclr = rgb_to_fbmem(&pattern->grph_clr);
    // Both edges belong to the bar, hence the + 1: columns 10 to 13 give a width of 4.
    const int width = v.righttop.x - v.leftbottom.x + 1;
    const int height = v.leftbottom.y - v.righttop.y + 1;
    const bool vertical = is_vertical();

#if PANEL_RGB565
    // The tile starts at the bar's own top-left corner; a bar cut by its
    // base starts with the cell row and cell advanced by the rows and
    // columns cut off.
    const uchar* cells = vertical ? barg_ptrn_map_vertical[pattern->ptrn_code]
                                  : barg_ptrn_map[pattern->ptrn_code];
    const int cell_col0 = (v.leftbottom.x - graph_->leftbottom.x) % 8;
    const int cell_row0 = (v.righttop.y - graph_->righttop.y) % 8;
    const size_t stride = stride_of(bmp, base) / sizeof(FBMEM);
    FBMEM* row = reinterpret_cast<FBMEM*>(bmp) + size_t(v.righttop.y - base->righttop.y) * stride +
                 (v.leftbottom.x - base->leftbottom.x);
    for (int j = 0; j < height; ++j, row += stride) {
        // Each cell row serves two pixel rows: with cell_row0 = 7, rows 0 and 1 use cell row 7,
        // and rows 2 and 3 wrap to cell row 0.
        const uchar bits = cells[(cell_row0 + j / 2) % 8];
        for (int i = 0; i < width; ++i)
            row[i] = (bits & (0x80 >> ((cell_col0 + i / 2) % 8))) ? pclr : gclr;
    }
#else
    // The tile is anchored to the LCD pixel grid, so neighbouring bars and
    // backgrounds continue one pattern.
    const uint16_t* rows = vertical ? barg_ptrn_map_vertical[pattern->ptrn_code]
                                    : barg_ptrn_map[pattern->ptrn_code];
    const bool lcd = is_packed_lcd(bmp);
    // Canvas coordinates include the margin, LCD coordinates do not; taking it off gives both
    // targets the same pattern phase.
    const int lcd_x0 = lcd ? v.leftbottom.x : v.leftbottom.x - model::canvas_margin;
    const int lcd_y0 = lcd ? v.righttop.y : v.righttop.y - model::canvas_margin;
    auto pixel_of = [&](int i, int j) -> FBMEM {
        // The mask also wraps coordinates inside the margin, which are negative: -1 & 15 is 15,
        // where % would give -1.
        uint16_t bits = rows[(lcd_y0 + j) & 15];
        return (bits & (0x8000 >> ((lcd_x0 + i) & 15))) ? pclr : gclr;
    };
    if (lcd) {
        // put_lcd_pixel checks no bounds, so this relies on v having been clipped to the LCD
        // memory above.
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
                put_lcd_pixel(bmp, v.leftbottom.x + i, v.righttop.y + j, pixel_of(i, j));
        return OK;
    }
    const size_t stride = stride_of(bmp, base) / sizeof(FBMEM);
    FBMEM* first = reinterpret_cast<FBMEM*>(bmp) + size_t(v.righttop.y - base->righttop.y) * stride +
                   (v.leftbottom.x - base->leftbottom.x);
    // The pattern repeats every 16 rows, so at most 16 are worked out and the rest are copied.
    const int built = std::min(height, 16);
    FBMEM* row = first;
    for (int j = 0; j < built; ++j, row += stride)
        for (int i = 0; i < 16 && i < width; ++i) {
            const FBMEM value = pixel_of(i, j);
            // One lookup serves a whole column set: with width 40, i = 3 fills pixels 3, 19 and
            // 35.
            for (int k = i; k < width; k += 16) row[k] = value;
        }
    // row carries on from the loop above, so it points at row 16 here. Going downwards keeps each
    // source finished: row 40 copies row 24, itself a copy of row 8.
    for (int j = 16; j < height; ++j, row += stride)
        std::memcpy(row, row - 16 * stride, size_t(width) * sizeof(FBMEM));
#endif
    return OK;
}

STATUS make_frame_main(const RECT* base_rect, const RECT* rect, const RGB* color, int id) {
    // Four sides are drawn because -1 matches none of the direction tests; no DIRECTION used there
    // may take that value.
    return make_frame_main_line_bargraph(base_rect, rect, color, id, DIRECTION(-1));
}

STATUS make_frame_main_line_bargraph(const RECT* base_rect, const RECT* rect, const RGB* color,
                                     int id, DIRECTION bottom) {
    uchar* bmp = area_address(id);
    const POINT lt = {rect->leftbottom.x, rect->righttop.y};
    const POINT rt = {rect->righttop.x, rect->righttop.y};
    const POINT rb = {rect->righttop.x, rect->leftbottom.y};
    const POINT lb = {rect->leftbottom.x, rect->leftbottom.y};
    // Lines include both end points, so the corners of an omitted side are still drawn by its two
    // neighbours.
    if (bottom != DIRECTION_UP) make_line_core(base_rect, &lt, &rt, LINE_TYPE_THIN, color, bmp);
    if (bottom != DIRECTION_RIGHT) make_line_core(base_rect, &rt, &rb, LINE_TYPE_THIN, color, bmp);
    if (bottom != DIRECTION_DOWN) make_line_core(base_rect, &rb, &lb, LINE_TYPE_THIN, color, bmp);
    if (bottom != DIRECTION_LEFT) make_line_core(base_rect, &lb, &lt, LINE_TYPE_THIN, color, bmp);
    return OK;
}

// For pos (10, 20) the result is left 10, bottom 51, right 41, top 20, all included.
STATUS get_icon_rect(const POINT* pos, RECT* rect) {
    *rect = make_rect(pos->x, pos->y + ICON_SIZE - 1, pos->x + ICON_SIZE - 1, pos->y);
    return OK;
}

STATUS set_wait_icon_pos(const POINT* pos) {
    // erase_wait_icon uses this position, so an icon still showing has to be erased before it is
    // moved.
    wait_icon_pos = *pos;
    wait_image_num = ICON_WAIT_FIRST;
    return OK;
}

STATUS draw_wait_icon() {
    // The frame number is a global that other code can write; a value outside the wait frames
    // would pick the battery mark or no icon at all.
    if (wait_image_num < ICON_WAIT_FIRST || wait_image_num > ICON_WAIT_LAST)
        wait_image_num = ICON_WAIT_FIRST;
    make_icon_core(&real_rect, &wait_icon_pos, &black, &white, wait_image_num,
                   get_canvas_address(MMAP_LCD_MEMORY));
    // Successive calls show frames 1, 2, 3, 4 and then 1 again.
    wait_image_num = wait_image_num >= ICON_WAIT_LAST ? ICON_WAIT_FIRST : uchar(wait_image_num + 1);
    return OK;
}

STATUS erase_wait_icon() {
    RECT r;
    get_icon_rect(&wait_icon_pos, &r);
    revise_rect_outside__(&r, &r);
    add_canvas_(&r, 0);
    if (over_icon_key_table != nullptr) set_key_table(over_icon_key_table);
    // The guide is drawn again when it reaches the icon's corner.
    int guide = get_top_rect_index(AREA_ID_GUIDE);
    // The TOP_RECT_NONE test must come before guide is used as an index into top_rects.
    if (alarmlist_guide_state && guide != TOP_RECT_NONE) {
        const RECT& g = top_rects[guide].rect;
        // Only the guide's right and bottom edges are compared, and with the battery mark's frame
        // rather than the wait icon's own position; touching counts.
        if (g.righttop.x >= default_icon_frame.leftbottom.x &&
            g.leftbottom.y >= default_icon_frame.righttop.y)
            draw_alarmlist_guide();
    }
    return OK;
}

STATUS set_default_icon_rect() {
    constexpr int m = model::canvas_margin;
    // The mark sits in the bottom left corner in portrait and the bottom right in landscape.
    const int x = is_vertical() ? 0 : model::lcd_width - ICON_SIZE;
    const int y = model::lcd_height - ICON_SIZE;
    default_icon_pos = {short(x), short(y)};
    // The same square as default_icon_pos, shifted by the canvas margin; change both together or
    // the guide test in erase_wait_icon goes out of step.
    default_icon_frame = make_rect(x + m, y + ICON_SIZE - 1 + m, x + ICON_SIZE - 1 + m, y + m);
    return OK;
}
