// Blitters over the memory-map drawing areas: colour conversion, inversion
// and area copies (the canvas flush ends here), plus the stored-bitmap
// drawers that the screen loader uses through the compositor.
#pragma once

#include "graphics/graphics_types.h"

// Colour table of a colour-table bitmap (defined with the bitmap drawers).
struct _COLORTBL;
typedef struct _COLORTBL COLORTBL;

#if PANEL_RGB565
inline constexpr RGB white = {31, 63, 31};
#else
inline constexpr RGB white = {63, 63, 63};
#endif
inline constexpr RGB black = {0, 0, 0};

// Canvas pixel of a colour: the colour code (third byte) on the 64-colour
// models, RGB565 on QV350.
STATUS RGB_to_FBMEM(const RGB* rgb, FBMEM* out);
inline FBMEM rgb_to_fbmem(const RGB* rgb) {
    FBMEM v;
    RGB_to_FBMEM(rgb, &v);
    return v;
}

// Pixel rectangle to the byte rectangle of a canvas row (x doubled on QV350).
STATUS get_bmp_rect(const RECT* pix, RECT* bmp);

// Inverts every pixel bit of rect clipped to base_rect in the area at bmp
// (the LCD frame memory switches to its own form).
STATUS turnover_bmp_core(const RECT* base_rect, const RECT* rect, uchar* bmp);
STATUS turnover_bmp_core_lcdmemory(const RECT* base_rect, const RECT* rect, uchar* bmp);

// Copies srce_rect_ of area srce_id to dest_rect_ of area dest_id, each
// clipped to its base rectangle (and to the area itself).
STATUS forward_bitmap_mask_core(const RECT* srce_rect_, const RECT* dest_rect_, int srce_id,
                                int dest_id, const RECT* srce_base_rect,
                                const RECT* dest_base_rect, const MARGINMASK* mask);

// Stored-bitmap drawers and the background painter.
STATUS draw_bitmap_core(RECT* base_rect, uchar* bmp, uchar head_bank, DWORD byte_size,
                        BOOL is_across, RECT* draw_rect, MARGINMASK* mask, uchar* target);
uchar* draw_packed_bmp_core(RECT* base_rect, uchar* bmp, uchar head_bank,
                            DWORD byte_size, BOOL is_across, RECT* draw_rect,
                            MARGINMASK* mask, uchar* target);
uchar* draw_color_table_bmp_core(RECT* base_rect, uchar* bmp, uchar head_bank,
                                 DWORD byte_size, BOOL is_across, RECT* draw_rect,
                                 MARGINMASK* mask, uchar* target, COLORTBL* ctbl);
STATUS paint_background_pattern(PATTERN* pat);
