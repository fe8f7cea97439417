// Fakes of the services the main loop's modules call in other subsystems:
// every polled source can be set, and every call is logged by name.
#pragma once

#include "plccom/plc_device.h"

#include <functional>
#include <string>
#include <vector>

struct FakeWrite {
    PLC_DEVICE dev;
    uint16_t value;
};

struct Fakes {
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    // One-shot sources: answer once, then fall back to false.
    bool touch_on = false;
    bool touch_off = false;
    bool systime_changed = false;
    bool device_changed = false;
    // Level sources.
    bool through = false;
    bool write_queued = false;
    bool refer_pending = false;
    bool read_rounded = false;
    bool localtbl_done = false;
    int plc_send_result = -1;
    int scan_changed_result = 0;
    std::vector<FakeWrite> writes;
    std::vector<uint16_t> scanfuncs;
    std::vector<std::pair<int, int>> scans;
    // Runs inside run_scanfunc for a function code (to queue more rows or
    // start a one-shot read).
    std::function<void(uint16_t)> on_scanfunc;

    int count(const std::string& name) const;
    void reset();
};

extern Fakes fake;

// Puts every module of the main loop back to its start state and clears
// the fakes and the run-time records.
void reset_mainloop_state();
