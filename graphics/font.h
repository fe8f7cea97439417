// Fonts and text metrics: font and size codes to glyph tables and
// magnifications, glyph look-up for single-byte, double-byte and
// pre-rendered fonts, and the rectangle a string covers.
#pragma once

#include "graphics/graphics_types.h"

#include <array>
#include <cstddef>

// Font codes of a text attribute.
inline constexpr uchar FONT_8X8 = 0x00;
inline constexpr uchar FONT_8X16 = 0x01;
inline constexpr uchar FONT_16X16 = 0x02;
inline constexpr uchar FONT_HALF_IN_DOUBLE = 0x1F;  // single-byte glyphs inside double-byte text
inline constexpr uchar FONT_SJIS = 0x20;
inline constexpr uchar FONT_DOUBLE_CONFIG = 0x21;   // encoding of the configuration's font selection
inline constexpr uchar FONT_DOUBLE_LAST = 0x3F;
inline constexpr uchar FONT_TRUETYPE = 0x40;
inline constexpr uchar FONT_TRUETYPE2 = 0x41;

// Double-byte encodings (machine_config.font_config.font).
inline constexpr uchar FONT_SELECT_SJIS = 0;
inline constexpr uchar FONT_SELECT_GB2312 = 1;
inline constexpr uchar FONT_SELECT_BIG5 = 2;
inline constexpr uchar FONT_SELECT_KSX = 3;

// One row of font_info. A row with mag_x 0 ends the table.
typedef struct _FONT_INFO {
    uchar font;    // font code
    uchar width;   // width magnification code (low nibble of the size code)
    uchar height;  // height magnification code as the high nibble (0x00 ... 0x80)
    const uchar* data;  // glyph table
    uchar mag_x;
    uchar mag_y;
} FONT_INFO;

inline constexpr int FONT_INFO_ROWS = 146;
extern const std::array<FONT_INFO, FONT_INFO_ROWS> font_info;

// Built-in glyph tables: 160 glyphs each (codes 0x20-0x7F, then 0xA0-0xDF),
// stored one after the other.
inline constexpr int FONT_GLYPHS = 160;
inline constexpr size_t FONT_8X8_BYTES = 8 * FONT_GLYPHS;
inline constexpr size_t FONT_8X16_BYTES = 16 * FONT_GLYPHS;
inline constexpr size_t FONT_16X16_BYTES = 32 * FONT_GLYPHS;
inline constexpr size_t FONT_16X32_BYTES = 64 * FONT_GLYPHS;
inline constexpr size_t FONT_32X32_BYTES = 128 * FONT_GLYPHS;
inline constexpr size_t FONT_TABLES_BYTES =
    FONT_8X8_BYTES + FONT_8X16_BYTES + FONT_16X16_BYTES + FONT_16X32_BYTES + FONT_32X32_BYTES;
static_assert(FONT_TABLES_BYTES == 39680);
extern const uchar font_tables[FONT_TABLES_BYTES];
inline constexpr const uchar* font_8x8 = font_tables;
inline constexpr const uchar* font_8x16 = font_8x8 + FONT_8X8_BYTES;
inline constexpr const uchar* font_16x16 = font_8x16 + FONT_8X16_BYTES;
inline constexpr const uchar* font_16x32 = font_16x16 + FONT_16X16_BYTES;
inline constexpr const uchar* font_32x32 = font_16x32 + FONT_16X32_BYTES;

// Start of the double-byte glyph table inside the font file.
inline constexpr size_t DOUBLE_FONT_TABLE_OFFSET = 60;
inline constexpr size_t DOUBLE_GLYPH_BYTES = 32;

// Glyph table of a font and size code; org = glyph width and height in
// pixels, magnif = (mag_x, mag_y). No matching row: font_8x8 at 1 x 1.
const uchar* get_font_table(uchar font, uchar size, POINT* org, POINT* magnif);

// Glyph of a single-byte code in a built-in table. Codes 0x80-0x9F and
// 0xE0-0xFF, and control codes below 0x20, give the space glyph.
const uchar* FONT_ADDRESS(const uchar* table, uchar code, int glyph_bytes);

// Glyph of a double-byte code (lead byte high) in the stored font file;
// null when no font file area exists.
const uchar* seek_Address_from_ROMcode(uchar font, WORD code);
const uchar* SJIS_seek_Address(WORD code);
const uchar* GP2312_seek_Address(WORD code);
const uchar* BIG5_seek_Address(WORD code);
const uchar* KSX_seek_Address(WORD code);
// Byte offset of a code's glyph from the table's start (the rules above).
size_t SJIS_glyph_offset(WORD code);
size_t GB2312_glyph_offset(WORD code);
size_t BIG5_glyph_offset(WORD code);
size_t KSX_glyph_offset(WORD code);

// Rectangle of a bitmap-font string of `length` bytes at pos (its
// left-bottom pixel; in portrait with is_alarm its top-left pixel).
STATUS get_text_rect_(int length, uchar font, uchar size, const POINT* pos, RECT* rect, BOOL is_alarm);
// Rectangle of a TrueType string of `length` characters.
STATUS get_true_text_rect_(int length, WORD height, WORD width, const POINT* pos, BOOL is_draw_rect,
                           RECT* rect);
// The text rectangle (orientation flag on) grown by 2 pixels on every side.
STATUS get_frame_rect(int length, uchar font, uchar size, const POINT* pos, RECT* rect);
STATUS get_true_frame_rect(int length, WORD height, WORD width, const POINT* pos, RECT* rect);
// Canvas rectangle (frame 1: the frame rectangle, else the text rectangle)
// and the margin mask; with a frame pos moves to the frame's left-bottom.
STATUS get_text_rectmask(int length, uchar font, uchar fsize, POINT* pos, int frame, RECT* rect,
                         MARGINMASK* mask);
STATUS get_true_text_rectmask(int length, WORD height, WORD width, const POINT* pos, int frame,
                              RECT* rect, MARGINMASK* mask);
// Cell of one character.
STATUS get_char_size(uchar font, uchar f_size, WORD height, WORD width, SIZE* size);
