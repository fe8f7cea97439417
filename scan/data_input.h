// Text to value and input editing of the data parts: the calculator-style
// editor of an entry's input text (one key at a time), the keys each data
// type accepts, and the parsers that turn a finished text, or a CSV field,
// back into the value written to a device.
//
// Texts have the layout of the display text of the same part (see
// data_part.h): `digit_num` characters, a sign position for the signed
// types and, with `dec_point` bit 7 set, a point before the `dec_point` &
// 0x7F fraction digits. Texts are at most DATA_TEXT_MAX characters; wider
// formats are refused (str2value) or leave the text as it is (editor).
//
// Threads: the editor, can_input, str2value and str2value_recipe run in the
// main loop (the PLC-file job calls str2value_recipe from its own step of
// the main loop); str2value_logging and delete_decimal_point_csv run in the
// line-graph thread. Every result cell is per function and per thread; the
// caller copies a result before its next call of the same function.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Key codes handed to the editor by keyboard parts and keyboard screens.
inline constexpr uint8_t INPUT_KEY_BS = 8;
inline constexpr uint8_t INPUT_KEY_CLR = 24;
inline constexpr uint8_t INPUT_KEY_SIGN = 25;
inline constexpr uint8_t INPUT_KEY_POINT = '.';
// cursor_pos when the text has no input position; input_data_char when no
// key was given since the entry started.
inline constexpr uint8_t INPUT_NO_POSITION = 255;
inline constexpr uint8_t INPUT_NO_KEY = 255;

// Entry state, shared with the data entry handlers.
extern uint8_t cursor_pos;      // where the next character goes
extern uint8_t highest_figure;  // leftmost entered digit
extern uint8_t input_data_char; // last key

// OK when the key is accepted for the type (and the current cursor_pos),
// NG otherwise.
STATUS can_input(uint8_t inpchar, uint8_t data_type, uint8_t dec_point);
// Applies one key to `text` (digit_num + 1 bytes) in place and updates
// cursor_pos and highest_figure. first_clear marks the clear that starts an
// entry. 0.
int get_inp_datastring(uchar* text, uint8_t curpos, uint8_t inpchar, uint8_t highestfig, uint8_t data_type,
                       uint8_t digit_num, uint8_t dec_point, uint8_t disp_style, uint16_t first_clear);
// The BS and CLR steps of get_inp_datastring. 0.
int input_char_bs(uchar* text, uint8_t curpos, uint8_t highestfig, uint8_t data_type, uint8_t digit_num,
                  uint8_t dec_point, uint8_t disp_style, int posi_size);
int input_char_clr(uchar* text, uint8_t data_type, uint8_t digit_num, uint8_t dec_point, uint8_t disp_style,
                   uint16_t first_clear, int minus_flag, int posi_size);
// The first clear of an entry, then input_data_char := INPUT_NO_KEY. 0.
int init_datainput_clear(uchar* text, uint8_t digit_num, uint8_t dec_point, uint8_t data_type, uint8_t disp_style,
                         uchar* condi_out);
// cursor_pos and highest_figure from the text an entry starts with, then
// input_data_char := INPUT_NO_KEY. 0.
int init_datainput(uchar* text, uint8_t digit_num, uint8_t dec_point, uint8_t data_type, uint8_t disp_style,
                   uchar* condi_out);

// The value of a finished input text: for numeric types a 4-byte cell
// (little-endian), for text types the device words of the text (at most
// 34 bytes: a count word and 32 characters). Null when the text is refused
// (out of range, blank where a text is required, or wider than
// DATA_TEXT_MAX). The text is read up to its NUL, at most digit_num bytes.
uchar* str2value(const uchar* text, uint8_t digit_num, uint8_t dec_point, uint8_t data_type, uint8_t ref_order);
// Device words of a text into conv_val (type 0 plain, 1 counted); conv_val
// holds at least 34 bytes. The text is read for at most digit_num (and
// DATA_TEXT_MAX) characters. 0.
int str2value_asc(const uchar* text_buff, uint8_t digit_num, uint8_t dec_point, uint8_t ref_order, int type,
                  uchar* conv_val);
// 1 when each of the first col characters is a space or NUL (is_all_sp) or
// 0x01 (is_all_01), else 0.
int is_all_sp(const uchar* val, int col);
int is_all_01(const uchar* val, int col);
// A logged CSV value; clamps instead of refusing and never returns null.
// *is_valid_data := 1 when a negative text was clamped to 0 for an
// unsigned type, else left alone.
uint32_t* str2value_logging(const char* text, uint8_t data_type, uint16_t* is_valid_data);
// A recipe or PLC-file CSV value (the first 24 bytes of text); null when
// out of range or the type is not a numeric table type.
uint32_t* str2value_recipe(const char* text, uint8_t dec_point, uint8_t data_type);
// Removes the first '.' of str when dec_point is not 0. 0.
int delete_decimal_point_csv(uint8_t dec_point, char* str);
