// Input cursor of a data entry on a keyboard.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "graphics/graphics_types.h"
#include "kernel/types.h"

STATUS operate_cursor(uchar* entry);  // 0x7E
// Inverts, in the work canvas, the character cell under cursor_pos of the
// text box rect (inset by 2 pixels with a frame); cells are as wide as one
// character of the font. 0.
STATUS draw_cursor(const RECT* rect, uchar font, uchar f_size, WORD height, WORD width, uint8_t frame);
