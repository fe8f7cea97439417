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
    uint16_t tx = 1, ty = 1;
    // A panel that ends on the press (Exit) reads it no more, and the press
    // would be held for the next panel started on the root: it is lifted.
    if (!eventually([&] { return (board_touch_get(&tx, &ty) && tx == 0 && ty == 0) || !process_runs(panel); }, wait_ms))
        return false;
    if (!process_runs(panel)) return board_touch_release();
    // The press has ended: two more conversions, and the panel has read
    // the lifted touch at least once.
    uint32_t first = 0, now = 0, inits = 0;
    if (!board_adc_get_counts(&first, &inits)) return false;
    return eventually(
        [&] { return (board_adc_get_counts(&now, &inits) && now - first >= 2) || !process_runs(panel); }, wait_ms);
}
