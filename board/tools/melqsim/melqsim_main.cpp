// melqsim: a MELSEC Q compatible PLC simulator to run the panel against by
// hand, on a pseudo-terminal.
//   melqsim [--station N] [--set CODE:NUMBER=HEX ...] [--control FIFO]
// CODE is a two-character device code ("D*", "W*", "M*", ...); NUMBER is
// decimal, or hexadecimal with 0x; a bit device takes 16 bits from NUMBER.
// Every write request the panel sends is printed as one line ("write
// M*100 1: 1"). With --control, lines "set CODE:NUMBER=HEX" written into
// the FIFO (made when missing) change devices while it runs, and a line
// "late MS SECONDS" makes it answer MS milliseconds late for SECONDS seconds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "melqsim.h"
#include "sim_main.h"

namespace {
const plcsim::ToolMain tool("melqsim", "usage: melqsim [--station N] [--set CODE:NUMBER=HEX ...] [--control FIFO]\n");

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
            return tool.help();
        } else if (a == "--station" && i + 1 < argc) {
            if (!plcsim::parse_option_number(argv[++i], 10, 255, &station)) return tool.refuse("station (0-255)", argv[i]);
        } else if (a == "--set" && i + 1 < argc) {
            sets.push_back(argv[++i]);
        } else if (a == "--control" && i + 1 < argc) {
            control = argv[++i];
        } else {
            return tool.usage();
        }
    }
    // One line each, at once, also into a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    melqsim::Simulator sim(static_cast<uint8_t>(station));
    for (const auto& s : sets)
        if (!apply_set(&sim, s)) return tool.refuse("--set value (CODE:NUMBER=HEX, e.g. D*:100=1234)", s);
    sim.on_write([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    int control_fd = -1;
    if (!control.empty() && (control_fd = plcsim::open_control_fifo("melqsim", control)) < 0) return 1;
    plcsim::catch_stop_signals();
    char who[32];
    std::snprintf(who, sizeof who, "melqsim station %u", station);
    if (!tool.serve_pty(sim, who, " (8 data bits, odd parity)")) return 1;
    plcsim::serve_until_stop("melqsim", control_fd, [&](const std::string& v) { return apply_set(&sim, v); },
                             "set CODE:NUMBER=HEX", {},
                             [&](int delay_ms, int for_ms) { sim.answer_late(delay_ms, for_ms); });
    sim.stop();
    if (control_fd >= 0) ::close(control_fd);
    return 0;
}
