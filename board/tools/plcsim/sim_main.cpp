/*
 * Gives a simulator program its command-line replies and its way to stop. The option helpers
 * return a status that the caller hands back from main, and stopping goes through one flag that
 * the signal handler sets and the serving loop is given by address. catch_stop_signals has to run
 * before serve_until_stop, or SIGINT and SIGTERM keep their default action and end the process
 * without the caller's cleanup.
 */
#include "sim_main.h"

#include <csignal>

#include "plcsim.h"

namespace plcsim {

namespace {
volatile std::sig_atomic_t stop_flag = 0;
void on_stop_signal(int) { stop_flag = 1; }
}  // namespace

int ToolMain::usage() const {
    std::fputs(usage_text_, stderr);
    return 2;
}

int ToolMain::refuse(const char* what, const std::string& value) const {
    std::fprintf(stderr, "%s: bad %s '%s'\n", name_, what, value.c_str());
    return usage();
}

int ToolMain::help() const {
    std::fputs(usage_text_, stdout);
    return 0;
}

int ToolMain::take_transport(int argc, char** argv, int* i, std::string* mode, uint32_t* port, int* status) const {
    const std::string a = argv[*i];
    if (a == "--pty") {
        *mode = "pty";
        return 1;
    }
    // Without a port after it the option is not taken, so the result is 0 and the caller handles
    // it like an unknown argument.
    if ((a == "--tcp" || a == "--udp") && *i + 1 < argc) {
        *mode = a.substr(2);
        // Leaves *i on the port itself; the caller's loop increment then steps past it.
        if (!parse_option_number(argv[++*i], 10, 65535, port)) {
            *status = refuse("port (0-65535)", argv[*i]);
            return -1;
        }
        return 1;
    }
    return 0;
}

// The constant false lets serve and serve_pty return this call directly.
bool ToolMain::failed(const char* what) const {
    std::perror((std::string(name_) + ": " + what).c_str());
    return false;
}

void catch_stop_signals() {
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
}

void serve_until_stop(const char* program, int control_fd, const SetValue& apply, const char* set_form,
                      const std::function<void()>& each_turn, const LateAnswer& late) {
    serve_until_done(program, control_fd, &stop_flag, apply, set_form, each_turn, late);
}

}  // namespace plcsim
