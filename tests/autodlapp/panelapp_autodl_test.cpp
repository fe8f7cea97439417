// End to end: a card with "AUTO_DL.txt" put into a running panelapp (host:
// panelsim card insert). The system-menu file holds the automatic
// download's confirmation screen 0xE01B (green, bound to its wake-up 0x1011;
// the left half of the LCD its OK key 0x1155, the right half its escape
// 0x1154) and the transfer screen 0xE01C (red, bound to the copy wake-up
// 0x1012 on the copy block at system-menu word 90).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "board/board_fb.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "kernel/model.h"
#include "scansupport/bound_switch.h"
#include "scansupport/menu_file.h"
#include "scansupport/screen_file.h"
#include "store/mram.h"
#include "support/fb_golden.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "support/zb_program_file.h"

namespace {

namespace sf = screenfile;
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr int WAIT_MS = 60000;
constexpr const char* FTP_FLAG = "/usr/local/ftp_transfer_prohibited_flg.dat";
// The system screens as the menu file stores them (0x2000 lower).
constexpr uint16_t CONFIRM = 0x001B;
constexpr uint16_t COPYING = 0x001C;

// A 64-colour model takes its 6-bit colour code (red 0x30, green 0x0C,
// blue 0x03) in the blue field.
constexpr sf::Rgb kGreen = PANEL_RGB565 ? sf::Rgb{0, 63, 0} : sf::Rgb{0, 0, 0x0C};
constexpr sf::Rgb kRed = PANEL_RGB565 ? sf::Rgb{31, 0, 0} : sf::Rgb{0, 0, 0x30};

std::vector<uint8_t> configuration(uint8_t type_hmx = model::zef_code) {
    ConfigFile f;
    zb_config_head(f, type_hmx);
    f.u32(0).u8(0);  // no alarm history
    f.u32(0).u8(0);  // no line history
    f.end();
    return f.finish();
}

std::vector<uint8_t> system_screen(uint16_t number, const sf::Rgb& colour, const std::string& wakeup,
                                   const std::vector<sf::Bytes>& switches) {
    sf::ScreenFile f(number, kForm);
    f.location = 1;
    f.attribute.back_color = colour;
    f.attribute.pattern = 10;
    f.attribute.name = binding(wakeup);
    for (const sf::Bytes& sw : switches) f.add_part(sw);
    return f.bytes();
}

std::vector<uint8_t> menu_file() {
    const int half = model::lcd_width / 2;
    std::vector<uint8_t> menu = sf::minimal_menu_file();
    for (const auto& s : {system_screen(CONFIRM, kGreen, "AURF1011",
                                        {bound_switch(kForm, 0, "AUOK1155", 0, half - 1),
                                         bound_switch(kForm, 1, "AUES1154", half, model::lcd_width - 1)}),
                          system_screen(COPYING, kRed, "AUCP1012 AF,90", {})})
        menu.insert(menu.end(), s.begin(), s.end());
    return menu;
}

class PanelappAutoDl : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", configuration());
        root.write_file("/qv/data/user/02-00-00000000", sf::ScreenFile(0, kForm).bytes());
        root.write_file("/qv/menu/horizontal.menu", menu_file());
        std::filesystem::create_directories(root.path("/usr/local"));
        // An empty slot: the card goes in while the panel runs.
        ASSERT_TRUE(board_card_create(false));
    }
    BOARD_RGB lcd(int x, int y) {
        const std::vector<uint8_t> fb = read_fb_file(root.path("/dev/fb0"));
        const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
        if (fb.size() < board_fb_bytes(m)) return BOARD_RGB{1, 2, 3};
        return board_fb_pixel(m, fb.data(), x, y);
    }
    bool shows_confirmation() {
        const BOARD_RGB c = lcd(model::lcd_width / 2, model::lcd_height / 2);
        return c.red == 0 && c.green == 0xFF && c.blue == 0;
    }
    bool shows_transfer() {
        const BOARD_RGB c = lcd(model::lcd_width / 2, model::lcd_height / 2);
        return c.red == 0xFF && c.green == 0 && c.blue == 0;
    }
    // A press at (x, y) until `done` shows its effect, then the release.
    bool press(int x, int y, const std::function<bool()>& done) {
        if (panelsim({"--model", model::name, "touch", std::to_string(x), std::to_string(y)}) != 0) return false;
        const bool ok = eventually(done, WAIT_MS);
        return panelsim({"--model", model::name, "release"}) == 0 && ok;
    }
    // The panel process ended by itself with status 0 (a restart).
    bool restarted() {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid) return false;
        pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    uint16_t first_startup_mark() {
        const std::vector<uint8_t> m = backup_memory(MRAM_FIRST_STARTUP_POS + 2);
        return uint16_t(m[MRAM_FIRST_STARTUP_POS] | m[MRAM_FIRST_STARTUP_POS + 1] << 8);
    }
};

TEST_F(PanelappAutoDl, AnInsertedCardOffersItsScreensAndOkStartsTheCopy) {
    if (!ready()) return;
    root.write_text("/mnt/card/AUTO_DL.txt", " ;QV_SCR = 1 \r\n");
    root.write_file("/mnt/card/qv_data/PROJ/02-04-00000000", configuration());
    root.write_file("/mnt/card/qv_data/PROJ/02-00-00000000", sf::ScreenFile(0, kForm).bytes());
    ASSERT_TRUE(start_panel());
    EXPECT_FALSE(shows_confirmation());
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    ASSERT_TRUE(eventually([&] { return shows_confirmation(); }, WAIT_MS));
    // QV310 and QV320 keep FTP transfers off until the restart.
    EXPECT_EQ(root.exists(FTP_FLAG), PANEL_MODEL != MODEL_QV350);
    // OK: the transfer screen; the next start initialises as after a new
    // project.
    ASSERT_TRUE(press(10, model::lcd_height / 2, [&] { return shows_transfer() || restarted(); }));
    EXPECT_EQ(first_startup_mark(), FIRST_STARTUP_CLEAR);
}

TEST_F(PanelappAutoDl, EscapeOnTheDownloadQuestionRestartsThePanel) {
    if (!ready()) return;
    root.write_text("/mnt/card/AUTO_DL.txt", ";AUTO_DL=1\n;PRO_RUN=1\n");
    root.write_file("/mnt/card/plc_data/PROG1.zb", zbfile::ZbProgram{}.bytes());
    ASSERT_TRUE(start_panel());
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    ASSERT_TRUE(eventually([&] { return shows_confirmation(); }, WAIT_MS));
    ASSERT_TRUE(press(model::lcd_width - 10, model::lcd_height / 2, [&] { return restarted(); }));
    // The PLC was not touched: it still runs.
    EXPECT_TRUE(sim.run_mode());
}

TEST_F(PanelappAutoDl, ACardWithTwoProgramsShowsTheTargetError) {
    if (!ready()) return;
    root.write_text("/mnt/card/AUTO_DL.txt", ";AUTO_DL=1\n");
    root.write_file("/mnt/card/plc_data/A.zb", zbfile::ZbProgram{}.bytes());
    root.write_file("/mnt/card/plc_data/B.zb", zbfile::ZbProgram{}.bytes());
    ASSERT_TRUE(start_panel());
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    ASSERT_TRUE(eventually([&] { return shows_confirmation(); }, WAIT_MS));
    // Either key ends the sequence after a start-up error.
    ASSERT_TRUE(press(10, model::lcd_height / 2, [&] { return restarted(); }));
}

}  // namespace
