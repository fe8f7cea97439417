// Screen compiler driver: turns a screen record into the entries of the
// scan table's screen segment, and the queries on screen records it offers
// to other subsystems.
#pragma once

#include "graphics/graphics_types.h"
#include "kernel/types.h"

// Background colours of a screen record's attribute section.
typedef struct _COLOR_FACT {
    RGB ptrn_clr;    // pattern colour
    RGB back_clr;    // background colour
    uchar ptrn_kind; // pattern number
} PACKED COLOR_FACT;

// Finds a screen record's base bitmap data; fills the colours, the part
// bitmap data's address and both bank indexes.
uchar* SearchAddressBasebit(uchar* PartAddress, COLOR_FACT* color_fact, uchar** partbit_head_addr,
                            int* basebit_bank_index, int* partbit_bank_index);

// Compiles the screen record at PartAddress (its first byte in the data
// image) into the scan table's screen segment, from get_screen_scantable()
// on, and places the segment's end mark. 0, or -1 when the record is
// refused.
int ScreendataToScantable(uchar* PartAddress);
