// SD-card services the data store calls that are not built yet; their
// stand-in definitions are in sdcard_placeholders.cpp.
#pragma once

#include <cstdint>

#include "kernel/types.h"

BOOL is_not_sdcopy(void);                   // no SD-to-panel copy is running
BOOL is_exist_sd_card(void);                // a card is present (else SD error 0x1000 in class 8)
// Stores one block of a sound file on the card; 0, or -1 with the card's
// error in error class 8.
int write_sound_sd(const BYTE* bytes, uint32_t count, BYTE flags, WORD number);
