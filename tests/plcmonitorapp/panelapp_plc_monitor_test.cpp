// End to end: panelapp with the ZB driver on the host board, station 1 of
// the ZB PLC simulator the selected target PLC, a menu file of monitor
// screens. A switch of the start-up screen opens the monitor; the easy and
// entry monitors show the simulator's device values and follow them; the
// bit keys write a system register; RUN, PROG and the error clear reach
// the simulator as its mode and error-clear requests, and a refused or
// unanswered command shows its error in the error box.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "graphics/font.h"
#include "kernel/clock.h"
#include "kernel/endian.h"
#include "kernel/model.h"
#include "scansupport/menu_file.h"
#include "scansupport/screen_file.h"
#include "scansupport/screen_parts.h"
#include "support/fb_golden.h"
#include "support/pctool_client.h"
#include "support/text_golden.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "support/touch_tap.h"
#include "zbsim.h"

namespace sf = screenfile;

namespace {

constexpr int WAIT_MS = 60000;
constexpr sf::DevForm kForm = sf::DevForm::eight;
constexpr uint8_t D_WORD = 0x26;
constexpr uint8_t STATUS_BYTE = 0x2C;
constexpr uint8_t R_BIT = 0x02;
constexpr uint8_t MENU_WORD = 0xAF;
constexpr uint8_t BITKEY_WORD = 0xAE;
constexpr uint8_t PART_DATA = 33;
constexpr uint8_t US16 = 0x01, ZERO_SUPPRESS = 0x80;
constexpr sf::Rgb kWhite{0, 0, 0x3F};

// Index numbers of the monitor's table (row + 1): the easy monitor's row 0
// (word 206) and the entry monitor's row 0 (word 234).
constexpr uint8_t INDEX_EASY_ROW0 = 3;
constexpr uint8_t INDEX_ENTRY_ROW0 = 11;

// Devices of the simulator: the easy monitor's default row (D100) and the
// entry stored in the monitor setting (D200).
constexpr uint32_t D_EASY = 100, D_ENTRY = 200;

sf::Dev dev(uint8_t type, uint32_t addr, uint8_t index = 0) {
    sf::Dev d;
    d.index = index;
    d.station = type & 0x80 ? 0 : 1;
    d.type = type;
    d.addr = addr;
    return d;
}

std::vector<uint8_t> configuration(uint8_t show_plc_errors = 2) {
    ConfigFile f;
    zb_config_head(f, model::zef_code, show_plc_errors);
    f.u32(0).u8(0);  // no alarm history
    f.u32(0).u8(0);  // no line history
    f.end();
    return f.finish();
}

// A switch of 60 x 30 at LCD (x, y) top-left, named by `name` (a function
// binding on the monitor screens), with its movement code and fields.
std::vector<uint8_t> switch_part(const std::string& name, int x, int y, const sf::Bytes& movement) {
    constexpr int w = 60, h = 30;
    sf::Part p(34, kForm);
    p.u16(0).u8(unsigned(name.size())).text(name).u8(0);
    p.raw(movement);
    p.u8(0);
    p.u8(1).u16(x).u16(y).u16(x + w - 1).u16(y + h - 1);
    p.u8(0).u8(0).u8(0);
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);
    p.display_not(0, sf::Box{int16_t(x), int16_t(y + h - 1), int16_t(w - 1), int16_t(h - 1)}, 0);
    return p.end();
}
sf::Bytes to_screen(uint16_t screen) { return {0x07, uint8_t(screen >> 8), uint8_t(screen & 0xFF), 0}; }
sf::Bytes function_key() { return {0x32, 0, 0, 0}; }
sf::Bytes plc_monitor_key() { return {0x73}; }
// Movement 0x03: the bit changes at every press.
sf::Bytes alternate(const sf::Dev& d) {
    sf::Writer w(kForm);
    w.u8(0x03).dev(d);
    return w.bytes();
}
// Movement 0x04: the constant word into the device.
sf::Bytes word_set(uint8_t type, uint32_t addr, uint16_t value) {
    sf::Writer w(kForm);
    w.u8(0x04).dev(dev(type, addr)).u16(value);
    return w.bytes();
}

