// Objects of the system screens that the configuration decoder sets and that
// are not built yet; their stand-in definitions are in
// sysscreens_placeholders.cpp.
#pragma once

#include "kernel/types.h"

// Brightness from a downloaded configuration, written into the user LCD
// file when bit 1 of write_userset_contrast_brightness_flag is set.
extern BYTE write_userset_brightness;
extern BYTE write_userset_contrast_brightness_flag;

// While set (PLC monitor), internal-device writes do not ask the screens to
// refresh.
extern BOOL is_moni_no_update;

// Drawing state of the PLC monitor.
typedef enum _MONI_DRAW_STAT : int32_t {
    STAT_MONI_DRAW_NORMAL = 0,
    STAT_MONI_DENBUN_RESET = 1,  // a redraw was asked
    STAT_MONI_DENBUN_WAIT = 2,   // its read cycle runs
    STAT_MONI_SHOW_SCREEN = 3,   // a read cycle is complete
} MONI_DRAW_STAT;
extern MONI_DRAW_STAT moni_draw_stat;
// PLC communication is allowed while system screens are shown.
extern BOOL is_enable_sysmenu_com;
