// Keyboard screen binding: the data part whose entry opened a keyboard
// screen, so that the screen compiler can build that part on the keyboard
// screen too, and the screen the entry runs on. Main-loop thread only.
#pragma once

#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/types.h"

// Start-up and screen-change clear: no record and no entry screen. 0.
STATUS init_key_screen();
// Forgets the record only. 0.
STATUS init_data_addr();
// 1 when a keyboard screen was opened for an entry and is the current
// screen.
BOOL is_board_scr();
// The entered part's record in the data image and the bank it lies in.
uchar* get_addr_dataparts();
uint8_t get_bank_index_dataparts();
// The screen an entry runs on (-1 none).
int get_start_datascr_num();
STATUS set_addr_dataparts(uchar* addr);
STATUS set_bank_index_dataparts(uint8_t bank_index);
STATUS set_start_datascr_num(int scr_num);

// Places the entered part's text (data_type, digit_num_base digits,
// dec_point, disp_style, font font_base) into the field of the keyboard
// screen's own data part at org (its left-bottom point; digit_num_key
// digits of font, size, height, width; target_font its font code): the
// text ends where the field ends. A field the text cannot be placed in
// raises error 0x0100 of class 10 and keeps the field's own position and
// digit count (its decimal point dropped when it leaves no room). 0.
STATUS revise_data_option(const POINT* org, uint8_t data_type, uint8_t digit_num_base, uint8_t digit_num_key,
                          uint8_t dec_point, uint8_t disp_style, uint8_t font_base, uint8_t font, uint8_t size,
                          uint16_t height, uint16_t width, POINT* revise_pos, uint8_t* revise_digit,
                          uint8_t* revise_dec, uint8_t target_font);
