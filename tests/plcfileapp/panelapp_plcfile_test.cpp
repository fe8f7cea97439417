// End to end: panelapp with the ZB driver against the ZB PLC simulator on a
// pseudo-terminal, a card in the slot. PLC-file settings lie in the user
// data folder as downloaded data files; the PLC asks through its PLC-file
// control device (D300-D303) for its D words to be saved in CSV files or
// loaded from them, and the files on the card are compared with the files
// worked out from the format. A setting without automatic names opens the
// select screen 0xE210 of the system-menu file, whose list widget shows the
// setting's CSV files; a touch on a row and the list's OK key load that
// file.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "kernel/model.h"
#include "plcfile/plcfile_setting.h"
#include "scansupport/menu_file.h"
#include "scansupport/screen_file.h"
#include "support/fb_golden.h"
#include "support/list_key.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "zbsim.h"

using namespace plcfiletest;

namespace {

constexpr int WAIT_MS = 60000;
constexpr uint8_t D_WORD = 0x26;
constexpr uint32_t CTRL = 300;   // D300-D303
constexpr uint32_t ITEMS = 1000; // D1000 on
constexpr int WRITE = 0, READ = 1;

FileDev plc(uint32_t addr, uint8_t type = D_WORD) {
    // 8-byte form {slot 0, index 0, station 1}; 7-byte form {port 0, unit 1}.
    return kOldForm ? FileDev{0, 1, 0, type, addr} : FileDev{0, 0, 1, type, addr};
}

std::vector<uint8_t> plcfile_config() {
    ConfigFile f;
    zb_config_head(f);
    f.u32(0).u8(0);                                  // no alarm history
    f.u32(0).u8(0);                                  // no line history
    // PLC files: control device D300, no time-outs, no user screens.
    f.section(16, cat({{1}, dev_bytes(plc(CTRL)), {0, 0, 0, 0}}));
    f.end();
    return f.finish();
}

std::vector<uint8_t> screen_file() {
    constexpr auto form = PANEL_MODEL == MODEL_QV350 ? screenfile::DevForm::seven : screenfile::DevForm::eight;
    return screenfile::ScreenFile(0, form).bytes();
}

// Items D1000 on: unsigned 16-bit zero-filled, signed 16-bit with one
// decimal and unsigned 32-bit (two words) with leading zeros suppressed, in
// turn; names "D<n>", comments "c<i>" (every seventh with a comma).
std::vector<Row> items(int n) {
    std::vector<Row> rows;
    uint32_t addr = ITEMS;
    for (int i = 0; i < n; ++i) {
        Row r;
        r.dev = plc(addr);
        r.name = "D" + std::to_string(addr);
        r.comment = i % 7 == 6 ? "c" + std::to_string(i) + ", x" : "c" + std::to_string(i);
        switch (i % 3) {
        case 0: r.type = US16; r.digit = 5; break;
        case 1: r.type = S16; r.digit = 4; r.decimal = 1; r.suppress = 0x80; break;
        default: r.type = US32; r.digit = 10; r.suppress = 0x80; break;
        }
        addr += r.type == US32 ? 2 : 1;
        rows.push_back(r);
    }
    return rows;
}

// Item i's value and its text in the file.
uint32_t value_of(int i) {
    switch (i % 3) {
    case 0: return uint32_t(i * 100 + 7);
    case 1: return uint32_t(uint16_t(-(i * 3 + 1)));
    default: return uint32_t(4000000000u - uint32_t(i));
    }
}
std::string text_of(int i) {
    char b[32];
    switch (i % 3) {
    case 0: std::snprintf(b, sizeof b, "%05d", i * 100 + 7); break;
    case 1: {
        const int v = -(i * 3 + 1);
        std::snprintf(b, sizeof b, "%6s", (std::string("-") + std::to_string(-v / 10) + "." + std::to_string(-v % 10)).c_str());
        break;
    }
    default: std::snprintf(b, sizeof b, "%10u", 4000000000u - unsigned(i)); break;
    }
    return b;
}
std::string quoted(const std::string& s) { return s.find(',') != std::string::npos ? "\"" + s + "\"" : s; }

// The file a read of `rows` writes, worked out from the format.
std::string expected_file(const Setting& s, const std::string& head_lines) {
    std::string f = ";FILE_INFO=0020\n" + head_lines;
    if (s.format & FORMAT_DEVICE) f += "Device,";
    if (s.format & FORMAT_COMMENT) f += "Comment,";
    f += "Value\n";
    for (size_t i = 0; i < s.rows.size(); ++i) {
        if (s.format & FORMAT_DEVICE) f += s.rows[i].name + ",";
        if (s.format & FORMAT_COMMENT) f += quoted(s.rows[i].comment) + ",";
        f += text_of(int(i)) + "\n";
    }
    return f;
}

namespace sf = screenfile;
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr sf::PixelForm kPixels = PANEL_RGB565 ? sf::PixelForm::rgb565 : sf::PixelForm::code64;

// Colours of the select screen: on the 64-colour models the third byte is
// the colour code.
constexpr sf::Rgb kScreenBack = PANEL_RGB565 ? sf::Rgb{0, 255, 0} : sf::Rgb{0, 0, 0x0C};  // green
constexpr sf::Rgb kListBack = PANEL_RGB565 ? sf::Rgb{0, 0, 255} : sf::Rgb{0, 0, 0x03};    // blue
constexpr sf::Rgb kFrame{0, 0, 0x00};                                                    // black

// The list: 3 rows, frame with separators, left-bottom at LCD (20, 180),
// 160 x 103; rows of 33 lines at y 77, 113 and 148, frame x 18..182, y
// 75..182 (the list rectangle widened by 2, and by 3 above row 1).
constexpr int ROW_TOP[4] = {0, 77, 113, 148};
constexpr int LIST_LEFT = 20, LIST_WIDTH = 160;
// The OK key (list code 74): x 200..259, y 150..179.
constexpr int OK_LEFT = 200, OK_TOP = 150, OK_WIDTH = 60, OK_HEIGHT = 30;

// A list part of mode 0 with the date column only (the file name) and one
// alarm point, which the file list does not read.
sf::Bytes file_list_part() {
    sf::Part p(50, kForm);
    p.u16(0).u8(2).text("FL").u8(0).u8(0);
    p.u8(0).u16(1).u8(1).u8(0).u8(7);  // group 0, one point, date format 1, no time column, all events
    for (int c = 0; c < 3; ++c) p.rgb(kFrame);
    p.rgb(kListBack);
    for (int b = 0; b < 3; ++b) p.u16(0).u16(0);  // no event captions
    p.u8(0);
    p.fill(18 * 3, 'e');
    p.u8(0).u8(0);
    p.u8(20).u8(3).u8(1).u8(2).u8(0).u8(0).u8(0).u8(2).rgb(kFrame);
    p.u8(0).u16(LIST_LEFT).u16(180).u16(LIST_WIDTH).u16(103).u8(0);
    p.u32(0).u16(0).u16(0).u8(1).u16(0x0001);
    p.u8(0).u8(1).text("m");
    p.u16(0);
    return p.end();
}

// The system-menu file: the data-transfer screens and the PLC-file select
// screen 0xE210 (stored as 0x0210), whose name binds the file list's
// wake-up (0x1006): the list and its OK key.
std::vector<uint8_t> select_menu_file() {
    sf::ScreenFile f(0x0210, kForm);
    f.location = 1;
    f.attribute.back_color = kScreenBack;
    f.attribute.pattern = 10;
    f.attribute.name = {0x7F};
    for (char c : std::string("FLST1006")) f.attribute.name.insert(f.attribute.name.end(), {uint8_t(c), 0});
    sf::DirectoryRow r;
    r.code = 34;
    constexpr uint16_t red = PANEL_RGB565 ? 0xF800 : 0x30;
    r.variants = {sf::Variant{0, sf::solid_bitmap(kPixels, OK_LEFT + model::canvas_margin, OK_WIDTH, OK_HEIGHT, red), {}}};
    f.add_row(r);
    f.add_part(file_list_part());
    f.add_part(list_key_part(kForm, 74, OK_LEFT, OK_TOP, OK_WIDTH, OK_HEIGHT));
    std::vector<uint8_t> menu = sf::minimal_menu_file();
    const std::vector<uint8_t> b = f.bytes();
    menu.insert(menu.end(), b.begin(), b.end());
    return menu;
}

// Names of a card folder in the order the file system lists them, as the
// panel reads them.
std::vector<std::string> folder_order(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return out;
    while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n.substr(0, n.rfind('.')));
    }
    closedir(d);
    return out;
}

}  // namespace

