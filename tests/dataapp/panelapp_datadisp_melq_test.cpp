// A data display end to end with the MC-protocol plug-in: panelapp on the
// host board, its PLC line a pseudo-terminal served by the MC-protocol
// simulator. Screen 1 holds a 5-digit US16 display of D100 with zero
// suppression, white 8x16 text on black with its bottom-left pixel at LCD
// (100, 59): D100 = 1234 shows " 1234"; after the simulator sets D100 = 42
// it shows "   42" (the golden pictures of golden/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "kernel/model.h"
#include "melqsim.h"
#include "scansupport/screen_file.h"
#include "support/fb_golden.h"
#include "support/melq_panelapp.h"
#include "support/programs.h"

namespace {

namespace mf = screenfile;
constexpr mf::DevForm kMcForm = PANEL_MODEL == MODEL_QV350 ? mf::DevForm::seven : mf::DevForm::eight;
constexpr int kMcWaitMs = 60000;
constexpr uint8_t kMcD = 0x37;  // D, word access
constexpr uint32_t kMcValue = 100;
constexpr int kMcX = 100, kMcBottom = 59;
constexpr mf::Rgb kMcWhite = PANEL_RGB565 ? mf::Rgb{31, 63, 31} : mf::Rgb{0, 0, 0x3F};

std::vector<uint8_t> mc_screen() {
    mf::Dev d;
    d.type = kMcD;
    d.addr = kMcValue;
    mf::Part p(33, kMcForm);
    p.u16(0).u8(0).u8(0).u8(5).u8(0).u8(0).u8(0);  // 5 digits, display only
    p.font(0x01, 0).u8(0).u8(0x80).u8(0x01).u8(0);   // no point, zero suppression, US16, no scaling
    p.dev(d).u8(0).rgb(kMcWhite).u8(1).rgb({0, 0, 0});
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
    p.u16(kMcX).u16(kMcBottom);
    mf::ScreenFile f(1, kMcForm);
    f.attribute.back_color = {0, 0, 0};
    f.add_part(p.end());
    return f.bytes();
}

class PanelappDataDisplayMc : public MelqPanelapp {
protected:
    void SetUp() override {
        MelqPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", mc_configuration());
        root.write_file("/qv/data/user/02-00-00000001", mc_screen());
        sim.set_word("D*", 0, 1);
        sim.set_word("D*", kMcValue, 1234);
    }
    // The display shows the golden picture `name` (the same on every model).
    ::testing::AssertionResult shows(const std::string& name) {
        FbGolden g;
        static_cast<TextGolden<uint32_t>&>(g) = read_text_golden<uint32_t>(
            std::string(PANEL_SOURCE_DIR) + "/tests/dataapp/golden/" + name + ".txt");
        g.left = kMcX;
        g.top = kMcBottom - 15;
        return fb_shows(root.path("/dev/fb0"), g, name, kMcWaitMs);
    }
};

TEST_F(PanelappDataDisplayMc, D100IsShownAndRedrawnWhenItChanges) {
    if (!ready()) return;
    pid = start_program(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}), root.path("/panelapp.log"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(shows("us16_1234")) << log();
    sim.set_word("D*", kMcValue, 42);
    EXPECT_TRUE(shows("us16_42")) << log();
}

}  // namespace
