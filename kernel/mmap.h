// Memory map: the fixed work areas of the panel, addressed by small ids.
#pragma once

#include "kernel/types.h"

// Lays out every area once; OK also when already done.
STATUS init_mmap();
void* get_mmap_address(int id);
// Size of an area, -1 for a missing id.
int32_t get_mmap_length(int id);
