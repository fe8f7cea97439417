// The end-to-end link fixture: two panelapp processes, each on its own root
// folder, and the ZB PLC simulator share one two-wire line through the line
// hub. Each panel runs the ZB link driver with the link area at D500.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/tools/zbsim/zbsim.h"
#include "config/config_file.h"
#include "kernel/model.h"
#include "line_hub.h"
#include "support/emulated.h"
#include "support/programs.h"
#include "support/test_root.h"

namespace linktest {

inline constexpr uint32_t LINK_AREA = 500;   // D500-D507
inline constexpr uint8_t ZB_LINK_MODEL = 7;  // the configuration number of the ZB link driver

// The machine configuration of a link member: the ZB link driver on the
// serial port, PLC unit 1, the link area at D500. The PLC's answer, the
// token's answer and the silence on the link are waited for 3 s (5 s under
// the target's emulator), not the shortest second a real line could take:
// a panel of a loaded machine that stalls past such a time-out ends up
// beside another that took it for gone, both sending at once, or hands the
// line to the PC tool's next frame, which then gets the late answer.
inline std::vector<uint8_t> link_config() {
    const uint8_t wait_s = std::string_view(PANEL_TEST_EMULATOR).empty() ? 3 : 5;
    ConfigFile f;
    f.start();
    head::plc(f, ZB_LINK_MODEL);
    f.raw({0x10, 0xAA, 0x11, 0xBB});
    f.dev({0, 0, 0, 0x26, 100});
    f.dev({0, 0, 0, 0x22, 200});
    f.raw({0, 1, 10, 0x81, 0, 2, wait_s, 2, 0});  // src, dst unit 1, speed, wait, retries, answer wait, display, through
    f.raw({3, 4, 7, 0x82, 6, 1, 2, 1, 8});
    head::ether(f);
    head::rest(f);
    std::vector<uint8_t> net = {0x01, 0, 0, 0, 0, 0, /*token*/ wait_s, /*wakeup*/ 1, /*non-com*/ wait_s};
    const auto dev = dev_bytes({0, 0, 0, 0x26, LINK_AREA});
    net.insert(net.end(), dev.begin(), dev.end());
    net.push_back(0);  // no cycle measurement
    const auto cyc = dev_bytes({0, 0, 0, 0xA0, 0});
    net.insert(net.end(), cyc.begin(), cyc.end());
    net.push_back(0);  // no waiting notice
    f.section(9, net).end();
    return f.finish();
}

// The block check of a link message: exclusive-or of its characters.
inline std::string bcc(const std::string& s) {
    unsigned x = 0;
    for (unsigned char c : s) x ^= c;
    char d[3];
    std::snprintf(d, sizeof(d), "%02X", x & 0xFF);
    return d;
}

// The unit-number file with the panel's link unit.
inline std::vector<uint8_t> unit_file(uint8_t unit) {
    std::vector<uint8_t> b(61, 0);
    auto be32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    be32(0, 61 - 4);
    be32(4, 61 - 8);
    b[8] = 2;
    be32(10, 0xEE21);
    be32(41, 16);
    b[46] = 0xEE;
    b[47] = 0x21;
    b[55] = 1;  // version 256
    b[60] = unit;
    return b;
}

struct Panel {
    std::unique_ptr<TestRoot> root;
    int end = -1;
    pid_t pid = -1;
};

class LinkLine : public ::testing::Test {
protected:
    void TearDown() override {
        for (Panel& p : panels) stop(p);
        hub.stop();
        sim.stop();
    }

    void prepare(Panel& p, uint8_t unit) {
        p.root = std::make_unique<TestRoot>();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        p.root->write_file("/qv/data/user/02-04-00000000", link_config());
        p.root->write_file("/qv/data/user/02-00-0000EE21", unit_file(unit));
        std::ifstream drv(std::string(PANEL_BUILD_DIR) + "/drivers/new/plcdrv_zb_link.so.1.0.0", std::ios::binary);
        std::vector<uint8_t> so((std::istreambuf_iterator<char>(drv)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(so.empty());
        p.root->write_file("/qv/data/system/01-51-00000000", so);
        const std::string line = hub.create_end(&p.end);
        ASSERT_FALSE(line.empty());
        const std::string node = p.root->path("/dev/ttymxc0");
        std::filesystem::remove(node);
        std::filesystem::create_symlink(line, node);
    }

    // `extra`: further panelapp options.
    void start(Panel& p, const std::vector<std::string>& extra = {}) {
        const std::string app = std::string(PANEL_BUILD_DIR) + "/" + PANEL_MODEL_NAME + "/panelapp";
        const std::string log = p.root->path("/panelapp.log");
        const std::string dir = p.root->dir();
        p.pid = fork();
        if (p.pid == 0) {
            std::freopen(log.c_str(), "w", stderr);
            std::freopen(log.c_str(), "a", stdout);
            std::vector<std::string> options = panelapp_args(dir, {"--trace-startup"});
            options.insert(options.end(), extra.begin(), extra.end());
            std::vector<std::string> args = emulated_command(app, options);
            std::vector<char*> argv = argv_of(args);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }

    static void stop(Panel& p) {
        if (p.pid <= 0) return;
        kill(p.pid, SIGKILL);
        waitpid(p.pid, nullptr, 0);
        p.pid = -1;
    }

    // Waits (at most 60 s) until every text is in what the end wrote since
    // the last forget.
    bool wait_for(std::initializer_list<std::pair<int, std::string>> wanted) {
        for (int i = 0; i < 600; ++i) {
            bool all = true;
            for (const auto& [end, text] : wanted) all = all && hub.written_by(end).find(text) != std::string::npos;
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The link members' bits (of `mask`) in the simulator's member word, once
    // they read `want` or after 30 s. A starved machine can let a time-out pass
    // now and then; the members come back on the next token.
    uint16_t members_once(uint16_t mask, uint16_t want) {
        uint16_t w = sim.get_word(zbsim::DATA_D, LINK_AREA + 2) & mask;
        for (int i = 0; i < 300 && w != want; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            w = sim.get_word(zbsim::DATA_D, LINK_AREA + 2) & mask;
        }
        return w;
    }

    std::string logs() {
        std::string s;
        for (Panel& p : panels) {
            if (!p.root) continue;
            std::ifstream in(p.root->path("/panelapp.log"));
            s += "---- " + p.root->dir() + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
        }
        // Ends: the panels in their order, then the PLC.
        const std::string line = hub.timeline();
        return s + "---- the line since the last forget:\n" + line.substr(0, 12000) + "\n";
    }

    // The panels' transceivers do not hear their own sending: a panel that
    // heard its own token or answer would take it for traffic between other
    // panels and give the link up.
    LineHub hub{false};
    zbsim::Simulator sim{1};
    Panel panels[2];
};

}  // namespace linktest
