// Error box: one 16-bit code per error class and the mask of pending
// classes; the most important pending error is shown as a six-character
// code in a screen corner, drawn straight into the LCD frame memory.
#pragma once

#include "kernel/types.h"
#include "graphics/graphics_types.h"

inline constexpr int ERR_CLASS_NUM = 15;
extern errcd_t err_code_table[ERR_CLASS_NUM];
// Class c pending in bit 15 - c.
extern WORD alarming_error;
// word_mask_pattern[c] = 0x8000 >> c.
extern const WORD word_mask_pattern[16];

// Error classes with a fixed meaning.
inline constexpr int ERR_CLASS_PLC = 0;        // PLC communication
inline constexpr int ERR_CLASS_TABLE = 1;      // device write table full
inline constexpr int ERR_CLASS_LINK = 3;       // multi-panel link
inline constexpr int ERR_CLASS_SLAVE = 4;      // general protocol and Modbus slave
inline constexpr int ERR_CLASS_SD = 8;         // SD card and SD-PLC transfer
inline constexpr int ERR_CLASS_MONITOR = 11;   // cleared on PLC-monitor screens

// The box shows something; kind of the class-0 error (0 a code the PLC
// reported, nonzero the panel's own communication error); the text shown.
extern BOOL err_showing;
extern uchar err_category;
extern char err_msg[7];

// The box in LCD coordinates and in canvas coordinates.
extern RECT err_rect;
extern RECT verr_rect;
// Switch drawing entries lying under the box (filled by the part handlers);
// they are drawn again when the box is erased.
inline constexpr int OVER_ERR_KEY_MAX = 3;
extern uchar* over_err_key_table[OVER_ERR_KEY_MAX];

STATUS init_qv_error();
void clear_plc_error();
// A class-0 error: -1 when it may not be shown, else 0. C linkage: the
// read-road tests record the calls by the linker's --wrap and pass them on.
extern "C" int put_plc_error(errcd_t err_cd, uchar category);
int put_plc_error_code();
// Display option of the port the current station uses.
uchar get_disp_errcode();
// Shows class 1 at once.
STATUS put_table_error();
// Shows the most important pending class of 2-14 (QV350 2-13): 0 shown or
// the box held by class 0 or 1, -1 nothing to show. C linkage (and for
// clear_various_error): tests of the modules that raise and clear these
// classes record the calls by the linker's --wrap.
extern "C" STATUS put_various_error();
// Marks class c pending and shows the most important pending class.
inline STATUS raise_various_error(int err_class) {
    alarming_error |= word_mask_pattern[err_class];
    return put_various_error();
}
// Clears class c and shows the next pending class, or erases the box.
extern "C" STATUS clear_various_error(int err_class);
// Class 0 ends (communication is back).
STATUS clear_error_code();
// Class 1 ends.
STATUS clear_table_error();
// Erases the box and forgets every error (menus and transfer screens).
STATUS clear_error_code_forced();
// Clears the classes bound to the old screen; curr_screen is the new one.
STATUS clear_error_change_screen();
// Draws the box again when it shows.
STATUS redraw_error_code();
// The steps of the operations above.
void set_error_rect(void);
STATUS draw_error_code();
void set_plc_error_code();
void set_various_error_code(int err_class);
STATUS clear_errcode_rect();
