// Fakes of the kernel and graphics services the part handlers call (lamps,
// messages, custom parts), for suites built with panel_add_scan_tests:
//
// - The event queue is scan_fakes.posted: post_event appends to it,
//   get_event takes its oldest event (EVENT_NOTHING when empty).
// - The stored-bitmap drawers record their calls into scan_fakes.draws
//   (with the bitmap and colour table they were given here).
// - The system-started, first-showing flags, the touch beep, the in-place
//   redraw request and the redraw flags of the screen change.
//
// reset_scan_fakes() resets these too.
#pragma once

#include <string>
#include <vector>

#include "graphics/bitmap_core.h"
#include "kernel/types.h"

struct BitmapCall {
    std::string name;
    const uchar* bmp;
    DWORD bytes;
    bool has_ctbl;
    COLORTBL ctbl;
};

struct PartRuntimeFakes {
    bool system_started = true;
    bool first_showing = false;
    int beeps = 0;
    int redraw_requests = 0;  // chgscr_for_redraw
    std::vector<BitmapCall> bitmaps;
};

extern PartRuntimeFakes part_runtime;
void reset_part_runtime_fakes();
