// Error box: one 16-bit code per error class and the mask of pending classes.
#pragma once

#include "kernel/types.h"

inline constexpr int ERR_CLASS_NUM = 15;
extern errcd_t err_code_table[ERR_CLASS_NUM];
// Class c pending in bit 15 - c.
extern WORD alarming_error;

STATUS init_qv_error();
STATUS put_various_error();
// One-bit masks of the classes: entry c = 0x8000 >> c.
extern const WORD word_mask_pattern[16];
// Shows the class-1 (table) error in the error box.
STATUS put_table_error();
// Clears class 1 and shows the next pending error.
STATUS clear_table_error();
#include "graphics/graphics_types.h"

// Error box in a screen corner, drawn straight into the LCD frame memory.

// The box in LCD coordinates and in canvas coordinates.
extern RECT err_rect;
extern RECT verr_rect;
// Draws the box again when it shows.
STATUS redraw_error_code();

// Clears class c and shows the next pending class, or erases the box.
STATUS clear_various_error(int err_class);
