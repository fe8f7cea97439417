#include "menu_glyphs.h"

#include "graphics/font.h"

// The table holds the codes 0x20-0x7F first (FONT_GLYPHS rows in all).
const uint8_t* menu_glyph_8x16(char c) {
    const auto code = static_cast<unsigned char>(c);
    const unsigned index = code >= 0x20 && code <= 0x7F ? code - 0x20u : 0u;
    return font_8x16 + size_t(index) * 16;
}
