// Screen-record head: the base screen, the part-bitmap directory and the
// attribute section, read by the screen compiler and by the pop-up message
// drawing.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// -1: the configuration's version has bit 15 set, so the next user screen
// is refused once; 0 otherwise.
extern int is_version_NG;

// Packing method of the screen record being drawn: 1 LZ4 blocks, 0 the
// panel's own scheme; read by the bitmap drawers for every compressed
// bitmap.
extern uchar compress_mode;

// Decoded head of a screen record (colour tables, part-bitmap directory).
struct _BASESCREEN;
typedef struct _BASESCREEN BASESCREEN;

// Decodes a screen record's head and draws its base bitmaps: into the base
// canvas with is_make_scan non-zero, into the pop-up (draw_screen_message_bmp)
// with 0. Returns the bytes read; *byte_base gets the base bitmap data's
// length.
DWORD Analysis_BaseScreen(uchar* framedata, BASESCREEN* stdata, uchar* BaseAddress,
                          int basebit_bank_index, BOOL is_make_scan, DWORD* byte_base);
