// A switch part (code 34) whose action sends a list code to a list part
// (10 line up, 26 page up, 42 line down, 58 page down, 74 acknowledge or
// take, 90 guidance, 106 delete), built from the switch record format for
// the end-to-end suites: a momentary press area at LCD (left, top), width
// x height, its picture the screen file's directory row 0 of code 34.
#pragma once

#include <cstdint>

#include "scansupport/screen_file.h"

inline screenfile::Bytes list_key_part(screenfile::DevForm form, uint8_t code, int left, int top, int width,
                                       int height) {
    screenfile::Part p(34, form);
    p.u16(0).u8(2).text("LK").u8(0);
    p.u8(code).u16(0);  // the list code, for list part 0
    p.u8(0);            // no interlock
    p.u8(1).u16(uint16_t(left)).u16(uint16_t(top)).u16(uint16_t(left + width - 1)).u16(uint16_t(top + height - 1));
    p.u8(0).u8(0).u8(0);  // always shown, no reversal on touch, no sound
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);  // no security
    p.display_not(0, screenfile::Box{int16_t(left), int16_t(top + height - 1), int16_t(width - 1), int16_t(height - 1)},
                  0);
    return p.end();
}
