// panelapp on the host board against the MC-protocol PLC simulator: the
// board's devices below a test root, the simulator on a pseudo-terminal
// linked as the PLC port "/dev/ttymxc0", the shipped MC-protocol plug-in
// as driver file 0; the panel is killed and the simulator closed when the
// test ends. A test adds its configuration and screens in its own SetUp
// after this one (and returns when it skipped or failed).
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/model.h"
#include "config/config_file.h"
#include "melqsim.h"
#include "support/programs.h"
#include "support/test_root.h"

// The whole file (empty when it cannot be read).
inline std::vector<uint8_t> melq_panelapp_read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The machine configuration of these tests: the MC-protocol PLC at station
// 0, the basic-communication word area D0 and bit area D10, start-up screen
// 1 without delay.
inline std::vector<uint8_t> mc_configuration() {
    constexpr uint8_t D = 0x37;  // D, word access
    ConfigFile f;
    f.start();
    head::plc(f, 42);
    f.raw({0, 0, 0, 0});
    f.dev(FileDev{0, 0, 0, D, 0});
    f.dev(FileDev{0, 0, 0, D, 10});
    f.raw({0, 0, 3, 0x81, 0, 1, 1, 2, 0});
    f.raw({0, 0, 3, 0x81, 0, 2, 1, 2, 0});
    head::ether(f);
    head::rest(f, 1, 0);
    f.end();
    return f.finish();
}

class MelqPanelapp : public RootTest {
protected:
    melqsim::Simulator sim{0};
    pid_t pid = -1;

    void SetUp() override {
        if (kOldForm) GTEST_SKIP() << "the MC-protocol plug-in is built for the QV310/QV320 interface";
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        std::string slave;
        // The basic-communication word D0 asks for the start-up screen 1
        // (a test that wants another screen sets it): a PLC left at 0 would
        // send the panel to the screen-not-defined screen.
        sim.set_word("D*", 0, 1);
        ASSERT_GE(sim.open_pty(&slave), 0);
        const std::string node = root.path("/dev/ttymxc0");
        std::filesystem::remove(node);
        std::filesystem::create_symlink(slave, node);
        const auto so = melq_panelapp_read(std::string(PANEL_BUILD_DIR) + "/drivers/new/plcdrv_melq.so.1.0.0");
        ASSERT_FALSE(so.empty());
        root.write_file("/qv/data/system/01-51-00000000", so);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        sim.stop();
    }
    // Whether this fixture's SetUp left the test to go on.
    bool ready() const { return !IsSkipped() && !HasFatalFailure(); }
    // What panelapp wrote (its standard output and error, when started
    // with the log below the root).
    std::string log() {
        const auto b = melq_panelapp_read(root.path("/panelapp.log"));
        return std::string(b.begin(), b.end());
    }
    // How many word writes (batch write, command 1401) the simulator
    // received for `device`, as the request names it ("D*000100").
    size_t word_writes(const std::string& device) const {
        size_t n = 0;
        for (const std::string& r : sim.requests())
            if (r.find("1401") != std::string::npos && r.find(device) != std::string::npos) ++n;
        return n;
    }
#ifdef PANELSIM_PATH
    // panelsim on this root and model; its exit code.
    int panelsim(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--root", root.dir(), "--model", model::name};
        all.insert(all.end(), args.begin(), args.end());
        return run_program(PANELSIM_PATH, all).exit_code();
    }
#endif
};
