// Objects of the system screens that the configuration decoder sets and that
// are not built yet; their stand-in definitions are in
// sysscreens_placeholders.cpp.
#pragma once

#include "kernel/types.h"

// Brightness from a downloaded configuration, written into the user LCD
// file when bit 1 of write_userset_contrast_brightness_flag is set.
extern BYTE write_userset_brightness;
extern BYTE write_userset_contrast_brightness_flag;
