// Pattern-driven rasterisers: 5 x 5 plot marks, 32 x 32 icons (battery mark
// and wait animation), 16 x 16 fill patterns and rectangular frames. Every
// table has a landscape and a portrait version chosen by the orientation.
#pragma once

#include "graphics/graphics_types.h"

#include <array>

inline constexpr int MARK_NUM = 10;
inline constexpr int PATTERN_NUM = 16;
inline constexpr int ICON_NUM = 5;
inline constexpr int ICON_ENTRY_BYTES = 128;
inline constexpr int ICON_SIZE = 32;
// Icon 0 is the battery mark, 1-4 the frames of the wait animation.
inline constexpr uchar ICON_BATTERY = 0;
inline constexpr uchar ICON_WAIT_FIRST = 1;
inline constexpr uchar ICON_WAIT_LAST = 4;
// The plain fill pattern (all graph colour).
inline constexpr uchar PATTERN_PLAIN = 10;

// Marks: byte r is row r from the top, bits 7-3 the columns left to right;
// bit 0 of the first byte enables the mark.
extern const uchar lineg_mark_map[MARK_NUM][5];
extern const uchar lineg_mark_map_vertical[MARK_NUM][5];

// Fill patterns: 8 x 8 cells of 2 x 2 pixels. The 64-colour models keep
// them expanded to 16 rows of 16-bit words (bit 15 the leftmost pixel);
// QV350 keeps the 8 cell rows (bit 7 the leftmost cell).
#if PANEL_RGB565
extern const uchar (&barg_ptrn_map)[PATTERN_NUM][8];
extern const uchar (&barg_ptrn_map_vertical)[PATTERN_NUM][8];
#else
extern const uint16_t (&barg_ptrn_map)[PATTERN_NUM][16];
extern const uint16_t (&barg_ptrn_map_vertical)[PATTERN_NUM][16];
#endif

// Icons: 16 rows of 2 bytes (bit 7 of the first byte the leftmost cell),
// each bit a 2 x 2-pixel cell; the rest of each entry is zero.
extern const uchar (&icon_ptrn_map)[ICON_NUM][ICON_ENTRY_BYTES];
extern const uchar (&icon_ptrn_map_vertical)[ICON_NUM][ICON_ENTRY_BYTES];

// Wait icon and battery mark state.
extern POINT wait_icon_pos;       // LCD coordinates, top-left corner
extern uchar wait_image_num;      // next frame, 1-4
extern POINT default_icon_pos;    // battery mark, LCD coordinates
extern RECT default_icon_frame;   // battery mark, canvas coordinates

// Draws mark `type` centred on pos into the bitmap bmp whose rectangle is
// rect; only when the centre lies inside rect, and clipped to it.
STATUS make_mark_core(const RECT* rect, const POINT* pos, const RGB* color, uchar type, uchar* bmp);
// Draws icon `type` with its top-left corner at pos, opaque, clipped to
// rect (and to the LCD frame memory when that is bmp).
STATUS make_icon_core(const RECT* rect, const POINT* pos, const RGB* color, const RGB* bgcolor,
                      uchar type, uchar* bmp);
STATUS make_icon_lcdmemory(const RECT* rect, const POINT* pos, const RGB* color,
                           const RGB* bgcolor, uchar type, uchar* bmp);
// Fills graph_, clipped to base (the bitmap's rectangle), with the pattern.
STATUS make_bargraph_value_core(const PATTERN* pattern, const RECT* base, const RECT* graph_,
                                uchar* bmp);
// Thin frame on the rectangle's edges into memory-map area id, clipped to
// base_rect.
STATUS make_frame_main(const RECT* base_rect, const RECT* rect, const RGB* color, int id);
// The same frame without the side on which a bar graph stands.
STATUS make_frame_main_line_bargraph(const RECT* base_rect, const RECT* rect, const RGB* color,
                                     int id, DIRECTION bottom);

// The 32 x 32 rectangle whose top-left corner is pos.
STATUS get_icon_rect(const POINT* pos, RECT* rect);
STATUS set_wait_icon_pos(const POINT* pos);
STATUS draw_wait_icon();
STATUS erase_wait_icon();
// Battery mark place for the current orientation.
STATUS set_default_icon_rect();
