// The frame of the simulator programs: the usage and a refused value, the
// transport options (--pty, --tcp PORT, --udp PORT), opening the transport
// chosen with its line on standard output, and running until SIGINT or
// SIGTERM.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "plcsim.h"

namespace plcsim {

class ToolMain {
public:
    // name: the program's name, put in front of its messages; usage_text:
    // what --help prints, and a wrong command line on standard error.
    ToolMain(const char* name, const char* usage_text) : name_(name), usage_text_(usage_text) {}

    // The usage on standard error; the exit status of a wrong command line.
    int usage() const;
    // A bad value named, then the usage.
    int refuse(const char* what, const std::string& value) const;
    // --help: the usage on standard output.
    int help() const;

    // Takes argv[*i] when it is a transport option ("--pty", or "--tcp" or
    // "--udp" with a port number after it): the mode ("pty", "tcp", "udp")
    // and the port into mode and port; 1 taken, 0 not a transport option,
    // -1 a bad port (refused: exit with *status).
    int take_transport(int argc, char** argv, int* i, std::string* mode, uint32_t* port, int* status) const;

    // Opens a pseudo-terminal on sim and prints "<who> on <path><note>";
    // false when it cannot be opened (the reason printed).
    template <class SIM>
    bool serve_pty(SIM& sim, const std::string& who, const char* note = "") const {
        std::string path;
        if (sim.open_pty(&path) < 0) return failed("pty");
        std::printf("%s on %s%s\n", who.c_str(), path.c_str(), note);
        return true;
    }
    // The same for the transport of mode: a pseudo-terminal, or a loopback
    // port ("<who> on tcp 127.0.0.1:PORT", the port taken).
    template <class SIM>
    bool serve(SIM& sim, const std::string& mode, uint32_t port_number, const std::string& who) const {
        if (mode == "pty") return serve_pty(sim, who);
        uint16_t port = static_cast<uint16_t>(port_number);
        int fd = mode == "tcp" ? sim.listen_tcp(&port) : sim.listen_udp(&port);
        if (fd < 0) return failed("socket");
        std::printf("%s on %s 127.0.0.1:%u\n", who.c_str(), mode.c_str(), port);
        return true;
    }

private:
    bool failed(const char* what) const;

    const char* name_;
    const char* usage_text_;
};

// SIGINT and SIGTERM ask the program to end.
void catch_stop_signals();
// Serves until the program is asked to end, taking the control lines of
// control_fd (-1: none) as serve_until_done does.
void serve_until_stop(const char* program, int control_fd, const SetValue& apply, const char* set_form,
                      const std::function<void()>& each_turn = {}, const LateAnswer& late = {});

}  // namespace plcsim
