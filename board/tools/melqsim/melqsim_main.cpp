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

constexpr const char* usage_text = "usage: melqsim [--station N] [--set CODE:NUMBER=HEX ...]\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// A bad value named, then the usage.
int refuse(const char* what, const std::string& value) {
    std::fprintf(stderr, "melqsim: bad %s '%s'\n", what, value.c_str());
    return usage();
}
}  // namespace

int main(int argc, char** argv) {
    uint32_t station = 0;
    std::vector<std::string> sets;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (a == "--station" && i + 1 < argc) {
            if (!plcsim::parse_option_number(argv[++i], 10, 255, &station)) return refuse("station (0-255)", argv[i]);
        } else if (a == "--set" && i + 1 < argc) {
            sets.push_back(argv[++i]);
        } else {
            return usage();
        }
    }
    melqsim::Simulator sim(static_cast<uint8_t>(station));
    for (const auto& s : sets) {
        // CODE:NUMBER=HEX, CODE two characters, NUMBER decimal or 0x hexadecimal.
        size_t colon = s.find(':'), eq = colon == std::string::npos ? colon : s.find('=', colon + 1);
        uint32_t number = 0, value = 0;
        if (colon != 2 || eq == std::string::npos ||
            !plcsim::parse_option_number(s.substr(3, eq - 3), 0, 0xFFFFFF, &number) ||
            !plcsim::parse_option_number(s.substr(eq + 1), 16, 0xFFFF, &value))
            return refuse("--set value (CODE:NUMBER=HEX, e.g. D*:100=1234)", s);
        sim.set_word(s.substr(0, 2), number, static_cast<uint16_t>(value));
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::string path;
    if (sim.open_pty(&path) < 0) {
        std::perror("melqsim: pty");
        return 1;
    }
    std::printf("melqsim station %u on %s (8 data bits, odd parity)\n", station, path.c_str());
    std::fflush(stdout);
    while (!done) ::pause();
    sim.stop();
    return 0;
}
