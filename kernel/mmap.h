// Memory map: the fixed work areas of the panel, addressed by small ids.
#pragma once

#include "kernel/types.h"

// Start address of an area, null for a missing id or before the map is
// laid out.
void* get_mmap_address(int id);
