// What the fakes of other subsystems saw the SD layer do.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "graphics/screen_message.h"

struct SdFakes {
    std::vector<std::string> calls;
    std::vector<std::pair<unsigned long, unsigned>> shown;  // pop-ups: time, screen
    MSG_CALLBACK callback = nullptr;
    std::vector<uint16_t> device_writes;                    // values written
    bool vertical = false;
    int recovery_result = 0;
    // Everything back to a panel at rest: power good, no error, no screen.
    void reset();
};
extern SdFakes sdf;
