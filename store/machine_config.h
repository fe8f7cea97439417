// Machine configuration record (the members the drawing code reads).
#pragma once

#include "kernel/types.h"

typedef struct _VARIOUS_CONFIG {
    int8_t backlight_min;
    uint8_t flags;  // bit 0 touch beep, bit 1 low-battery warning, bit 3 PLC language device
    uint8_t summer_time;
} VARIOUS_CONFIG;

typedef struct _MACHINE_CONFIG {
    VARIOUS_CONFIG various_config;
} MACHINE_CONFIG;

extern MACHINE_CONFIG machine_config;

// Screens are drawn in portrait.
BOOL is_vertical(void);
