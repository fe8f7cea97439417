// Entry of the panel application. The host board's "--root DIR",
// "--tool-port N" and "--trace-startup" options are taken out before the
// panel's own options are parsed.
#include "board/board_net.h"
#include "board/board_path.h"
#include "kernel/panel_main.h"
#include "kernel/startup_trace.h"

#include <cstdio>

int main(int argc, char** argv) {
    argc = take_board_root_option(argc, argv);
    if (argc < 0) {
        std::fprintf(stderr, "panelapp: --root needs a folder\n");
        return 2;
    }
    argc = take_board_tool_port_option(argc, argv);
    if (argc < 0) {
        std::fprintf(stderr, "panelapp: --tool-port needs a port number\n");
        return 2;
    }
    argc = take_startup_trace_option(argc, argv);
    return panel_main(argc, argv);
}
