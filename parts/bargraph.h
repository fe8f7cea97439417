// Bar graphs: the bar and its percentage, drawn for the bar-graph parts'
// drawing entries, and the frame inset the screen compiler applies.
// Rectangles are canvas RECTs (y growing downwards, both edges included).
// Main-loop thread only.
#pragma once

#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "scan/data_part.h"

// With drawflag 1 draws the base, the bar of curval between minval and
// maxval and the frame into the work canvas; with 0 draws nothing. The
// percentage 0-100 in both cases.
int make_bargraph(uint32_t maxval, uint32_t minval, uint32_t curval, uint8_t type, uint8_t format,
                  const PATTERN* pattern, const FRAME_ATTR* frame, const RECT* rect, int drawflag);
// The percentage as "%3d%%" when bit 0 of enabled is set, else "%3d"; one
// static buffer, valid until the next call.
const char* get_bargraphstring(uint8_t enabled, int parcentage);
// With a non-zero frame setting moves every edge one pixel inward. 0.
STATUS revise_bargraph_rect(RECT* rect, uint8_t frame_setting);
// The bar of a line graph: fills rect (when right >= left and bottom >= top)
// with pattern ptrn_code into the overlay canvas and, with frame_flag, draws
// its frame leaving the side `bottom` open (the side the bar stands on). 0.
STATUS draw_line_bargraph(uint8_t ptrn_code, const RGB* ptrn_color, const RGB* bar_color, uint8_t frame_flag,
                          const RGB* frame_color, const RECT* rect, DIRECTION bottom);

// Bar geometry (exposed for the line graphs and the tests): the length of
// the value's share of `size` pixels, with the rounding of the bars.
// Rounds x to nearest, except that a share that truncates to 99 stays 99.
int round_bar_share(double x);
