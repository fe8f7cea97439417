// Screen records of pop-up message screens, built with the screen-file
// builder and drawn by the real screen-record decoder, and stand-ins for
// the SD-card and data-logging services the pop-ups call back into. The
// build redirects the calls here (see CMakeLists.txt).
#pragma once

#include "bitmap_fixtures.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct PopupFakes {
    // One base bitmap of a fake screen: LCD rectangle and picture. Each is
    // stored as the variant of language 1 (the menu language the tests set)
    // behind a variant of language 0 that must not be drawn.
    struct Bitmap {
        RECT lcd;
        bitmap_fixtures::Pixels picture;
    };
    std::map<unsigned short, std::vector<Bitmap>> screens;
    // The screens' records (exact-size blocks registered with the drawers).
    std::map<unsigned short, std::shared_ptr<bitmap_fixtures::Stored>> records;
    // Calls seen.
    int record_draws = 0;             // screen records looked up to be drawn
    int sd_reading_redraws = 0;
    int log_saving_redraws = 0;
    // What the fake SD-reading and log-saving redraws do besides counting.
    std::function<void()> on_sd_reading;
    std::function<void()> on_log_saving;

    // Adds a bitmap of `w` x `h` pixels at LCD (x, y) to screen `num` and
    // builds its record again.
    const Bitmap& add(unsigned short num, int x, int y, int w, int h, int salt);
};
extern PopupFakes popup;

void reset_popup_fakes();
