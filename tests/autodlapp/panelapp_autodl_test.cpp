// End to end: a card with "AUTO_DL.txt" put into a running panelapp (host:
// panelsim card insert). The system-menu file holds the automatic
// download's confirmation screen 0xE01B (green, bound to its wake-up 0x1011;
// the left half of the LCD its OK key 0x1155, the right half its escape
// 0x1154) and the transfer screen 0xE01C (red, bound to the copy wake-up
// 0x1012 on the copy block at system-menu word 90).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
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
#include "support/zb_ext_status.h"
#include "support/zb_panelapp.h"
#include "support/zb_program_file.h"
#include "sdcard/sd_screen_copy.h"
#include "support/held_backup.h"

namespace {

namespace sf = screenfile;
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr int WAIT_MS = 60000;
constexpr const char* FTP_FLAG = "/usr/local/ftp_transfer_prohibited_flg.dat";
constexpr sf::PixelForm kPixels = PANEL_RGB565 ? sf::PixelForm::rgb565 : sf::PixelForm::code64;
// The system screens as the menu file stores them (0x2000 lower).
constexpr uint16_t CONFIRM = 0x001B;
constexpr uint16_t COPYING = 0x001C;

// A 64-colour model takes its 6-bit colour code (red 0x30, green 0x0C,
// blue 0x03) in the blue field.
constexpr sf::Rgb kGreen = PANEL_RGB565 ? sf::Rgb{0, 63, 0} : sf::Rgb{0, 0, 0x0C};
constexpr sf::Rgb kRed = PANEL_RGB565 ? sf::Rgb{31, 0, 0} : sf::Rgb{0, 0, 0x30};
constexpr sf::Rgb kBlue = PANEL_RGB565 ? sf::Rgb{0, 0, 31} : sf::Rgb{0, 0, 0x03};
constexpr sf::Rgb kYellow = PANEL_RGB565 ? sf::Rgb{31, 63, 0} : sf::Rgb{0, 0, 0x3C};
constexpr sf::Rgb kMagenta = PANEL_RGB565 ? sf::Rgb{31, 0, 31} : sf::Rgb{0, 0, 0x33};
// The PLC's extended status: a ZB of type 0x47 in RUN whose mode may be
// changed from outside (bit 7).
constexpr uint8_t PLC_TYPE = 0x47;
constexpr uint8_t RUN_REMOTE = 0x81;

// The configuration: a card put in opens the SD menu (when it carries no
// automatic download).
std::vector<uint8_t> configuration(uint8_t type_hmx = model::zef_code) {
    ConfigFile f;
    zb_config_head(f, type_hmx);
    f.u32(0).u8(0);        // no alarm history
    f.u32(0).u8(0);        // no line history
    f.section(3, {0, 1});  // SD: data in the panel, the SD menu on insertion
    f.end();
    return f.finish();
}

// System-menu words (device type 0xAF): the copy block's progress 90, its
// maximum 91 and its work message 92.
sf::Dev menu_word(uint32_t addr) {
    sf::Dev d;
    d.type = 0xAF;
    d.addr = addr;
    return d;
}

// The transfer screen's work message: a lamp showing one of 16 pictures by
// the value of word 92, in the top-left corner. The copy goes on once the
// message it wrote has been drawn.
constexpr uint16_t MESSAGES = 16;
constexpr int MSG_W = 16, MSG_H = 8;
sf::Bytes message_lamp() {
    sf::Part p(32, kForm);
    p.u16(0).u8(4).text("MESG").u8(0).u8(0x03);  // by a word's value, directly
    p.u16(MESSAGES).dev(menu_word(92)).u8(0);
    p.u8(0);                                      // no show condition
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);                                // security level, unused
    p.display_direct(0, sf::Box{0, MSG_H - 1, MSG_W - 1, MSG_H - 1}, std::vector<uint32_t>(MESSAGES, 0));
    return p.end();
}

