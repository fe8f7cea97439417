// zbsim: a ZB PLC simulator to run the panel against by hand.
//   zbsim [--unit N] (--pty | --tcp PORT | --udp PORT) [--set AREA:ADDR=HEX ...] [--control FIFO]
// AREA is one of X Y R L T C D DL F S K 37 RR 22 (DL: the "RD L" area);
// ADDR is a word address (R10 holds the bits R0100-R010F). With --control,
// lines "set AREA:ADDR=HEX" written into the FIFO (made when missing)
// change words while it serves.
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

constexpr const char* usage_text =
    "usage: zbsim [--unit N] (--pty | --tcp PORT | --udp PORT) [--set AREA:ADDR=HEX ...] [--control FIFO]\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// A bad value named, then the usage.
int refuse(const char* what, const std::string& value) {
    std::fprintf(stderr, "zbsim: bad %s '%s'\n", what, value.c_str());
    return usage();
}
// AREA:ADDR=HEX, ADDR decimal or 0x hexadecimal, into the simulator's
// memory; false for anything else.
bool apply_set(zbsim::Simulator* sim, const std::string& s) {
    size_t colon = s.find(':'), eq = colon == std::string::npos ? colon : s.find('=', colon + 1);
    int area = eq == std::string::npos ? -1 : area_of(s.substr(0, colon));
    uint32_t addr = 0, value = 0;
    if (area < 0 || !plcsim::parse_option_number(s.substr(colon + 1, eq - colon - 1), 0, 0xFFFFFFFF, &addr) ||
        !plcsim::parse_option_number(s.substr(eq + 1), 16, 0xFFFF, &value))
        return false;
    sim->set_word(static_cast<zbsim::Area>(area), addr, static_cast<uint16_t>(value));
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    uint32_t unit = 1;
    std::string mode;
    uint32_t port_number = 0;
    std::vector<std::string> sets;
    std::string control;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (a == "--unit" && i + 1 < argc) {
            if (!plcsim::parse_option_number(argv[++i], 10, 99, &unit)) return refuse("unit (0-99)", argv[i]);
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
    zbsim::Simulator sim(static_cast<uint8_t>(unit));
    for (const auto& s : sets)
        if (!apply_set(&sim, s)) return refuse("--set value (AREA:ADDR=HEX, e.g. D:100=1234)", s);
    int control_fd = -1;
    if (!control.empty() && (control_fd = plcsim::open_control_fifo("zbsim", control)) < 0) return 1;
    uint16_t port = static_cast<uint16_t>(port_number);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    if (mode == "pty") {
        std::string path;
        if (sim.open_pty(&path) < 0) {
            std::perror("zbsim: pty");
            return 1;
        }
        std::printf("zbsim unit %02u on %s\n", unit, path.c_str());
    } else {
        int fd = mode == "tcp" ? sim.listen_tcp(&port) : sim.listen_udp(&port);
        if (fd < 0) {
            std::perror("zbsim: socket");
            return 1;
        }
        std::printf("zbsim unit %02u on %s 127.0.0.1:%u\n", unit, mode.c_str(), port);
    }
    std::fflush(stdout);
    plcsim::serve_until_done("zbsim", control_fd, &done, [&](const std::string& v) { return apply_set(&sim, v); },
                             "set AREA:ADDR=HEX");
    sim.stop();
    if (control_fd >= 0) ::close(control_fd);
    return 0;
}
