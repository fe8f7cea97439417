// zb7sim: a ZB7 PLC simulator to run the panel against by hand.
//   zb7sim [--station N] (--pty | --tcp PORT | --udp PORT) [--set BANK:CODE:ADDR=HEX ...]
// BANK is G, L and three digits, or U and two digits; CODE a data code of
// the protocol (WX WY WR WL WS WI WO LD DT SD UM TS TE CS CE IX).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "zb7sim.h"

namespace {
volatile std::sig_atomic_t done = 0;
void on_signal(int) { done = 1; }

int usage() {
    std::fprintf(stderr,
                 "usage: zb7sim [--station N] (--pty | --tcp PORT | --udp PORT) [--set BANK:CODE:ADDR=HEX ...]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    int station = 1;
    std::string mode;
    uint16_t port = 0;
    std::vector<std::string> sets;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--station" && i + 1 < argc) {
            station = std::atoi(argv[++i]);
        } else if (a == "--pty") {
            mode = "pty";
        } else if ((a == "--tcp" || a == "--udp") && i + 1 < argc) {
            mode = a.substr(2);
            port = static_cast<uint16_t>(std::atoi(argv[++i]));
        } else if (a == "--set" && i + 1 < argc) {
            sets.push_back(argv[++i]);
        } else {
            return usage();
        }
    }
    if (mode.empty() || station < 1 || station > 999) return usage();
    zb7sim::Simulator sim(station);
    for (const auto& s : sets) {
        size_t c1 = s.find(':'), c2 = s.find(':', c1 == std::string::npos ? 0 : c1 + 1), eq = s.find('=');
        if (c1 == std::string::npos || c2 == std::string::npos || eq == std::string::npos || eq < c2) return usage();
        sim.set_value(s.substr(0, c1), s.substr(c1 + 1, c2 - c1 - 1),
                      static_cast<uint32_t>(std::strtoul(s.substr(c2 + 1, eq - c2 - 1).c_str(), nullptr, 10)),
                      static_cast<uint32_t>(std::strtoul(s.substr(eq + 1).c_str(), nullptr, 16)));
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    if (mode == "pty") {
        std::string path;
        if (sim.open_pty(&path) < 0) {
            std::perror("zb7sim: pty");
            return 1;
        }
        std::printf("zb7sim station %03d on %s\n", station, path.c_str());
    } else {
        int fd = mode == "tcp" ? sim.listen_tcp(&port) : sim.listen_udp(&port);
        if (fd < 0) {
            std::perror("zb7sim: socket");
            return 1;
        }
        std::printf("zb7sim station %03d on %s 127.0.0.1:%u\n", station, mode.c_str(), port);
    }
    std::fflush(stdout);
    while (!done) ::pause();
    sim.stop();
    return 0;
}
