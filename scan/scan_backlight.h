// Backlight: the watcher of the backlight settings (PLC control through
// the basic-communication bit area, else the screen's colour and blink).
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"
#include "scan/scan_table.h"

// Runs on every blink timer event (0x7B).
typedef struct _BACKLIGHT_EXEC {
    SCAN_HEADER Scan_Header;  // 7, 0xA0, 0, 0x7B
    uint8_t prev_blink;       // 1 while the PLC controls the backlight
} PACKED BACKLIGHT_EXEC;
static_assert(sizeof(BACKLIGHT_EXEC) == 7);

inline constexpr uint16_t FUNC_BACKLIGHT_EXEC = 0x7B;

// Gives the two LED strings the levels of colour machine_info_backlightcolor
// at machine_info_brightness (both dark for colour 0). Nothing in the
// QV350 build (one channel).
void apply_backlight_colour();

STATUS check_backlight(uchar* entry);  // 0x7B