// A US16 display of 5 digits, zero suppression, white on black, its text's
// left-bottom corner at (x, bottom).
sf::Bytes data_display(uint16_t number, const sf::Dev& d, int x, int bottom) {
    sf::Part p(PART_DATA, kForm);
    p.u16(number).u8(0).u8(0).u8(5).u8(0).u8(0).u8(0);
    p.font(0x01, 0x00).u8(0).u8(ZERO_SUPPRESS).u8(US16);
    p.u8(0);  // no scaling
    p.dev(d);
    p.u8(0).rgb(kWhite).u8(1).rgb({0, 0, 0});
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);  // security
    p.u8(0);        // always shown
    p.u8(0);        // no frame
    p.u16(uint16_t(x)).u16(uint16_t(bottom));
    return p.end();
}

// Where the keys are (all within QV310's 192 lines and left of the error
// box in the top-right corner).
constexpr int KEY_X1 = 20, KEY_X2 = 100, KEY_X3 = 180, KEY_X4 = 260, KEY_Y1 = 20, KEY_Y2 = 70;
// The displays' left-bottom corner.
constexpr int VALUE_X = 20, VALUE_BOTTOM = 159;

sf::Bytes screen_record(uint16_t number, const std::string& wakeup, const std::vector<sf::Bytes>& parts) {
    sf::ScreenFile s(number, kForm);
    s.location = 1;
    s.attribute.back_color = {0, 0, 0};
    if (!wakeup.empty()) s.attribute.name = sf::Bytes(wakeup.begin(), wakeup.end());
    for (const sf::Bytes& p : parts) s.add_part(p);
    return s.bytes();
}

// The value keyboard (0xE506): a 5-digit US16 entry on word 202, started by
// a touch, and keyboard 0 with the keys "4", "2" and enter in a row.
constexpr uint8_t INPUT_ON_BY_TOUCH = 0x41;
constexpr uint8_t KEY_ENTER = 13;
constexpr int KB_X = 20, KB_Y = 70, KB_W = 300, KB_H = 100;
constexpr int KEY_TOP = 80, KEY_W = 60, KEY_H = 50;
int key_left(int i) { return 32 + 72 * i; }

sf::Bytes value_entry() {
    sf::Part p(PART_DATA, kForm);
    p.u16(0).u8(0).u8(0).u8(5).u8(INPUT_ON_BY_TOUCH).u8(0x00).u8(0);
    p.font(0x01, 0).u8(0).u8(ZERO_SUPPRESS).u8(US16).u8(0);
    p.dev(dev(MENU_WORD, 202));
    p.u8(0).rgb(kWhite).u8(1).rgb({0, 0, 0});
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
    p.u16(uint16_t(VALUE_X)).u16(uint16_t(VALUE_BOTTOM - 100));
    return p.end();
}

sf::Bytes key(int i, uint8_t code, uint32_t picture_bytes) {
    return sf::key_part(kForm, code, key_left(i) - KB_X, KEY_TOP - KB_Y, KEY_W, KEY_H, picture_bytes);
}

sf::Bytes keyboard(uint32_t picture_bytes) {
    return sf::keyboard_part(
        kForm, 0, false, KB_X, KB_Y, KB_W, KB_H,
        {key(0, '4', picture_bytes), key(1, '2', picture_bytes), key(2, KEY_ENTER, picture_bytes)});
}

sf::Bytes value_keyboard_screen() {
    sf::ScreenFile f(0xE506, kForm);
    f.location = 1;
    f.attribute.version = 1040;
    f.attribute.back_color = {0, 0, 0};
    sf::DirectoryRow row;
    row.code = 34;
    row.variants = {sf::Variant{0, sf::solid_bitmap(sf::PixelForm::code64, key_left(0) + model::canvas_margin, KEY_W, KEY_H, 0x03), {}}};
    f.add_row(row);
    const uint32_t bytes = uint32_t(row.variants[0].bitmap.size());
    f.add_part(value_entry());
    f.add_part(keyboard(bytes));
    return f.bytes();
}

