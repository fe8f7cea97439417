// Entry of the panel application. The host board's "--root DIR" option is
// taken out before the panel's own options are parsed.
#include "board/board_path.h"

#include <cstdio>

int panel_main(int argc, char** argv);

int main(int argc, char** argv) {
    argc = take_board_root_option(argc, argv);
    if (argc < 0) {
        std::fprintf(stderr, "panelapp: --root needs a folder\n");
        return 2;
    }
    return panel_main(argc, argv);
}