class PanelPlcFile : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", plcfile_config());
        root.write_file("/qv/data/user/02-00-00000000", screen_file());
        ASSERT_EQ(panelsim({"rtc", "set", "2024-01-31", "08:05:09", "hold"}), 0);
        ASSERT_EQ(panelsim({"card", "insert"}), 0);
    }

    uint16_t d(uint32_t addr) { return sim.get_word(zbsim::DATA_D, addr); }
    bool ctrl_bit(int bit) { return (d(CTRL) >> bit) & 1u; }
    // One job: numbers, the request bit, the done bit; then the PLC clears
    // its request and the panel its done bit. As a PLC program drives its
    // request bit every scan.
    bool job(int request_bit, int file, int block, uint16_t* code) {
        sim.set_word(zbsim::DATA_D, CTRL + 1, uint16_t(file));
        sim.set_word(zbsim::DATA_D, CTRL + 2, uint16_t(block));
        const auto request = [&](bool on) {
            if (ctrl_bit(request_bit) != on) sim.set_word_bit(zbsim::DATA_D, CTRL, request_bit, on);
        };
        if (!eventually([&] { request(true); return ctrl_bit(request_bit + 8); }, WAIT_MS)) return false;
        *code = d(CTRL + 3);
        if (ctrl_bit(15) != (*code != 0)) return false;
        return eventually([&] { request(false); return !ctrl_bit(request_bit + 8); }, WAIT_MS);
    }
    void set_items(int n) {
        uint32_t addr = ITEMS;
        for (int i = 0; i < n; ++i) {
            const uint32_t v = value_of(i);
            sim.set_word(zbsim::DATA_D, addr, uint16_t(v));
            if (i % 3 == 2) sim.set_word(zbsim::DATA_D, addr + 1, uint16_t(v >> 16));
            addr += i % 3 == 2 ? 2 : 1;
        }
    }
    void clear_items(int n) {
        for (uint32_t a = ITEMS; a < ITEMS + uint32_t(n) * 2; ++a) sim.set_word(zbsim::DATA_D, a, 0);
    }
    // The items' values in the PLC, one per item.
    std::vector<uint32_t> in_plc(int n) {
        std::vector<uint32_t> out;
        uint32_t addr = ITEMS;
        for (int i = 0; i < n; ++i) {
            uint32_t v = d(addr);
            if (i % 3 == 2) v |= uint32_t(d(addr + 1)) << 16;
            out.push_back(v);
            addr += i % 3 == 2 ? 2 : 1;
        }
        return out;
    }
    std::vector<uint32_t> expected_values(int n) {
        std::vector<uint32_t> out;
        for (int i = 0; i < n; ++i) out.push_back(value_of(i));
        return out;
    }
    std::string card_text(const std::string& path) {
        const auto b = root.read_file(path);
        return std::string(b.begin(), b.end());
    }
    void put_card(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root.path(path)).parent_path());
        root.write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // A press at (x, y) until `done` shows its effect, then the finger
    // lifts and the panel sees it go (a few reads of the screen word later).
    void press(int x, int y, const std::function<bool()>& done) {
        ASSERT_EQ(panelsim({"--model", model::name, "touch", std::to_string(x), std::to_string(y)}), 0);
        EXPECT_TRUE(eventually(done, WAIT_MS));
        ASSERT_EQ(panelsim({"--model", model::name, "release"}), 0);
        ASSERT_TRUE(reads_of_screen_word(3));
    }
    bool reads_of_screen_word(int n) {
        auto count = [&] {
            auto r = sim.requests();
            return std::count_if(r.begin(), r.end(),
                                 [](const std::string& q) { return q.find("RDD00100") != std::string::npos; });
        };
        const auto from = count();
        return eventually([&] { return count() >= from + n; }, WAIT_MS);
    }
    BOARD_RGB lcd(int x, int y) {
        const std::vector<uint8_t> fb = read_fb_file(root.path("/dev/fb0"));
        const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
        if (fb.size() < board_fb_bytes(m)) return BOARD_RGB{1, 2, 3};
        return board_fb_pixel(m, fb.data(), x, y);
    }
    // The blank top-left pixel of row r's band: black while the row holds
    // the cursor (its white inverted).
    bool row_selected(int row) {
        const BOARD_RGB c = lcd(LIST_LEFT, ROW_TOP[row]);
        return c.red == 0 && c.green == 0 && c.blue == 0;
    }
    // Row r shows an entry without the cursor: white, not the list's blue.
    bool row_white(int row) {
        const BOARD_RGB c = lcd(LIST_LEFT, ROW_TOP[row]);
        return c.red == 255 && c.green == 255 && c.blue == 255;
    }
    // The select screen is shown: its green around the list.
    bool select_screen_shown() {
        const BOARD_RGB c = lcd(LIST_LEFT - 10, ROW_TOP[1]);
        return c.red == 0 && c.green == 255 && c.blue == 0;
    }
    ::testing::AssertionResult shows(const std::string& name, int left, int top) {
        return fb_shows(root.path("/dev/fb0"), read_fb_golden("plcfileapp", name, left, top), name, WAIT_MS);
    }
    // The PNG of the LCD beside the test programs, to look at.
    void dump_png(const std::string& name) {
        const std::string png = std::string(PANEL_BUILD_DIR) + "/tests/plcfileapp/" + name + "-" + model::name + ".png";
        wait_program(run(FBDUMP_PATH, {"--root", root.dir(), "--model", model::name, png}));
    }
};

