// End to end: the target-PLC screen of panelapp shows the COM list of a
// 1:N serial link in the list widget; a touch on a row and the escape
// button store that station as the target in "/usr/local/bin/selectplc.dat".
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "graphics/canvas_area.h"
#include "graphics/font.h"
#include "kernel/model.h"
#include "scansupport/menu_file.h"
#include "scansupport/screen_file.h"
#include "support/text_golden.h"
#include "support/touch_tap.h"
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

// The COM list as it must look, built by hand from the list widget's
// geometry, the rows' texts and colours and the bytes of the 16 x 16 glyph
// table, without drawing through the panel. Picture characters: '.' white
// (a row's background {0xFF,0xFF,0xFF}: the panel takes the third byte's
// six bits, 0x3F), 'k' black (frame colour and the rows' text {0,0,0}),
// 'b' the list's background BACK (0x2A).
namespace hand {

// The list part: left-bottom corner (20, 180), 300 x 103, three rows,
// frame with separators, landscape.
constexpr int LIST_X = 20, LIST_Y = 180, LIST_W = 300, LIST_H = 103, ROWS = 3;
// The list rectangle grows by 1 along the rows: x 20-320, y 78-180.
constexpr int LIST_LEFT = LIST_X, LIST_RIGHT = LIST_X + (LIST_W + 1) - 1;
constexpr int LIST_TOP = LIST_Y - LIST_H + 1, LIST_BOTTOM = LIST_Y;
// The frame: 2 pixels around it, 3 on the first row's side (top): x 18-322,
// y 75-182.
constexpr int FRAME_LEFT = LIST_LEFT - 2, FRAME_RIGHT = LIST_RIGHT + 2;
constexpr int FRAME_TOP = LIST_TOP - 3, FRAME_BOTTOM = LIST_BOTTOM + 2;
static_assert(FRAME_LEFT == GOLDEN_LEFT && FRAME_TOP == GOLDEN_TOP);

// Bottom edge of row r's 33-pixel band: the bottom row on the list's
// bottom edge, the row above it 35 pixels higher, each further one 36 more.
constexpr int band_bottom(int r) { return r == ROWS ? LIST_BOTTOM : LIST_BOTTOM - 35 - (ROWS - r - 1) * 36; }
static_assert(band_bottom(1) == 109 && band_bottom(2) == 145 && band_bottom(3) == 180);

// A picture of the whole frame rectangle, rows of characters.
class Picture {
public:
    Picture() : rows_(size_t(FRAME_BOTTOM - FRAME_TOP + 1), std::string(size_t(FRAME_RIGHT - FRAME_LEFT + 1), '?')) {}
    void fill(int left, int top, int right, int bottom, char c) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) at(x, y) = c;
    }
    // Reverse video: white and black change places.
    void invert(int left, int top, int right, int bottom) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) at(x, y) = at(x, y) == '.' ? 'k' : at(x, y) == 'k' ? '.' : at(x, y);
    }
    char& at(int x, int y) { return rows_.at(size_t(y - FRAME_TOP)).at(size_t(x - FRAME_LEFT)); }
    std::vector<std::string> crop(int left, int top, int width, int height) const {
        std::vector<std::string> out;
        for (int y = top; y < top + height; ++y)
            out.push_back(rows_.at(size_t(y - FRAME_TOP)).substr(size_t(left - FRAME_LEFT), size_t(width)));
        return out;
    }

private:
    std::vector<std::string> rows_;
};

// `text` in black from its left-bottom corner: 16 x 16 glyphs (two bytes
// a glyph row, the leftmost pixel the high bit) drawn twice as high.
void draw_text(Picture& p, int left, int bottom, const std::string& text) {
    const int top = bottom - 31;
    for (size_t i = 0; i < text.size(); ++i) {
        const uchar* glyph = font_16x16 + (uchar(text[i]) - 0x20) * 32;
        for (int row = 0; row < 16; ++row) {
            const unsigned bits = unsigned(glyph[2 * row] << 8 | glyph[2 * row + 1]);
            for (int col = 0; col < 16; ++col)
                if (bits & (0x8000u >> col)) {
                    const int x = left + int(i) * 16 + col;
                    p.fill(x, top + 2 * row, x, top + 2 * row + 1, 'k');
                }
        }
    }
}

// The two link stations' rows: the station right-aligned in three places,
// a blank and the name ("%3d %.Ns").
const std::vector<std::string> kRows = {"  1 Press", "  2 Oven"};

