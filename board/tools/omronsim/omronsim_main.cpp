// omronsim: an OMRON CS/CJ/CP style PLC simulator to run the panel against
// by hand, on a pseudo-terminal (7 data bits, even parity).
//   omronsim [--unit N] [--set AREA:ADDR=HEX ...] [--control FIFO]
// AREA is one of CIO WR HR AR DM EM TIM CNT TIMF CNTF TK LR IR or EM0-EM24;
// ADDR is a word address, decimal, or hexadecimal with 0x. With --control,
// lines "set AREA:ADDR=HEX" written into the FIFO (made when missing)
// change words while it serves; a line "late MS SECONDS" makes it answer
// MS milliseconds late for SECONDS seconds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "omronsim.h"
#include "sim_main.h"

namespace {

int area_of(const std::string& s) {
    static const char* names[] = {"CIO", "WR", "HR", "AR", "DM", "EM", "TIM", "CNT", "TIMF", "CNTF", "TK", "LR", "IR"};
    for (int i = 0; i < omronsim::EM_BANK0; ++i)
        if (s == names[i]) return i;
    if (s.size() > 2 && s.compare(0, 2, "EM") == 0) {
        int bank = std::atoi(s.c_str() + 2);
        if (bank >= 0 && bank <= 24 && s.find_first_not_of("0123456789", 2) == std::string::npos) return omronsim::em_bank(bank);
    }
    return -1;
}

// AREA:ADDR=HEX, ADDR decimal or 0x hexadecimal, into the simulator's
// memory; false for anything else.
bool apply_set(omronsim::Simulator* sim, const std::string& s) {
    size_t colon = s.find(':'), eq = colon == std::string::npos ? colon : s.find('=', colon + 1);
    int area = eq == std::string::npos ? -1 : area_of(s.substr(0, colon));
    uint32_t addr = 0, value = 0;
    if (area < 0 || !plcsim::parse_option_number(s.substr(colon + 1, eq - colon - 1), 0, 0xFFFFFFFF, &addr) ||
        !plcsim::parse_option_number(s.substr(eq + 1), 16, 0xFFFFFFFF, &value))
        return false;
    sim->set_word(static_cast<omronsim::Area>(area), addr, value);
    return true;
}

const plcsim::ToolMain tool("omronsim", "usage: omronsim [--unit N] [--set AREA:ADDR=HEX ...] [--control FIFO]\n");
}  // namespace

int main(int argc, char** argv) {
    uint32_t unit = 0;
    std::vector<std::string> sets;
    std::string control;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            return tool.help();
        } else if (a == "--unit" && i + 1 < argc) {
            if (!plcsim::parse_option_number(argv[++i], 10, 99, &unit)) return tool.refuse("unit (0-99)", argv[i]);
        } else if (a == "--set" && i + 1 < argc) {
            sets.push_back(argv[++i]);
        } else if (a == "--control" && i + 1 < argc) {
            control = argv[++i];
        } else {
            return tool.usage();
        }
    }
    omronsim::Simulator sim(static_cast<uint8_t>(unit));
    for (const auto& s : sets)
        if (!apply_set(&sim, s)) return tool.refuse("--set value (AREA:ADDR=HEX, e.g. DM:100=1234)", s);
    int control_fd = -1;
    if (!control.empty() && (control_fd = plcsim::open_control_fifo("omronsim", control)) < 0) return 1;
    plcsim::catch_stop_signals();
    char who[32];
    std::snprintf(who, sizeof who, "omronsim unit %02u", unit);
    if (!tool.serve_pty(sim, who, " (7 data bits, even parity)")) return 1;
    std::fflush(stdout);
    plcsim::serve_until_stop("omronsim", control_fd, [&](const std::string& v) { return apply_set(&sim, v); },
                             "set AREA:ADDR=HEX", {},
                             [&](int delay_ms, int for_ms) { sim.answer_late(delay_ms, for_ms); });
    sim.stop();
    if (control_fd >= 0) ::close(control_fd);
    return 0;
}
