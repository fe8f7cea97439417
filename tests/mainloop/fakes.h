// Fakes of the services the main loop's modules call in other subsystems:
// the shared ones (support/mainloop_fakes.h) and the screen change, the
// start-up screen and the display step, which this suite stands in for.
#pragma once

#include "plccom/plc_device.h"
#include "support/mainloop_fakes.h"

#include <utility>
#include <vector>

struct FakeWrite {
    PLC_DEVICE dev;
    uint16_t value;
};

struct Fakes : LoopFakes {
    int scan_changed_result = 0;
    std::vector<FakeWrite> writes;
    std::vector<std::pair<int, int>> scans;

    void reset();
};

extern Fakes fake;

// Puts every module of the main loop back to its start state and clears
// the fakes and the run-time records.
void reset_mainloop_state();