// The list with the cursor on row `cursor`.
std::vector<std::string> com_list(int cursor) {
    Picture p;
    // Background, the separators 36 and 72 pixels below the frame's top
    // across its whole width, then the 1-pixel border.
    p.fill(FRAME_LEFT, FRAME_TOP, FRAME_RIGHT, FRAME_BOTTOM, 'b');
    for (int s = 1; s < ROWS; ++s) p.fill(FRAME_LEFT, FRAME_TOP + 36 * s, FRAME_RIGHT, FRAME_TOP + 36 * s, 'k');
    p.fill(FRAME_LEFT, FRAME_TOP, FRAME_RIGHT, FRAME_TOP, 'k');
    p.fill(FRAME_LEFT, FRAME_BOTTOM, FRAME_RIGHT, FRAME_BOTTOM, 'k');
    p.fill(FRAME_LEFT, FRAME_TOP, FRAME_LEFT, FRAME_BOTTOM, 'k');
    p.fill(FRAME_RIGHT, FRAME_TOP, FRAME_RIGHT, FRAME_BOTTOM, 'k');
    for (int r = 1; r <= ROWS; ++r) {
        // The row's highlight rectangle: its band widened by 1 left, right
        // and bottom, and at the top except for the bottom row.
        const int bottom = band_bottom(r);
        const int left = LIST_LEFT - 1, right = LIST_RIGHT + 1;
        const int top = bottom - 32 - (r == ROWS ? 0 : 1);
        if (size_t(r) > kRows.size()) {
            p.fill(left, top, right, bottom + 1, 'b');  // no entry: the list's background
            continue;
        }
        p.fill(left, top, right, bottom + 1, '.');
        // The date column starts at the list's left edge on the band's bottom.
        draw_text(p, LIST_LEFT, bottom, kRows[size_t(r) - 1]);
        if (r == cursor) p.invert(left, top, right, bottom + 1);
    }
    return p.crop(GOLDEN_LEFT, GOLDEN_TOP, GOLDEN_WIDTH, GOLDEN_HEIGHT);
}

const std::map<char, uint32_t> kPalette = {{'.', WHITE}, {'k', BLACK}, {'b', BACK.blue}};

}  // namespace hand

std::string golden_path() { return std::string(PANEL_SOURCE_DIR) + "/tests/plcselectapp/golden/com_list.txt"; }

// The stored golden picture (cursor on station 1) is the hand-built one,
// colours included.
TEST(PanelSelectPlcGolden, TheStoredComListIsTheOneBuiltByHand) {
    const TextGolden<uint32_t> g = read_text_golden<uint32_t>(golden_path());
    EXPECT_EQ(g.palette, hand::kPalette);
    const std::vector<std::string> expected = hand::com_list(1);
    ASSERT_EQ(g.picture.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(g.picture[i], expected[i]) << "LCD y " << GOLDEN_TOP + int(i);
}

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
    // A press of 300 ms that the panel has taken and seen lifted before the
    // next one (a press written while the panel still reads the last one
    // merges with it on a busy machine).
    void touch(int x, int y) {
        ASSERT_TRUE(tap_lcd(pid, x, y, 300)) << "the panel did not take the tap at " << x << ", " << y;
    }
    std::string select_file() {
        std::ifstream in(root.path("/usr/local/bin/selectplc.dat"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The golden region as the LCD shows it, in the hand-built picture's characters.
    std::vector<std::string> region() {
        const std::vector<uint8_t> fb = root.read_file("/dev/fb0");
        std::vector<std::string> out;
        for (int y = GOLDEN_TOP; y < GOLDEN_TOP + GOLDEN_HEIGHT; ++y) {
            std::string line;
            for (int x = GOLDEN_LEFT; x < GOLDEN_LEFT + GOLDEN_WIDTH; ++x) {
                char c = '?';
                for (const auto& [ch, v] : hand::kPalette)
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
    // reverse video; the frame at its place: the picture built by hand.
    const std::vector<std::string> expected = hand::com_list(1);
    EXPECT_TRUE(eventually([&] { return region() == expected; }, WAIT_MS)) << [&] {
        std::string s;
        for (const std::string& l : region()) s += l + "\n";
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
    // The whole list as built by hand with the cursor on station 2.
    const std::vector<std::string> restarted = hand::com_list(2);
    EXPECT_TRUE(eventually([&] { return region() == restarted; }, WAIT_MS)) << [&] {
        std::string s;
        for (const std::string& l : region()) s += l + "\n";
        return s;
    }();
}

}  // namespace
