// The record of the entered data part while its keyboard screen is shown.
#include "scan/keyboard_screen.h"

#include <cstdlib>

#include "graphics/font.h"
#include "graphics/rect_geometry.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "scan/data_part.h"
#include "store/machine_config.h"

namespace {
// A null address means that no part is recorded, whatever the bank index and screen number still
// hold.
uchar* dataparts_addr = nullptr;
uint8_t dataparts_bank_index = 0;
int start_data_scr_num = -1;
}  // namespace

STATUS init_key_screen() {
    dataparts_addr = nullptr;
    start_data_scr_num = -1;
    return OK;
}

// Unlike init_key_screen, this keeps the screen number; is_board_scr still turns FALSE because it
// needs both.
STATUS init_data_addr() {
    dataparts_addr = nullptr;
    return OK;
}

BOOL is_board_scr() {
    return dataparts_addr != nullptr && start_data_scr_num == int(curr_screen.screen_no) ? TRUE : FALSE;
}

uchar* get_addr_dataparts() { return dataparts_addr; }
uint8_t get_bank_index_dataparts() { return dataparts_bank_index; }
int get_start_datascr_num() { return start_data_scr_num; }

STATUS set_addr_dataparts(uchar* addr) {
    dataparts_addr = addr;
    return OK;
}
STATUS set_bank_index_dataparts(uint8_t bank_index) {
    dataparts_bank_index = bank_index;
    return OK;
}
STATUS set_start_datascr_num(int scr_num) {
    start_data_scr_num = scr_num;
    return OK;
}

namespace {
constexpr int ERR_CLASS_KEYBOARD_FIELD = 10;
constexpr errcd_t ERR_FIELD_TOO_SMALL = 0x0100;
constexpr uint8_t FONT_SINGLE = 1;
constexpr uint8_t FONT_TARGET_DOUBLE = 2;
// The placement's limits beyond the display's edges.
constexpr int LANDSCAPE_LEFT = 1, LANDSCAPE_RIGHT = model::lcd_width + 13;
constexpr int PORTRAIT_TOP = -3, PORTRAIT_BOTTOM = model::lcd_height + 17;

bool is_double_byte_font(uint8_t font) { return font >= 0x20 && font <= 0x3F; }
bool is_truetype_font(uint8_t font) { return font == 0x40 || font == 0x41; }

// Width of one character of the font at pos.
int char_width(uint8_t font, uint8_t size, uint16_t height, uint16_t width, const POINT* pos) {
    RECT r{};
    if (is_truetype_font(font))
        get_true_text_rect_(1, height, width, pos, FALSE, &r);
    else
        get_text_rect_(1, font, size, pos, &r, FALSE);
    // The corners are inclusive, hence the + 1: x from 10 to 17 is 8 wide. The absolute value
    // makes the order of the corners irrelevant.
    return std::abs(r.righttop.x - r.leftbottom.x) + 1;
}

// The size code of the single-byte font that stands in for a double-byte
// one of this height.
uint8_t single_size_of_height(uint16_t height) {
    if (height < 32) return 0x00;
    if (height < 64) return 0x11;
    if (height < 128) return 0x33;
    return 0x44;
}

// Text advances along y in portrait and along x in landscape, so the placement below can work with
// one signed distance.
void move_along(POINT* p, int d) {
    if (is_vertical())
        p->y = short(p->y + d);
    else
        p->x = short(p->x + d);
}
}  // namespace

// Works in character cells: a is the field's width, m the text's, c the size of one cell. The
// start moves from org so that both ends meet, and a text that overhangs the field is accepted as
// long as it stays within the display limits.
STATUS revise_data_option(const POINT* org, uint8_t data_type, uint8_t digit_num_base, uint8_t digit_num_key,
                          uint8_t dec_point, uint8_t disp_style, uint8_t font_base, uint8_t font, uint8_t size,
                          uint16_t height, uint16_t width, POINT* revise_pos, uint8_t* revise_digit,
                          uint8_t* revise_dec, uint8_t target_font) {
    int a = digit_num_key;
    const bool double_byte = is_double_byte_font(font_base);
    uint8_t measured = font;
    if (double_byte && target_font == FONT_TARGET_DOUBLE) {
        // A double-byte field is counted in single-byte cells, two per character, so that a and m
        // use the same unit.
        a *= 2;
        measured = FONT_SINGLE;
    }
    int c = char_width(measured, size, height, width, org);
    *revise_pos = *org;
    *revise_dec = dec_point;
    const int m = adjust_digit_number(data_type, digit_num_base, dec_point, disp_style);
    if (!double_byte || target_font == FONT_TARGET_DOUBLE) {
        // The text ends where the field ends.
        move_along(revise_pos, c * (a - m));
        if (a >= m) {
            *revise_digit = uint8_t(m);
            return OK;
        }
    } else {
        // Field and text have different cell sizes here, so the start goes to the field's end in
        // field cells, then back by m single-byte cells. With a = 4, c = 32, m = 6 and single = 16
        // that is 128 - 96 = 32 forward.
        move_along(revise_pos, c * a);
        const int single = char_width(FONT_SINGLE, single_size_of_height(height), height, width, revise_pos);
        move_along(revise_pos, -m * single);
        // From here on a and c are in single-byte cells, for the span and for the digit count of
        // the fallback.
        a *= 2;
        c = single;
    }
    POINT at{};
    revise_pos_outside__(revise_pos, &at);
    const int span = digit_num_base * c;
    // The near limit itself counts as outside, the far limit as inside: in landscape a start at x
    // = 1 fails and 2 passes.
    const bool outside = is_vertical() ? (at.y <= PORTRAIT_TOP || at.y + span > PORTRAIT_BOTTOM)
                                       : (at.x <= LANDSCAPE_LEFT || at.x + span > LANDSCAPE_RIGHT);
    if (!outside) {
        *revise_digit = uint8_t(m);
        return OK;
    }
    // The raise call receives only the class, so the code has to be in the table first.
    err_code_table[ERR_CLASS_KEYBOARD_FIELD] = ERR_FIELD_TOO_SMALL;
    raise_various_error(ERR_CLASS_KEYBOARD_FIELD);
    *revise_pos = *org;
    *revise_digit = uint8_t(a);
    if (dec_point & 0x80) {
        const int sign = (data_type == DATA_TYPE_FLT || data_type == DATA_TYPE_S16 || data_type == DATA_TYPE_S32) ? 1 : 0;
        // Bit 0x80 is kept only if more than one cell remains after the decimals and sign. For S16
        // with dec_point 0x83, a = 5 leaves 1 and gives 0x03, while a = 6 leaves 2 and keeps 0x83.
        if (a - (dec_point & 0x7F) - sign <= 1) *revise_dec = uint8_t(dec_point & 0x7F);
    }
    return OK;
}
