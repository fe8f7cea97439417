// panelapp on the host board against the ZB PLC simulator (unit 1): the
// board's devices below a test root, the simulator on a pseudo-terminal
// linked as the PLC port "/dev/ttymxc0", the shipped ZB plug-in of this
// model's interface as driver file 0. The panel's output goes to
// "panel.log" below the root; when a test fails, the log and the last
// requests the simulator took are printed. A test adds its configuration
// and screens in its own SetUp after this one.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "store/mram.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/wait.h"
#include "zbsim.h"

// A device of ZB unit 1 as the configuration file names it: 8-byte form
// {slot 0, index 0, station 1}, 7-byte form {port 0, unit 1}.
inline FileDev zb_unit1(uint8_t type, uint32_t addr) {
    return kOldForm ? FileDev{0, 1, 0, type, addr} : FileDev{0, 0, 1, type, addr};
}

// The machine configuration these tests share up to the histories: ZB
// unit 1 on the PLC port (9600 8O1, 2 retries), the basic-communication
// areas D100 and R20, the tool port, start-up screen 0, no paging, the
// panel's own clock, no hold devices and no recipes. `type_hmx` is the
// panel model code (the portrait variant's turns the screens);
// `show_plc_errors` is the PLC port's display option: 2 shows its
// communication errors in the error box while they last (a moment's
// silence of a starved simulator leaves nothing behind), 1 keeps the code
// shown after recovery, 0 keeps them out of the box; `various_flags` bit 0
// sounds the key and error beeps.
inline void zb_config_head(ConfigFile& f, unsigned type_hmx = model::zef_code, uint8_t show_plc_errors = 2,
                           uint8_t various_flags = 0) {
    f.start();
    head::plc(f, head::kTypePlc, type_hmx);
    f.raw({0, 0, 0, 0});                                       // connection modes: plain units
    f.dev(zb_unit1(0x26, 100)).dev(zb_unit1(0x22, 20));        // basic-communication areas
    f.raw({1, 1, 10, 0x81, 0, 2, 1, show_plc_errors, 0});      // PLC port: unit 1
    f.raw({1, 1, 10, 0x81, 0, 2, 1, 1, 0});                    // tool port
    head::ether(f);
    f.u16(0).u8(0);                                            // start-up screen
    f.u16(0);                                                  // no paging
    f.u8(various_flags).u8(5).u8(0);                           // various settings
    f.u8(1).u8(0);                                             // own clock, no clock output
    f.u8(0).u8(0);                                             // no hold devices
    f.u8(0);                                                   // no recipes
}

class ZbPanelapp : public RootTest {
protected:
    zbsim::Simulator sim{1};
    pid_t pid = -1;

    void SetUp() override {
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        std::string slave;
        ASSERT_GE(sim.open_pty(&slave), 0);
        const std::filesystem::path node = root.path("/dev/ttymxc0");
        std::filesystem::remove(node);
        std::filesystem::create_symlink(slave, node);
        const std::string drv =
            std::string(PANEL_BUILD_DIR) + "/drivers/" + (kOldForm ? "old" : "new") + "/plcdrv_zb.so.1.0.0";
        std::ifstream in(drv, std::ios::binary);
        ASSERT_TRUE(in.good()) << drv;
        root.write_file("/qv/data/system/01-51-00000000", std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    }
    void TearDown() override {
        stop_panel();
        sim.stop();
        if (HasFailure()) {
            // What the panel printed and the last requests it sent.
            std::ifstream log(root.dir() + "/panel.log");
            std::cerr << std::string(std::istreambuf_iterator<char>(log), {}) << std::endl;
            auto r = sim.requests();
            std::cerr << r.size() << " requests" << std::endl;
            for (size_t i = r.size() > 30 ? r.size() - 30 : 0; i < r.size(); ++i) std::cerr << r[i] << std::endl;
        }
    }
    // Whether this fixture's SetUp left the test to go on.
    bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

    pid_t run(const std::string& tool, const std::vector<std::string>& args) {
        return start_program(tool, args, root.dir() + "/panel.log");
    }
#ifdef PANELSIM_PATH
    int panelsim(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--root", root.dir()};
        all.insert(all.end(), args.begin(), args.end());
        return wait_program(run(PANELSIM_PATH, all));
    }
#endif
    // Backup memory as the board holds it, at least `bytes` long.
    std::vector<uint8_t> backup_memory(size_t bytes) {
        std::vector<uint8_t> m = root.read_file("/dev/mtd0");
        m.resize(std::max(m.size(), bytes));
        return m;
    }
    // panelapp on the PLC port 0 (the pseudo-terminal); true once it has
    // completed its start-up (first read cycle done: the first-start mark).
    bool start_panel() {
        pid = run(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}));
        return pid > 0 && eventually(
                              [&] {
                                  const std::vector<uint8_t> m = backup_memory(MRAM_FIRST_STARTUP_POS + 2);
                                  return (m[MRAM_FIRST_STARTUP_POS] | m[MRAM_FIRST_STARTUP_POS + 1] << 8) ==
                                         FIRST_STARTUP_DONE;
                              },
                              60000);
    }
    // The panel starts before it has read the basic-communication areas
    // once; their first answer then counts as a change, and the screen the
    // PLC names in D100 replaces whatever screen a touch has opened
    // meanwhile (on a loaded machine, a login screen a test's first tap
    // opened). Two more reads of D100: the first answer has been taken.
    bool start_panel_and_take_plc_screen() { return start_panel() && reads_of(100, 2); }
    // Waits until the panel has read D`addr` (as the first word of a read)
    // n times more: by then it has acted on what the word held before.
    bool reads_of(uint32_t addr, int n, int ms = 60000) {
        char text[16];
        std::snprintf(text, sizeof text, "RDD%05u", unsigned(addr));
        auto count = [&] {
            const std::vector<std::string> r = sim.requests();
            return std::count_if(r.begin(), r.end(),
                                 [&](const std::string& s) { return s.find(text) != std::string::npos; });
        };
        const auto from = count();
        return eventually([&] { return count() >= from + n; }, ms);
    }
    void stop_panel() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};
