// melqsim: a MELSEC Q compatible PLC simulator to run the panel against by
// hand, on a pseudo-terminal.
//   melqsim [--station N] [--set CODE:NUMBER=HEX ...] [--control FIFO]
// CODE is a two-character device code ("D*", "W*", "M*", ...); NUMBER is
// decimal, or hexadecimal with 0x; a bit device takes 16 bits from NUMBER.
// Every write request the panel sends is printed as one line ("write
// M*100 1: 1"). With --control, lines "set CODE:NUMBER=HEX" written into
// the FIFO (made when missing) change devices while it runs.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "melqsim.h"

namespace {
volatile std::sig_atomic_t done = 0;
void on_signal(int) { done = 1; }

constexpr const char* usage_text = "usage: melqsim [--station N] [--set CODE:NUMBER=HEX ...] [--control FIFO]\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// A bad value named, then the usage.
int refuse(const char* what, const std::string& value) {
    std::fprintf(stderr, "melqsim: bad %s '%s'\n", what, value.c_str());
    return usage();
}

// CODE:NUMBER=HEX, CODE two characters, NUMBER decimal or 0x hexadecimal,
// into the simulator's memory; false for anything else.
bool apply_set(melqsim::Simulator* sim, const std::string& s) {
    size_t colon = s.find(':'), eq = colon == std::string::npos ? colon : s.find('=', colon + 1);
    uint32_t number = 0, value = 0;
    if (colon != 2 || eq == std::string::npos ||
        !plcsim::parse_option_number(s.substr(3, eq - 3), 0, 0xFFFFFF, &number) ||
        !plcsim::parse_option_number(s.substr(eq + 1), 16, 0xFFFF, &value))
        return false;
    sim->set_word(s.substr(0, 2), number, static_cast<uint16_t>(value));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t station = 0;
    std::vector<std::string> sets;
    std::string control;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (a == "--station" && i + 1 < argc) {
            if (!plcsim::parse_option_number(argv[++i], 10, 255, &station)) return refuse("station (0-255)", argv[i]);
        } else if (a == "--set" && i + 1 < argc) {
            sets.push_back(argv[++i]);
        } else if (a == "--control" && i + 1 < argc) {
            control = argv[++i];
        } else {
            return usage();
        }
    }
    // One line each, at once, also into a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    melqsim::Simulator sim(static_cast<uint8_t>(station));
    for (const auto& s : sets)
        if (!apply_set(&sim, s)) return refuse("--set value (CODE:NUMBER=HEX, e.g. D*:100=1234)", s);
    sim.on_write([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    int control_fd = -1;
    if (!control.empty() && (control_fd = plcsim::open_control_fifo("melqsim", control)) < 0) return 1;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::string path;
    if (sim.open_pty(&path) < 0) {
        std::perror("melqsim: pty");
        return 1;
    }
    std::printf("melqsim station %u on %s (8 data bits, odd parity)\n", station, path.c_str());
    plcsim::serve_until_done("melqsim", control_fd, &done, [&](const std::string& v) { return apply_set(&sim, v); },
                             "set CODE:NUMBER=HEX");
    sim.stop();
    if (control_fd >= 0) ::close(control_fd);
    return 0;
}
