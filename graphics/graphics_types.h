// Pixel geometry and colour types shared by every drawing routine.
// Coordinates are 16-bit with y growing downward; a RECT holds its left
// column and bottom row in leftbottom and its right column and top row in
// righttop, both edges inclusive.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

typedef struct _POINT {
    short x;
    short y;
} PACKED POINT;
static_assert(sizeof(POINT) == 4);

typedef struct _SIZE {
    short width;
    short height;
} PACKED SIZE;
static_assert(sizeof(SIZE) == 4);

typedef struct _RECT {
    POINT leftbottom;
    POINT righttop;
} PACKED RECT;
static_assert(sizeof(RECT) == 8);

// Position and size as screen records give them: the size is the distance
// between the edges, so the rectangle is width + 1 by height + 1 pixels.
typedef struct _POINTSIZE {
    POINT leftbottom;
    SIZE size;
} PACKED POINTSIZE;
static_assert(sizeof(POINTSIZE) == 8);

typedef uchar MASK;

// Carried by every drawing interface and part record; always two zero bytes.
typedef struct _MARGINMASK {
    MASK leftmask;
    MASK rightmask;
} PACKED MARGINMASK;
static_assert(sizeof(MARGINMASK) == 2);

// Pieces of a rectangle left after subtracting another one.
typedef struct _REGION_RECTS {
    int rect_cnt;
    RECT rect[4];
} REGION_RECTS;

// Colour as the screen data gives it. The 64-colour builds carry the 6-bit
// colour code in the third byte; QV350 builds RGB565 from all three.
typedef struct _RGB {
    uchar red;
    uchar green;
    uchar blue;
} PACKED RGB;
static_assert(sizeof(RGB) == 3);

// One canvas pixel.
#if PANEL_RGB565
typedef uint16_t FBMEM;
#else
typedef uchar FBMEM;
#endif

// Fill-pattern request of bar graphs and screen backgrounds.
typedef struct _PATTERN {
    uchar type;
    uchar ptrn_code;  // 0-15, the 16 x 16 tile
    RGB ptrn_clr;     // set bits of the tile
    RGB grph_clr;     // clear bits of the tile
    RGB base_clr;     // background around the bar
} PACKED PATTERN;
static_assert(sizeof(PATTERN) == 11);

// The side on which a bar or line graph stands.
typedef enum _DIRECTION : int32_t {
    DIRECTION_UP = 0,
    DIRECTION_DOWN = 1,
    DIRECTION_LEFT = 2,
    DIRECTION_RIGHT = 3,
} DIRECTION;
