// The bitmaps of a part in the screen's part-bitmap directory, as the
// line-graph and alarm-list decoders hand them to their widgets: image
// address, bank, packed flag and colour table of one directory row.
// Main-loop thread, while a screen is compiled.
#pragma once

#include "compiler/analysis_screendata.h"
#include "graphics/bitmap_core.h"
#include "kernel/types.h"

typedef struct _PART_BITMAP {
    const uchar* address;  // null for a row outside the directory
    uchar lang;            // language index of the variant
    uchar bank;
    BOOL is_across;
    BOOL packed;
    BOOL has_ctbl;         // ctbl holds the row's colour table
    COLORTBL ctbl;
} PART_BITMAP;

// Row k of the directory. lang_zero: the variant of language index 0 (a
// line graph's background), else the current language's. The address and
// the language index are also left in Image_Start_Address and No_ML.
void get_part_bitmap(const BASESCREEN* base, const PARTBITADDRESS* bits, int k, BOOL lang_zero, PART_BITMAP* out);
// The row's colour table, or null when it has none.
inline const COLORTBL* part_bitmap_ctbl(const PART_BITMAP* b) { return b->has_ctbl ? &b->ctbl : nullptr; }

// Image address of the bitmap handed over last.
extern const uchar* Image_Start_Address;