TEST_F(PanelPlcFile, ReadJobsWriteTheFileOfEachColumnChoiceAndHeaderKind) {
    const uint8_t formats[] = {0, FORMAT_COMMENT, FORMAT_DEVICE, FORMAT_DEVICE | FORMAT_COMMENT};
    std::vector<Setting> settings;
    for (int k = 0; k < 4; ++k) {
        Setting s;
        s.prefix = "LN";
        s.format = formats[k];
        s.rows = items(9);
        s.heads = {{"LOT A", 0}, {"Date:", 1, 0}, {"", 1, 1}, {"Time ", 2, 0}, {"Lot=", 3, US16, plc(900)}};
        root.write_file(setting_path(k), setting_file(uint32_t(k), s));
        settings.push_back(s);
    }
    ASSERT_TRUE(start_panel());
    set_items(9);
    sim.set_word(zbsim::DATA_D, 900, 42);
    const std::string heads = ";LOT A\n;Date:2024/01/31\n;01/31/2024\n;Time 08:05:09\n;Lot=00042\n";
    for (int k = 0; k < 4; ++k) {
        uint16_t code = 0xFFFF;
        ASSERT_TRUE(job(READ, k, 0xFFFF, &code)) << k;
        EXPECT_EQ(code, 0);
        char path[64];
        std::snprintf(path, sizeof path, "/mnt/card/qv_recipe/LN%04x/0000.csv", k);
        EXPECT_EQ(card_text(path), expected_file(settings[size_t(k)], heads)) << int(formats[k]);
    }
}

