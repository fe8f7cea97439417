// Stand-ins for the screen records of pop-up message screens and for the
// SD-card and data-logging services the pop-ups call back into: the
// program links these in place of their modules (see CMakeLists.txt).
#pragma once

#include "bitmap_fixtures.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct PopupFakes {
    // One base bitmap of a fake screen: LCD rectangle, picture and stored
    // (plain 64-colour or raw) data.
    struct Bitmap {
        RECT lcd;
        bitmap_fixtures::Pixels picture;
        std::shared_ptr<bitmap_fixtures::Stored> data;
    };
    std::map<unsigned short, std::vector<Bitmap>> screens;
    // Calls seen.
    int record_draws = 0;             // Analysis_BaseScreen with is_make_scan 0
    int drawing_flag_seen = 0;        // is_message_drawing was set during it
    int sd_reading_redraws = 0;
    int log_saving_redraws = 0;
    // What the fake SD-reading and log-saving redraws do besides counting.
    std::function<void()> on_sd_reading;
    std::function<void()> on_log_saving;

    // Adds a bitmap of `w` x `h` pixels at LCD (x, y) to screen `num`.
    const Bitmap& add(unsigned short num, int x, int y, int w, int h, int salt);
};
extern PopupFakes popup;

void reset_popup_fakes();
