// Objects of the screen and data compiler that the configuration decoder
// sets and that are not built yet; their stand-in definitions are in
// compiler_placeholders.cpp.
#pragma once

#include <cstdint>
#include "graphics/graphics_types.h"
#include "kernel/types.h"

// -1: the configuration's version has bit 15 set, so the next user screen
// is refused once; 0 otherwise.
extern int is_version_NG;
// Index-referenced data parts of the current screen, counted while it is
// compiled.
extern int16_t No_Datapart_UseIndexRef;

// Packing method of the screen record being drawn: 1 LZ4 blocks, 0 the
// panel's own scheme; read by the bitmap drawers for every compressed
// bitmap.
extern uchar compress_mode;

// Background colours of a screen record's attribute section.
typedef struct _COLOR_FACT {
    RGB ptrn_clr;    // pattern colour
    RGB back_clr;    // background colour
    uchar ptrn_kind; // pattern number
} PACKED COLOR_FACT;

// Decoded head of a screen record (colour tables, part-bitmap directory).
struct _BASESCREEN;
typedef struct _BASESCREEN BASESCREEN;

// Finds a screen record's base bitmap data; fills the colours, the part
// bitmap data's address and both bank indexes.
uchar* SearchAddressBasebit(uchar* PartAddress, COLOR_FACT* color_fact, uchar** partbit_head_addr,
                            int* basebit_bank_index, int* partbit_bank_index);
// Decodes a screen record's head and draws its base bitmaps: into the base
// canvas with is_make_scan non-zero, into the pop-up (draw_screen_message_bmp)
// with 0. Returns the bytes read; *byte_base gets the base bitmap data's
// length.
DWORD Analysis_BaseScreen(uchar* framedata, BASESCREEN* stdata, uchar* BaseAddress,
                          int basebit_bank_index, BOOL is_make_scan, DWORD* byte_base);
