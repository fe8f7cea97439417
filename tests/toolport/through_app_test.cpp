// Through mode end to end: panelapp on the host board with the ZB driver on
// its PLC port, the ZB PLC simulator on the other end of that pseudo-
// terminal, and the PC tool's end of the USB pty. A ZANTOCOL frame from the
// tool must reach the simulator as it was sent, and the simulator's answer
// must come back as it was sent.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_net.h"
#include "config/config_file.h"
#include "kernel/model.h"
#include "scansupport/screen_file.h"
#include "store/mram.h"
#include "support/pctool_client.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/zb_panelapp.h"
#include "support/wait.h"
#include "zbsim.h"

namespace {

FileDev plc_dev(uint8_t type, uint32_t addr) {
    return kOldForm ? FileDev{0, 1, 0, type, addr} : FileDev{0, 0, 1, type, addr};
}

// A ZB PLC (unit 1) on the serial port; no parts, no histories.
std::vector<uint8_t> project_config() {
    ConfigFile f;
    f.start();
    head::plc(f);
    f.raw({0, 0, 0, 0});
    f.dev(plc_dev(0x26, 100)).dev(plc_dev(0x22, 20));
    f.raw({1, 1, 10, 0x81, 0, 2, 1, 1, 0});  // PLC port: unit 1
    f.raw({1, 1, 10, 0x81, 0, 2, 1, 1, 0});  // tool port
    head::ether(f);
    head::rest(f, 0, 0);
    f.end();
    return f.finish();
}

// A ZANTOCOL request to unit 1: '%', unit, '#', command, block check, CR.
std::string zantocol(const std::string& body) { return pctool::zantocol("%01#" + body); }

class ThroughApp : public ZbPanelapp {
protected:
    int usb_fd = -1;

    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", project_config());
        constexpr auto form = kOldForm ? screenfile::DevForm::seven : screenfile::DevForm::eight;
        root.write_file("/qv/data/user/02-00-00000000", screenfile::ScreenFile(0, form).bytes());
        usb_fd = board_pty_attach("/dev/g_vorn");
        ASSERT_GE(usb_fd, 0);
        // Until the panel opens its end the pty reports a hang-up that a
        // blocking read would wait out.
        ASSERT_EQ(fcntl(usb_fd, F_SETFL, fcntl(usb_fd, F_GETFL) | O_NONBLOCK), 0);
    }
    void TearDown() override {
        if (usb_fd >= 0) close(usb_fd);
        ZbPanelapp::TearDown();
    }
    void start_panel() {
        pid = start_program(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}), root.dir() + "/panel.log");
        ASSERT_GT(pid, 0);
        // Started up: the first read cycle is done (the first-start mark in
        // backup memory).
        ASSERT_TRUE(eventually(
            [&] {
                const std::vector<uint8_t> m = root.read_file("/dev/mtd0");
                return m.size() > MRAM_FIRST_STARTUP_POS + 1 &&
                       (m[MRAM_FIRST_STARTUP_POS] | m[MRAM_FIRST_STARTUP_POS + 1] << 8) == FIRST_STARTUP_DONE;
            },
            60000));
    }
    // Sends a frame on the tool port and collects what comes back up to a
    // CR within `ms`.
    std::string through(const std::string& frame, int ms) { return pctool::Link(usb_fd).through(frame, ms); }
    bool sim_saw(const std::string& request) {
        for (const std::string& r : sim.requests())
            if (r == request) return true;
        return false;
    }
};

TEST_F(ThroughApp, AZantocolFrameReachesThePlcAndItsAnswerComesBackUnchanged) {
    sim.set_word(zbsim::DATA_D, 500, 0x1234);
    sim.set_word(zbsim::DATA_D, 501, 0xBEEF);
    const std::string request = zantocol("RDD0050000501");
    // The simulator's own answer to that request, from a second one with
    // the same memory.
    zbsim::Simulator reference{1};
    reference.set_word(zbsim::DATA_D, 500, 0x1234);
    reference.set_word(zbsim::DATA_D, 501, 0xBEEF);
    const std::string expected = reference.handle(request);
    ASSERT_FALSE(expected.empty());

    start_panel();
    // A frame the panel drops goes unanswered: the tool repeats it.
    std::string answer;
    ASSERT_TRUE(eventually(
        [&] {
            answer = through(request, 1000);
            return !answer.empty();
        },
        60000));
    EXPECT_EQ(answer, expected);
    EXPECT_TRUE(sim_saw(request));

    // Again, with the panel's cyclic reads going on around it.
    sim.set_word(zbsim::DATA_D, 500, 0x0042);
    reference.set_word(zbsim::DATA_D, 500, 0x0042);
    EXPECT_EQ(through(request, 12000), reference.handle(request));
}
}  // namespace