// The transfer screen's progress: a bar graph of word 90 up to word 91 along
// the bottom-left edge. The automatic download finishes once it shows 100 %.
sf::Bytes progress_bar() {
    sf::Part p(37, kForm);
    p.u16(0).u8(2).text("BG").u8(0).u8(0).dev(menu_word(90)).u8(0x01);
    p.u8(0).dev(menu_word(91));  // maximum: word 91
    p.u8(8).u16(0);              // minimum: 0
    p.u8(0).u8(3).rgb({1, 1, 1}).rgb({2, 2, 2}).rgb({3, 3, 3});
    p.reverse_normal(0).reverse_condition(0, sf::Condition{});
    p.u8(0);                     // no value text
    p.u8(0).u8(0).u8(0);         // security, unused, no frame
    p.box(sf::Box{0, model::lcd_height - 1, 40, 8});
    return p.end();
}

std::vector<uint8_t> system_screen(uint16_t number, const sf::Rgb& colour, const std::string& wakeup,
                                   const std::vector<sf::Bytes>& switches, bool pictures = false) {
    sf::ScreenFile f(number, kForm);
    if (pictures) {
        for (uint16_t i = 0; i < MESSAGES; ++i) {
            sf::DirectoryRow r;
            r.code = 32;
            r.number = i;
            r.variants = {sf::Variant{0, sf::solid_bitmap(kPixels, model::canvas_margin, MSG_W, MSG_H, 0), {}}};
            f.add_row(r);
        }
    }
    f.location = 1;
    f.attribute.back_color = colour;
    f.attribute.pattern = 10;
    f.attribute.name = binding(wakeup);
    for (const sf::Bytes& sw : switches) f.add_part(sw);
    return f.bytes();
}

// The SD menu's two top screens (yellow), shown when a card put in opens it.
constexpr uint16_t SD_MENU_ZB = 0x0006, SD_MENU = 0x001A;

