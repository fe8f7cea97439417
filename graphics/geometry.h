// Points, sizes and rectangles of the drawing code, in canvas coordinates
// (the screen plus an 8-pixel margin on every side) or LCD coordinates
// (canvas minus 8). y grows downward; a rectangle holds both its edges.
#pragma once

#include "kernel/types.h"

typedef struct _POINT {
    short x;
    short y;
} POINT;

typedef struct _SIZE {
    short width;
    short height;
} SIZE;

// leftbottom: left column and bottom row (the larger y); righttop: right
// column and top row.
typedef struct _RECT {
    POINT leftbottom;
    POINT righttop;
} RECT;

// Canvas to LCD coordinates: `moved` = `rect` shifted by (-8, -8). 0.
STATUS undo_rect_outside(RECT* rect, RECT* moved);
