// The sample project live, as ./scripts/panel runs it: the generated files
// in a root made by mkroot, the MC-protocol plug-in as driver file 0, the
// melqsim program on the PLC line (D0 = 1, D100 = 1234), panelapp, and
// panelsim's touches. The LCD frame memory shows the title, the lamp, the
// switch, the value and their labels; the switch writes M100, the lamp follows it, and device
// changes given through melqsim's control FIFO show on the LCD. Then the
// whole panel at once: a touch, PC-tool requests on both ends of the tool
// port and a card put in and pulled while the PLC line runs (the thread
// stage runs it with every thread of panelapp under the race detector).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_fb.h"
#include "board/board_models.h"
#include "graphics/font.h"
#include "kernel/model.h"
#include "board/board_net.h"
#include "sample_project.h"
#include "sample_screen.h"
#include "support/fb_golden.h"
#include "support/pctool_client.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/touch_tap.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
constexpr int WAIT_MS = 60000;

using sample_screen::read_text;

using sample_screen::area;
using sample_screen::Colour;
using sample_screen::shows_text;

class SampleRun : public ::testing::Test {
protected:
    TestRoot root;
    std::string sample_dir;
    pid_t panel = -1;
    pid_t sim = -1;

    void SetUp() override {
        if (PANEL_MODEL == MODEL_QV350) GTEST_SKIP() << "the MC-protocol plug-in is built for the QV310/QV320 interface";
        sample_dir = root.dir() + "-sample";
        ASSERT_NO_FATAL_FAILURE(sample_screen::make_sample_root(root, sample_dir));
        fs::copy_file(std::string(PANEL_BUILD_DIR) + "/drivers/new/plcdrv_melq.so.1.0.0",
                      root.path("/qv/data/system/01-51-00000000"), fs::copy_options::overwrite_existing);
    }
    void TearDown() override { sample_screen::end_sample_run({&panel, &sim}, sample_dir); }

    std::string sim_log() const { return read_text(root.path("/melqsim.log")); }
    std::string panel_log() const { return read_text(root.path("/panelapp.log")); }

    // melqsim as ./scripts/panel starts it; links the serial node to the
    // terminal it prints.
    void start_simulator() {
        sim = start_program(MELQSIM_PATH,
                            {"--set", "D*:0=1", "--set", "D*:100=4D2", "--set", "M*:0=0", "--set", "M*:16=0",
                             "--set", "M*:32=0", "--set", "M*:100=0", "--control", root.path("/melqsim.ctl")},
                            root.path("/melqsim.log"));
        ASSERT_GT(sim, 0);
        std::string pts;
        ASSERT_TRUE(eventually([&] { return !(pts = simulator_pty(sim_log())).empty(); }, WAIT_MS))
            << sim_log();
        fs::create_symlink(pts, root.path("/dev/ttymxc0"));
    }
    void start_panel(const std::vector<std::string>& extra = {}) {
        panel = start_program(std::string(PANEL_BUILD_DIR) + "/" + PANEL_MODEL_NAME + "/panelapp",
                              panelapp_args(root.dir(), extra), root.path("/panelapp.log"));
        ASSERT_GT(panel, 0);
    }
    void control(const std::string& line) {
        std::ofstream fifo(root.path("/melqsim.ctl"));
        fifo << line << "\n";
    }
    int panelsim(const std::vector<std::string>& words) { return sample_screen::panelsim(root, words); }
    std::vector<uint8_t> frame() const { return sample_screen::frame(root); }
    // Looks at the frame memory every 50 ms until `shown` holds.
    template <class F>
    bool until(F shown) {
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        return eventually(
            [&] {
                if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(50)) return false;
                last = std::chrono::steady_clock::now();
                return shown(frame());
            },
            WAIT_MS);
    }
    bool lamp_is(Colour c) {
        return until([&](const std::vector<uint8_t>& fb) { return area(fb, 20, 20, 59, 59) == c; });
    }
    // The writes of M100 melqsim printed, in order ("1", "0").
    std::string m100_writes() const {
        std::istringstream in(sim_log());
        std::string line, out;
        while (std::getline(in, line))
            if (line.rfind("write M*100 1: ", 0) == 0) out += line.substr(15);
        return out;
    }
    bool writes_are(const std::string& want) {
        return eventually([&] { return m100_writes() == want; }, WAIT_MS);
    }
    void tap(int x, int y) { ASSERT_TRUE(tap_lcd(panel, x, y, 300)) << "the panel did not take the tap at " << x << ", " << y; }
};

