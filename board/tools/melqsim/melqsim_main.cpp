// melqsim: a MELSEC Q compatible PLC simulator to run the panel against by
// hand, on a pseudo-terminal.
//   melqsim [--station N] [--set CODE:NUMBER=HEX ...]
// CODE is a two-character device code ("D*", "W*", "M*", ...); NUMBER is
// decimal, or hexadecimal with 0x; a bit device takes 16 bits from NUMBER.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "melqsim.h"

namespace {
volatile std::sig_atomic_t done = 0;
void on_signal(int) { done = 1; }

int usage() {
    std::fprintf(stderr, "usage: melqsim [--station N] [--set CODE:NUMBER=HEX ...]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    int station = 0;
    std::vector<std::string> sets;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--station" && i + 1 < argc) {
            station = std::atoi(argv[++i]);
        } else if (a == "--set" && i + 1 < argc) {
            sets.push_back(argv[++i]);
        } else {
            return usage();
        }
    }
    if (station < 0 || station > 255) return usage();
    melqsim::Simulator sim(static_cast<uint8_t>(station));
    for (const auto& s : sets) {
        size_t colon = s.find(':'), eq = s.find('=');
        if (colon != 2 || eq == std::string::npos || eq < colon) return usage();
        sim.set_word(s.substr(0, 2), static_cast<uint32_t>(std::strtoul(s.substr(3, eq - 3).c_str(), nullptr, 0)),
                     static_cast<uint16_t>(std::strtoul(s.substr(eq + 1).c_str(), nullptr, 16)));
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::string path;
    if (sim.open_pty(&path) < 0) {
        std::perror("melqsim: pty");
        return 1;
    }
    std::printf("melqsim station %d on %s (8 data bits, odd parity)\n", station, path.c_str());
    std::fflush(stdout);
    while (!done) ::pause();
    sim.stop();
    return 0;
}