// The menu file: the transfer screens and the monitor's menu (0xE500),
// system register (0xE501), bit keys (0xE507), easy (0xE508) and entry
// (0xE50A) monitors.
std::vector<uint8_t> menu_file() {
    std::vector<sf::Bytes> screens;
    screens.push_back(screen_record(
        0xE500, "#MONM1018 AF,0",
        {switch_part("", KEY_X1, KEY_Y1, to_screen(0xE508)), switch_part("", KEY_X2, KEY_Y1, to_screen(0xE50A)),
         switch_part("", KEY_X3, KEY_Y1, to_screen(0xE501)),
         switch_part("#RUNM119B AF,0", KEY_X1, KEY_Y2, function_key()),
         switch_part("#PRGM119C AF,0", KEY_X2, KEY_Y2, function_key()),
         switch_part("#CLRE11A0 AF,0", KEY_X3, KEY_Y2, function_key()),
         switch_part("#ESCM11A1 AF,0", KEY_X4, KEY_Y1, function_key()),
         switch_part("", KEY_X4, KEY_Y2, to_screen(0xE50B)),
         // The PLC's status byte, read as long as the menu shows.
         data_display(0, dev(STATUS_BYTE, 0), VALUE_X, VALUE_BOTTOM)}));
    screens.push_back(screen_record(
        0xE501, "",
        {switch_part("", KEY_X1, KEY_Y1, word_set(MENU_WORD, 197, 0)),  // binary style
         switch_part("#SRGV115B AF,0", KEY_X2, KEY_Y1, function_key()),
         switch_part("", KEY_X3, KEY_Y1, to_screen(0xE500))}));
    screens.push_back(screen_record(
        0xE507, "",
        {switch_part("", KEY_X1, KEY_Y1, word_set(BITKEY_WORD, 33, 0x00A5)),
         switch_part("#SENT1169 AF,0", KEY_X2, KEY_Y1, function_key())}));
    screens.push_back(value_keyboard_screen());
    screens.push_back(screen_record(0xE508, "",
                                    {data_display(0, dev(D_WORD, 0, INDEX_EASY_ROW0), VALUE_X, VALUE_BOTTOM),
                                     switch_part("", KEY_X3, KEY_Y1, to_screen(0xE500)),
                                     switch_part("#EDVL1170 AF,206", KEY_X4, KEY_Y1, function_key()),
                                     // Bit 2 of row 0, an alternate switch.
                                     switch_part("", KEY_X1, KEY_Y2, alternate(dev(R_BIT, 0 << 3 | 2)))}));
    screens.push_back(screen_record(0xE50A, "",
                                    {data_display(0, dev(D_WORD, 0, INDEX_ENTRY_ROW0), VALUE_X, VALUE_BOTTOM),
                                     switch_part("", KEY_X3, KEY_Y1, to_screen(0xE500))}));
    // The forced I/O monitor: the "on" key of row 0 (its status word 269)
    // and the PLC's status byte, which tells RUN from PROG.
    screens.push_back(screen_record(0xE50B, "",
                                    {switch_part("#FONM119D AF,269", KEY_X1, KEY_Y1, function_key()),
                                     data_display(0, dev(STATUS_BYTE, 0), VALUE_X, VALUE_BOTTOM)}));
    std::vector<uint8_t> menu = sf::minimal_menu_file();
    for (const sf::Bytes& s : screens) menu.insert(menu.end(), s.begin(), s.end());
    return menu;
}

// User screen 0: the switch that opens the PLC monitor.
std::vector<uint8_t> start_screen() {
    sf::ScreenFile s(0, kForm);
    s.attribute.back_color = {0, 0, 0};
    s.add_part(switch_part("SW", KEY_X1, KEY_Y1, plc_monitor_key()));
    return s.bytes();
}

// What a stored monitor setting holds besides the defaults.
struct Setting {
    bool one_entry = false;  // the entry list holds D200, style 0
    uint8_t easy_type = 38;  // the easy monitor's device and style
    uint32_t easy_addr = 100;
    uint32_t easy_style = 0;
    uint8_t forced_type = 0xFF;  // the forced list's one device (0xFF: empty)
    uint32_t forced_addr = 0;
};

// The monitor setting (data file 0x62, 620 bytes) as the format lays it
// out: the defaults (register 0 decimal, shared memory 0, easy monitor D100
// style 0, empty lists whose rows are D100 with the add style and R0100
// with the add status, all of slot 0, station 1) with the changes of `s`.
std::vector<uint8_t> monitor_setting(const Setting& s) {
    std::vector<uint8_t> f(620, 0);
    put_be32(f.data(), 616);
    put_be32(f.data() + 4, 612);
    f[8] = 1;
    f[9] = 0x62;
    put_le32(f.data() + 16, 1);  // register style: decimal
    auto put_dev = [&](size_t at, uint8_t type, uint32_t addr) {
        f[at] = 0;      // driver slot
        f[at + 1] = 0;  // index number
        f[at + 2] = 1;  // station
        f[at + 3] = type;
        put_le32(f.data() + at + 4, addr);
    };
    put_dev(30, s.easy_type, s.easy_addr);
    put_le32(f.data() + 38, s.easy_style);
    f[42] = s.one_entry ? 1 : 0;
    for (int i = 0; i < 32; ++i) {
        const size_t at = 43 + size_t(i) * 12;
        const bool used = s.one_entry && i == 0;
        put_dev(at, 38, used ? D_ENTRY : 100);
        put_le32(f.data() + at + 8, used ? 0 : 11);
    }
    const bool forced = s.forced_type != 0xFF;
    f[427] = forced ? 1 : 0;
    for (int i = 0; i < 16; ++i) {
        const size_t at = 428 + size_t(i) * 12;
        const bool used = forced && i == 0;
        put_dev(at, used ? s.forced_type : 2, used ? s.forced_addr : 0x0100);
        put_le32(f.data() + at + 8, used ? 3 : 4);  // not known, or an empty slot
    }
    return f;
}

