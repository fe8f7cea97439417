// Switch handlers of the scan table: touch, actions and drawing.
#pragma once

#include "kernel/types.h"

// Draws a switch drawing task in its current state.
STATUS draw_switch(uchar* p);
