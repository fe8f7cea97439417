// Draw codes and draw states of reversed and blinking parts.
//
// Draw code (a part's reversal setting): 0 normal, 1 reversed, 2 normal /
// hidden blink, 3 reversed / hidden blink, 4 normal / reversed blink, 5 and
// above reversed. Draw state (what a drawing entry draws): 0 normal, 1
// reversed, 2 hidden. The blink phase is curr_screen.blink_on: 1 the on
// phase (550 ms), anything else the off phase (450 ms).
// Pure function; callable from any thread.
#pragma once

#include <cstdint>

inline constexpr uint8_t DRAW_STATE_NORMAL = 0;
inline constexpr uint8_t DRAW_STATE_REVERSED = 1;
inline constexpr uint8_t DRAW_STATE_HIDDEN = 2;

// The draw state of draw code `code` in blink phase `blink_status`.
uint8_t get_blink_draw_status(uint8_t code, uint8_t blink_status);