class PanelPlcMonitor : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", configuration());
        root.write_file("/qv/data/user/02-00-00000000", start_screen());
        root.write_file("/qv/menu/horizontal.menu", menu_file());
        // Station 1 of the PLC port (driver slot 0) is the target PLC.
        std::filesystem::create_directories(root.path("/usr/local/bin"));
        root.write_file("/usr/local/bin/selectplc.dat", std::vector<uint8_t>{'0', '\n', '1', '\n'});
        sim.set_word(zbsim::DATA_D, D_EASY, 1234);
        sim.set_word(zbsim::DATA_D, D_ENTRY, 1234);
        sim.set_remote_mode(true);
    }
    void touch(int x, int y) {
        ASSERT_TRUE(tap_lcd(pid, x + 10, y + 10, 300)) << "the panel did not take the tap at " << x << ", " << y;
        sleep_ms(600);
    }
    // A US16 value of the dataapp suite's pictures (" 1234", "   42") at the
    // displays' place.
    ::testing::AssertionResult shows_value(const std::string& name) {
        FbGolden g;
        static_cast<TextGolden<uint32_t>&>(g) =
            read_text_golden<uint32_t>(std::string(PANEL_SOURCE_DIR) + "/tests/dataapp/golden/" + name + ".txt");
        g.left = VALUE_X;
        g.top = VALUE_BOTTOM - 15;
        return fb_shows(root.path("/dev/fb0"), g, name, WAIT_MS);
    }
    ::testing::AssertionResult shows_error(const std::string& text) {
        return fb_shows(root.path("/dev/fb0"), error_box(text), "error_" + text, WAIT_MS);
    }
    // The monitor menu is shown once the status byte is read (the PLC is in
    // RUN with mode changes allowed: 0x81, " 129").
    // The start screen's key may come up after the start-up is marked done:
    // it is pressed again only while the status read has not gone out
    // (a second press on the menu would open one of its screens).
    void open_monitor() {
        ASSERT_TRUE(start_panel_and_take_plc_screen());
        for (int attempt = 0; attempt < 3 && count_of("RT") == 0; ++attempt) {
            touch(KEY_X1, KEY_Y1);
            eventually([&] { return count_of("RT") > 0; }, 20000);
        }
        ASSERT_TRUE(eventually([&] { return count_of("RT") > 0; }, WAIT_MS));
    }
    int count_of(const std::string& command) {
        const std::string text = "#" + command;
        int n = 0;
        for (const std::string& r : sim.requests())
            if (r.find(text) != std::string::npos) ++n;
        return n;
    }
    // The last request holding `command`, as the simulator took it.
    std::string last_of(const std::string& command) {
        std::string last;
        for (const std::string& r : sim.requests())
            if (r.find("#" + command) != std::string::npos) last = r;
        return last;
    }
};

TEST_F(PanelPlcMonitor, EasyMonitorShowsTheDeviceAndFollowsIt) {
    if (!ready()) return;
    open_monitor();
    touch(KEY_X1, KEY_Y1);  // to the easy monitor: row 0 is D100
    EXPECT_TRUE(shows_value("us16_1234"));
    sim.set_word(zbsim::DATA_D, D_EASY, 42);
    EXPECT_TRUE(shows_value("us16_42"));
}

