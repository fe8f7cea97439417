// Error box in a screen corner, drawn straight into the LCD frame memory.
#pragma once

#include "graphics/graphics_types.h"
#include "kernel/types.h"

// The box in LCD coordinates and in canvas coordinates.
extern RECT err_rect;
extern RECT verr_rect;
// Draws the box again when it shows.
STATUS redraw_error_code();
