// End to end: the target-PLC screen of panelapp shows the COM list of a
// 1:N serial link in the list widget; a touch on a row and the escape
// button store that station as the target in "/usr/local/bin/selectplc.dat".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "graphics/canvas_area.h"
#include "kernel/clock.h"
#include "kernel/model.h"
#include "scansupport/menu_file.h"
#include "scansupport/screen_file.h"
#include "support/text_golden.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "zbsim.h"

namespace sf = screenfile;

namespace {

constexpr int WAIT_MS = 60000;
constexpr uint8_t D_WORD = 0x26;
constexpr sf::DevForm kForm = sf::DevForm::eight;

// The 1:N link table: stations 1 and 2 (only 1 answers; no device of the
// project names 2).
std::vector<uint8_t> select_config() {
    ConfigFile f;
    zb_config_head(f);
    // Alarm group 0 of 20 bits on D200, for the list part's group.
    f.u32(0).u8(0x81).dev(zb_unit1(D_WORD, 300));
    f.name("alarms").dev(zb_unit1(D_WORD, 200)).u16(20).u8(1).u8(0x07).dev(zb_unit1(D_WORD, 0)).u16(8);
    f.u32(0).u8(0);  // no line history
    f.section(9, {0x02});
    ConfigFile table;
    table.u8(2);
    table.u8(0).u8(1).name("Press");
    table.u8(0).u8(2).name("Oven");
    f.section(10, table.bytes);
    f.end();
    return f.finish();
}

// A switch of `w` x `h` at LCD (x, y) top-left: movement 0x32 with the
// screen bytes, named by `name` (a binding on system screens).
std::vector<uint8_t> switch_part(const std::string& name, int x, int y, int w, int h, uint16_t screen) {
    sf::Part p(34, kForm);
    p.u16(0).u8(unsigned(name.size())).text(name).u8(0);
    p.u8(0x32).u8(screen >> 8).u8(screen & 0xFF).u8(0);
    p.u8(0);
    p.u8(1).u16(x).u16(y).u16(x + w - 1).u16(y + h - 1);
    p.u8(0).u8(0).u8(0);
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);
    p.display_not(0, sf::Box{int16_t(x), int16_t(y + h - 1), int16_t(w - 1), int16_t(h - 1)}, 0);
    return p.end();
}

// User screen 0: the switch that opens the target-PLC screen.
std::vector<uint8_t> start_screen() {
    sf::ScreenFile s(0, kForm);
    s.add_part(switch_part("SW", 100, 20, 60, 30, 0xE033));
    return s.bytes();
}

constexpr sf::Rgb BACK{0, 0, 0x2A};
constexpr sf::Rgb FRAME{0, 0, 0x00};

// The list part: three rows at LCD (20, 180), 300 x 103, frame with
// separators, time columns (the system list shows its text there).
std::vector<uint8_t> list_part() {
    sf::Part p(50, kForm);
    p.u16(0).u8(2).text("AL").u8(0).u8(0);
    p.u8(0).u16(20).u8(1).u8(1).u8(7);
    p.rgb({0, 0, 0x30}).rgb({0, 0, 0x0C}).rgb({0, 0, 0x03}).rgb(BACK);
    for (int b = 0; b < 3; ++b) p.u16(0).u16(0);
    p.u8(0);
    p.fill(18 * 3, 'e');
    p.u8(0).u8(0);
    p.u8(20).u8(3).u8(1).u8(2).u8(0).u8(0).u8(0).u8(2).rgb(FRAME);
    p.u8(0).u16(20).u16(180).u16(300).u16(103).u8(0);
    for (int i = 0; i < 20; ++i) {
        p.u32(0).u16(0).u16(0).u8(1).u16(0x0001);
        p.u8(0).u8(1).text("m");
        p.u16(0);
    }
    return p.end();
}

// The menu file: the two transfer screens and the target-PLC screen
// (stored as 0x0033) with its wake-up binding, the list and the escape
// button at LCD x 400-459, y 20-49.
std::vector<uint8_t> menu_file() {
    sf::ScreenFile s(0x0033, kForm);
    s.location = 1;
    const std::string name = "#SELP101D AF,200";
    s.attribute.name = sf::Bytes(name.begin(), name.end());
    s.add_part(list_part());
    s.add_part(switch_part("#ESCP11B2 AF,201", 400, 20, 60, 30, 0));
    std::vector<uint8_t> menu = sf::minimal_menu_file();
    const std::vector<uint8_t> b = s.bytes();
    menu.insert(menu.end(), b.begin(), b.end());
    return menu;
}