std::vector<uint8_t> menu_file() {
    const int half = model::lcd_width / 2;
    std::vector<uint8_t> menu = sf::minimal_menu_file();
    for (const auto& s : {system_screen(CONFIRM, kGreen, "AURF1011",
                                        {bound_switch(kForm, 0, "AUOK1155", 0, half - 1),
                                         bound_switch(kForm, 1, "AUES1154", half, model::lcd_width - 1)}),
                          system_screen(COPYING, kRed, "AUCP1012 AF,90", {message_lamp(), progress_bar()}, true),
                          system_screen(SD_MENU_ZB, kYellow, "SDMN100B", {}),
                          system_screen(SD_MENU, kYellow, "SDMN100B", {})})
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
    bool shows(const BOARD_RGB& want) {
        const BOARD_RGB c = lcd(model::lcd_width / 2, model::lcd_height / 2);
        return c.red == want.red && c.green == want.green && c.blue == want.blue;
    }
    bool shows_sd_menu() { return shows(BOARD_RGB{0xFF, 0xFF, 0}); }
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
    // A PLC that takes the automatic download: its mode may be changed
    // from outside.
    void plc_takes_downloads() {
        sim.set_ext_status(api_status_text(PLC_TYPE, RUN_REMOTE));
        sim.set_remote_mode(true);
    }
    // A project folder on the card whose start-up screen is blue, with
    // this panel's configuration and the ZB driver the panel runs (the copy
    // replaces the panel's system data too).
    void put_card_project(const std::string& folder) {
        const std::string dir = "/mnt/card/qv_data/" + folder + "/";
        sf::ScreenFile zero(0, kForm);
        zero.attribute.back_color = kBlue;
        zero.attribute.pattern = 10;
        root.write_file(dir + "02-04-00000000", configuration());
        root.write_file(dir + "02-00-00000000", zero.bytes());
        root.write_file(dir + "01-51-00000000", card_driver());
    }
    // The panel's driver as a card folder holds it: behind the 14-byte data
    // head (whole length - 4 and valid length - 8, big-endian; location 1,
    // file code 0x51, number 0).
    std::vector<uint8_t> card_driver() {
        const std::vector<uint8_t> so = root.read_file("/qv/data/system/01-51-00000000");
        std::vector<uint8_t> f;
        for (const uint32_t v : {uint32_t(so.size() - 4), uint32_t(so.size() - 8)})
            for (int shift = 24; shift >= 0; shift -= 8) f.push_back(uint8_t(v >> shift));
        f.insert(f.end(), {0x01, 0x51, 0, 0, 0, 0});
        f.insert(f.end(), so.begin(), so.end());
        return f;
    }
    // The program the card carries: the system registers and one program
    // area of 3000 bytes.
    zbfile::ZbProgram put_card_program(const std::string& name) {
        zbfile::ZbProgram p;
        p.programs = {zbfile::pattern(3000, 2)};
        root.write_file("/mnt/card/plc_data/" + name + ".zb", p.bytes());
        return p;
    }
    // The PLC's program memory holds the file's image: a 32-byte head, the
    // 992 bytes of system registers, then the program.
    bool plc_holds(const zbfile::ZbProgram& p) {
        const std::vector<uint8_t> image = sim.program(0);
        if (image.size() != 32 + p.sysreg.size() + p.programs[0].size()) return false;
        return std::equal(p.sysreg.begin(), p.sysreg.end(), image.begin() + 32) &&
               std::equal(p.programs[0].begin(), p.programs[0].end(), image.begin() + 32 + long(p.sysreg.size()));
    }
    // panelapp started again, as the board's supervisor does after each
    // exit (a start that puts a splash picture back ends in one more
    // restart): true once it has come up.
    // The first-start mark alone does not tell it when the start before
    // left it set: the panel has also read its PLC since.
    bool start_again() {
        auto reads = [&] {
            const std::vector<std::string> r = sim.requests();
            return std::count_if(r.begin(), r.end(),
                                 [](const std::string& s) { return s.find("RDD00100") != std::string::npos; });
        };
        for (int i = 0; i < 3; ++i) {
            const auto before = reads();
            pid = run(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}));
            bool exited = false;
            const bool done = eventually(
                [&] {
                    exited = restarted();
                    return exited || (first_startup_mark() == FIRST_STARTUP_DONE && reads() > before);
                },
                WAIT_MS);
            if (done && !exited) return true;
        }
        return false;
    }
    // The panel's two data folders.
    std::map<std::string, std::vector<uint8_t>> panel_files() {
        std::map<std::string, std::vector<uint8_t>> t;
        for (const char* sub : {"/qv/data/user", "/qv/data/system"})
            for (const auto& e : std::filesystem::directory_iterator(root.path(sub)))
                if (e.is_regular_file()) t[std::string(sub) + "/" + e.path().filename().string()] =
                    root.read_file(std::string(sub) + "/" + e.path().filename().string());
        return t;
    }
    uint16_t first_startup_mark() {
        const std::vector<uint8_t> m = backup_memory(MRAM_FIRST_STARTUP_POS + 2);
        return uint16_t(m[MRAM_FIRST_STARTUP_POS] | m[MRAM_FIRST_STARTUP_POS + 1] << 8);
    }
    // With the panel stopped: the held bytes get the pattern, the run
    // counts as started before (no first start pending).
    void put_held_pattern() {
        std::vector<uint8_t> m = backup_memory(MRAM_HISTORY_POS + MRAM_HISTORY_SIZE);
        put_held_backup_pattern(m);
        m[MRAM_FIRST_STARTUP_POS] = uint8_t(FIRST_STARTUP_DONE & 0xFF);
        m[MRAM_FIRST_STARTUP_POS + 1] = uint8_t(FIRST_STARTUP_DONE >> 8);
        root.write_file("/dev/mtd0", m);
    }
    size_t held_changed() { return held_backup_changed(backup_memory(MRAM_HISTORY_POS + MRAM_HISTORY_SIZE)); }
    size_t held_not_zero() { return held_backup_not_zero(backup_memory(MRAM_HISTORY_POS + MRAM_HISTORY_SIZE)); }
    bool logged(const std::string& text) {
        const std::vector<uint8_t> log = root.read_file("/panel.log");
        return std::string(log.begin(), log.end()).find(text) != std::string::npos;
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
    // OK: the transfer screen; once the copy has switched to the card's
    // project the next start initialises as after a new project.
    ASSERT_TRUE(press(10, model::lcd_height / 2, [&] { return shows_transfer() || restarted(); }));
    ASSERT_TRUE(eventually([&] { return pid < 0 || restarted(); }, WAIT_MS));
    EXPECT_EQ(first_startup_mark(), FIRST_STARTUP_CLEAR);
}

