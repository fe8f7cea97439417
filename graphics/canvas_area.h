// The drawing areas of the memory map: 1 LCD frame memory, 2 work canvas,
// 3 base canvas, 4 flowing-message strip, 5 overlay canvas. The drawing code
// reaches them through this table, which start-up fills from the memory map
// and tests fill with their own buffers.
#pragma once

#include "graphics/graphics_types.h"

#include <cstddef>

enum : int {
    MMAP_LCD_MEMORY = 1,
    MMAP_WORK_CANVAS = 2,
    MMAP_BASE_CANVAS = 3,
    MMAP_FLOW_CANVAS = 4,
    MMAP_OVERLAY_CANVAS = 5,
};

namespace canvas_geometry {
// Rows of the flowing-message strip in landscape.
inline constexpr int flow_rows = 70;
inline constexpr size_t canvas_bytes =
    size_t(model::canvas_width) * model::canvas_height * sizeof(FBMEM);
inline constexpr size_t flow_bytes = size_t(model::canvas_width) * flow_rows * sizeof(FBMEM);
#if PANEL_RGB565
// The LCD frame memory has the form of a canvas without margin.
inline constexpr int lcd_stride = model::lcd_width * 2;
inline constexpr int lcd_lines = model::lcd_height;
#else
// 240 lines of 320 little-endian words, two 6-bit pixels a word; QV310
// keeps the 640-pixel line and uses the first 480 pixels of 192 lines.
inline constexpr int lcd_stride = 640;
inline constexpr int lcd_lines = 240;
#endif
inline constexpr size_t lcd_bytes = size_t(lcd_stride) * lcd_lines;
}  // namespace canvas_geometry

// Sets the five area addresses (any may be null: drawing into a missing
// area does nothing).
void init_canvas_areas(uchar* lcd, uchar* work, uchar* base, uchar* flow, uchar* overlay);
// Takes the five areas from the memory map (start-up path).
void init_canvas_areas_from_mmap();
// Address of area id 1-5, null for any other id or a missing area.
uchar* get_canvas_address(int id);
// Byte size of area id 1-5, 0 for any other id.
size_t get_canvas_area_size(int id);
// Area id whose address is bmp, 0 when bmp is none of the five.
int get_canvas_id(const uchar* bmp);
