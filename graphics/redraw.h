// Redraw regions: parts that restored their background report the
// rectangle here; the first report of a flush cycle posts one
// EVENT_REDRAW_PARTS, whose scan draws again every part overlapping the
// region before the next flush.
#pragma once

#include "graphics/graphics_types.h"

// Bounding box of the rectangles reported since the last flush.
extern RECT redraw_rect;
// Rectangles in the region; 0 means empty.
extern int32_t redraw_area_num;

STATUS init_redraw_control();
// 0 when recorded, -1 when refused (outside the canvas, or no redraw event
// may be posted now); the caller restores the background only on 0.
STATUS add_redraw_rect(const RECT* rect);
// 1 when the region is non-empty and rect meets it.
BOOL is_redraw_rect(const RECT* rect);
STATUS post_redraw_event();
