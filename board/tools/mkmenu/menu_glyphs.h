// The panel's built-in 8 x 16 glyphs for host tools that draw texts into
// screen files (mkmenu): the same table the panel draws data parts with.
#pragma once

#include <cstdint>

// Glyph of a character: 16 rows top to bottom, one byte each, the most
// significant bit leftmost. Characters without a glyph give the space's.
const uint8_t* menu_glyph_8x16(char c);
