/*
 * Looks up pre-rendered fonts and the glyphs inside them, and hands out numbers for newly stored
 * fonts. Each look-up first asks which screen is shown and then uses either the menu fonts or the
 * stored-font table, so a font number means something only while that choice holds. Glyph look-ups
 * go through the font's address, then check its header and valid length before they answer. The
 * numbering state is separate: it is reset, fed the numbers in use, moved past the highest, and
 * then drawn from.
 */
#include "store/true_type.h"

#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "store/data_address.h"
#include "store/data_file.h"

#include <cstring>

BYTE* menu_font[TRUE_TYPE_MAX];

namespace {
// Next number a newly stored font gets, and whether the rebuild saw one.
WORD true_type_file_num = 0;
// Set while true_type_file_num holds a number in use rather than the next free one.
WORD is_set_true_type_num = 0;

uint32_t name_len_of(const BYTE* font) { return font[TRUE_TYPE_NAMELEN_OFFSET]; }

// Valid length of a font file; the head is needed up to the glyphs.
uint64_t valid_length_of(const BYTE* font) { return get_header_valid_length(font); }

// Glyph data starts at 33 plus the name length, so passing this also covers the flags byte just
// before it. With a 5-byte name the file needs at least 38 valid bytes.
bool head_is_readable(const BYTE* font) {
    return valid_length_of(font) >= uint64_t(TRUE_TYPE_GLYPH_OFFSET) + name_len_of(font);
}
}  // namespace

void init_next_use_true_type() {
    true_type_file_num = 0;
    is_set_true_type_num = 0;
}

STATUS init_true_type_file() {
    init_next_use_true_type();
    return OK;
}

STATUS init_true_type_data() { return init_true_type_file(); }

// Keeps the highest number seen, so fonts may be reported in any order.
void set_used_true_type_num(WORD number) {
    if (true_type_file_num < number) true_type_file_num = number;
    is_set_true_type_num = 1;
}

// Turns the highest used number into the next free one: after 0, 3 and 1 it becomes 4. Clearing
// the flag makes a second call harmless, and with no font reported the numbering stays at 0.
void add_next_use_true_type() {
    if (is_set_true_type_num) {
        ++true_type_file_num;
        is_set_true_type_num = 0;
    }
}

WORD get_next_true_type_num() { return true_type_file_num++; }

// Numbers run from 0 to 63, so this turns true once 63 has been handed out.
BOOL is_over_true_type_max() { return true_type_file_num >= TRUE_TYPE_MAX ? TRUE : FALSE; }

BOOL is_menu_font_screen() {
    WORD scr = curr_screen.real_screen_no;
    if (is_user_screen(scr) || is_user_keyboard_screen(scr) || is_login_screen(scr)) return FALSE;
    return TRUE;
}

BYTE* get_true_type_address(WORD number) {
    if (is_menu_font_screen()) {
        // 255 is also the search's gap answer, so on a menu screen a failed search passed on here
        // falls back to menu font 0. On user screens the same number gives null.
        if (number == 255) number = 0;
        if (number >= TRUE_TYPE_MAX) return nullptr;
        return menu_font[number];
    }
    if (number >= TRUE_TYPE_MAX || !true_type_addr[number].valid) return nullptr;
    // The font's bank stays selected on return, since the address is read through it.
    from_bank_enabled(BYTE(true_type_addr[number].bank));
    return true_type_addr[number].data_addr;
}

