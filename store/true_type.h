// TrueType (pre-rendered) font files: the font table's look-ups, the
// numbering of new fonts and the glyph of a character.
#pragma once

#include "kernel/types.h"

#include <cstdint>

inline constexpr int TRUE_TYPE_MAX = 64;
// Search answers: the numbers ran out of stored fonts / all were compared.
inline constexpr WORD TRUE_TYPE_SEARCH_GAP = 255;
inline constexpr WORD TRUE_TYPE_SEARCH_NONE = 64;

// Font-file head (offsets from the file's first byte; n = name length).
inline constexpr uint32_t TRUE_TYPE_HEIGHT_OFFSET = 23;  // u16 little-endian
inline constexpr uint32_t TRUE_TYPE_WIDTH_OFFSET = 25;   // u16 little-endian
inline constexpr uint32_t TRUE_TYPE_NAMELEN_OFFSET = 27;
inline constexpr uint32_t TRUE_TYPE_NAME_OFFSET = 28;
inline constexpr uint32_t TRUE_TYPE_FLAGS_OFFSET = 32;   // + n
inline constexpr uint32_t TRUE_TYPE_GLYPH_OFFSET = 33;   // + n
inline constexpr uint32_t TRUE_TYPE_PACKED_DATA_OFFSET = 409;  // + n, after 94 offsets
inline constexpr BYTE TRUE_TYPE_FLAG_PACKED = 0x01;

// Menu fonts of the system-menu file, in file order (filled by its loader);
// entries behind the last one are null.
extern BYTE* menu_font[TRUE_TYPE_MAX];

STATUS init_true_type_data();
STATUS init_true_type_file();
void init_next_use_true_type();
void set_used_true_type_num(WORD number);
void add_next_use_true_type();
extern "C" WORD get_next_true_type_num();
extern "C" BOOL is_over_true_type_max();

// The shown screen takes its fonts from the menu fonts.
BOOL is_menu_font_screen();
// Image address of font `number`, null when none.
BYTE* get_true_type_address(WORD number);
// Number of the font with that height, width and face name; 255 when the
// stored fonts end first, 64 when none of the 64 matches.
WORD search_true_type_num(WORD height, WORD width, BYTE name_len, const BYTE* name, BYTE* work);
// Glyph of a character (33-126) of font `number`; null for any other
// character, a missing font, or a glyph that does not lie inside the file's
// valid length.
BYTE* get_true_type_pattern_addr(WORD number, BYTE character, BYTE* work);
// Bytes from a glyph address to the end of the font file's valid data (the
// most a packed glyph's decoder may read); 0 when the glyph lies outside.
uint32_t get_true_type_pattern_room(WORD number, const BYTE* glyph);
// The font's flags byte (bit 0: packed glyphs with an offset table).
BYTE get_true_type_data_info(WORD number);
