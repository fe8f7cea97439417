// melqsim: a MELSEC Q compatible PLC simulator to run the panel against by
// hand, on a pseudo-terminal.
//   melqsim [--station N] [--set CODE:NUMBER=HEX ...] [--control FIFO]
// CODE is a two-character device code ("D*", "W*", "M*", ...); NUMBER is
// decimal, or hexadecimal with 0x; a bit device takes 16 bits from NUMBER.
// Every write request the panel sends is printed as one line ("write
// M*100 1: 1"). With --control, lines "set CODE:NUMBER=HEX" written into
// the FIFO (made when missing) change devices while it runs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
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

// The control FIFO: made when nothing is at the path; anything else there
// (a file, a link) is refused, so the simulator reads only its own FIFO.
// Opened read-write, so that it never sees the end of input when a writer
// goes. Returns the descriptor or -1 (message printed).
int open_control(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "melqsim: cannot make the control FIFO %s: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        std::fprintf(stderr, "melqsim: %s is not a FIFO\n", path.c_str());
        return -1;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) std::fprintf(stderr, "melqsim: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return fd;
}

// Takes the whole lines of the control input; a line that is too long is
// dropped.
void read_control(int fd, std::string* pending, melqsim::Simulator* sim) {
    constexpr size_t CONTROL_LINE_MAX = 256;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) pending->append(buf, size_t(n));
    size_t nl;
    while ((nl = pending->find('\n')) != std::string::npos) {
        std::string line = pending->substr(0, nl);
        pending->erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.size() <= CONTROL_LINE_MAX && line.rfind("set ", 0) == 0 && apply_set(sim, line.substr(4)))
            std::printf("%s\n", line.c_str());
        else
            std::fprintf(stderr, "melqsim: control line not taken (set CODE:NUMBER=HEX): %.80s\n", line.c_str());
    }
    if (pending->size() > CONTROL_LINE_MAX) pending->clear();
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
    if (!control.empty() && (control_fd = open_control(control)) < 0) return 1;
    plcsim::catch_stop_signals();
    char who[32];
    std::snprintf(who, sizeof who, "melqsim station %u", station);
    if (!tool.serve_pty(sim, who, " (8 data bits, odd parity)")) return 1;
    std::string pending;
    while (!plcsim::stop_asked()) {
        if (control_fd < 0) {
            ::pause();
            continue;
        }
        pollfd p{control_fd, POLLIN, 0};
        if (::poll(&p, 1, -1) > 0) read_control(control_fd, &pending, &sim);
    }
    sim.stop();
    if (control_fd >= 0) ::close(control_fd);
    return 0;
}
