// The recipe item table the recipe and PLC-file jobs keep: one row per item
// (device, data type, size in the device, value). The parsers of the recipe
// and PLC-file settings fill it; the jobs read and write the devices it
// names. In memory only, main-loop thread only.
#pragma once

#include <cstdint>

#include "plccom/plc_device.h"

inline constexpr int RECIPE_TABLE_MAX = 100;

typedef struct _RECIPE_TABLE {
    PLC_DEVICE device;
    uint8_t data_type;  // value type code (US16 0x01, S32 0x91, ...)
    int8_t ref_bytes;   // bytes at the device
    uint32_t value;     // 16-bit values zero-extended
    uint8_t decimal;    // decimal places
    uint8_t digit;      // digits shown
    uint8_t suppress;   // display style byte (zero suppression)
} RECIPE_TABLE;
