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
