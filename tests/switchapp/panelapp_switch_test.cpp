// End to end on the host board: panelapp with the MC-protocol plug-in, its
// PLC line a pseudo-terminal served by the MC-protocol simulator, starts on
// a screen holding one momentary switch on M100 (the sample project's
// switch: LCD x 100-158, y 20-48). A press inside writes M100 <- 1 and its
// release M100 <- 0; a press one pixel outside writes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_adc.h"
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

namespace sf = screenfile;
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr sf::PixelForm kPixels = PANEL_RGB565 ? sf::PixelForm::rgb565 : sf::PixelForm::code64;
constexpr int WAIT_MS = 60000;

// The switch: LCD x 100-159, y 20-49 drawn; it takes presses at x 100-158,
// y 20-48 (its touch area's right and bottom edges are exclusive).
constexpr int kLeft = 100, kTop = 20, kWidth = 60, kHeight = 30;
constexpr uint16_t kRed = PANEL_RGB565 ? 0xF800 : 0x30;
constexpr uint8_t M_BIT = 0x02;
constexpr uint32_t SWITCH_BIT = 100;

std::vector<uint8_t> switch_screen() {
    sf::ScreenFile f(1, kForm);
    sf::DirectoryRow r;
    r.code = 34;
    r.variants = {sf::Variant{0, sf::solid_bitmap(kPixels, kLeft + model::canvas_margin, kWidth, kHeight, kRed), {}}};
    f.add_row(r);
    sf::Dev m;
    m.type = M_BIT;
    m.addr = SWITCH_BIT;
    sf::Part p(34, kForm);
    p.u16(0).u8(2).text("SW").u8(0);                    // one picture
    p.u8(0x02).dev(m);                                  // momentary on M100
    p.u8(0);                                            // no interlock
    p.u8(1).u16(kLeft).u16(kTop).u16(kLeft + kWidth - 1).u16(kTop + kHeight - 1);
    p.u8(0).u8(0).u8(0);                                // no show condition, reverse on touch, beep
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);                                      // security, denial
    p.display_not(0, sf::Box{kLeft, kTop + kHeight - 1, kWidth - 1, kHeight - 1}, 0);
    f.add_part(p.end());
    return f.bytes();
}

class PanelappSwitch : public MelqPanelapp {
protected:
    void SetUp() override {
        MelqPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", mc_configuration());
        root.write_file("/qv/data/user/02-00-00000001", switch_screen());
    }
    // The switch's picture is on the LCD (the screen is shown).
    bool switch_shown() {
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
        return eventually(
            [&] {
                if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(50)) return false;
                last = std::chrono::steady_clock::now();
                const auto fb = melq_panelapp_read(root.path("/dev/fb0"));
                if (fb.size() < board_fb_bytes(m)) return false;
                const BOARD_RGB c = board_fb_pixel(m, fb.data(), kLeft + 1, kTop + 1);
                return c.red == 255 && c.green == 0 && c.blue == 0;
            },
            WAIT_MS);
    }
    // The bit writes to M100 the simulator received, in order ('0' or '1').
    std::string writes() const {
        std::string out;
        for (const std::string& r : sim.requests()) {
            if (r.find("1401") == std::string::npos || r.find("M*000100") == std::string::npos) continue;
            // The data follows the point count; the last two characters
            // before the end are the sum check when one is sent.
            const size_t at = r.find("M*000100") + 8 + 4;
            if (at < r.size()) out.push_back(r[at]);
        }
        return out;
    }
    bool received(const std::string& want) {
        return eventually([&] { return writes() == want; }, WAIT_MS);
    }
    void touch(int x, int y) {
        ASSERT_EQ(panelsim({"touch", std::to_string(x), std::to_string(y)}), 0);
    }
    void release() { ASSERT_EQ(panelsim({"release"}), 0); }
    // Waits until the panel has read the touch again a few times since now:
    // a press or release it has not read yet can be lost when the next one
    // follows at once (a release and a new press between two of its looks
    // read as a finger moved while held).
    void until_read_again() {
        uint32_t from = 0, inits = 0, now = 0;
        ASSERT_TRUE(board_adc_get_counts(&from, &inits));
        ASSERT_TRUE(eventually([&] { return board_adc_get_counts(&now, &inits) && now >= from + 8; }, WAIT_MS))
            << "the panel stopped reading its touch\n" << log();
    }
};

TEST_F(PanelappSwitch, APressInsideWritesOneAndItsReleaseZeroAPressOutsideNothing) {
    pid = start_program(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}), root.path("/panelapp.log"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(switch_shown()) << log();

    touch(kLeft + kWidth - 2, kTop + kHeight - 2);  // the area's last pixel
    ASSERT_TRUE(received("1")) << writes() << "\n" << log();
    // The simulator logs a request before it applies it.
    EXPECT_TRUE(eventually([&] { return sim.get_bit("M*", SWITCH_BIT); }, WAIT_MS));
    release();
    ASSERT_TRUE(received("10")) << writes() << "\n" << log();
    EXPECT_TRUE(eventually([&] { return !sim.get_bit("M*", SWITCH_BIT); }, WAIT_MS));

    // One pixel beyond: nothing; the press after it is written alone.
    touch(kLeft + kWidth - 1, kTop + kHeight - 2);
    until_read_again();
    release();
    until_read_again();
    // The press is awaited before its release: a press and release that
    // both fall between two touch polls of a loaded panel are never seen.
    touch(kLeft, kTop);
    ASSERT_TRUE(received("101")) << writes() << "\n" << log();
    release();
    EXPECT_TRUE(received("1010")) << writes() << "\n" << log();
}

}  // namespace
