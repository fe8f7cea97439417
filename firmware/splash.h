// Splash pictures in the raw eMMC areas.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"

// Raw eMMC offset of the splash-state byte.
inline constexpr uint32_t EMMC_SPLASH_STATE_OFFSET = 0x7BE000;

// Copies the default splash picture over the active splash area; 0, or -1
// when memory, the read or the write fails.
int image_splash_def_write();
// Installs "/qv/splash_default.bin" into both splash areas; 0 when written.
int image_splash_defall_write();
// Renders the user splash file into the active area; 0 when written.
int image_splash_usr_write();
// Reads `size` bytes of the raw eMMC from `offset`; 0, or -1.
int image_read(uint32_t offset, void* data, size_t size);

// Writes `length` bytes at a byte offset of the raw eMMC; 0, or -1.
int image_write(uint32_t offset, const void* data, uint32_t length);

// Aligns the eMMC splash-state byte with the project's splash setting
// (use_splash 1: the user picture); 0.
STATUS check_splash(BYTE use_splash);
