// A tap on the LCD of a running panelapp that the panel cannot miss on a
// busy machine. A press lifted after a fixed time is lost when the panel's
// touch sampler does not run meanwhile, and a next press written before the
// sampler read the release merges with this one. Here the touch stand-in
// holds the press for `ms` and until the panel has read it often enough to
// take it, and the tap ends only once the panel has read the lifted touch
// too (or has ended: a button may end it).
#pragma once

#include "board/board_adc.h"
#include "support/this_model.h"
#include "support/wait.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

// Whether the process `pid` still runs (not ended, not a zombie).
inline bool process_runs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    const size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] != 'Z' &&
           stat[name_end + 2] != 'X';
}

// `panel`: the panelapp process taking the tap.
inline bool tap_lcd(pid_t panel, int x, int y, int ms = 150, int wait_ms = 60000) {
    if (!board_touch_press_lcd(this_model, x, y, static_cast<uint32_t>(ms))) return false;
    const auto time_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms + 10);
    uint16_t tx = 1, ty = 1;
    auto lifted = [&] { return board_touch_get(&tx, &ty) && tx == 0 && ty == 0; };
    // Taken: the stand-in lifts it once the panel has read it often enough.
    bool ended = false;
    if (!eventually([&] { return lifted() || (ended = !process_runs(panel)); }, wait_ms)) return false;
    if (ended) {
        // A press may end the panel: it was taken if the panel read it
        // often enough before it ended, which shows once its time is up.
        eventually([&] { return std::chrono::steady_clock::now() >= time_up; }, ms + 1000);
        const bool taken = lifted();
        // Never held for the next panel started on the root.
        return board_touch_release() && taken;
    }
    // The press has ended: two more conversions, and the panel has read
    // the lifted touch at least once.
    uint32_t first = 0, now = 0, inits = 0;
    if (!board_adc_get_counts(&first, &inits)) return false;
    return eventually(
        [&] { return (board_adc_get_counts(&now, &inits) && now - first >= 2) || !process_runs(panel); }, wait_ms);
}
