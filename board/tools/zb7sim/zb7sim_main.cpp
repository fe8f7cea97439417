// zb7sim: a ZB7 PLC simulator to run the panel against by hand.
//   zb7sim [--station N] (--pty | --tcp PORT | --udp PORT) [--set BANK:CODE:ADDR=HEX ...] [--control FIFO]
// BANK is G, L and three digits, or U and two digits; CODE a data code of
// the protocol (WX WY WR WL WS WI WO LD DT SD UM TS TE CS CE IX). With
// --control, lines "set BANK:CODE:ADDR=HEX" written into the FIFO (made
// when missing) change values while it serves; a line "late MS SECONDS"
// makes it answer MS milliseconds late for SECONDS seconds.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "sim_main.h"
#include "zb7sim.h"

namespace {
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

const plcsim::ToolMain tool(
    "zb7sim",
    "usage: zb7sim [--station N] (--pty | --tcp PORT | --udp PORT) [--set BANK:CODE:ADDR=HEX ...] [--control FIFO]\n");
}  // namespace

int main(int argc, char** argv) {
    uint32_t station = 1;
    std::string mode;
    uint32_t port_number = 0;
    std::vector<std::string> sets;
    std::string control;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        int status = 0;
        if (a == "--help") {
            return tool.help();
        } else if (a == "--station" && i + 1 < argc) {
            if (!plcsim::parse_option_number(argv[++i], 10, 999, &station) || station < 1)
                return tool.refuse("station (1-999)", argv[i]);
        } else if (int taken = tool.take_transport(argc, argv, &i, &mode, &port_number, &status); taken != 0) {
            if (taken < 0) return status;
        } else if (a == "--set" && i + 1 < argc) {
            sets.push_back(argv[++i]);
        } else if (a == "--control" && i + 1 < argc) {
            control = argv[++i];
        } else {
            return tool.usage();
        }
    }
    if (mode.empty()) return tool.usage();
    zb7sim::Simulator sim(static_cast<int>(station));
    for (const auto& s : sets)
        if (!apply_set(&sim, s)) return tool.refuse("--set value (BANK:CODE:ADDR=HEX, e.g. G:DT:100=1234)", s);
    int control_fd = -1;
    if (!control.empty() && (control_fd = plcsim::open_control_fifo("zb7sim", control)) < 0) return 1;
    plcsim::catch_stop_signals();
    char who[32];
    std::snprintf(who, sizeof who, "zb7sim station %03u", station);
    if (!tool.serve(sim, mode, port_number, who)) return 1;
    std::fflush(stdout);
    plcsim::serve_until_stop("zb7sim", control_fd, [&](const std::string& v) { return apply_set(&sim, v); },
                             "set BANK:CODE:ADDR=HEX", {},
                             [&](int delay_ms, int for_ms) { sim.answer_late(delay_ms, for_ms); });
    sim.stop();
    if (control_fd >= 0) ::close(control_fd);
    return 0;
}