TEST_F(SampleRun, TheScreenShowsTheSwitchWritesM100AndTheLampAndValueFollowThePlc) {
    ASSERT_NO_FATAL_FAILURE(start_simulator());
    ASSERT_NO_FATAL_FAILURE(start_panel());

    // Screen 1: the title "Sample screen (MC)" at the top left, the lamp
    // grey, the switch blue, " 1234" at (200, 59), the labels below them
    // (their tops at y 64, each centred under its part), on black; all of
    // it in one look at the LCD.
    const int right = model::lcd_width - 1, bottom = model::lcd_height - 1;  // 639 x 239, QV310 479 x 191
    const auto area_is = [](const char* what, int x0, int y0, int x1, int y1, Colour c) {
        return FbCheck{what, [=](const std::vector<uint8_t>& fb) { return area(fb, x0, y0, x1, y1) == c; }};
    };
    const auto text_is = [](const char* text, int x, int text_bottom) {
        return FbCheck{text, [=](const std::vector<uint8_t>& fb) { return shows_text(fb, text, x, text_bottom); }};
    };
    ASSERT_TRUE(fb_holds(root.path("/dev/fb0"),
                         {text_is("Sample screen (MC)", 20, 16),
                          area_is("the lamp grey", 20, 20, 59, 59, Colour::grey),
                          area_is("the switch blue", 100, 20, 159, 49, Colour::blue),
                          text_is(" 1234", 200, 59),
                          text_is("Lamp M100", 4, 79),
                          text_is("Switch", 106, 79),
                          text_is("D100", 204, 79),
                          area_is("black above the title", 0, 0, right, 0, Colour::black),
                          area_is("black right of the title", 164, 0, right, 19, Colour::black),
                          area_is("black between the title and the parts", 0, 17, right, 19, Colour::black),
                          area_is("black left of the lamp", 0, 0, 19, 63, Colour::black),
                          area_is("black between lamp and switch", 60, 20, 99, 63, Colour::black),
                          area_is("black below the switch", 100, 50, 199, 63, Colour::black),
                          area_is("black left of the labels", 0, 64, 3, 79, Colour::black),
                          area_is("black between the lamp's and the switch's label", 76, 64, 105, 79, Colour::black),
                          area_is("black between the switch's and the value's label", 154, 64, 203, 79, Colour::black),
                          area_is("black below the labels", 0, 80, right, bottom, Colour::black),
                          area_is("black right of the value", 240, 0, right, bottom, Colour::black)},
                         WAIT_MS))
        << panel_log() << sim_log();

    // Inside the touch area: M100 <- 1 while pressed, the lamp turns green
    // after the next read; the release writes M100 <- 0.
    ASSERT_EQ(panelsim({"touch", "122", "32"}), 0);
    ASSERT_TRUE(writes_are("1")) << sim_log() << panel_log();
    EXPECT_TRUE(lamp_is(Colour::green)) << panel_log();
    ASSERT_EQ(panelsim({"release"}), 0);
    ASSERT_TRUE(writes_are("10")) << sim_log();
    EXPECT_TRUE(lamp_is(Colour::grey));

    // Just outside (canvas x 108..166, y 28..56 is LCD x 100..158, y
    // 20..48): nothing is written; the press inside after them is the next
    // write.
    ASSERT_NO_FATAL_FAILURE(tap(159, 32));
    ASSERT_NO_FATAL_FAILURE(tap(122, 49));
    ASSERT_NO_FATAL_FAILURE(tap(158, 48));
    EXPECT_TRUE(writes_are("1010")) << sim_log();

    // The PLC on its own: M100 = 1 lights the lamp, D100 = 42 shows "   42".
    control("set M*:100=1");
    EXPECT_TRUE(lamp_is(Colour::green)) << sim_log();
    control("set D*:100=2A");
    EXPECT_TRUE(until([](const std::vector<uint8_t>& f) { return shows_text(f, "   42", 200, 59); })) << sim_log();
    control("set M*:100=0");
    EXPECT_TRUE(lamp_is(Colour::grey));
}

