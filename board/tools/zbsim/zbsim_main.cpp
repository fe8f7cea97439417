// zbsim: a ZB PLC simulator to run the panel against by hand.
//   zbsim [--unit N] (--pty | --tcp PORT | --udp PORT) [--set AREA:ADDR=HEX ...]
// AREA is one of X Y R L T C D DL F S K 37 RR 22 (DL: the "RD L" area).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "zbsim.h"

namespace {
volatile std::sig_atomic_t done = 0;
void on_signal(int) { done = 1; }

int area_of(const std::string& s) {
    static const char* names[] = {"X", "Y", "R", "L", "T", "C", "D", "DL", "F", "S", "K", "37", "RR", "22"};
    for (int i = 0; i < zbsim::AREA_COUNT; ++i)
        if (s == names[i]) return i;
    return -1;
}

int usage() {
    std::fprintf(stderr, "usage: zbsim [--unit N] (--pty | --tcp PORT | --udp PORT) [--set AREA:ADDR=HEX ...]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    int unit = 1;
    std::string mode;
    uint16_t port = 0;
    std::vector<std::string> sets;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--unit" && i + 1 < argc) {
            unit = std::atoi(argv[++i]);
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
    if (mode.empty() || unit < 0 || unit > 99) return usage();
    zbsim::Simulator sim(static_cast<uint8_t>(unit));
    for (const auto& s : sets) {
        size_t colon = s.find(':'), eq = s.find('=');
        int area = colon == std::string::npos ? -1 : area_of(s.substr(0, colon));
        if (area < 0 || eq == std::string::npos || eq < colon) return usage();
        sim.set_word(static_cast<zbsim::Area>(area),
                     static_cast<uint32_t>(std::strtoul(s.substr(colon + 1, eq - colon - 1).c_str(), nullptr, 0)),
                     static_cast<uint16_t>(std::strtoul(s.substr(eq + 1).c_str(), nullptr, 16)));
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    if (mode == "pty") {
        std::string path;
        if (sim.open_pty(&path) < 0) {
            std::perror("zbsim: pty");
            return 1;
        }
        std::printf("zbsim unit %02d on %s\n", unit, path.c_str());
    } else {
        int fd = mode == "tcp" ? sim.listen_tcp(&port) : sim.listen_udp(&port);
        if (fd < 0) {
            std::perror("zbsim: socket");
            return 1;
        }
        std::printf("zbsim unit %02d on %s 127.0.0.1:%u\n", unit, mode.c_str(), port);
    }
    std::fflush(stdout);
    while (!done) ::pause();
    sim.stop();
    return 0;
}