TEST_F(PanelPlcFile, TwoHundredFiftyItemsGoBothWaysWithAndWithoutHeaderDevices) {
    Setting plain;
    plain.format = FORMAT_DEVICE | FORMAT_COMMENT;
    plain.rows = items(250);
    Setting headed = plain;
    headed.heads = {{"A=", 3, US16, plc(900)}, {"B=", 3, US16, plc(901)}};
    root.write_file(setting_path(1), setting_file(1, plain));
    root.write_file(setting_path(2), setting_file(2, headed));
    ASSERT_TRUE(start_panel());
    set_items(250);
    sim.set_word(zbsim::DATA_D, 900, 7);
    sim.set_word(zbsim::DATA_D, 901, 8);

    uint16_t code = 0xFFFF;
    ASSERT_TRUE(job(READ, 1, 5, &code));
    EXPECT_EQ(code, 0);
    const std::string plain_file = expected_file(plain, "");
    EXPECT_EQ(card_text("/mnt/card/qv_recipe/0001/0005.csv"), plain_file);
    ASSERT_TRUE(job(READ, 2, 5, &code));
    EXPECT_EQ(code, 0);
    const std::string headed_file = expected_file(headed, ";A=00007\n;B=00008\n");
    EXPECT_EQ(card_text("/mnt/card/qv_recipe/0002/0005.csv"), headed_file);

    // The files back into the PLC, as written with LF and with CR LF.
    std::string crlf;
    for (char ch : headed_file) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const std::string files[] = {headed_file, crlf};
    for (const std::string& text : files) {
        put_card("/mnt/card/qv_recipe/0002/0006.csv", text);
        clear_items(250);
        sim.set_word(zbsim::DATA_D, 900, 0);
        sim.set_word(zbsim::DATA_D, 901, 0);
        ASSERT_TRUE(job(WRITE, 2, 6, &code));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(in_plc(250), expected_values(250));
        EXPECT_EQ(d(900), 7);
        EXPECT_EQ(d(901), 8);
    }
}

