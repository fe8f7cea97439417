// Text rasterisers: bitmap-font strings (single- and double-byte, magnified,
// landscape or turned for portrait) and pre-rendered TrueType strings, drawn
// into a canvas or straight into the LCD frame memory. Text is transparent:
// only the glyphs' set pixels are written.
#pragma once

#include "graphics/graphics_types.h"

// Pixel value of the current string.
extern FBMEM text_clr;
// LCD word value of the current string: the colour code in both fields.
extern uint16_t text_clr_lcdmemory;
// How the next string is decoded: 0 every byte one glyph; 1 Shift JIS lead
// bytes (0x80-0x9F, 0xE0-0xFF); 2 every byte from 0x80 a lead byte. Set by
// the caller right before the string; every string drawn resets it to 0.
extern uchar check_ASCII;
// The glyph being drawn is a single-byte glyph inside double-byte text.
extern BOOL is_SJIS_Mode;

// Draws a bitmap-font string whose left-bottom pixel is pos into target
// (rect its base rectangle; the LCD frame memory's address selects LCD
// mode). A lead byte at the end of the string is replaced by a space in
// text. Answers the text rectangle (one static record), null for an empty
// string. Pixels outside rect are not written.
RECT* draw_text_core(uchar* text, uchar font, uchar size, const RGB* text_rgb, const POINT* pos,
                     const RECT* rect, uchar* target);
// The same turned for portrait: the string runs down the target; pos is the
// text rectangle's top-left, pos_lefttop the first character cell's.
RECT* draw_text_core_vertical(uchar* text, uchar font, uchar size, const RGB* text_rgb, const POINT* pos,
                              const POINT* pos_lefttop, const RECT* rect, uchar* target);
// Draws a TrueType string of font file `font_num`, clipped to rect. Answers
// the text rectangle, null for an empty string or nothing visible.
RECT* draw_true_text_core(const uchar* text, WORD font_num, WORD height, WORD width, const RGB* text_rgb,
                          const POINT* pos, const RECT* rect, uchar* target);