TEST_F(PanelPlcMonitor, AValueTypedOnTheKeyboardIsWrittenToTheRowsDevice) {
    if (!ready()) return;
    open_monitor();
    touch(KEY_X1, KEY_Y1);  // the easy monitor: row 0 is D100
    ASSERT_TRUE(shows_value("us16_1234"));
    touch(KEY_X4, KEY_Y1);  // row 0's value: the value keyboard
    // Touch the entry (its text's box, y 44-59), then "4", "2", enter.
    touch(VALUE_X, VALUE_BOTTOM - 100 - 15);
    touch(key_left(0) + 10, KEY_TOP + 10);
    touch(key_left(1) + 10, KEY_TOP + 10);
    touch(key_left(2) + 10, KEY_TOP + 10);
    EXPECT_TRUE(eventually([&] { return sim.get_word(zbsim::DATA_D, D_EASY) == 42; }, WAIT_MS))
        << sim.get_word(zbsim::DATA_D, D_EASY);
    // Back on the easy monitor, which shows the new value.
    EXPECT_TRUE(shows_value("us16_42"));
}

TEST_F(PanelPlcMonitor, EntryMonitorShowsTheStoredEntryAndFollowsIt) {
    if (!ready()) return;
    root.write_file("/qv/data/system/01-62-00000000", monitor_setting(Setting{.one_entry = true}));
    sim.set_word(zbsim::DATA_D, D_EASY, 7);
    open_monitor();
    touch(KEY_X2, KEY_Y1);  // to the entry monitor: row 0 is D200
    EXPECT_TRUE(shows_value("us16_1234"));
    sim.set_word(zbsim::DATA_D, D_ENTRY, 42);
    EXPECT_TRUE(shows_value("us16_42"));
}

TEST_F(PanelPlcMonitor, LeavingTheMonitorStoresItsSetting) {
    if (!ready()) return;
    open_monitor();
    touch(KEY_X4, KEY_Y1);
    const char* file = "/qv/data/system/01-62-00000000";
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(root.path(file)); }, WAIT_MS));
    EXPECT_TRUE(eventually([&] { return root.read_file(file) == monitor_setting(Setting{}); }, WAIT_MS));
    // Back on the start-up screen its switch opens the monitor again.
    const int reads = count_of("RT");
    touch(KEY_X1, KEY_Y1);
    EXPECT_TRUE(eventually([&] { return count_of("RT") > reads; }, WAIT_MS));
}

TEST_F(PanelPlcMonitor, BitSwitchOfAnEasyRowWritesThePlcBit) {
    if (!ready()) return;
    // The easy monitor on R0010 (word 1, bit 0), a bit row (style 10).
    root.write_file("/qv/data/system/01-62-00000000", monitor_setting(Setting{.easy_type = R_BIT, .easy_addr = 0x0010, .easy_style = 10}));
    open_monitor();
    touch(KEY_X1, KEY_Y1);
    // The switch of row 0, bit 2 is R0012: linear 18.
    ASSERT_TRUE(eventually(
        [&] {
            touch(KEY_X1, KEY_Y2);
            return sim.get_bit(zbsim::RELAY_R, 18);
        },
        WAIT_MS));
    EXPECT_FALSE(sim.get_bit(zbsim::RELAY_R, 2));
}

// The index in the simulator's log of the first request holding `text`
// at or after `from`; -1 none.
long request_at(const std::vector<std::string>& log, const std::string& text, long from = 0) {
    for (long i = from; i < long(log.size()); ++i)
        if (log[size_t(i)].find(text) != std::string::npos) return i;
    return -1;
}

TEST_F(PanelPlcMonitor, ForcingARowReleasesListsAndExecutesInTurn) {
    if (!ready()) return;
    // The forced list holds Y0012 (word 1, bit 2: linear 18).
    root.write_file("/qv/data/system/01-62-00000000", monitor_setting(Setting{.forced_type = 1, .forced_addr = 0x0012}));
    open_monitor();
    touch(KEY_X4, KEY_Y2);
    ASSERT_TRUE(eventually([&] { return count_of("RT") > 1; }, WAIT_MS));
    touch(KEY_X1, KEY_Y1);
    ASSERT_TRUE(eventually([&] { return sim.forcing(); }, WAIT_MS));
    EXPECT_EQ(sim.forced_list(), std::vector<std::string>{"Y0012"});
    EXPECT_EQ(sim.forced_states(), "1" + std::string(15, '2'));
    EXPECT_TRUE(sim.get_bit(zbsim::RELAY_Y, 18));
    const std::vector<std::string> log = sim.requests();
    const long release = request_at(log, "#19");
    const long list = request_at(log, "#17", release);
    const long execute = request_at(log, "#18", list);
    ASSERT_GE(release, 0);
    EXPECT_EQ(log[size_t(list)], pctool::zantocol("<EE#17Y0012"));
    EXPECT_EQ(log[size_t(execute)], pctool::zantocol("<EE#18" + sim.forced_states()));
}

