// End to end: panelapp on the host board with its PLC simulator on a
// pseudo-terminal linked at "/dev/ttymxc0" (the MC-protocol simulator and
// plug-in on QV310/QV320, the ZB ones built for the QV350 interface on
// QV350). The simulator ends: the panel waits for its line instead of
// spinning on it (its CPU time stays within twice its idle figure, what it
// uses while it shows its start-up screen and reads the PLC for it, nothing
// pressed) and keeps the dead terminal, so that its number goes to no
// other program meanwhile. The simulator starts again, first behind the
// same link, then on a new terminal linked at the node anew: each time the
// panel reads its devices again within 5 s.
//
// A program of its own: its measuring windows are real time (25 s in all),
// as what they show is how the port thread behaves in real time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "board/board_serial.h"
#include "hostrun/hostrun_fixture.h"
#include "graphics/font.h"
#include "kernel/model.h"
#include "melqsim.h"
#include "scansupport/screen_file.h"
#include "support/task_threads.h"
#include "support/wait.h"
#include "zbsim.h"

namespace {

namespace fs = std::filesystem;

// The start-up screen of the configurations of the host-run fixture
// (screen 12): one data display of a PLC word (the ZB plug-in's D200 of
// unit 1 on QV350, the MC-protocol plug-in's D100 of station 0 on the
// others), so that the panel reads the PLC all the time.
constexpr uint16_t kValueScreen = 12;
std::vector<uint8_t> value_screen() {
    namespace sf = screenfile;
    constexpr sf::DevForm form = kOldForm ? sf::DevForm::seven : sf::DevForm::eight;
    sf::Dev d;
    d.station = kOldForm ? 1 : 0;
    d.type = kOldForm ? 0x26 : 0x37;  // D, word access
    d.addr = kOldForm ? 200 : 100;
    sf::Part p(33, form);
    p.u16(2).u8(0).u8(0).u8(5).u8(0x00).u8(0).u8(0);       // name none, 5 digits, display only
    p.font(FONT_8X16, 0x00).u8(0).u8(0x80).u8(0x01).u8(0);  // no point, suppressed, US16, no scaling
    p.dev(d).u8(0).rgb({255, 255, 255}).u8(1).rgb({0, 0, 0});
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
    p.u16(100).u16(100);
    sf::ScreenFile f(kValueScreen, form);
    f.add_part(p.end());
    return f.bytes();
}

// The PLC simulator of this model's plug-in, served on a pseudo-terminal.
class Plc {
public:
    virtual ~Plc() = default;
    // Starts serving a new terminal; its slave path, "" when none.
    virtual std::string start() = 0;
    // Ends, as a simulator program that is stopped: its terminal closes.
    virtual void end() = 0;
    virtual size_t requests() const = 0;
};

class MelqPlc : public Plc {
public:
    // The basic-communication word D0 asks for the start-up screen: a PLC
    // left at 0 would send the panel to the screen-not-defined screen, away
    // from the value it is to read.
    MelqPlc() { sim.set_word("D*", 0, kValueScreen); }
    std::string start() override {
        std::string slave;
        return sim.open_pty(&slave) >= 0 ? slave : "";
    }
    void end() override { sim.stop(); }
    size_t requests() const override { return sim.requests().size(); }

private:
    melqsim::Simulator sim{0};
};

class ZbPlc : public Plc {
public:
    // The same in the basic-communication word D100.
    ZbPlc() { sim.set_word(zbsim::DATA_D, 100, kValueScreen); }
    std::string start() override {
        std::string slave;
        return sim.open_pty(&slave) >= 0 ? slave : "";
    }
    void end() override { sim.stop(); }
    size_t requests() const override { return sim.requests().size(); }

private:
    zbsim::Simulator sim{kZbUnit};
};

// CPU time of each thread of a process so far: thread id to name and clock
// ticks.
struct ThreadTime {
    std::string name;
    long ticks = 0;
};
std::map<pid_t, ThreadTime> thread_times(pid_t pid) {
    std::map<pid_t, ThreadTime> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const pid_t tid = static_cast<pid_t>(std::stol(e.path().filename().string()));
        ThreadTime t;
        std::ifstream(e.path() / "comm") >> t.name;
        t.ticks = thread_cpu_ticks(pid, tid);
        if (t.ticks >= 0) out[tid] = t;
    }
    return out;
}

// The process's CPU time over `ms` of real time, in per cent of one CPU,
// with a line for each thread in *report.
double cpu_over(pid_t pid, int ms, std::string* report) {
    const auto before = thread_times(pid);
    const auto t0 = std::chrono::steady_clock::now();
    // Real time on purpose: the figure is what the panel's threads cost
    // over this span of real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const auto after = thread_times(pid);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double per_tick = 100.0 / double(cpu_ticks_per_second()) / secs;
    long all = 0;
    char line[160];
    for (const auto& [tid, t] : after) {
        const auto b = before.find(tid);
        const long used = t.ticks - (b == before.end() ? 0 : b->second.ticks);
        all += used;
        std::snprintf(line, sizeof line, "    %-16s %7d %6.2f %%\n", t.name.c_str(), int(tid), double(used) * per_tick);
        *report += line;
    }
    std::snprintf(line, sizeof line, "    %-16s %7s %6.2f %% over %.1f s\n", "all", "", double(all) * per_tick, secs);
    *report += line;
    return double(all) * per_tick;
}

