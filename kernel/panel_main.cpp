// Start-up of the panel application (grows with the start-up sequence).
#include "kernel/model.h"

#include <cstdio>

int panel_main(int /*argc*/, char** /*argv*/) {
    std::printf("panelapp %s\n", model::name);
    return 0;
}
