// End to end on the host board: panelapp with the MC-protocol plug-in, its
// PLC line a pseudo-terminal served by the MC-protocol simulator, with a
// project of two screens and a write-device file of one global row
// (no conditions, D200 <- 7). The row writes once after start-up and never
// again; the simulator's D0 (the word area's screen number) changes the
// screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_fb.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "kernel/model.h"
#include "melqsim.h"
#include "scansupport/screen_file.h"
#include "support/programs.h"
#include "support/melq_panelapp.h"
#include "support/test_root.h"
#include "support/wait.h"

namespace {

namespace wsf = screenfile;
constexpr wsf::DevForm kWaForm = PANEL_MODEL == MODEL_QV350 ? wsf::DevForm::seven : wsf::DevForm::eight;
constexpr wsf::PixelForm kWaPixels = PANEL_RGB565 ? wsf::PixelForm::rgb565 : wsf::PixelForm::code64;
constexpr int kWaWaitMs = 60000;
constexpr uint8_t kWaD = 0x37;
constexpr int kWaLeft = 100, kWaTop = 20, kWaWidth = 60, kWaHeight = 30;

// A screen showing one solid bitmap of `colour`.
std::vector<uint8_t> wa_screen(uint16_t number, uint16_t colour) {
    wsf::ScreenFile f(number, kWaForm);
    wsf::BaseArea a;
    a.variants = {wsf::Variant{0, wsf::solid_bitmap(kWaPixels, kWaLeft + model::canvas_margin, kWaWidth, kWaHeight, colour),
                               wsf::Box{kWaLeft, kWaTop + kWaHeight - 1, kWaLeft + kWaWidth - 1, kWaTop}}};
    f.add_base_area(a);
    return f.bytes();
}

// The write-device file: one global row without a name and without
// conditions, action 0x04 D200 <- 7.
std::vector<uint8_t> wa_wrdev_file() {
    wsf::Writer body(kWaForm);
    wsf::Dev d200;
    d200.type = kWaD;
    d200.addr = 200;
    body.fill(6).fill(2).u8(0).u16(1);
    body.u8(0).u8(0).u8(0).u8(0);  // first byte, no name, one byte, global
    body.u8(0).u8(0);              // no conditions
    body.u8(0x04).dev(d200).u16(7);
    wsf::Writer f(kWaForm);
    const uint32_t total = uint32_t(14 + body.size());
    f.u32(total - 4).u32(total - 8).u8(2).u8(0x0C).u32(0).raw(body.bytes());
    return f.bytes();
}

class PanelappWrdev : public MelqPanelapp {
protected:
    void SetUp() override {
        MelqPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", mc_configuration());
        root.write_file("/qv/data/user/02-00-00000001", wa_screen(1, PANEL_RGB565 ? 0xF800 : 0x30));
        root.write_file("/qv/data/user/02-00-00000002", wa_screen(2, PANEL_RGB565 ? 0x07E0 : 0x0C));
        root.write_file("/qv/data/user/02-0C-00000000", wa_wrdev_file());
        // The PLC holds the screen it wants.
        sim.set_word("D*", 0, 1);
    }
    // The screen's picture is on the LCD: red for screen 1, green for 2.
    bool shown(bool red) {
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
        return eventually(
            [&] {
                if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(50)) return false;
                last = std::chrono::steady_clock::now();
                const auto fb = melq_panelapp_read(root.path("/dev/fb0"));
                if (fb.size() < board_fb_bytes(m)) return false;
                const BOARD_RGB c = board_fb_pixel(m, fb.data(), kWaLeft + 1, kWaTop + 1);
                return red ? c.red == 255 && c.green == 0 : c.green == 255 && c.red == 0;
            },
            kWaWaitMs);
    }
};

TEST_F(PanelappWrdev, TheGlobalRowWritesOnceAndThePlcsScreenNumberChangesTheScreen) {
    pid = start_program(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}), root.path("/panelapp.log"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(shown(true)) << log();
    ASSERT_TRUE(eventually([&] { return word_writes("D*000200") >= 1; }, kWaWaitMs)) << log();
    EXPECT_TRUE(eventually([&] { return sim.get_word("D*", 200) == 7; }, kWaWaitMs));

    sim.set_word("D*", 0, 2);
    ASSERT_TRUE(shown(false)) << log();
    // Nothing more was written by the row, before or after the change.
    EXPECT_EQ(word_writes("D*000200"), 1u) << log();
}

}  // namespace