TEST_F(PanelPlcMonitor, ForcingAnXDeviceInProgIsRefusedWith102D) {
    if (!ready()) return;
    root.write_file("/qv/data/system/01-62-00000000", monitor_setting(Setting{.forced_type = 0, .forced_addr = 0x0012}));
    sim.handle(pctool::zantocol("%01#RMP"));
    ASSERT_FALSE(sim.run_mode());
    open_monitor();
    touch(KEY_X4, KEY_Y2);
    // The forced screen's status byte read in PROG (0x80) before the press.
    ASSERT_TRUE(eventually([&] { return count_of("RT") > 2; }, WAIT_MS));
    touch(KEY_X1, KEY_Y1);
    EXPECT_TRUE(shows_error("**102D"));
    EXPECT_EQ(count_of("19"), 0);
    EXPECT_FALSE(sim.forcing());
}

TEST_F(PanelPlcMonitor, BitKeysWriteTheSystemRegister) {
    if (!ready()) return;
    open_monitor();
    touch(KEY_X3, KEY_Y1);  // system register 0
    touch(KEY_X1, KEY_Y1);  // binary style
    touch(KEY_X2, KEY_Y1);  // its value: the bit keys
    touch(KEY_X1, KEY_Y1);  // the edited word := 0x00A5
    touch(KEY_X2, KEY_Y1);  // written
    EXPECT_TRUE(eventually([&] { return sim.get_word(zbsim::AREA_RR, 0) == 0x00A5; }, WAIT_MS))
        << sim.get_word(zbsim::AREA_RR, 0);
}

TEST_F(PanelPlcMonitor, ProgRunAndErrorClearReachThePlc) {
    if (!ready()) return;
    open_monitor();
    // The PLC's status is not known to the panel yet: '<' heads the
    // requests; station 1 is not on a 1:N link, so the unit is "EE".
    touch(KEY_X2, KEY_Y2);
    ASSERT_TRUE(eventually([&] { return !sim.run_mode(); }, WAIT_MS));
    EXPECT_EQ(last_of("RMP"), pctool::zantocol("<EE#RMP"));
    // Once the PROG status is read back, RUN switches the PLC back.
    ASSERT_TRUE(eventually(
        [&] {
            touch(KEY_X1, KEY_Y2);
            return sim.run_mode();
        },
        WAIT_MS));
    EXPECT_EQ(last_of("RMR"), pctool::zantocol("<EE#RMR"));
    sim.set_plc_error(true);
    touch(KEY_X3, KEY_Y2);
    EXPECT_TRUE(eventually([&] { return sim.error_clears() == 1; }, WAIT_MS));
    EXPECT_FALSE(sim.plc_error());
    EXPECT_EQ(last_of("1D5"), pctool::zantocol("<EE#1D5"));
}

TEST_F(PanelPlcMonitor, ARefusedCommandShowsThePlcsCode) {
    if (!ready()) return;
    open_monitor();
    sim.set_monitor_answer(false, 0x42);
    // The menu's keys answer once the PLC's status is read back.
    ASSERT_TRUE(eventually(
        [&] {
            touch(KEY_X2, KEY_Y2);
            return eventually([&] { return count_of("RMP") > 0; }, 3000);
        },
        WAIT_MS));
    EXPECT_TRUE(shows_error("ER0042"));
    EXPECT_TRUE(sim.run_mode());
}

TEST_F(PanelPlcMonitor, ASilentPlcGivesErrorFFAfterThePassThroughTimeOut) {
    if (!ready()) return;
    // The PLC port's own communication errors stay out of the error box, so
    // that the monitor's error shows while the reads fail as well.
    root.write_file("/qv/data/user/02-04-00000000", configuration(0));
    open_monitor();
    zbsim::Fault silent;
    silent.silence = true;
    for (int i = 0; i < 5000; ++i) sim.push_fault(silent);
    touch(KEY_X3, KEY_Y2);
    ASSERT_TRUE(eventually([&] { return count_of("1D5") > 0; }, WAIT_MS));
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_TRUE(shows_error("ER00FF"));
    // Not before the pass-through time-out of 10 s (less the touch's own
    // time after the request went out).
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count(),
              9000);
}

}  // namespace
