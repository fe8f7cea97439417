// Fakes of the services the main loop's own modules call in other
// subsystems, shared by the suites that build those modules: every polled
// source can be set, and every call is logged by name. A suite derives its
// own record of fakes from LoopFakes and hands it out through loop_fakes().
#pragma once

#include "kernel/types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LoopFakes {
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
    std::vector<uint16_t> scanfuncs;
    // Runs inside run_scanfunc for a function code (to queue more rows or
    // start a one-shot read).
    std::function<void(uint16_t)> on_scanfunc;

    int count(const std::string& name) const;
};

// The suite's record of fakes (defined by the suite).
LoopFakes& loop_fakes();

inline void log_call(const char* name) { loop_fakes().calls.emplace_back(name); }
// Logs a call by name and answers 0 (OK).
inline STATUS logged(const char* name) {
    log_call(name);
    return OK;
}

// Puts the main loop's modules back to their start state and clears the
// run-time records and the variables the shared fakes define. The suite
// clears its own record of fakes first.
void reset_loop_state();