// A write job of a setting without automatic names: the select screen
// lists the setting's CSV files (the golden picture: frame, separators,
// the only file in row 1 under the cursor, rows 2 and 3 empty); a touch on
// another row and OK load that row's file into the PLC; the PLC's request
// for the screen it was shown over is ignored meanwhile.
TEST_F(PanelPlcFile, TheSelectScreenListsTheCardsFilesAndLoadsTheOneTouched) {
    Setting s;
    s.style = STYLE_MANUAL;
    for (uint32_t i = 0; i < 2; ++i) {
        Row r;
        r.dev = plc(ITEMS + i);
        r.name = "D" + std::to_string(ITEMS + i);
        r.comment = "v" + std::to_string(i);
        s.rows.push_back(r);
    }
    root.write_file(setting_path(2), setting_file(2, s));
    root.write_file("/qv/menu/horizontal.menu", select_menu_file());
    root.write_file("/qv/data/user/02-00-00000001", sf::ScreenFile(1, kForm).bytes());
    const std::string dir = "/mnt/card/qv_recipe/0002/";
    auto file_of = [](int k) {
        char b[64];
        std::snprintf(b, sizeof b, ";FILE_INFO=0020\nValue\n%05d\n%05d\n", 100 * k + 1, 100 * k + 2);
        return std::string(b);
    };
    put_card(dir + "LOT1.csv", file_of(1));
    ASSERT_TRUE(start_panel());

    auto request_write = [&] {
        sim.set_word(zbsim::DATA_D, CTRL + 1, 2);
        sim.set_word(zbsim::DATA_D, CTRL + 2, 0);
        sim.set_word_bit(zbsim::DATA_D, CTRL, WRITE, true);
    };
    auto finish = [&] {
        ASSERT_TRUE(eventually([&] { return ctrl_bit(WRITE + 8); }, WAIT_MS));
        EXPECT_EQ(d(CTRL + 3), 0);
        sim.set_word_bit(zbsim::DATA_D, CTRL, WRITE, false);
        ASSERT_TRUE(eventually([&] { return !ctrl_bit(WRITE + 8); }, WAIT_MS));
    };

    // One file: listed in row 1, which the opening selects.
    request_write();
    EXPECT_TRUE(shows("select_one", 16, 73));
    dump_png("select_one");
    // The PLC asks for another screen while the list is shown: the list
    // stays.
    sim.set_word(zbsim::DATA_D, 100, 1);
    ASSERT_TRUE(reads_of_screen_word(3));
    EXPECT_TRUE(shows("select_one", 16, 73));
    sim.set_word(zbsim::DATA_D, 100, 0);
    ASSERT_TRUE(reads_of_screen_word(3));
    press(OK_LEFT + 10, OK_TOP + 10, [&] { return ctrl_bit(WRITE + 8); });
    finish();
    EXPECT_EQ(d(ITEMS), 101);
    EXPECT_EQ(d(ITEMS + 1), 102);

    // Three files: the second listed is touched and taken.
    put_card(dir + "LOT2.csv", file_of(2));
    put_card(dir + "LOT3.csv", file_of(3));
    const std::vector<std::string> order = folder_order(root.path(dir));
    ASSERT_EQ(order.size(), 3u);
    const int second = order[1].back() - '0';
    request_write();
    // The list is loaded (three rows filled, the first selected) before
    // the touch: until then the widget takes none.
    ASSERT_TRUE(eventually([&] { return select_screen_shown() && row_white(3) && row_selected(1); }, WAIT_MS));
    press(LIST_LEFT + 40, ROW_TOP[2] + 10, [&] { return row_selected(2) && !row_selected(1) && !row_selected(3); });
    dump_png("select_touched");
    press(OK_LEFT + 10, OK_TOP + 10, [&] { return ctrl_bit(WRITE + 8); });
    finish();
    EXPECT_EQ(d(ITEMS), 100 * second + 1) << order[1];
    EXPECT_EQ(d(ITEMS + 1), 100 * second + 2) << order[1];
}
