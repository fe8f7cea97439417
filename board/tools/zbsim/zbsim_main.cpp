// zbsim: a ZB PLC simulator to run the panel against by hand.
//   zbsim [--unit N] (--pty | --tcp PORT | --udp PORT) [--set AREA:ADDR=HEX ...]
//         [--plc-type HEX] [--password KIND:TEXT] [--program FILE] [--prog] [--control FIFO]
// AREA is one of X Y R L T C D DL F S K 37 RR 22 (DL: the "RD L" area);
// ADDR is a word address (R10 holds the bits R0100-R010F). With --control,
// lines "set AREA:ADDR=HEX" written into the FIFO (made when missing)
// change words while it serves. Every change of the PLC's mode (RUN, PROG)
// and of its password lock is printed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim_main.h"
#include "zbsim.h"

namespace {

int area_of(const std::string& s) {
    static const char* names[] = {"X", "Y", "R", "L", "T", "C", "D", "DL", "F", "S", "K", "37", "RR", "22"};
    for (int i = 0; i < zbsim::AREA_COUNT; ++i)
        if (s == names[i]) return i;
    return -1;
}

constexpr const char* usage_text =
    "usage: zbsim [--unit N] (--pty | --tcp PORT | --udp PORT) [--set AREA:ADDR=HEX ...]\n"
    "             [--plc-type HEX] [--password KIND:TEXT] [--program FILE] [--prog]\n"
    "             [--control FIFO]\n"
    "  --set AREA:ADDR=HEX   a device's value before the first request (AREA one of\n"
    "                        X Y R L T C D DL F S K 37 RR 22; ADDR decimal or 0x...)\n"
    "  --plc-type HEX        the PLC's type code in its status answer (for example 47,\n"
    "                        or B0 for a PLC with 32-character passwords); the PLC runs\n"
    "                        and its RUN/PROG mode may be changed from outside\n"
    "  --password KIND:TEXT  the program is locked with a password: KIND 4 (TEXT four\n"
    "                        digits), 8 (up to 8 characters) or 32 (up to 32 characters;\n"
    "                        a PLC type B0 or B1); shorter texts end in blanks\n"
    "  --program FILE        program memory (area 0) read from FILE at start when it\n"
    "                        exists, and written to FILE each time a download changes it\n"
    "  --prog                the PLC starts in PROG mode (RUN without it)\n"
    "  --control FIFO        lines \"set AREA:ADDR=HEX\" written into FIFO (made when\n"
    "                        missing) change words while it serves; a line \"late MS\n"
    "                        SECONDS\" makes it answer MS ms late for SECONDS seconds\n"
    "Every change of the program memory, of the password lock and of the PLC's mode\n"
    "(\"mode RUN\", \"mode PROG\") is printed as a line.\n";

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

const plcsim::ToolMain tool("zbsim", usage_text);

// KIND:TEXT of --password; false when it does not read so.
bool parse_password(const std::string& s, uint8_t* kind, std::string* text) {
    const size_t colon = s.find(':');
    if (colon == std::string::npos) return false;
    const std::string k = s.substr(0, colon);
    std::string t = s.substr(colon + 1);
    if (t.empty()) return false;
    if (k == "4") {
        if (t.size() != 4 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        *kind = 4;
    } else if (k == "8" || k == "32") {
        const size_t n = k == "8" ? 8 : 32;
        if (t.size() > n) return false;
        t.resize(n, ' ');
        *kind = k == "8" ? 8 : 0x32;
    } else {
        return false;
    }
    *text = t;
    return true;
}

bool read_file(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Written beside and renamed, so that a reader never sees half a program.
    const std::string work = path + ".work";
    {
        std::ofstream out(work, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    return std::rename(work.c_str(), path.c_str()) == 0;
}

// The status answer of a PLC of this type in RUN whose mode may be changed
// from outside (characters from position 12: the type at 14, the mode at
// 20; the rest of a plain PLC).
std::string status_of_type(uint8_t type) {
    char b[80];
    std::snprintf(b, sizeof b, "00%02X00%02X%02X%02X%02X%04X%04X%02X%1X%04X%04X%04X%1X%02X%08X%04X", type, 0x21, 0x81,
                  0, 0, 0, 0x5101, 0, 1, 0, 0x40, 0xABC, 1, 0, 0u, 0x200);
    return b;
}
}  // namespace

int main(int argc, char** argv) {
    uint32_t unit = 1;
    std::string mode;
    uint32_t port_number = 0;
    std::vector<std::string> sets;
    std::string control;
    long plc_type = -1;
    uint8_t pass_kind = 0;
    std::string pass_text;
    std::string program_file;
    bool start_in_prog = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        int status = 0;
        if (a == "--help") {
            return tool.help();
        } else if (a == "--unit" && i + 1 < argc) {
            if (!plcsim::parse_option_number(argv[++i], 10, 99, &unit)) return tool.refuse("unit (0-99)", argv[i]);
        } else if (int taken = tool.take_transport(argc, argv, &i, &mode, &port_number, &status); taken != 0) {
            if (taken < 0) return status;
        } else if (a == "--set" && i + 1 < argc) {
            sets.push_back(argv[++i]);
        } else if (a == "--control" && i + 1 < argc) {
            control = argv[++i];
        } else if (a == "--plc-type" && i + 1 < argc) {
            uint32_t t = 0;
            if (!plcsim::parse_option_number(argv[++i], 16, 0xFF, &t)) return tool.refuse("PLC type (00-FF)", argv[i]);
            plc_type = t;
        } else if (a == "--password" && i + 1 < argc) {
            if (!parse_password(argv[++i], &pass_kind, &pass_text))
                return tool.refuse("password (4:DDDD, 8:TEXT or 32:TEXT)", argv[i]);
        } else if (a == "--program" && i + 1 < argc) {
            program_file = argv[++i];
            if (program_file.empty()) return tool.refuse("program file", program_file);
        } else if (a == "--prog") {
            start_in_prog = true;
        } else {
            return tool.usage();
        }
    }
    if (mode.empty()) return tool.usage();
    zbsim::Simulator sim(static_cast<uint8_t>(unit));
    for (const auto& s : sets)
        if (!apply_set(&sim, s)) return tool.refuse("--set value (AREA:ADDR=HEX, e.g. D:100=1234)", s);
    int control_fd = -1;
    if (!control.empty() && (control_fd = plcsim::open_control_fifo("zbsim", control)) < 0) return 1;
    if (plc_type >= 0) {
        sim.set_ext_status(status_of_type(static_cast<uint8_t>(plc_type)));
        sim.set_remote_mode(true);
    }
    if (pass_kind != 0) sim.set_password(pass_kind, pass_text, true);
    if (start_in_prog) sim.set_run_mode(false);
    std::vector<uint8_t> program;
    if (!program_file.empty() && read_file(program_file, &program)) sim.set_program(0, program);
    plcsim::catch_stop_signals();
    char who[32];
    std::snprintf(who, sizeof who, "zbsim unit %02u", unit);
    if (!tool.serve(sim, mode, port_number, who)) return 1;
    std::fflush(stdout);
    // Every change of the lock is printed, also an unlock and a lock that
    // fall between two looks: each change turns the state over.
    bool locked = sim.password_locked();
    uint32_t lock_changes = sim.password_lock_changes();
    bool run = sim.run_mode();
    std::printf("mode %s\n", run ? "RUN" : "PROG");
    const auto report_changes = [&] {
        if (sim.run_mode() != run) {
            run = !run;
            std::printf("mode %s\n", run ? "RUN" : "PROG");
        }
        for (const uint32_t now = sim.password_lock_changes(); lock_changes != now; ++lock_changes) {
            locked = !locked;
            std::printf("password %s\n", locked ? "locked" : "unlocked");
        }
        const std::vector<uint8_t> now_program = sim.program(0);
        if (now_program != program) {
            program = now_program;
            if (!program_file.empty() && !write_file(program_file, program))
                std::fprintf(stderr, "zbsim: cannot write %s\n", program_file.c_str());
            std::printf("program area 0: %zu bytes\n", program.size());
        }
        std::fflush(stdout);
    };
    plcsim::serve_until_stop("zbsim", control_fd, [&](const std::string& v) { return apply_set(&sim, v); },
                             "set AREA:ADDR=HEX", report_changes,
                             [&](int delay_ms, int for_ms) { sim.answer_late(delay_ms, for_ms); });
    sim.stop();
    if (control_fd >= 0) ::close(control_fd);
    return 0;
}
