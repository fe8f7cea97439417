// Blitters over the memory-map drawing areas: colour conversion, inversion
// and area copies (the canvas flush ends here), plus the stored-bitmap
// drawers that the screen loader uses through the compositor.
#pragma once

#include "graphics/graphics_types.h"

// Colour table of a colour-table bitmap.
typedef struct _COLORTBL {
    uchar compress;         // 0 the pixel stream is plain, else compressed
    uint32_t color_num;     // 2: one bit per pixel; any other count: one byte
    FBMEM* color;           // color_num entries
    uchar use_transparent_color;
    FBMEM transparent_color;  // entries equal to it are not written
} PACKED COLORTBL;
static_assert(sizeof(COLORTBL) == 6 + sizeof(FBMEM*) + sizeof(FBMEM));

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

// Stored data that bitmaps are read from: the data image and other loaded
// data files register their memory here. A stored bitmap is drawn only when
// its first byte lies in a registered area, and a bitmap, compressed stream
// or colour table that would reach past the end of that area is refused, so
// that a damaged or hostile file never makes the drawers read outside it.
// Colour tables outside every area are the program's own and are trusted.
// Up to BMP_DATA_AREA_MAX areas; registering a start again replaces its
// length. NG when the table is full or the area empty.
inline constexpr int BMP_DATA_AREA_MAX = 8;
STATUS set_bmp_data_area(const void* start, size_t length);
STATUS clear_bmp_data_area(const void* start);
// Bytes from p to the end of the registered area holding it; 0 when p lies
// in none.
size_t get_bmp_data_room(const void* p);
// Stored lengths of single bitmaps, as the records that place them state
// them (the screen decoder registers the bitmaps of every screen it reads
// or draws). A compressed bitmap whose length is registered is decoded from
// those bytes only: a stream that ends before its bitmap is complete is
// refused and nothing of that bitmap is drawn, never completed from the
// data stored behind it. A stream without a registered length is bounded by
// its data area alone. Registering a start again replaces its length; up to
// BMP_STORED_MAX bitmaps (NG beyond, the bitmap then left to its area's
// bound). Any thread.
inline constexpr int BMP_STORED_MAX = 8192;
STATUS set_bmp_stored_length(const void* start, uint32_t length);
STATUS clear_bmp_stored_lengths();
// Bytes a compressed stream starting at p may read: its registered length
// within its data area's room, else that room; 0 when p lies in no area.
size_t get_bmp_stream_room(const void* p);

// Fills draw_rect clipped to base_rect with one colour (the LCD frame memory
// switches to its own form).
STATUS make_rect_bitmap_core(const RECT* base_rect, const RECT* draw_rect, const RGB* back_rgb,
                             uchar* bmp);
STATUS make_rect_bitmap_core_lcdmemory(const RECT* base_rect, const RECT* draw_rect,
                                       const RGB* back_rgb, uchar* bmp);

// Stored-bitmap drawers and the background painter. Each draws the bitmap
// whose rectangle is draw_rect (coordinates of base_rect, the target's
// rectangle) clipped to base_rect; head_bank, is_across and mask have no
// effect. Compressed bitmaps use the scheme of compress_mode (the own scheme
// always when the target is the flowing-message strip).
//   draw_bitmap_core            64-colour groups (QV350: raw 16-bit rows)
//   draw_packed_bmp_core        the same compressed; returns the data
//                               position after the stream (LZ4: the data
//                               pointer), null when nothing is visible or the
//                               bitmap is refused
//   draw_color_table_bmp_core   1 bit or 1 byte per pixel through ctbl;
//                               returns the data position after the last row
//                               drawn or the stream, the data pointer itself
//                               when nothing is drawn
//   draw_vertical_alarm_bmp_core  the 64-colour pixel stream of portrait
//                               alarm lists (64-colour models only)
STATUS draw_bitmap_core(RECT* base_rect, uchar* bmp, uchar head_bank, DWORD byte_size,
                        BOOL is_across, RECT* draw_rect, MARGINMASK* mask, uchar* target);
uchar* draw_packed_bmp_core(RECT* base_rect, uchar* bmp, uchar head_bank,
                            DWORD byte_size, BOOL is_across, RECT* draw_rect,
                            MARGINMASK* mask, uchar* target);
uchar* draw_color_table_bmp_core(RECT* base_rect, uchar* bmp, uchar head_bank,
                                 DWORD byte_size, BOOL is_across, RECT* draw_rect,
                                 MARGINMASK* mask, uchar* target, COLORTBL* ctbl);
uchar* draw_vertical_alarm_bmp_core(RECT* base_rect, uchar* bmp, uchar head_bank,
                                    DWORD byte_size, BOOL is_across, RECT* draw_rect,
                                    MARGINMASK* mask, uchar* target, uchar compress);
// Paints the whole base canvas: the fill pattern over the visible part, or
// (pattern 10) one solid colour over the whole area, margins included.
STATUS paint_background_pattern(PATTERN* pat);
