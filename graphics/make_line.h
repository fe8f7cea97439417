// Straight lines in three widths, clipped to the target bitmap's rectangle.
#pragma once

#include "graphics/graphics_types.h"

// Line types.
enum : uchar {
    LINE_TYPE_THIN = 0,    // one pixel
    LINE_TYPE_DOUBLE = 1,  // two pixels
    LINE_TYPE_TRIPLE = 2,  // three pixels
};

// Draws the segment from start_ to end_ (both included) into the bitmap
// bmp whose rectangle is rect (same coordinates as the points).
STATUS make_line_core(const RECT* rect, const POINT* start_, const POINT* end_, uchar line_type,
                      const RGB* color, uchar* bmp);
