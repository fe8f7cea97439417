// Taking down the panel's memory map in a test or benchmark that maps it
// again later.
#pragma once

#include "graphics/canvas_area.h"
#include "kernel/mmap.h"

// Unmaps the memory map and first drops the canvases taken from it: the
// next user maps it again elsewhere (under an emulator, at another
// address), and whatever it draws (an error box, a main-loop pass) must
// not reach into the old mapping.
inline void unmap_panel_memory() {
    init_canvas_areas(nullptr, nullptr, nullptr, nullptr, nullptr);
    exit_mmap();
}