// A screen copy that ends before its switch keeps the old project, and
// with it what backup memory holds for it: a power loss while the copy
// runs, the card pulled, a folder the checks refuse. A copy that switches
// clears it at the next start.
TEST_F(PanelappAutoDl, ACopyThatKeepsTheOldProjectKeepsItsHeldData) {
    if (!ready()) return;
    enum class Cut { power, pull, refused, none };
    const struct {
        const char* what;
        Cut cut;
    } cases[] = {{"power lost", Cut::power}, {"card pulled", Cut::pull}, {"folder refused", Cut::refused},
                 {"copied", Cut::none}};
    // A first start sets up backup memory as a panel keeps it.
    ASSERT_TRUE(start_panel());
    stop_panel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The panel's own project (no screen of the card's), the card's
        // with enough screens that the copy takes a while.
        for (uint16_t n = 1; n <= 40; ++n) {
            char name[64];
            std::snprintf(name, sizeof name, "/qv/data/user/02-00-%08X", unsigned(n));
            std::filesystem::remove(root.path(name));
        }
        root.write_file("/qv/data/user/02-00-00000000", sf::ScreenFile(0, kForm).bytes());
        const auto old_files = panel_files();
        std::filesystem::remove_all(root.path("/mnt/card/qv_data"));
        root.write_text("/mnt/card/AUTO_DL.txt", ";QV_SCR=1\n");
        put_card_project("PROJ");
        for (uint16_t n = 1; n <= 40; ++n) {
            char name[64];
            std::snprintf(name, sizeof name, "/mnt/card/qv_data/PROJ/02-00-%08X", unsigned(n));
            root.write_file(name, sf::ScreenFile(n, kForm).bytes());
        }
        // A data file that names another file than it holds: the checks of
        // the copy's first step refuse the folder.
        if (c.cut == Cut::refused)
            root.write_file("/mnt/card/qv_data/PROJ/02-00-00000029", sf::ScreenFile(3, kForm).bytes());
        put_held_pattern();
        std::filesystem::remove(root.path("/panel.log"));
        ASSERT_TRUE(start_panel());
        ASSERT_EQ(panelsim({"card", "insert"}), 0);
        ASSERT_TRUE(eventually([&] { return shows_confirmation(); }, WAIT_MS));
        ASSERT_EQ(panelsim({"--model", model::name, "touch", "10", std::to_string(model::lcd_height / 2)}), 0);
        switch (c.cut) {
            case Cut::power:
                ASSERT_TRUE(eventually([&] { return root.exists(QV_COPY_STAGE_DIR); }, WAIT_MS));
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
                board_card_umount2(BOARD_CARD_MOUNT, 0);
                break;
            case Cut::pull:
                ASSERT_TRUE(eventually([&] { return root.exists(QV_COPY_STAGE_DIR); }, WAIT_MS));
                ASSERT_EQ(panelsim({"card", "remove"}), 0);
                ASSERT_TRUE(eventually([&] { return !root.exists(QV_COPY_STAGE_DIR) || restarted(); }, WAIT_MS));
                stop_panel();
                break;
            case Cut::refused:
                ASSERT_TRUE(eventually([&] { return logged("refused") || restarted(); }, WAIT_MS));
                stop_panel();
                break;
            case Cut::none:
                ASSERT_TRUE(eventually([&] { return pid < 0 || restarted(); }, WAIT_MS));
                break;
        }
        ASSERT_EQ(panelsim({"--model", model::name, "release"}), 0);
        if (c.cut != Cut::pull) {
            ASSERT_EQ(panelsim({"card", "remove"}), 0);
        }
        ASSERT_TRUE(start_again());
        stop_panel();
        // A slow machine may let a cut copy finish first: then it switched.
        const bool is_new = panel_files().count("/qv/data/user/02-00-00000028") != 0;
        if (c.cut == Cut::refused) {
            EXPECT_FALSE(is_new);
        }
        if (c.cut == Cut::none) {
            EXPECT_TRUE(is_new);
        }
        if (is_new) {
            EXPECT_EQ(held_not_zero(), 0u);
        } else {
            EXPECT_EQ(panel_files(), old_files);
            EXPECT_EQ(held_changed(), 0u);
        }
        EXPECT_EQ(first_startup_mark(), FIRST_STARTUP_DONE);
    }
}