// The panel's threads all at work for a few seconds: the PLC line (port
// thread and port timer), the touch sampler, both receive threads of the
// tool port, the card watch and the line-graph thread, beside the main
// loop. Everything is answered, and panelapp ends with status 0 (a build
// with the race detector ends with another status after a report).
TEST_F(SampleRun, TheWholePanelServesATouchThePcToolAndACardAtOnce) {
    const int usb_fd = board_pty_attach("/dev/g_vorn");
    ASSERT_GE(usb_fd, 0);
    ASSERT_NO_FATAL_FAILURE(start_simulator());
    ASSERT_NO_FATAL_FAILURE(start_panel());
    ASSERT_TRUE(lamp_is(Colour::grey)) << panel_log() << sim_log();
    pctool::Link usb(usb_fd, true);
    const uint16_t port = tool_port_of(root.dir());
    ASSERT_NE(port, 0) << panel_log();
    pctool::Link tcp = pctool::Link::tcp(port);
    ASSERT_TRUE(tcp.valid());

    // Status (command 18) on both ends, and the card as the panel sees it
    // (command 33, item 1: 1 item, 1 byte, 1 present).
    auto status = [&](pctool::Link& link, uint16_t block) {
        auto a = link.exchange(pctool::request(18, block));
        return a && a->cmd == 18 && a->code == 0 && a->block == block && a->bcc_ok;
    };
    auto card_seen = [&](pctool::Link& link) {
        auto a = link.exchange(pctool::request(33, 1, {1}));
        return a && a->code == 0 && a->data.size() == 4 && a->data[3] == 1;
    };
    // The panel takes the card in with a millisecond's "Reading SD card"
    // message, which swallows a press or a release that comes while it
    // shows: the switch is pressed before the card goes in (it stays held
    // through everything that follows) and let go once the message is over.
    control("set D*:100=7");
    ASSERT_EQ(panelsim({"touch", "122", "32"}), 0);
    EXPECT_TRUE(writes_are("1")) << sim_log();
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    for (uint16_t block = 1; block <= 10; ++block) {
        EXPECT_TRUE(status(usb, block)) << "USB " << block;
        EXPECT_TRUE(status(tcp, uint16_t(0x100 + block))) << "TCP " << block;
    }
    EXPECT_TRUE(lamp_is(Colour::green));
    EXPECT_TRUE(eventually([&] { return card_seen(tcp); }, WAIT_MS)) << panel_log();
    // The message came up at the latest in the pass after the one that saw
    // the card; it goes at the first pass after its millisecond, which
    // passes on the panel's real clock. Two more answers follow such passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(status(tcp, 0x1F0));
    EXPECT_TRUE(status(tcp, 0x1F1));
    ASSERT_EQ(panelsim({"release"}), 0);
    ASSERT_EQ(panelsim({"card", "remove"}), 0);
    EXPECT_TRUE(eventually([&] { return !card_seen(usb); }, WAIT_MS)) << panel_log();
    EXPECT_TRUE(writes_are("10")) << sim_log();
    EXPECT_TRUE(until([](const std::vector<uint8_t>& f) { return shows_text(f, "    7", 200, 59); }));
    EXPECT_TRUE(status(tcp, 0x200));

    kill(panel, SIGTERM);
    int wstatus = 0;
    ASSERT_EQ(waitpid(panel, &wstatus, 0), panel);
    panel = -1;
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "status " << wstatus << "\n" << panel_log();
}

}  // namespace
