// The panel's one value formatter: turns a device value (as the device
// value cache or a scan entry holds it, words little-endian) into the exact
// characters a data part shows, scales and range-checks values, and draws a
// text into its box.
//
// Every function is pure over the caller's buffers, apart from the result
// cells named below. Those are per thread, so the main loop and the
// line-graph thread (which formats logged values and draws the message
// line) never see each other's results; a caller still copies a result
// before its next call of the same function.
//
// Text widths: `digit_num` is the character count including the sign
// position and the decimal point (see adjust_digit_number); buffers hold
// digit_num + 1 bytes. A text has at most DATA_TEXT_MAX characters; wider
// requests are cut to that width.
#pragma once

#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/types.h"

// Data type codes (the `Data_Format` of data-part entries, recipe, PLC-file
// and logging items).
inline constexpr uint8_t DATA_TYPE_BCD4 = 0x20;
inline constexpr uint8_t DATA_TYPE_BCD8 = 0x10;
inline constexpr uint8_t DATA_TYPE_US16 = 0x01;
inline constexpr uint8_t DATA_TYPE_S16 = 0x11;
inline constexpr uint8_t DATA_TYPE_US32 = 0x81;
inline constexpr uint8_t DATA_TYPE_S32 = 0x91;
inline constexpr uint8_t DATA_TYPE_HEX4 = 0x02;
inline constexpr uint8_t DATA_TYPE_HEX8 = 0x12;
inline constexpr uint8_t DATA_TYPE_BIN16 = 0x04;
inline constexpr uint8_t DATA_TYPE_ASC = 0x05;
inline constexpr uint8_t DATA_TYPE_FLT = 0x06;
inline constexpr uint8_t DATA_TYPE_ZB7ASC = 0x07;
inline constexpr uint8_t DATA_TYPE_TEXT_FIRST = 0x40;  // text variants, handled as ASC
inline constexpr uint8_t DATA_TYPE_TEXT_LAST = 0x5F;

// The longest text of a data part, in characters.
inline constexpr int DATA_TEXT_MAX = 32;
// The work text a value is printed into before it is fitted.
inline constexpr size_t DATA_WORK_TEXT_BYTES = 60;

constexpr bool is_text_data_type(uint8_t t) {
    return t == DATA_TYPE_ASC || t == DATA_TYPE_ZB7ASC || (t >= DATA_TYPE_TEXT_FIRST && t <= DATA_TYPE_TEXT_LAST);
}
constexpr bool is_signed_data_type(uint8_t t) {
    return t == DATA_TYPE_S16 || t == DATA_TYPE_S32 || t == DATA_TYPE_FLT;
}
// Operator-password screens: their texts show 0x01 where others show
// blanks, and never the stored text.
constexpr bool is_password_screen(uint16_t n) { return n == 0xE01E || n == 0xE02B || n == 0xE50D || n == 0xE513; }

// Formats the value at `data` into `buff` (digit_num + 1 bytes); never
// fails and returns `buff`. Numeric types read 2 or 4 bytes, BIN16 reads 4,
// text types read the words their width needs (plus the count word of
// ZB7ASC).
uchar* get_datastring(const uchar* data, uint8_t data_type, uint8_t digit_num, uint8_t dec_point,
                      uint8_t disp_style, uint8_t ref_order, uchar* buff);
// The same text whatever screen is shown: a password screen masks texts on
// the display only, never in the files written from values (the logging
// and PLC-file CSV files).
uchar* get_datastring_unmasked(const uchar* data, uint8_t data_type, uint8_t digit_num, uint8_t dec_point,
                               uint8_t disp_style, uint8_t ref_order, uchar* buff);
// Text of word-packed characters; type 0 plain (ASC and variants), 1
// counted (ZB7ASC). 0.
int get_datastring_asc(const uchar* data, uint8_t digit_num, uint8_t dec_point, uint8_t ref_order, int type,
                       uchar* buff);
int get_datastring_bin(const uchar* data, uint8_t digit_num, uchar* buff);
// The float's text before fitting: buff holds DATA_WORK_TEXT_BYTES.
int get_datastring_float(const uchar* data, uint8_t digit_num, uint8_t dec_point, uint8_t disp_style, uchar* buff);
// Inserts the decimal point into the printed text `buff` (at least 34
// bytes). 0.
int add_dec_point(uint8_t data_type, uint8_t digit_num, uint8_t dec_pos, uint8_t minus_pos, uchar* buff);

// The float steps.
int round_value(int round_idx, int str_len, char* str);
int check_enable_digit(uint8_t dec_point, int dec_num, int str_len, char* str);
int cur_strval_(int is_round, uint8_t dec_point, int dec_num, int str_len, char* str);
int get_strdecpoint_pos(const char* str, int str_len);
int get_enable_val_head(const char* str, int str_len, int decpoint_idx);
double check_float_overflow(double f_data);

// Digit delimiters (a space every `digi_deli_len` characters from the
// right); both may work in place and write the new length to the last
// argument. 0.
int normal2digi_deli(const uchar* normal_str, int normal_str_len, int digi_deli_len, uchar* digi_str,
                     int* digi_str_len);
int digi_deli2normal(const uchar* digi_str, int digi_str_len, int digi_deli_len, uchar* normal_str,
                     int* normal_str_len);

// The masked copy of the first digit_num characters (per-thread cell).
uchar* change_asterisk(const uchar* str, uint8_t digit_num, uint8_t data_type, BOOL is_input);
// Scales curval from [src_min, src_max] to [dst_min, dst_max] as data_type
// reads them; the per-thread result cell. Equal source bounds give dst_min.
uint32_t* get_scaled_value(uint32_t src_max, uint32_t src_min, uint32_t curval, uint32_t dst_max, uint32_t dst_min,
                           uint8_t data_type);
// OK when cur lies within [min, max] as data_type reads the words, else NG.
STATUS check_range(uint32_t max, uint32_t min, uint32_t cur, uint8_t data_type);
// The character count of a data part's text from its configured digits.
uint8_t adjust_digit_number(uint8_t data_type, uint8_t digit_num, uint8_t dec_point, uint8_t disp_style);

// The frame of a text box: enabled (1), colour and line type.
typedef struct _FRAME_ATTR {
    uint8_t enabled;
    RGB color;
    uint8_t line;
} FRAME_ATTR;

// Text origin (left-bottom) of a data part configured at org; signed
// integer types move one character cell left (up in portrait) for their
// sign. The per-thread result cell.
POINT* get_data_leftbottom(const POINT* org, uint8_t data_type, uint8_t digit_num, uint8_t dec_point,
                           uint8_t disp_style, uchar font, uchar size, WORD height, WORD width);
// Fills rect with back_clr on canvas area id (clipped to base_rect), draws
// the frame when enabled, then the text; a missing true-type font
// (font_num 255) shows one bar per character instead, except on keyboard
// screens. 0.
int draw_datatext_main(const uchar* text, uchar font, WORD font_num, uchar size, WORD height, WORD width,
                       const RECT* rect, uint8_t mask, const RGB* text_clr, const RGB* back_clr,
                       const FRAME_ATTR* frame, const RECT* base_rect, int id);