TEST_F(PanelappAutoDl, ACardInTheSlotAtStartOffersItsAutomaticDownloadButNoSdMenu) {
    if (!ready()) return;
    root.write_text("/mnt/card/AUTO_DL.txt", ";QV_SCR=1\n");
    put_card_project("PROJ");
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    ASSERT_TRUE(start_panel());
    // Examined once, as after an insertion: the confirmation screen.
    ASSERT_TRUE(eventually([&] { return shows_confirmation(); }, WAIT_MS));
    // Escape ends the sequence with a restart.
    ASSERT_TRUE(press(model::lcd_width - 10, model::lcd_height / 2, [&] { return restarted(); }));
    // Without the file the card present at start opens nothing: after the
    // panel has read its PLC a few times the start screen is still shown.
    std::filesystem::remove(root.path("/mnt/card/AUTO_DL.txt"));
    ASSERT_TRUE(start_panel());
    ASSERT_TRUE(reads_of(100, 5));
    EXPECT_FALSE(shows_sd_menu());
    EXPECT_FALSE(shows_confirmation());
    // The same card taken out and put in again opens the SD menu.
    ASSERT_EQ(panelsim({"card", "remove"}), 0);
    ASSERT_TRUE(reads_of(100, 3));
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    EXPECT_TRUE(eventually([&] { return shows_sd_menu(); }, WAIT_MS));
}

