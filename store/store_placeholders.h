// Data-store services the drawing code reads that are not built yet; their
// stand-in definitions are in store_placeholders.cpp.
#pragma once

#include "kernel/types.h"

// The battery-low bit last written to the basic-communication area.
extern BOOL is_low_bat_flag_on;
