// zb7sim: a ZB7 PLC simulator to run the panel against by hand.
//   zb7sim [--station N] (--pty | --tcp PORT | --udp PORT) [--set BANK:CODE:ADDR=HEX ...] [--control FIFO]
// BANK is G, L and three digits, or U and two digits; CODE a data code of
// the protocol (WX WY WR WL WS WI WO LD DT SD UM TS TE CS CE IX). With
// --control, lines "set BANK:CODE:ADDR=HEX" written into the FIFO (made
// when missing) change values while it serves.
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

constexpr const char* usage_text =
    "usage: zb7sim [--station N] (--pty | --tcp PORT | --udp PORT) [--set BANK:CODE:ADDR=HEX ...] [--control FIFO]\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// A bad value named, then the usage.
int refuse(const char* what, const std::string& value) {
    std::fprintf(stderr, "zb7sim: bad %s '%s'\n", what, value.c_str());
    return usage();
}
// BANK:CODE:ADDR=HEX, ADDR decimal, into the simulator's memory; false
// for anything else.
bool apply_set(zb7sim::Simulator* sim, const std::string& s) {
    size_t c1 = s.find(':'), c2 = c1 == std::string::npos ? c1 : s.find(':', c1 + 1);
    size_t eq = c2 == std::string::npos ? c2 : s.find('=', c2 + 1);
    uint32_t addr = 0, value = 0;
    int bits = eq == std::string::npos ? 0 : zb7sim::value_bits(s.substr(0, c1), s.substr(c1 + 1, c2 - c1 - 1));
    if (bits == 0 || !plcsim::parse_option_number(s.substr(c2 + 1, eq - c2 - 1), 10, 0xFFFFFFFF, &addr) ||
        !plcsim::parse_option_number(s.substr(eq + 1), 16, bits == 32 ? 0xFFFFFFFF : 0xFFFF, &value))
        return false;
    sim->set_value(s.substr(0, c1), s.substr(c1 + 1, c2 - c1 - 1), addr, value);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    uint32_t station = 1;
    std::string mode;
    uint32_t port_number = 0;
    std::vector<std::string> sets;
    std::string control;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (a == "--station" && i + 1 < argc) {
            if (!plcsim::parse_option_number(argv[++i], 10, 999, &station) || station < 1)
                return refuse("station (1-999)", argv[i]);
        } else if (a == "--pty") {
            mode = "pty";
        } else if ((a == "--tcp" || a == "--udp") && i + 1 < argc) {
            mode = a.substr(2);
            if (!plcsim::parse_option_number(argv[++i], 10, 65535, &port_number)) return refuse("port (0-65535)", argv[i]);
        } else if (a == "--set" && i + 1 < argc) {
            sets.push_back(argv[++i]);
        } else if (a == "--control" && i + 1 < argc) {
            control = argv[++i];
        } else {
            return usage();
        }
    }
    if (mode.empty()) return usage();
    zb7sim::Simulator sim(static_cast<int>(station));
    for (const auto& s : sets)
        if (!apply_set(&sim, s)) return refuse("--set value (BANK:CODE:ADDR=HEX, e.g. G:DT:100=1234)", s);
    int control_fd = -1;
    if (!control.empty() && (control_fd = plcsim::open_control_fifo("zb7sim", control)) < 0) return 1;
    uint16_t port = static_cast<uint16_t>(port_number);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    if (mode == "pty") {
        std::string path;
        if (sim.open_pty(&path) < 0) {
            std::perror("zb7sim: pty");
            return 1;
        }
        std::printf("zb7sim station %03u on %s\n", station, path.c_str());
    } else {
        int fd = mode == "tcp" ? sim.listen_tcp(&port) : sim.listen_udp(&port);
        if (fd < 0) {
            std::perror("zb7sim: socket");
            return 1;
        }
        std::printf("zb7sim station %03u on %s 127.0.0.1:%u\n", station, mode.c_str(), port);
    }
    std::fflush(stdout);
    plcsim::serve_until_done("zb7sim", control_fd, &done, [&](const std::string& v) { return apply_set(&sim, v); },
                             "set BANK:CODE:ADDR=HEX");
    sim.stop();
    if (control_fd >= 0) ::close(control_fd);
    return 0;
}