// A card-to-panel copy cut by a power loss (the panel killed) while it
// copies: the next start has a whole project, the old one or the new one,
// and shows its start screen. The same with the card pulled.
TEST_F(PanelappAutoDl, ACopyCutWhileItRunsLeavesAWholeProjectThatStarts) {
    if (!ready()) return;
    for (const bool pulled : {false, true}) {
        SCOPED_TRACE(pulled ? "card pulled" : "power lost");
        // The panel's own project: its start screen magenta, and none of the
        // card's screens (a power loss before may have completed the copy).
        for (uint16_t n = 1; n <= 40; ++n) {
            char name[64];
            std::snprintf(name, sizeof name, "/qv/data/user/02-00-%08X", unsigned(n));
            std::filesystem::remove(root.path(name));
        }
        sf::ScreenFile old_screen(0, kForm);
        old_screen.attribute.back_color = kMagenta;
        old_screen.attribute.pattern = 10;
        root.write_file("/qv/data/user/02-00-00000000", old_screen.bytes());
        const auto old_files = panel_files();
        // The card's: its start screen blue, and enough screens that the
        // copy takes a while.
        std::filesystem::remove_all(root.path("/mnt/card/qv_data"));
        root.write_text("/mnt/card/AUTO_DL.txt", ";QV_SCR=1\n");
        put_card_project("PROJ");
        for (uint16_t n = 1; n <= 40; ++n) {
            sf::ScreenFile extra(n, kForm);
            char name[64];
            std::snprintf(name, sizeof name, "/mnt/card/qv_data/PROJ/02-00-%08X", unsigned(n));
            root.write_file(name, extra.bytes());
        }
        ASSERT_TRUE(start_panel());
        ASSERT_EQ(panelsim({"card", "insert"}), 0);
        ASSERT_TRUE(eventually([&] { return shows_confirmation(); }, WAIT_MS));
        ASSERT_EQ(panelsim({"--model", model::name, "touch", "10", std::to_string(model::lcd_height / 2)}), 0);
        // The copy is under way: its staged files appear.
        ASSERT_TRUE(eventually([&] { return root.exists(QV_COPY_STAGE_DIR); }, WAIT_MS));
        if (pulled) {
            ASSERT_EQ(panelsim({"card", "remove"}), 0);
            ASSERT_TRUE(eventually([&] { return !root.exists(QV_COPY_STAGE_DIR) || restarted(); }, WAIT_MS));
            stop_panel();
        } else {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
            // A power loss restarts the board, and no mount outlives that
            // (there is none when the panel died before it mounted the
            // card). Kept, the card's mount would be the one a panel start
            // finds and keeps although the card is pulled next, and a card
            // put in later would then count as mounted long since.
            board_card_umount2(BOARD_CARD_MOUNT, 0);
        }
        ASSERT_EQ(panelsim({"--model", model::name, "release"}), 0);
        if (!pulled) {
            ASSERT_EQ(panelsim({"card", "remove"}), 0);
        }
        ASSERT_TRUE(start_again());
        const auto files = panel_files();
        // A pull before the switch keeps the old project, one after it (a
        // slow machine may finish the copy first) the new one: either is
        // whole. Each cut point is tried in-process by the copy's own tests.
        const bool is_new = files.count("/qv/data/user/02-00-00000028") != 0;
        if (is_new) {
            EXPECT_EQ(files.size(), 43u);  // configuration, 41 screens, the driver
            for (const auto& [path, bytes] : files) {
                const std::string card = "/mnt/card/qv_data/PROJ/" + std::filesystem::path(path).filename().string();
                if (path.find("01-51-") == std::string::npos) {
                    EXPECT_EQ(bytes, root.read_file(card)) << path;
                }
            }
        } else {
            EXPECT_EQ(files, old_files);
        }
        EXPECT_FALSE(root.exists(QV_COPY_STAGE_DIR));
        EXPECT_FALSE(root.exists(QV_COPY_SWITCH_MARK));
        EXPECT_TRUE(eventually([&] { return is_new ? shows(BOARD_RGB{0, 0, 0xFF}) : shows(BOARD_RGB{0xFF, 0, 0xFF}); },
                               WAIT_MS))
            << (is_new ? "new" : "old");
        stop_panel();
    }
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

TEST_F(PanelappAutoDl, TheWholeSequenceDownloadsRunsCopiesAndRestarts) {
    if (!ready()) return;
    plc_takes_downloads();
    root.write_text("/mnt/card/AUTO_DL.txt", ";AUTO_DL=1\r\n;PRO_RUN=1\r\n;QV_SCR=1\r\n");
    const zbfile::ZbProgram prog = put_card_program("PROG1");
    put_card_project("PROJ");
    ASSERT_TRUE(start_panel());
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    // The download question; OK switches the PLC to PROG and opens the
    // transfer screen.
    ASSERT_TRUE(eventually([&] { return shows_confirmation(); }, WAIT_MS));
    ASSERT_TRUE(press(10, model::lcd_height / 2, [&] { return shows_transfer(); }));
    EXPECT_FALSE(sim.run_mode());
    // The program reaches the PLC; then the question whether to switch it
    // back to RUN.
    ASSERT_TRUE(eventually([&] { return plc_holds(prog); }, WAIT_MS));
    ASSERT_TRUE(eventually([&] { return shows_confirmation(); }, WAIT_MS));
    EXPECT_FALSE(sim.run_mode());
    ASSERT_TRUE(press(10, model::lcd_height / 2, [&] { return sim.run_mode(); }));
    // The screen question stays on the confirmation screen; OK copies.
    ASSERT_TRUE(eventually([&] { return shows_confirmation(); }, WAIT_MS));
    ASSERT_TRUE(press(10, model::lcd_height / 2, [&] { return shows_transfer() || restarted(); }));
    ASSERT_TRUE(eventually([&] { return pid < 0 || restarted(); }, WAIT_MS));
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000000"),
              root.read_file("/mnt/card/qv_data/PROJ/02-00-00000000"));
    EXPECT_EQ(first_startup_mark(), FIRST_STARTUP_CLEAR);
    EXPECT_TRUE(sim.run_mode());
    EXPECT_TRUE(plc_holds(prog));
    // The panel comes up on the copied project, started again as the
    // board's supervisor does after each exit (the first start after the
    // copy may itself end in one more restart): screen 0 of the card, blue.
    ASSERT_EQ(panelsim({"card", "remove"}), 0);
    auto comes_up = [&] {
        pid = run(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}));
        bool exited = false;
        const bool done = eventually(
            [&] {
                exited = restarted();
                return exited || first_startup_mark() == FIRST_STARTUP_DONE;
            },
            WAIT_MS);
        return done && !exited;
    };
    bool up = comes_up();
    for (int i = 0; i < 2 && !up && pid < 0; ++i) up = comes_up();
    ASSERT_TRUE(up);
    EXPECT_TRUE(eventually(
        [&] {
            const BOARD_RGB c = lcd(model::lcd_width / 2, model::lcd_height / 2);
            return c.red == 0 && c.green == 0 && c.blue == 0xFF;
        },
        WAIT_MS));
}