// Whether the process holds a descriptor on the terminal `slave` (also
// once its other end is gone and the node removed).
bool holds_terminal(pid_t pid, const std::string& slave) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code rc;
        const std::string target = fs::read_symlink(e.path(), rc).string();
        if (target == slave || target == slave + " (deleted)") return true;
    }
    return false;
}

// The processes that hold the other (master) end of the terminal `slave`
// ("/dev/pts/N"), for a failure message: while one does, the line is up.
std::string master_holders(const std::string& slave) {
    const std::string index = slave.substr(slave.rfind('/') + 1);
    std::string out;
    std::error_code ec;
    for (const auto& p : fs::directory_iterator("/proc", ec)) {
        std::error_code fc;
        for (const auto& f : fs::directory_iterator(p.path() / "fdinfo", fc)) {
            std::ifstream in(f.path());
            for (std::string line; std::getline(in, line);)
                if (line == "tty-index:\t" + index) {
                    std::string comm;
                    std::ifstream(p.path() / "comm") >> comm;
                    out += p.path().filename().string() + " (" + comm + ") ";
                }
        }
    }
    return out.empty() ? "none" : out;
}

void relink(const std::string& link, const std::string& target) {
    fs::remove(link);
    fs::create_symlink(target, link);
}

class PlcLineRun : public HostRun {
protected:
    std::unique_ptr<Plc> plc;

    void SetUp() override {
        HostRun::SetUp();
        if (HasFatalFailure()) return;
        if (kOldForm) {
            place_zb_config();
            plc = std::make_unique<ZbPlc>();
        } else {
            place_melq_config();
            plc = std::make_unique<MelqPlc>();
        }
        root.write_file("/qv/data/user/02-00-0000000C", value_screen());
    }
    void TearDown() override {
        HostRun::TearDown();
        if (plc) plc->end();
    }

    // Whether within `ms` the panel has sent the simulator at least `n`
    // more requests and read its answers: talking to the PLC again.
    bool talks(size_t n, int ms) {
        const size_t asked = plc->requests();
        const uint32_t read = board_serial_rx_count("/dev/ttymxc0");
        return eventually(
            [&] { return plc->requests() >= asked + n && board_serial_rx_count("/dev/ttymxc0") > read; }, ms);
    }
};

TEST_F(PlcLineRun, EndedSimulatorIsWaitedOutAndTakenUpAgainBehindTheSameLinkAndAtANewOne) {
    // The node links to the simulator's own link (as a script that keeps
    // the simulator's terminal at one path makes it), which links to the
    // terminal.
    const std::string sim_link = root.dir() + "/plc.pty";
    const std::string first = plc->start();
    ASSERT_FALSE(first.empty());
    relink(sim_link, first);
    link_serial(sim_link);
    start_panel();
    ASSERT_TRUE(wait_step("run mode regular")) << output();
    ASSERT_TRUE(talks(5, 10000)) << output();

    std::string idle_report, gone_report;
    const double idle = cpu_over(pid, 5000, &idle_report);
    std::printf("panel CPU while it talks to the PLC (per thread):\n%s", idle_report.c_str());
    const size_t output_before = output().size();

    // The simulator ends.
    plc->end();
    const double gone = cpu_over(pid, 20000, &gone_report);
    std::printf("panel CPU over 20 s after the PLC simulator ended (per thread):\n%s", gone_report.c_str());
    std::printf("panel output grew by %zu bytes meanwhile\n", output().size() - output_before);
    EXPECT_LE(gone, 2 * idle) << "the panel spins on the dead line\n" << gone_report;
    EXPECT_TRUE(holds_terminal(pid, first)) << "the dead terminal was let go: another program may get its "
                                               "number (now held by "
                                            << master_holders(first) << ") and the node would name it";

    // Started again behind the same link: the node is left as it is.
    const std::string second = plc->start();
    ASSERT_FALSE(second.empty());
    relink(sim_link, second);
    EXPECT_TRUE(talks(3, 5000)) << "not taken up again behind the same link\n" << output();

    // Ended again, and started on a new terminal linked at the node itself.
    plc->end();
    const std::string third = plc->start();
    ASSERT_FALSE(third.empty());
    link_serial(third);
    EXPECT_TRUE(talks(3, 5000)) << "not taken up again at the node linked anew\n" << output();

    const int status = stop_panel(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output();
}

}  // namespace
