// Splash pictures in the raw eMMC areas: the default picture (default
// area, installed from "/qv/splash_default.bin" after a firmware update)
// and the project's own (the user splash file), one of which the active
// area holds for the boot loader and the restart sequence; the state byte
// says which, or which is due. Main thread only (the start-up step runs
// before any other thread exists).
#pragma once

#include <cstddef>
#include <cstdint>

#include "firmware/emmc_image.h"
#include "kernel/types.h"

// SPLASH_STATE values; any other value is taken like SPLASH_STATE_DEFAULT_DUE.
inline constexpr BYTE SPLASH_STATE_DEFAULT = 1;      // the active area holds the default picture
inline constexpr BYTE SPLASH_STATE_USER = 2;         // ... the user picture
inline constexpr BYTE SPLASH_STATE_DEFAULT_DUE = 3;  // the default picture is due (or being copied)
inline constexpr BYTE SPLASH_STATE_USER_DUE = 4;     // the user picture is due (or being written)
inline constexpr BYTE SPLASH_STATE_NEW_DEFAULT = 5;  // the default area is being replaced

// Writes the splash-state byte (one of SPLASH_STATE_*) of the eMMC.
void write_splash_state(BYTE state);

// A new default picture arriving with a firmware update.
inline constexpr const char* SPLASH_DEFAULT_FILE = "/qv/splash_default.bin";

// The user splash file's head (big-endian) before its pixel data.
typedef struct _SPLASH_FILE_HEADER {
    uint8_t file[14];       // FILE_HEADER; bytes 0-3 the file length minus 4
    uint8_t date[6];        // FILEDATE
    uint8_t qvwin_ver[2];
    uint8_t disp_hpos;      // 0 left, 1 centre, 2 right; other values centre
    uint8_t disp_vpos;      // 0 top, 1 centre, 2 bottom; other values centre
    uint8_t pixel_h[2];     // width in pixels
    uint8_t pixel_v[2];     // height in pixels
} PACKED SPLASH_FILE_HEADER;
static_assert(sizeof(SPLASH_FILE_HEADER) == 28);

// Copies the default splash picture over the active splash area; 0, or -1
// when memory, the read or the write fails.
int image_splash_def_write();
// Installs "/qv/splash_default.bin" into both splash areas; 0 when one of
// the two was written.
int image_splash_defall_write();
// Renders the user splash file into the active area when that changes it;
// 0, or -1 when the file is refused or the write fails.
int image_splash_usr_write();
// Aligns the eMMC splash-state byte with the project's splash setting
// (use_splash 1: the user picture); 0.
STATUS check_splash(BYTE use_splash);
// Copies the default area into "/qv/splash_default.bin"; 0 or -1.
int create_splash_def_file();