TEST_F(PanelappAutoDl, AProgramOnlyCardDownloadsSwitchesToRunAndRestarts) {
    if (!ready()) return;
    plc_takes_downloads();
    root.write_text("/mnt/card/AUTO_DL.txt", ";AUTO_DL=1\n");
    const zbfile::ZbProgram prog = put_card_program("ONLY");
    const std::vector<uint8_t> screen = root.read_file("/qv/data/user/02-00-00000000");
    ASSERT_TRUE(start_panel());
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    ASSERT_TRUE(eventually([&] { return shows_confirmation(); }, WAIT_MS));
    ASSERT_TRUE(press(10, model::lcd_height / 2, [&] { return shows_transfer(); }));
    // Without the run question the PLC goes back to RUN by itself, and the
    // panel restarts with its own screens untouched.
    ASSERT_TRUE(eventually([&] { return restarted(); }, WAIT_MS));
    EXPECT_TRUE(plc_holds(prog));
    EXPECT_TRUE(sim.run_mode());
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000000"), screen);
}

TEST_F(PanelappAutoDl, AScreensOnlyCardCopiesTheFolderAndRestarts) {
    if (!ready()) return;
    root.write_text("/mnt/card/AUTO_DL.txt", ";QV_SCR=1\n");
    put_card_project("SCREENS");
    ASSERT_TRUE(start_panel());
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    ASSERT_TRUE(eventually([&] { return shows_confirmation(); }, WAIT_MS));
    ASSERT_TRUE(press(10, model::lcd_height / 2, [&] { return shows_transfer() || restarted(); }));
    ASSERT_TRUE(eventually([&] { return pid < 0 || restarted(); }, WAIT_MS));
    // The PLC was not asked for anything program-related.
    EXPECT_TRUE(sim.program(0).empty());
    for (const char* name : {"02-04-00000000", "02-00-00000000"})
        EXPECT_EQ(root.read_file(std::string("/qv/data/user/") + name),
                  root.read_file(std::string("/mnt/card/qv_data/SCREENS/") + name)) << name;
    EXPECT_EQ(first_startup_mark(), FIRST_STARTUP_CLEAR);
}

}  // namespace