WORD search_true_type_num(WORD height, WORD width, BYTE name_len, const BYTE* name, BYTE* /*work*/) {
    // The loop may switch banks for each stored font, so the caller's bank is kept and selected
    // again on the way out.
    BYTE bank = get_from_curr_bank();
    WORD found = TRUE_TYPE_SEARCH_NONE;
    bool menu = is_menu_font_screen();
    for (WORD number = 0; number < TRUE_TYPE_MAX; ++number) {
        BYTE* font = nullptr;
        if (menu) {
            font = menu_font[number];
        } else if (true_type_addr[number].valid) {
            from_bank_enabled(BYTE(true_type_addr[number].bank));
            font = true_type_addr[number].data_addr;
        }
        // The first empty entry ends the search: with fonts 0, 1 and 3 stored, font 3 is not
        // reached and the answer is 255.
        if (font == nullptr) {
            found = TRUE_TYPE_SEARCH_GAP;
            break;
        }
        if (get_le16(font + TRUE_TYPE_HEIGHT_OFFSET) != height ||
            get_le16(font + TRUE_TYPE_WIDTH_OFFSET) != width || font[TRUE_TYPE_NAMELEN_OFFSET] != name_len)
            continue;
        if (name_len == 0 || std::memcmp(font + TRUE_TYPE_NAME_OFFSET, name, name_len) == 0) {
            found = number;
            break;
        }
    }
    from_bank_enabled(bank);
    return found;
}

BYTE* get_true_type_pattern_addr(WORD number, BYTE character, BYTE* /*work*/) {
    // As a signed value a byte from 128 up is negative, so it fails the first test.
    if (static_cast<signed char>(character) < 33 || character > 126) return nullptr;
    BYTE* font = get_true_type_address(number);
    if (font == nullptr || !head_is_readable(font)) return nullptr;
    uint32_t h = get_le16(font + TRUE_TYPE_HEIGHT_OFFSET);
    uint32_t w = get_le16(font + TRUE_TYPE_WIDTH_OFFSET);
    uint32_t r = (w + 7) / 8;
    uint64_t valid = valid_length_of(font);
    uint32_t n = name_len_of(font);
    BYTE* base = font + n;
    // Stored offsets and sizes come from a downloaded file: a glyph is only
    // answered when it lies inside the file's valid length, so a damaged
    // file never makes the rasteriser read past it.
    if (base[TRUE_TYPE_FLAGS_OFFSET] & TRUE_TYPE_FLAG_PACKED) {
        uint64_t table_end = uint64_t(TRUE_TYPE_PACKED_DATA_OFFSET) + n;
        if (table_end > valid) return nullptr;
        // The offset table starts at character 33 with four bytes each, and 94 entries after
        // offset 33 end at 409.
        uint32_t off = get_le32(base + TRUE_TYPE_GLYPH_OFFSET + 4 * uint32_t(character - 33));
        uint64_t at = table_end + off;
        // Only the start can be checked here, as a packed glyph's length is not known;
        // get_true_type_pattern_room gives the limit for decoding.
        if (at >= valid) return nullptr;
        return base + TRUE_TYPE_PACKED_DATA_OFFSET + off;
    }
    uint64_t glyph = uint64_t(h) * r;
    // Plain glyphs start at character 32, one earlier than the packed table. A font 12 wide and 24
    // high has 2-byte rows and 48-byte glyphs, so 'A' (65) lies 33 * 48 = 1584 bytes into the
    // glyph data.
    uint64_t at = uint64_t(TRUE_TYPE_GLYPH_OFFSET) + n + uint64_t(character - 32) * glyph;
    if (at + glyph > valid) return nullptr;
    return base + TRUE_TYPE_GLYPH_OFFSET + uint32_t(character - 32) * glyph;
}

// The number must be the one the glyph was fetched with, under the same kind of screen, because
// the distance is measured from that font's start.
uint32_t get_true_type_pattern_room(WORD number, const BYTE* glyph) {
    BYTE* font = get_true_type_address(number);
    if (font == nullptr || glyph < font) return 0;
    uint64_t valid = valid_length_of(font);
    uint64_t at = uint64_t(glyph - font);
    if (at >= valid) return 0;
    uint64_t room = valid - at;
    return room > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(room);
}

BYTE get_true_type_data_info(WORD number) {
    BYTE* font = get_true_type_address(number);
    if (font == nullptr || !head_is_readable(font)) return 0;
    return font[name_len_of(font) + TRUE_TYPE_FLAGS_OFFSET];
}
