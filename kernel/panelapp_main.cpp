// Entry of the panel application. The host board's "--root DIR",
// "--tool-port N" and "--trace-startup" options are taken out before the
// panel's own options are parsed.
#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_net.h"
#include "board/board_path.h"
#include "kernel/model.h"
#include "kernel/panel_main.h"
#include "kernel/startup_trace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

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
    // A root mkroot has not prepared has no devices: said once, with the
    // way out, instead of a device fault on every poll of a device thread.
    if (!get_board_root().empty()) {
        const std::string root = get_board_root();
        const BOARD_MODEL& model = *board_model_of(PANEL_MODEL);
        std::string unusable = board_find_unusable_device(model);
        if (!unusable.empty()) {
            std::fprintf(stderr,
                         "panelapp: %s is not a prepared %s root (%s is missing or unusable): "
                         "prepare it with: mkroot --model %s --root %s\n",
                         root.c_str(), model.name, board_path(unusable).c_str(), model.name, root.c_str());
            return 1;
        }
        // One panelapp a root.
        const int holder = board_lock_root();
        if (holder == -1) {
            std::fprintf(stderr, "panelapp: cannot lock %s: %s\n", board_path("/run/panelapp.lock").c_str(),
                         std::strerror(errno));
            return 1;
        }
        if (holder != 0) {
            std::string who = holder == INT_MAX ? std::string() : " (pid " + std::to_string(holder) + ")";
            std::fprintf(stderr,
                         "panelapp: %s is in use by another panelapp%s: stop that one first, or give this one "
                         "a root of its own\n",
                         root.c_str(), who.c_str());
            return 1;
        }
        board_forget_tool_tcp_port();
    }
    return panel_main(argc, argv);
}
