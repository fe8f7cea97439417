// Entry of the panel application. The host board's "--root DIR",
// "--tool-port N" and "--trace-startup" options are taken out before the
// panel's own options are parsed. A host build refuses to start without
// "--root" (its devices would be the PC's own); the board's build runs at
// "/" as the board starts it.
#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_net.h"
#include "board/board_partition.h"
#include "board/board_path.h"
#include "kernel/model.h"
#include "kernel/panel_main.h"
#include "kernel/startup_trace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void print_usage(std::FILE* to, const char* model) {
    std::fprintf(to,
                 "usage: panelapp --root DIR [-p N] [--tool-port N] [--trace-startup] [driver files...]\n"
                 "Runs the %s panel on the host board: its devices are files below DIR, a\n"
                 "root made by mkroot (mkroot --model %s --root DIR). It runs until Ctrl-C\n"
                 "or SIGTERM and then ends with status 0.\n"
                 "  --root DIR       the root folder; --root / runs on this machine's own /dev\n"
                 "                   and /qv, as the board does\n"
                 "  -p N             PLC serial port: 0 dev/ttymxc0, 1 and 2 dev/ttymxc1, 4 (the\n"
                 "                   default; QV350: 2) chosen by the hardware version\n"
                 "  -d X, -f X       taken and without effect\n"
                 "  --tool-port N    TCP port of the PC-tool link (default: the configured one,\n"
                 "                   9094; 0: any free port)\n"
                 "  --trace-startup  each start-up step as a line 'startup: <step>' on standard error\n"
                 "  driver files     PLC driver plug-ins to load in place of\n"
                 "                   /qv/data/system/01-51-00000000 ... 01-51-00000003\n",
                 model, model);
}

bool asks_for_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help") return true;
    return false;
}

// Where another model's panelapp is, when this one runs from a build
// folder of the models (".../QV320/panelapp"); else its name.
std::string other_panelapp(const char* argv0, const char* this_model, const std::string& other_model) {
    const std::string self(argv0);
    const std::string tail = std::string("/") + this_model + "/panelapp";
    if (self.size() >= tail.size() && self.compare(self.size() - tail.size(), tail.size(), tail) == 0)
        return self.substr(0, self.size() - tail.size()) + "/" + other_model + "/panelapp";
    return other_model + "'s panelapp";
}

// One message and the status when the root cannot be this panel's: another
// model's root, a stand-in missing or of the wrong size, or a root the
// user cannot write. 0 when it can be run.
int check_root(const char* argv0, const BOARD_MODEL& model) {
    const std::string& root = get_board_root();
    const std::string recorded = read_root_model(root);
    if (!recorded.empty() && recorded != model.name && find_board_model(recorded) != nullptr) {
        std::fprintf(stderr,
                     "panelapp: %s is a %s root and this panelapp is %s's: start %s --root %s, or make it a "
                     "new %s root (its backup memory and data files are thrown away) with: mkroot --model %s "
                     "--root %s --reset\n",
                     root.c_str(), recorded.c_str(), model.name, other_panelapp(argv0, model.name, recorded).c_str(),
                     root.c_str(), model.name, model.name, root.c_str());
        return 1;
    }
    // A root mkroot has not prepared has no devices: said once, with the
    // way out, instead of a device fault on every poll of a device thread.
    const std::string unusable = board_find_unusable_device(model);
    if (!unusable.empty() && board_partition_is_link(unusable.c_str())) {
        std::fprintf(stderr,
                     "panelapp: %s is a link: a root's partitions are its own folders, never a disk or folder "
                     "elsewhere on this machine: remove it and prepare the root with: mkroot --model %s --root %s\n",
                     board_path(unusable).c_str(), model.name, root.c_str());
        return 1;
    }
    if (!unusable.empty()) {
        std::fprintf(stderr,
                     "panelapp: %s is not a prepared %s root (%s is missing or unusable): "
                     "prepare it with: mkroot --model %s --root %s\n",
                     root.c_str(), model.name, board_path(unusable).c_str(), model.name, root.c_str());
        return 1;
    }
    int error = 0;
    const std::string unwritable = board_find_unwritable_path(model, &error);
    if (!unwritable.empty()) {
        std::fprintf(stderr,
                     "panelapp: cannot write %s (%s): the panel writes its root, so it runs on a root of "
                     "your own: make one with: mkroot --model %s --root DIR\n",
                     unwritable == "/" ? root.c_str() : board_path(unwritable).c_str(), std::strerror(error),
                     model.name);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const BOARD_MODEL& model = *board_model_of(PANEL_MODEL);
    if (asks_for_help(argc, argv)) {
        print_usage(stdout, model.name);
        return 0;
    }
    argc = take_board_root_option(argc, argv);
    if (argc < 0) {
        // An empty value (an unset shell variable) or "//" would be "/":
        // the PC's own devices, accounts and network.
        std::fprintf(stderr, "panelapp: --root needs a folder, not an empty value or slashes only\n");
        print_usage(stderr, model.name);
        return 2;
    }
    argc = take_board_tool_port_option(argc, argv);
    if (argc < 0) {
        std::fprintf(stderr, "panelapp: --tool-port needs a port number\n");
        print_usage(stderr, model.name);
        return 2;
    }
    argc = take_startup_trace_option(argc, argv);
    if (!are_panel_options_valid(argc, argv)) {
        print_usage(stderr, model.name);
        return 2;
    }
#if !PANEL_BOARD_BUILD
    if (!is_board_root_given()) {
        std::fprintf(stderr,
                     "panelapp: no --root DIR: on a PC the panel runs on a root folder of device files "
                     "(make one with: mkroot --model %s --root DIR); --root / runs it on this machine's "
                     "own /dev and /qv\n",
                     model.name);
        return 2;
    }
#endif
    if (!get_board_root().empty()) {
        if (int status = check_root(argv[0], model); status != 0) return status;
        // One panelapp a root.
        const std::string& root = get_board_root();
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