// The golden picture covers the frame's top-left part: the first two row
// bands and their separator.
constexpr int GOLDEN_LEFT = 18, GOLDEN_TOP = 75, GOLDEN_WIDTH = 160, GOLDEN_HEIGHT = 74;
// A blank spot of row 1's band (y 77-109) and of row 2's (y 113-145).
constexpr int ROW1_SPOT = 79, ROW2_SPOT = 115;
constexpr uint8_t BLACK = 0x00, WHITE = 0x3F;

class PanelSelectPlc : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", select_config());
        root.write_file("/qv/data/user/02-00-00000000", start_screen());
        root.write_file("/qv/menu/horizontal.menu", menu_file());
        // The folder of the file, as a prepared root (mkroot) has it.
        std::filesystem::create_directories(root.path("/usr/local/bin"));
    }
    static uint8_t pixel(const std::vector<uint8_t>& fb, int x, int y) {
        const size_t at = size_t(y) * canvas_geometry::lcd_stride + size_t(x & ~1);
        if (at + 1 >= fb.size()) return 0xFF;
        const uint16_t w = uint16_t(fb[at] | fb[at + 1] << 8);
        return uint8_t((x & 1) ? (w >> 6) & 0x3F : w & 0x3F);
    }
    uint8_t lcd(int x, int y) { return pixel(root.read_file("/dev/fb0"), x, y); }
    // A press held long enough for the touch sampling, then released.
    void touch(int x, int y) {
        ASSERT_EQ(panelsim({"--model", model::name, "touch", std::to_string(x), std::to_string(y), "300"}), 0);
        sleep_ms(600);
    }
    std::string select_file() {
        std::ifstream in(root.path("/usr/local/bin/selectplc.dat"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The golden region as the LCD shows it, in the golden's characters.
    std::vector<std::string> region(const TextGolden<uint32_t>& g) {
        const std::vector<uint8_t> fb = root.read_file("/dev/fb0");
        std::vector<std::string> out;
        for (int y = GOLDEN_TOP; y < GOLDEN_TOP + GOLDEN_HEIGHT; ++y) {
            std::string line;
            for (int x = GOLDEN_LEFT; x < GOLDEN_LEFT + GOLDEN_WIDTH; ++x) {
                char c = '?';
                for (const auto& [ch, v] : g.palette)
                    if (v == pixel(fb, x, y)) c = ch;
                line.push_back(c);
            }
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(PanelSelectPlc, TheComListShowsTheLinkStationsAndARowTakenWithEscapeIsStored) {
    ASSERT_TRUE(start_panel());
    touch(130, 35);
    // The list: row 1 (station 1, the default target) selected, shown in
    // reverse video; the frame at its place.
    const TextGolden<uint32_t> g = read_text_golden<uint32_t>(std::string(PANEL_SOURCE_DIR) +
                                                             "/tests/plcselectapp/golden/com_list.txt");
    ASSERT_EQ(g.picture.size(), size_t(GOLDEN_HEIGHT));
    EXPECT_TRUE(eventually([&] { return region(g) == g.picture; }, WAIT_MS)) << [&] {
        std::string s;
        for (const std::string& l : region(g)) s += l + "\n";
        return s;
    }();
    EXPECT_EQ(select_file(), "");
    // Row 2 (station 2), then the escape button: the target is stored.
    touch(100, 130);
    touch(430, 35);
    ASSERT_TRUE(eventually([&] { return select_file() == "0\n2\n"; }, WAIT_MS)) << select_file();

    // After a restart the list opens with the stored target's row selected:
    // row 2 in reverse video (its band black), row 1 white.
    // The first-start mark stays in backup memory, so start_panel returns
    // at once: the switch is pressed until the list shows (a press on the
    // list screen at that point touches nothing).
    stop_panel();
    ASSERT_TRUE(start_panel());
    EXPECT_TRUE(eventually(
        [&] {
            if (lcd(40, ROW2_SPOT) == BLACK && lcd(40, ROW1_SPOT) == WHITE) return true;
            touch(130, 35);
            return false;
        },
        WAIT_MS))
        << int(lcd(40, ROW1_SPOT)) << " " << int(lcd(40, ROW2_SPOT));
}

}  // namespace
