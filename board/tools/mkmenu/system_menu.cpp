/*
 * Builds the system-menu screens of one panel model as screen-file records and writes them to two
 * files, one for each way of mounting. The screen functions below take a shared Menu: they ask it
 * for a blank MenuScreen, place parts on it and hand it back with add, which finishes it and
 * appends it to the list. build_system_menu calls these functions in a fixed order and takes the
 * list, system_menu_file joins the records, and write_system_menus saves the bytes. Screens and
 * panel functions meet in numbered device words and bits, so a word number on a screen must match
 * the device string its function key carries.
 */
#include "system_menu.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "menu_screen.h"

namespace sysmenu {

namespace sf = screenfile;

namespace {

// Screens compiled in landscape on a portrait panel too.
bool is_landscape_only(uint16_t n) {
    // Tested by Menu::screen, where it overrules the vertical flag. The range stops at 0xE106, so
    // 0xE107 would follow the mounting while 0xE108 is landscape again. The numbers are literals:
    // renumbering a screen constant below leaves this list as it was, so both have to change
    // together.
    return n == 0xE005 || n == 0xE013 || n == 0xE015 || n == 0xE020 || n == 0xE021 || n == 0xE023 || n == 0xE024 ||
           n == 0xE027 || n == 0xE028 || (n >= 0xE100 && n <= 0xE106) || n == 0xE108;
}

// The IP address, mask and gateway rows of an address screen: four octet
// fields each, on the words from `first_word` on.
void address_rows(MenuScreen& s, uint32_t first_word) {
    // The twelve octets lie in a row, four words for each address: the word is first_word + 4 * r
    // + o. From 60 on, the third octet of the mask is 60 + 4 + 2 = 66 and the last of the gateway
    // is 71, so the caller's port can follow at word 72.
    const char* rows[] = {"IP", "Mask", "Gate"};
    for (int r = 0; r < 3; ++r) {
        const Rect row = s.form_cell(r, 0, 2);
        // One label width for the three rows, measured on "Mask", so that the octet fields stand
        // in columns under each other whatever the row's own label is.
        const int lw = text_width("Mask") + 8;
        s.label(Rect{row.x, row.y, lw, row.h}, rows[r]);
        // Whole pixels only: up to three pixels of the row's width that do not divide by four stay
        // free at its right end.
        const int ow = (row.w - lw) / 4;
        for (int o = 0; o < 4; ++o)
            s.value(Rect{row.x + lw + o * ow, row.y, ow, row.h}, "", s.word(uint32_t(first_word + 4 * r + o)), 3,
                    sf::FORMAT_US16, true);
    }
}

// The other screens of the menu, by the role their handlers give them.
constexpr uint16_t SCREEN_CONFIRM = 0xE008;
constexpr uint16_t SCREEN_COPYING = 0xE009;
constexpr uint16_t SCREEN_SCREEN_PASSWORD_TO_CARD = 0xE00A;
constexpr uint16_t SCREEN_FILE_NAME = 0xE00B;
constexpr uint16_t SCREEN_OLDER_FIRMWARE = 0xE011;
constexpr uint16_t SCREEN_WRONG_FIRMWARE = 0xE012;
constexpr uint16_t SCREEN_FIRMWARE_UPDATE = 0xE017;
constexpr uint16_t SCREEN_SCREEN_PASSWORD_TO_PANEL = 0xE018;
constexpr uint16_t SCREEN_DELETE_CHOICE = 0xE019;
constexpr uint16_t SCREEN_AUTO_CONFIRM = 0xE01B;
constexpr uint16_t SCREEN_AUTO_COPYING = 0xE01C;
constexpr uint16_t SCREEN_AUTO_FIRMWARE = 0xE01D;
constexpr uint16_t SCREEN_PLC_PASS_8 = 0xE01E;
constexpr uint16_t SCREEN_PLC_PASS_4 = 0xE01F;
constexpr uint16_t SCREEN_PLC_PASS_32 = 0xE02B;
constexpr uint16_t SCREEN_UPLOAD_OPTIONS = 0xE02C;
// Of the shipping screens from here on, 0xE020, 0xE021, 0xE023 and 0xE024 stand in
// is_landscape_only as bare numbers, while 0xE022, 0xE025, 0xE026 and 0xE02A do not and turn with
// the mounting.
constexpr uint16_t SCREEN_SHIP_BACKLIGHT = 0xE020;
constexpr uint16_t SCREEN_SHIPPING = 0xE021;
constexpr uint16_t SCREEN_SHIP_VERSION = 0xE022;
constexpr uint16_t SCREEN_SHIP_TOUCH = 0xE023;
constexpr uint16_t SCREEN_SHIP_LCD_DONE = 0xE024;
constexpr uint16_t SCREEN_SHIP_SD = 0xE025;
constexpr uint16_t SCREEN_SHIP_LCD = 0xE026;
constexpr uint16_t SCREEN_SHIP_SD_NG = 0xE02A;
constexpr uint16_t SCREEN_LAN_SEARCH = 0xE034;
constexpr uint16_t SCREEN_LAN_USER = 0xE039;

// Texts of the SD copy screen's messages (word 92) and of the
// confirmation's variants (word 57).
const std::vector<std::string> COPY_MESSAGES = {"Copying...",     "Done",           "Failed",
                                               "Saved",          "Cancelling...",  "To the PLC...",
                                               "From the PLC...", "Deleting...",   "Deleted",
                                               "Waiting...",     "Checking...",    "Done",
                                               "Done",           "Done",           "Done",
                                               "Done"};
// The confirmation's question or message by its variant (word 57): each
// step of a transfer says what it is about to do.
const std::vector<std::string> CONFIRM_MESSAGES = {"Copy to the panel?",
                                                  "Overwrite?",
                                                  "Copy with the firmware?",
                                                  "Delete?",
                                                  "Deleting...",
                                                  "Deleted",
                                                  "Send to the PLC?",
                                                  "PLC to PROG and send?",
                                                  "PLC back to RUN?",
                                                  "No general memory: program only?",
                                                  "Program only: send?",
                                                  "Upload done",
                                                  "Upload done",
                                                  "Upload done",
                                                  "Comments do not fit: program only?",
                                                  "Change the PLC type (compatible)?",
                                                  "Change the PLC type?"};
// The automatic download's question by its kind (word 56), and whether the
// screen data bring a firmware update (word 55).
const std::vector<std::string> AUTO_QUESTIONS = {"PLC to PROG and download the program?", "PLC back to RUN?",
                                                "Copy the screen data to the panel?", "Automatic download failed"};
// The value of word 55 is the position in this list: the firmware sentence is entry 2, so the two
// entries in front of it must stay for the sentence to appear at the right value.
const std::vector<std::string> AUTO_FIRMWARE = {"", "", "The firmware is updated too"};

// Collects the finished screens of one model and one mounting. The screen functions share it by
// reference, and the order of their add calls is the order of the records in the file. It keeps
// its own copy of the model, so the caller's need not live on.
class Menu {
public:
    Menu(const MenuModel& m, bool vertical) : model_(m), vertical_(vertical) {}

    MenuScreen screen(uint16_t number, const std::string& title, const std::string& wakeup = "") {
        // Portrait needs both a vertical mounting and a number that is not landscape-only. In the
        // vertical menu 0xE021 therefore still comes out in landscape, and in the horizontal menu
        // no number makes a screen portrait.
        return MenuScreen(model_, vertical_ && !is_landscape_only(number), number, title, wakeup);
    }
    // The screen is finished here and the result stored, so its parts have to be placed before
    // this call; what is placed on the MenuScreen later does not reach the list.
    void add(const MenuScreen& s) { out_.push_back(s.finish()); }
    // Moves the list out and leaves the Menu without a usable one, so it is called once, after the
    // last screen has been added.
    std::vector<BuiltScreen> take() { return std::move(out_); }
    const MenuModel& model() const { return model_; }

private:
    MenuModel model_;
    bool vertical_;
    std::vector<BuiltScreen> out_;
};

// ---- the system menu ---------------------------------------------------------------

// A switch's denial byte: denied action 2 (open a login screen, high
// nibble), login screen 0 (low nibble).
constexpr uint8_t DENIED_OPENS_LOGIN_0 = 0x20;

// Called once for SCREEN_TOP and once for SCREEN_MENU: the same keys and the same wake-up function
// under two numbers. The Back keys of the submenus lead to SCREEN_MENU. A change here shows on
// both screens.
void top_screen(Menu& menu, uint16_t number) {
    MenuScreen s = menu.screen(number, "System menu", bind(0x1001));
    s.go(s.cell(0, 0), "Settings", SCREEN_SETTINGS);
    s.go(s.cell(0, 1), "Clock", SCREEN_CLOCK);
    s.go(s.cell(0, 2), "Brightness", SCREEN_BRIGHTNESS);
    s.go(s.cell(0, 3), "Touch", SCREEN_CALIBRATION);
    s.go(s.cell(1, 0), "Tests", SCREEN_TESTS);
    s.go(s.cell(1, 1), "Clear", SCREEN_MEMORY_CLEAR);
    // A function key, where most of its neighbours name a target screen: nothing here fixes which
    // screen opens, and sd_screens builds several SD menus. The backup menu's SD card key uses the
    // same code.
    s.function(s.cell(1, 2), "SD card", 0x1153);
    s.go(s.cell(1, 3), "PLC", SCREEN_PLC_MENU);
    // User administration asks for the top level (the compiler gives the
    // switch level 15): refused, it opens login screen 0 instead of doing
    // nothing.
    s.button(s.cell(2, 0), "Passwords", {sf::change_password_key(255)}, {}, DENIED_OPENS_LOGIN_0);
    s.button(s.cell(2, 1), "Login", {sf::login_key(0)});
    s.go(s.cell(2, 2), "LCD", SCREEN_LCD_ADJUST);
    s.function(s.cell(2, 3), "Exit", 0x1101);
    // The versions: firmware and Ethernet interface (stars while the
    // interface has not reported one, blank without an Ethernet port), then
    // the PLC driver's version and name.
    s.value(s.cell(3, 0, 2), "Firmware", s.word(0), 10, sf::FORMAT_TEXT);
    s.value(s.cell(3, 2, 2), "Ethernet", s.word(150), 10, sf::FORMAT_TEXT);
    s.value(s.cell(4, 0, 2), "Driver", s.word(10), 10, sf::FORMAT_TEXT);
    // Text takes two characters to a word, so these 20 characters fill words 140 to 149 and end
    // just before the Ethernet version at 150. A longer name field would run into it.
    s.value(s.cell(4, 2, 2), "", s.word(140), 20, sf::FORMAT_TEXT);
    menu.add(s);
}

// The screens that change the panel's own settings. Each value shown comes from a word, and the
// key that changes it carries the same word as an "AF,n" device string; when one of the two
// numbers moves, the other has to move with it or the key works on a word nobody sees.
void settings_screens(Menu& menu) {
    {
        MenuScreen s = menu.screen(SCREEN_SETTINGS, "Settings");
        s.label(s.cell(0, 0), "Baud rate");
        s.choice(s.cell(0, 1), "", s.word(50), {"9600", "19200", "38400", "57600", "115200"});
        // "AF,50" is the word the choice on its left shows: the texts are picked by the word's
        // value, counted from 0, so 2 shows 38400.
        s.function(s.cell(0, 2), "Change", 0x1132, "AF,50");
        s.label(s.cell(1, 0), "Data bits");
        s.choice(s.cell(1, 1), "", s.word(51), {"7 none", "7 odd", "7 even", "8 none", "8 odd", "8 even"});
        s.function(s.cell(1, 2), "Change", 0x1133, "AF,51");
        s.label(s.cell(2, 0), "Unit no.");
        s.value(s.cell(2, 1), "", s.word(21), 4, sf::FORMAT_TEXT);
        // The 4 behind the colon is the length of the unit number's text field above. Both keys
        // carry it, so a change of the field's length concerns the three of them.
        s.function(s.cell(2, 2), "Up", 0x1148, "AF,21:4");
        s.function(s.cell(2, 3), "Down", 0x1149, "AF,21:4");
        s.go(s.cell(3, 0), "IP address", SCREEN_IP_SETTING);
        s.label(s.cell(3, 1), "SD menu");
        s.lamp(s.cell(3, 2), s.bit(48));
        // The key toggles the same bit that the lamp beside it shows, so the lamp is the only sign
        // of the state. The device form comes from the model, because the action bytes differ
        // between the panels.
        s.button(s.cell(3, 3), "On/off", {sf::alternate(menu.model().dev, s.bit(48))});
        s.go(s.cell(4, 3), "Back", SCREEN_MENU);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_IP_SETTING, "IP address");
        address_rows(s, 60);
        // Follows directly on the twelve octets that address_rows has put on words 60 to 71.
        s.value(s.form_cell(3, 0), "Port", s.word(72), 5, sf::FORMAT_US32, true);
        s.lamp(Rect{s.form_cell(3, 1).x, s.form_cell(3, 1).y, s.form_cell(3, 1).w / 3, s.form_cell(3, 1).h},
               s.bit(562));
        const Rect d = s.form_cell(3, 1);
        // Lamp and key share one form cell: the lamp has the left third, then come two free
        // pixels, then the key. In a cell 100 wide the lamp takes 33, the key starts at 35 and is
        // 65 wide, so it ends exactly at the cell's edge.
        s.button(Rect{d.x + d.w / 3 + 2, d.y, d.w - d.w / 3 - 2, d.h}, "DHCP", {sf::alternate(menu.model().dev, s.bit(562))});
        s.function(s.form_cell(4, 0), "OK", 0x1137);
        s.go(s.form_cell(4, 1), "Back", SCREEN_SETTINGS);
        s.numeric_keys(s.keys_area());
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_CLOCK, "Clock");
        const Rect b = s.body();
        const char* names[] = {"Month", "Day", "Year", "Hour", "Min", "Sec"};
        // Only the codes for "+" are listed: each "-" is the next code up, so the month goes up
        // with 0x1112 and down with 0x1113. The three arrays are read with the same index and must
        // keep one order.
        const uint16_t up[] = {0x1112, 0x1114, 0x1116, 0x1118, 0x111A, 0x111C};
        // Word 32 is skipped because the month is a text of three characters, which at two to a
        // word takes 31 and 32. The other fields are numbers of one word each.
        const uint32_t words[] = {31, 33, 34, 35, 36, 37};
        for (int i = 0; i < 6; ++i) {
            // Landscape: six columns; portrait: the date above the time.
            const int cols = s.portrait() ? 3 : 6, rows = s.portrait() ? 10 : 5;
            const int col = i % cols, top = s.portrait() ? 4 * (i / 3) : 0;
            s.label(MenuScreen::grid(b, cols, rows, top, col), names[i], true);
            s.function(MenuScreen::grid(b, cols, rows, top + 1, col), "+", up[i]);
            const bool month = i == 0;
            s.value(MenuScreen::grid(b, cols, rows, top + 2, col), "", s.word(words[i]), month ? 3 : 2,
                    month ? sf::FORMAT_TEXT : sf::FORMAT_US16);
            s.function(MenuScreen::grid(b, cols, rows, top + 3, col), "-", uint16_t(up[i] + 1));
        }
        const int last = s.portrait() ? 4 : 4;
        s.function(s.cell(last, 0), "Set", 0x1111);
        s.function(s.cell(last, 1), "To :00", 0x1110);
        s.function(s.cell(last, 3), "Back", 0x1139);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_BRIGHTNESS, "Brightness", bind(0x101A, "AF,160"));
        s.value(s.cell(0, 0, 2), "Level (0-14)", s.word(160), 2);
        s.function(s.cell(1, 0), "Darker", 0x113D, "AF,160");
        s.function(s.cell(1, 1), "Brighter", 0x113E, "AF,160");
        s.function(s.cell(4, 3), "Back", 0x110E);
        menu.add(s);
    }
    {
        // The LCD adjustment: contrast, brightness and VCOM in words
        // 400-402 (A, A + 1, A + 2 of the wake-up's device).
        MenuScreen s = menu.screen(SCREEN_LCD_ADJUST, "LCD adjustment", bind(0x1009, "AF,400"));
        const Rect b = s.body();
        const char* names[] = {"Contrast", "Bright", "VCOM"};
        // One row for each parameter, its columns in the order of `steps` below. Within a pair the
        // increase has the lower code: for the contrast +1 is 0x111E and -1 is 0x111F. With p = 1
        // and k = 2 the key is "+1" for the brightness, code 0x1120 on AF,401.
        const uint16_t codes[][4] = {{0x1127, 0x111F, 0x111E, 0x1126},
                                     {0x1129, 0x1121, 0x1120, 0x1128},
                                     {0x112B, 0x1123, 0x1122, 0x112A}};
        const char* steps[] = {"-10", "-1", "+1", "+10"};
        for (int p = 0; p < 3; ++p) {
            const std::string dev = "AF," + std::to_string(400 + p);
            if (s.portrait()) {
                s.value(MenuScreen::grid(b, 4, 10, 2 * p, 0, 4), names[p], s.word(uint32_t(400 + p)), 3);
                for (int k = 0; k < 4; ++k) s.function(MenuScreen::grid(b, 4, 10, 2 * p + 1, k), steps[k], codes[p][k], dev);
            } else {
                s.value(MenuScreen::grid(b, 6, 5, p, 0, 2), names[p], s.word(uint32_t(400 + p)), 3);
                for (int k = 0; k < 4; ++k) s.function(MenuScreen::grid(b, 6, 5, p, 2 + k), steps[k], codes[p][k], dev);
            }
        }
        s.function(s.cell(4, 0), "OK", 0x1124);
        s.go(s.cell(4, 3), "Back", SCREEN_MENU);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_MEMORY_CLEAR, "Memory clear", bind(0x1003));
        // Texts for the values 0 to 3 of a progress word. Each of the three memories has a word of
        // its own, 40 to 42, and its key names the same word, so a row shows the progress of its
        // own clearing.
        const std::vector<std::string> steps = {"Ready", "Again to clear", "Clearing...", "Done"};
        const char* names[] = {"Held data", "Panel data", "PLC backup"};
        // Listed one by one because the codes do not run on: the third is 0x113F, not 0x1132,
        // which is the baud rate's Change key.
        const uint16_t codes[] = {0x1130, 0x1131, 0x113F};
        for (int i = 0; i < 3; ++i) {
            s.function(s.cell(i, 0), names[i], codes[i], "AF," + std::to_string(40 + i));
            s.choice(s.cell(i, 1, 2), "", s.word(uint32_t(40 + i)), steps);
        }
        s.function(s.cell(4, 3), "Back", 0x1136, "AF,41");
        menu.add(s);
    }
}

// ---- touch, tests and shipping -------------------------------------------------------

// The calibration targets (LCD squares of the screen's steps 0-4).
std::vector<Rect> calibration_targets(const MenuModel& m) {
    // Canvas squares less the canvas margin.
    auto sq = [](int x, int y, int side) { return Rect{x - 8, y - 8, side, side}; };
    // The set is chosen by the LCD's width alone, and a width other than 480 or 800 gets the last
    // one. The position in the list is the step's number, shown beside the target. sq takes LCD
    // coordinates: sq(455, 167, 16) becomes a canvas square at 447, 159.
    if (m.lcd_width == 480)
        return {sq(24, 24, 16), sq(455, 167, 16), sq(24, 167, 16), sq(240, 96, 16), sq(455, 24, 16)};
    if (m.lcd_width == 800)
        return {sq(59, 59, 26), sq(730, 410, 26), sq(59, 410, 26), sq(395, 235, 26), sq(730, 59, 26)};
    return {sq(24, 24, 16), sq(615, 215, 16), sq(24, 215, 16), sq(320, 120, 16), sq(615, 24, 16)};
}

// The calibration, the test screens and the screens of the shipping check. The shipping screens
// hang on SCREEN_SHIPPING, which their Back keys return to; the tests hang on SCREEN_TESTS.
void touch_and_test_screens(Menu& menu) {
    {
        MenuScreen s = menu.screen(SCREEN_CALIBRATION, "", bind(0x1004, "AF,110"));
        const std::vector<Rect> targets = calibration_targets(menu.model());
        for (size_t i = 0; i < targets.size(); ++i) {
            const Rect t = targets[i];
            // Carries the same action and binding as the touch areas laid round it further down,
            // so it makes no difference to the calibration whether a touch lands on the square or
            // beside it.
            s.button(t, "", {sf::system_function()}, sf::binding(bind(0x1109, "AF,110")));
            const Rect l{t.x + t.w + 2, t.y, 16, t.h};
            // The number stands two pixels right of its square, or left of it where it would leave
            // the canvas. On the 480 LCD target 1 starts at 447: a label at 465 would end at 481,
            // so it moves to 447 - 18 = 429 and ends two pixels before the square.
            s.label(Rect{l.x + l.w > s.width() ? t.x - 18 : l.x, l.y, 16, std::max(16, l.h)}, std::to_string(i), true);
        }
        const int w = s.width(), h = s.height();
        const Rect info{w / 2 - 120, h / 4 - 28, 240, 20};
        s.label(info, "Touch the targets 0-4", true);
        s.value(Rect{w / 2 - 60, info.y + 22, 120, 24}, "Next", s.word(110), 1);
        // Mirrors the prompt about the middle of the height. With h = 200 the prompt is at 22, the
        // step field runs from 44 to 68 and this key from 130 to 160.
        const Rect back{w / 2 - 50, h - h / 4 - 20, 100, 30};
        s.go(back, "Back", SCREEN_MENU);
        // Everywhere else a touch is a calibration touch.
        const sf::Bytes name = sf::binding(bind(0x1109, "AF,110"));
        // Four areas frame the column of the Back key: the whole height left and right of it, and
        // within it the parts above the prompt and below the key. With h = 200 the column is left
        // out from 22 to 160, so that a touch on Back leaves the screen and does not count as a
        // calibration touch.
        s.touch_area(Rect{0, 0, back.x, h}, {sf::system_function()}, name);
        s.touch_area(Rect{back.x + back.w, 0, w - back.x - back.w, h}, {sf::system_function()}, name);
        s.touch_area(Rect{back.x, 0, back.w, info.y}, {sf::system_function()}, name);
        s.touch_area(Rect{back.x, back.y + back.h, back.w, h - back.y - back.h}, {sf::system_function()}, name);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_TESTS, "Tests", bind(0x1002));
        // "8E,0" names the bit that the lamp in the next cell shows, as "AF,n" names a word; the
        // LCD test does the same with bit 1.
        s.function(s.cell(0, 0), "Backlight", 0x1102, "8E,0");
        s.lamp(s.cell(0, 1), s.bit(0));
        s.function(s.cell(0, 2), "LCD", 0x1103, "8E,1");
        s.lamp(s.cell(0, 3), s.bit(1));
        s.function(s.cell(1, 0), "Sound", 0x1105, "AF,403");
        s.function(s.cell(1, 2), "Clear error", 0x112F);
        s.go(s.cell(2, 0), "Touch test", SCREEN_TOUCH_TEST);
        s.go(s.cell(2, 2), "Touch debug", SCREEN_TOUCH_DEBUG);
        s.go(s.cell(4, 3), "Back", SCREEN_MENU);
        menu.add(s);
    }
    {
        // The reading of each touch goes to the LCD's last text row: the
        // way back stands above it.
        MenuScreen s = menu.screen(SCREEN_TOUCH_TEST, "Touch test: touch anywhere");
        s.go(s.cell(3, 3), "Back", SCREEN_TESTS);
        menu.add(s);
    }
    {
        // The diagnostic lines go to the LCD's first five text rows: the
        // top of a landscape screen, the foot of a portrait one. The title
        // and the way back keep clear of them.
        const bool portrait = menu.screen(SCREEN_TOUCH_DEBUG, "").portrait();
        MenuScreen s = menu.screen(SCREEN_TOUCH_DEBUG, portrait ? "Touch debug" : "", bind(0x100C));
        if (!portrait) s.label(s.cell(2, 0, 4), "Touch debug: the calibration files above", true);
        s.go(s.cell(portrait ? 3 : 4, 3), "Back", SCREEN_TESTS);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE005, "Battery");
        s.label(s.cell(1, 0, 4), "The backup battery is low.");
        s.go(s.cell(4, 3), "Back", SCREEN_SHIPPING);
        menu.add(s);
    }
    {
        // Touch, Touch test and LCD adjust open the screens that the ordinary menus use too, so a
        // change to one of those is also a change to the shipping check.
        MenuScreen s = menu.screen(SCREEN_SHIPPING, "Shipping settings", bind(0x101C));
        s.go(s.cell(0, 0), "Version", SCREEN_SHIP_VERSION);
        s.go(s.cell(0, 1), "Touch", SCREEN_CALIBRATION);
        s.go(s.cell(0, 2), "Touch test", SCREEN_TOUCH_TEST);
        s.go(s.cell(0, 3), "SD test", SCREEN_SHIP_SD);
        s.go(s.cell(1, 0), "LCD test", SCREEN_SHIP_LCD);
        s.go(s.cell(1, 1), "Backlight", SCREEN_SHIP_BACKLIGHT);
        s.go(s.cell(1, 2), "LCD adjust", SCREEN_LCD_ADJUST);
        s.function(s.cell(2, 0), "Start", 0x11AF);
        s.choice(s.cell(2, 1, 2), "", s.word(25), {"Ready", "Started", "No LCD file"});
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_SHIP_VERSION, "System version", bind(0x1014));
        s.value(s.cell(0, 0, 2), "Firmware", s.word(0), 10, sf::FORMAT_TEXT);
        s.value(s.cell(1, 0, 4), "Kernel", s.word(210), 20, sf::FORMAT_TEXT);
        s.go(s.cell(4, 3), "Back", SCREEN_SHIPPING);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_SHIP_TOUCH, "Touch check", bind(0x1015));
        s.go(s.cell(1, 0), "LCD test", SCREEN_SHIP_LCD);
        s.function(s.cell(1, 1), "COM back", 0x1158);
        s.go(s.cell(4, 3), "Back", SCREEN_SHIPPING);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_SHIP_SD, "SD test", bind(0x1016));
        // The key is left out for a model without the PLC selection; Back is then the only key on
        // the screen.
        if (menu.model().plc_selection) s.function(s.cell(1, 0), "Next", 0x1159);
        s.go(s.cell(4, 3), "Back", SCREEN_SHIPPING);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_SHIP_SD_NG, "SD test failed", bind(0x1017));
        s.go(s.cell(4, 3), "Back", SCREEN_SHIPPING);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_SHIP_LCD, "LCD test", bind(0x1019, "AF,180"));
        s.value(s.cell(0, 0, 2), "Step", s.word(180), 1);
        s.function(s.cell(1, 0, 4), "Next step", 0x1157);
        s.go(s.cell(4, 3), "Back", SCREEN_SHIPPING);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_SHIP_LCD_DONE, "LCD test done");
        s.go(s.cell(1, 0), "Backlight", SCREEN_SHIP_BACKLIGHT);
        s.go(s.cell(4, 3), "Back", SCREEN_SHIPPING);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_SHIP_BACKLIGHT, "Backlight test", bind(0x101B));
        s.value(s.cell(0, 0, 2), "Step", s.word(100), 1);
        s.function(s.cell(1, 0), "OK", 0x11AE);
        s.go(s.cell(4, 3), "Back", SCREEN_SHIPPING);
        menu.add(s);
    }
    // One text under three numbers. In the vertical menu the first two are still landscape, as
    // is_landscape_only lists them, while 0xE029 turns with the mounting.
    for (const uint16_t n : {uint16_t(0xE027), uint16_t(0xE028), uint16_t(0xE029)}) {
        MenuScreen s = menu.screen(n, "Shipping test passed");
        s.label(s.cell(1, 0, 4), "Remove the SD card and switch off.");
        menu.add(s);
    }
}

// ---- SD menu -------------------------------------------------------------------------

void sd_screens(Menu& menu) {
    {
        // This menu, the plain one and the backup menu share their wake-up function and the code
        // of Back. The full and the plain one differ in Delete: here it is 0x1152, there 0x1138,
        // the code that "Screens" has on the delete choice.
        MenuScreen s = menu.screen(SCREEN_SD_MENU, "SD card menu", bind(0x100B));
        s.function_to_list(s.cell(0, 0), "To panel", 0x1134, 0);
        s.function_with_word(s.cell(0, 1), "To card", 59, 1, 0x1135);
        s.function_to_list(s.cell(0, 2), "Delete", 0x1152, 2);
        s.function_to_list(s.cell(1, 0), "Prog to PLC", 0x114B);
        s.function(s.cell(1, 1), "Prog to SD", 0x114C);
        s.function_to_list(s.cell(1, 2), "Reg to PLC", 0x11AB);
        s.function(s.cell(1, 3), "Reg to SD", 0x11AC);
        s.function(s.cell(4, 3), "Back", 0x110A);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_SD_MENU_PLAIN, "SD card menu", bind(0x100B));
        s.function_to_list(s.cell(0, 0), "To panel", 0x1134, 0);
        s.function_with_word(s.cell(0, 1), "To card", 59, 1, 0x1135);
        s.function_to_list(s.cell(0, 2), "Delete", 0x1138, 2);
        s.function(s.cell(4, 3), "Back", 0x110A);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_BACKUP_MENU, "PLC backup", bind(0x100B));
        s.function_to_list(s.cell(0, 0), "Prog to PLC", 0x114B);
        s.function(s.cell(0, 1), "Prog to SD", 0x114C);
        s.function_to_list(s.cell(0, 2), "Reg to PLC", 0x11AB);
        s.function(s.cell(0, 3), "Reg to SD", 0x11AC);
        s.function_to_list(s.cell(1, 0), "Del prog", 0x11BD);
        s.function_to_list(s.cell(1, 1), "Del reg", 0x11BE);
        s.function(s.cell(1, 2), "SD card", 0x1153);
        s.function(s.cell(4, 3), "Back", 0x110A);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_DELETE_CHOICE, "Delete", bind(0x100B));
        s.function_to_list(s.cell(0, 0), "Screens", 0x1138, 2);
        s.function_to_list(s.cell(0, 1), "Programs", 0x114D, 3);
        s.function(s.cell(4, 3), "Back", 0x110A);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_FILE_LIST, "Choose a file", bind(0x1006, "AF,56"));
        s.choice(s.cell(0, 0, 4), "", s.word(56), {"Take one with OK", "Reading..."});
        const Rect b = s.body();
        const Rect lr = s.portrait() ? MenuScreen::grid(b, 1, 10, 2, 0, 1, 7) : MenuScreen::grid(b, 1, 5, 1, 0, 1, 3);
        s.list(lr, s.portrait() ? 8 : 3);
        s.function(s.cell(4, 3), "Back", 0x1125);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_CONFIRM, "Confirm");
        // The file name typed on SCREEN_FILE_NAME: 16 characters from word 80 on, which is words
        // 80 to 87. That ends below word 90, where the progress of a copy begins.
        s.value(s.cell(0, 0, 4), "", s.word(80), 16, sf::FORMAT_TEXT);
        // Word 57 selects the text by position, counted from 0: 3 asks "Delete?" and 16, the last,
        // "Change the PLC type?". A text put in the middle would shift the meaning of the values
        // behind it. OK and the firmware keys carry the same word.
        s.choice(s.cell(1, 0, 4), "", s.word(57), CONFIRM_MESSAGES);
        s.function(s.cell(3, 0), "OK", 0x110B, "AF,57");
        s.function(s.cell(3, 3), "Cancel", 0x114E);
        menu.add(s);
    }
    // Two screens with the same parts and words, apart in number, title and wake-up function. The
    // first element spells out the tuple type so that the braces of the second can convert to it.
    for (const auto& [number, title, wake] :
         {std::tuple<uint16_t, const char*, uint16_t>{SCREEN_COPYING, "Working", 0x1005},
          {SCREEN_AUTO_COPYING, "Automatic download", 0x1012}}) {
        MenuScreen s = menu.screen(number, title, bind(wake, "AF,90"));
        s.choice(s.cell(0, 0, 4), "", s.word(92), COPY_MESSAGES);
        // The bar takes words 90 and 91 and the message above it word 92; the wake-up function and
        // Close are both given AF,90, the first of the three.
        s.bar(s.cell(1, 0, 4), s.word(90), s.word(91));
        s.function(s.cell(4, 3), "Close", 0x110D, "AF,90");
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_FILE_NAME, "File name", bind(0x1008, "AF,80"));
        s.value(s.cell(0, 0, 4), "Name", s.word(80), 16, sf::FORMAT_TEXT, true);
        const Rect b = s.body();
        s.text_keys(s.portrait() ? MenuScreen::grid(b, 1, 10, 1, 0, 1, 7) : MenuScreen::grid(b, 1, 5, 1, 0, 1, 3));
        s.function(s.cell(4, 0), "OK", 0x110C, "AF,80");
        s.function(s.cell(4, 3), "Back", 0x1125);
        menu.add(s);
    }
    // The two directions of a screen-data copy ask for the password in the same way, with the same
    // word and the same OK code. Only the screen number tells them apart.
    for (const uint16_t n : {SCREEN_SCREEN_PASSWORD_TO_CARD, SCREEN_SCREEN_PASSWORD_TO_PANEL}) {
        MenuScreen s = menu.screen(n, "Screen password", bind(0x1007));
        s.secret(s.form_cell(0, 0, 2), "Password", s.word(121), 8, sf::FORMAT_TEXT);
        s.function(s.form_cell(4, 0), "OK", 0x110F, "AF,121");
        s.function(s.form_cell(4, 1), "Back", 0x110A);
        s.numeric_keys(s.keys_area());
        menu.add(s);
    }
    for (const auto& [number, title, digits] :
         {std::tuple<uint16_t, const char*, int>{SCREEN_PLC_PASS_8, "PLC password (8)", 8},
          {SCREEN_PLC_PASS_4, "PLC password (4)", 4},
          {SCREEN_PLC_PASS_32, "PLC password (32)", 32}}) {
        // The way out is the entry's ESC: it puts a PLC switched to PROG
        // for the download back to RUN (or asks to), locks the PLC again
        // and returns where the transfer was chosen; leaving the SD menu
        // from here would leave the PLC in PROG and unlocked.
        MenuScreen s = menu.screen(number, title, bind(0x1007));
        // The longest entry, 32 characters, takes 16 words from 121 on and ends at 136, still
        // below the driver's name at word 140 on the top screen.
        s.secret(s.cell(0, 0, 4), "Password", s.word(121), digits, sf::FORMAT_TEXT);
        const Rect b = s.body();
        // These screens have no Back key of their own: the labels below send the user to ESC. No
        // other text_keys call passes the second argument.
        s.text_keys(s.portrait() ? MenuScreen::grid(b, 1, 10, 1, 0, 1, 7) : MenuScreen::grid(b, 1, 5, 1, 0, 1, 3),
                    true);
        // The same hint in two halves for portrait, each in its own pair of cells.
        if (s.portrait()) {
            s.label(s.cell(4, 0, 2), "Touch the field,");
            s.label(s.cell(4, 2, 2), "ESC goes back");
        } else {
            s.label(s.cell(4, 0, 4), "Touch the field to type, ESC goes back");
        }
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_UPLOAD_OPTIONS, "Upload options");
        const char* names[] = {"Comments", "Password", "Registers"};
        // Three options on bits 128 to 130, each with a lamp and a key that toggles the bit the
        // lamp shows. Nothing is sent until OK, which has the same code and word as OK on the file
        // name screen.
        for (int i = 0; i < 3; ++i) {
            s.label(s.cell(i, 0), names[i]);
            s.lamp(s.cell(i, 1), s.bit(uint32_t(128 + i)));
            s.button(s.cell(i, 2), "On/off", {sf::alternate(menu.model().dev, s.bit(uint32_t(128 + i)))});
        }
        s.function(s.cell(4, 0), "OK", 0x110C, "AF,80");
        s.function(s.cell(4, 3), "Cancel", 0x114E);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_OLDER_FIRMWARE, "Older firmware on the card");
        s.function(s.cell(1, 0), "With it", 0x113A, "AF,57");
        s.function(s.cell(1, 1), "Without", 0x113B, "AF,57");
        s.function(s.cell(4, 3), "Cancel", 0x114E);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_WRONG_FIRMWARE, "Firmware not for this panel");
        s.function(s.cell(1, 0, 2), "Copy without it", 0x113C, "AF,57");
        s.function(s.cell(4, 3), "Cancel", 0x114E);
        menu.add(s);
    }
    // The wake-up function is what sets the two screens apart besides their number. Neither has a
    // key, so the user cannot leave them by touch.
    for (const auto& [number, wake] : {std::pair<uint16_t, uint16_t>{SCREEN_FIRMWARE_UPDATE, 0x100A},
                                       {SCREEN_AUTO_FIRMWARE, 0x1013}}) {
        MenuScreen s = menu.screen(number, "Firmware update", bind(wake));
        s.label(s.cell(1, 0, 4), "Updating the firmware...");
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_AUTO_CONFIRM, "Automatic download", bind(0x1011));
        // Word 56 has another meaning here than on the file list, where it picks the list's own
        // two messages. The texts belong to the screen, not to the word.
        s.choice(s.cell(0, 0, 4), "", s.word(56), AUTO_QUESTIONS);
        s.value(s.cell(1, 0, 4), "", s.word(80), 16, sf::FORMAT_TEXT);
        s.choice(s.cell(2, 0, 4), "", s.word(55), AUTO_FIRMWARE);
        s.function(s.cell(4, 0), "OK", 0x1155);
        s.function(s.cell(4, 3), "Cancel", 0x1154);
        menu.add(s);
    }
}

// ---- PLC menu, target PLC, LAN units ---------------------------------------------------

void plc_screens(Menu& menu) {
    {
        MenuScreen s = menu.screen(SCREEN_PLC_MENU, "PLC menu");
        // Without the target-PLC selection and the LAN units the monitors
        // take the row's first places.
        const bool selection = menu.model().plc_selection;
        if (selection) s.go(s.cell(0, 0), "Target PLC", SCREEN_SELECT_PLC);
        s.function(s.cell(0, selection ? 1 : 0), "ZB monitor", 0x1198);
        s.function(s.cell(0, selection ? 2 : 1), "ZB7 monitor", 0x11AD);
        if (selection) s.function(s.cell(0, 3), "LAN units", 0x11BF);
        s.function(s.cell(1, 0), "Backup", 0x11AA);
        s.function(s.cell(1, 1), "Pass no.+", 0x1107, "AF,45");
        s.function(s.cell(1, 2), "Pass no.-", 0x1108, "AF,45");
        s.value(s.cell(1, 3), "", s.word(45), 2);
        s.go(s.cell(4, 3), "Back", SCREEN_MENU);
        menu.add(s);
    }
    // The target-PLC selection and the LAN units: only where the build
    // handles them.
    if (!menu.model().plc_selection) return;
    {
        MenuScreen s = menu.screen(SCREEN_SELECT_PLC, "Target PLC", bind(0x101D, "AF,44"));
        s.function(s.cell(0, 0), "COM", 0x11B0, "AF,44");
        s.function(s.cell(0, 1), "LAN", 0x11B1, "AF,44");
        // COM and LAN carry the same word as this choice, which names the list on show: value 0 is
        // the COM list and 1 the LAN list.
        s.choice(s.cell(0, 2, 2), "", s.word(44), {"COM list", "LAN list"});
        const Rect b = s.body();
        s.list(s.portrait() ? MenuScreen::grid(b, 1, 10, 2, 0, 1, 7) : MenuScreen::grid(b, 1, 5, 1, 0, 1, 3),
               s.portrait() ? 8 : 3);
        s.function(s.cell(4, 3), "OK", 0x11B2);
        menu.add(s);
    }
    {
        // The units of a page (three on the smallest LCD, four else), each
        // its number, IP address and Set; beside them the page keys and the
        // way back to the PLC menu.
        MenuScreen s = menu.screen(SCREEN_LAN_SEARCH, "LAN units", bind(0x101E));
        const Rect b = s.body();
        const int rows = menu.model().lcd_width == 480 ? 3 : 4;
        const bool p = s.portrait();
        // Places by row and column on the grid of the orientation, four columns by ten lines or
        // six by five. The row means something else in each, so the calls below pick their place
        // by `p`.
        auto at = [&](int row, int col, int span = 1) {
            return p ? MenuScreen::grid(b, 4, 10, row, col, span) : MenuScreen::grid(b, 6, 5, row, col, span);
        };
        s.value(at(0, 0, 2), "Found", s.word(226), 3);
        s.choice(at(0, 2, 2), "", s.word(228), {"Done", "Searching..."});
        for (int r = 0; r < rows; ++r) {
            const std::string dev = "AF," + std::to_string(350 + r);
            const int row = p ? 1 + 2 * r : 1 + r;
            // Each unit has a block of 11 words from 240 on: its number in the first, the four
            // octets from the eighth. For r = 2 the number is word 262 and the address words 269
            // to 272.
            s.value(at(row, 0), "", s.word(uint32_t(240 + 11 * r)), 2);
            const Rect ip = at(row, 1, 3);
            // Multiplying before dividing spreads the odd pixels over the gaps. In a width of 102
            // the fields start at 0, 25, 51 and 76, each 25 wide.
            for (int o = 0; o < 4; ++o)
                s.value(Rect{ip.x + o * ip.w / 4, ip.y, ip.w / 4, ip.h}, "", s.word(uint32_t(247 + 11 * r + o)), 3);
            s.function(p ? at(row + 1, 3) : at(row, 4), "Set", 0x11B6, dev);
        }
        s.function(p ? at(9, 0) : at(1, 5), "Up", 0x11B3);
        s.function(p ? at(9, 1) : at(2, 5), "Down", 0x11B4);
        s.function(p ? at(9, 3) : at(4, 5), "Back", 0x11B5);
        menu.add(s);
    }
    for (const uint16_t n : {uint16_t(0xE035), uint16_t(0xE036), uint16_t(0xE037)}) {
        MenuScreen s = menu.screen(n, "LAN unit IP", bind(0x101F));
        // The address block takes words 236 to 247, and the port follows at 248 as one 16-bit
        // word.
        address_rows(s, 236);
        s.value(s.form_cell(3, 0), "Port", s.word(248), 5, sf::FORMAT_US16, true);
        s.function(s.form_cell(3, 1), "Prev", 0x11B7);
        s.function(s.form_cell(4, 0), "Next", 0x11B8);
        s.function(s.form_cell(4, 1), "Back", 0x11B9);
        s.numeric_keys(s.keys_area());
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE038, "LAN unit: no answer");
        s.value(s.cell(1, 0, 2), "Code", s.word(229), 3);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(SCREEN_LAN_USER, "LAN unit login");
        const Rect b = s.body();
        // A landscape LCD too low for keys of a label's height in two rows
        // of the grid (QV310) puts both fields on the first row and gives
        // the keys three.
        const Rect two_rows = MenuScreen::grid(b, 1, 5, 2, 0, 1, 2);
        const bool low = !s.portrait() && MenuScreen::grid(two_rows, 10, 4, 0, 0).h < LABEL_H;
        // The name's 16 characters fill words 250 to 257 and the password starts at 258, so
        // neither field can grow without moving the other. The LAN search shows other data in some
        // of these words, the first unit's last octet in 250 for one.
        s.value(low ? s.cell(0, 0, 2) : s.cell(0, 0, 4), "User", s.word(250), 16, sf::FORMAT_TEXT, true);
        s.secret(low ? s.cell(0, 2, 2) : s.cell(1, 0, 4), "Password", s.word(258), 16, sf::FORMAT_TEXT);
        s.text_keys(s.portrait() ? MenuScreen::grid(b, 1, 10, 4, 0, 1, 5)
                                 : MenuScreen::grid(b, 1, 5, low ? 1 : 2, 0, 1, low ? 3 : 2));
        s.function(s.cell(4, 0), "Set", 0x11BC);
        s.function(s.cell(4, 3), "Back", 0x11BB);
        menu.add(s);
    }
}

// ---- PLC monitor ---------------------------------------------------------------------

// A PLC device of a monitor row (the compiler gives it the target PLC's
// slot and station): `index` the monitor index of the word holding its
// address, plus one.
sf::Dev monitor_dev(const MenuModel& m, uint8_t type, uint8_t index, uint32_t addr = 0) {
    // An index of 0 stands for no index: the status part of the monitor menu passes it and is
    // fixed to address 0. With an index, `addr` is the part's own number on the row and the device
    // comes from the word the index names.
    sf::Dev d;
    d.index = index;
    d.addr = addr;
    // The station follows the model's device form, so a new model with one of the two forms gets
    // the matching value without a change here.
    d.station = m.dev == sf::DevForm::seven ? 0xEE : 1;
    d.type = type;
    return d;
}

// The position is the value of a kind word: 0 shows DT, 13 X and 17 the dashes. The easy monitor,
// the device setting, the entry monitor and the forced I/O read their kind words through this one
// list, so a new entry in the middle would rename devices on the four of them.
const std::vector<std::string> KIND_NAMES = {"DT", "LD", "SV", "EV", "FL", "WGR", "GDT", "WX", "WY",
                                             "WR", "WL", "T",  "C",  "X",  "Y",   "R",   "L",  "--"};
// Picked by position like the kinds: value 6 shows BIN. Used for words 230 and 233.
const std::vector<std::string> STYLE_NAMES = {"US1", "S1", "US2", "S2", "H1", "H2", "BIN", "ASC", "BC1", "BC2",
                                              "--",  "--"};
constexpr uint8_t TYPE_DT = 38, TYPE_SHARED_MEMORY = 43, TYPE_STATUS = 44, TYPE_REGISTER = 45;

// The value of row `r` of the easy or entry monitor: a part on the row
// (address r + 1) that the row's index points at the row's device, and the
// text it writes, in the row's display style, into words 308 + 10 r: all
// its 20 characters, so that the widest value (16 binary digits with their
// separators) shows whole.
constexpr int MONI_TEXT_CHARS = 20;
// Two parts on the same rectangle: the first reads the PLC device, the second shows the text made
// from it. At two characters to a word 20 characters fill the 10 words of a row exactly: 308 to
// 317, 318 to 327, 328 to 337. A longer text would run into the next row's.
void monitor_row_value(MenuScreen& s, const MenuModel& m, const Rect& r, int row, uint8_t index) {
    s.value(r, "", monitor_dev(m, TYPE_DT, index, uint32_t(row + 1)), 5);
    s.value(r, "", s.word(uint32_t(308 + 10 * row)), MONI_TEXT_CHARS, sf::FORMAT_TEXT);
}

// Where a list row of the easy and entry monitors puts its elements: the
// value `span` columns wide on a grid of eight columns in landscape; in
// portrait the value takes the row's first line and the other elements
// share its second line.
struct MonitorRow {
    // Only a reference, so a MonitorRow must not outlive the screen it places parts on. The
    // monitors make one inside the loop for each row.
    const MenuScreen& s;
    int row;
    Rect value(int col, int span) const {
        if (s.portrait()) return MenuScreen::grid(s.body(), 1, 10, 2 * row, 0);
        return MenuScreen::grid(s.body(), 8, 5, row, col, span);
    }
    // The `nth` of the three other elements, at `col` with `span` in landscape.
    Rect other(int nth, int col, int span) const {
        // In portrait the three elements share the line evenly by `nth`, and `col` and `span` do
        // not count. In landscape it is the other way round, so a caller must keep both
        // descriptions free of overlaps.
        if (s.portrait()) return MenuScreen::grid(s.body(), 3, 10, 2 * row + 1, nth);
        return MenuScreen::grid(s.body(), 8, 5, row, col, span);
    }
};

// The screens that read and change the PLC. Most return to SCREEN_MONITOR_MENU by a plain screen
// change; the value keyboard, the bit screen and the device setting are reached from several
// places and go back through function 0x119A instead.
void monitor_screens(Menu& menu) {
    const MenuModel& m = menu.model();
    {
        MenuScreen s = menu.screen(SCREEN_MONITOR_MENU, "PLC monitor", bind(0x1018, "AF,0"));
        s.function(s.cell(0, 0), "Register", 0x115A);
        s.go(s.cell(0, 1), "Shared mem", 0xE503);
        s.go(s.cell(0, 2), "Easy", 0xE508);
        s.go(s.cell(0, 3), "Entry", 0xE50A);
        s.function(s.cell(1, 0), "Forced I/O", 0x11A5);
        s.go(s.cell(1, 1), "Password", 0xE505);
        s.function(s.cell(1, 2), "RUN", 0x119B);
        s.function(s.cell(1, 3), "PROG", 0x119C);
        s.function(s.cell(2, 0), "Clear error", 0x11A0);
        s.value(s.cell(3, 0, 2), "Status", monitor_dev(m, TYPE_STATUS, 0), 4, sf::FORMAT_HEX16);
        s.function(s.cell(4, 3), "Back", 0x11A1);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE501, "System register");
        s.value(s.cell(0, 0, 2), "No.", s.word(196), 3);
        s.function(s.cell(0, 2), "Up", 0x11A3);
        s.function(s.cell(0, 3), "Down", 0x11A4);
        s.choice(s.cell(1, 0, 2), "Style", s.word(197), {"Binary", "Decimal", "Hex"});
        // The values written are positions in the style list above, 0 for Binary and 1 for
        // Decimal, so the keys depend on the order of its texts.
        s.button(s.cell(1, 2), "Bin", {sf::word_set(m.dev, s.word(197), 0)});
        s.button(s.cell(1, 3), "Dec", {sf::word_set(m.dev, s.word(197), 1)});
        // Index 1 means monitor index 0, as monitor_dev counts from one; the shared memory's value
        // below passes 2 for monitor index 1.
        s.value(s.cell(2, 0, 2), "Value", monitor_dev(m, TYPE_REGISTER, 1), 5);
        s.function(s.cell(2, 2), "Change", 0x115B);
        s.go(s.cell(4, 3), "Back", SCREEN_MONITOR_MENU);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE503, "Shared memory");
        // The word of the unit's shared memory that slot, bank and address
        // name (monitor index 1, word 298): shown and, on the keyboard
        // beside the form, entered and written to the PLC.
        const Rect f = s.form_area();
        // A form too narrow for "Field+" in a quarter of its width (the
        // portrait QV310) takes a sixth row: the field keys share it, half
        // the width each.
        const bool narrow = MenuScreen::grid(f, 4, 5, 0, 0).w < button_width_for("Field+");
        const int rows = narrow ? 6 : 5;
        // Works with five or six rows, and the six-row form only makes the rows lower: the other
        // parts keep their row and column, and Back stays in row 4.
        auto at = [&](int row, int col, int span = 1) { return MenuScreen::grid(f, 4, rows, row, col, span); };
        s.value(at(0, 0, 2), "Slot", s.word(198), 2);
        s.value(at(0, 2, 2), "Bank", s.word(199), 3);
        s.function(at(1, 0), "Slot+", 0x115F);
        s.function(at(1, 1), "Slot-", 0x1160);
        s.function(at(1, 2), "Bank+", 0x1161);
        s.function(at(1, 3), "Bank-", 0x1162);
        s.value(at(2, 0, 2), "Addr", s.word(200), 4);
        s.function(at(2, 2), "Addr+", 0x1163);
        s.function(at(2, 3), "Addr-", 0x1164);
        s.value(at(3, 0, 4), "Value", monitor_dev(m, TYPE_SHARED_MEMORY, 2), 5, sf::FORMAT_US16, true);
        s.choice(at(4, 0), "", s.word(307), {"Slot", "Bank", "Addr"});
        // In the narrow form the two field keys move to the sixth row, two columns each, and leave
        // columns 1 and 2 of row 4 free.
        s.function(narrow ? at(5, 0, 2) : at(4, 1), "Field+", 0x115D);
        s.function(narrow ? at(5, 2, 2) : at(4, 2), "Field-", 0x115E);
        s.go(at(4, 3), "Back", SCREEN_MONITOR_MENU);
        s.numeric_keys(s.keys_area());
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE505, "PLC password");
        s.function(s.cell(0, 0, 2), "New password", 0x1167);
        s.function(s.cell(1, 0, 2), "Delete password", 0x1168);
        s.go(s.cell(4, 3), "Back", SCREEN_MONITOR_MENU);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE506, "Value");
        s.value(s.form_cell(0, 0, 2), "Value", s.word(202), 5, sf::FORMAT_US16, true);
        // Back to the monitor screen that opened the keyboard (its handler
        // knows which).
        s.function(s.form_cell(4, 1), "Back", 0x119A);
        s.numeric_keys(s.keys_area());
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE507, "Bits");
        // Four rows of four keys, each toggling one bit of auxiliary word 33. Bits are counted
        // through the words, 16 to a word: key 5 is in row 1, column 1, and toggles bit 33 * 16 +
        // 5 = 533. The hex field below shows the same word as a whole.
        for (int b = 0; b < 16; ++b)
            s.button(s.cell(b / 4, b % 4), "Bit " + std::to_string(b), {sf::alternate(m.dev, s.bit(uint32_t(33 * 16 + b)))});
        s.value(s.cell(4, 0), "", s.aux_word(33), 4, sf::FORMAT_HEX16);
        s.function(s.cell(4, 1), "Enter", 0x1169, "AF,0");
        s.function(s.cell(4, 3), "Back", 0x119A);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE508, "Easy monitor");
        // The lowest LCD has room for one row above the keys, the others for three. The words and
        // codes of a row are worked out from its number, so the first row is the same on each
        // model.
        const int rows = m.lcd_width == 480 ? 1 : 3;
        for (int r = 0; r < rows; ++r) {
            const MonitorRow at{s, r};
            s.choice(at.other(0, 0, 1), "", s.word(uint32_t(208 + 3 * r)), KIND_NAMES);
            // A row's block is three words: the 32-bit address in the first two and the kind in
            // the third. For r = 2 the address is at 212 and the kind at 214.
            s.value(at.other(1, 1, 2), "", s.word(uint32_t(206 + 3 * r)), 5, sf::FORMAT_US32);
            monitor_row_value(s, m, at.value(3, 3), r, uint8_t(3 + r));
            // One code for each row, from 0x1170 on. Eight fit before 0x1178, which the Device key
            // below uses; the monitor indexes run in step, from 3 up to the entry monitor's first
            // at 11.
            s.function(at.other(2, 6, 2), "Change", uint16_t(0x1170 + r), "AF," + std::to_string(206 + 3 * r));
        }
        s.function(s.cell(3, 0), "Device", 0x1178, "AF,206");
        s.function(s.cell(3, 1), "Up", 0x116A);
        s.function(s.cell(3, 2), "Down", 0x116B);
        s.choice(s.cell(3, 3), "", s.word(230), STYLE_NAMES);
        s.function(s.cell(4, 0), "Style-", 0x1165, "AF,230");
        s.function(s.cell(4, 1), "Style+", 0x1166, "AF,230");
        s.go(s.cell(4, 3), "Back", SCREEN_MONITOR_MENU);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE509, "Device setting");
        // The address is typed on the keyboard beside the form (the panel
        // checks it against the kind's range on ENT) or stepped with the
        // address keys.
        const Rect f = s.form_area();
        // The form area and not the whole body, as the rest of the screen is the keyboard's. Row 3
        // stays free.
        auto at = [&](int row, int col, int span = 1) { return MenuScreen::grid(f, 4, 5, row, col, span); };
        s.choice(at(0, 0, 2), "Kind", s.word(232), KIND_NAMES);
        s.function(at(0, 2), "Kind-", 0x116C);
        s.function(at(0, 3), "Kind+", 0x116D);
        s.value(at(1, 0, 4), "Address", s.word(305), 5, sf::FORMAT_US32, true);
        s.choice(at(2, 0, 2), "Style", s.word(233), STYLE_NAMES);
        s.function(at(2, 2), "Addr+", 0x116E);
        s.function(at(2, 3), "Addr-", 0x116F);
        s.function(at(4, 0), "Set", 0x118B);
        s.function(at(4, 3), "Back", 0x119A);
        s.numeric_keys(s.keys_area());
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE50A, "Entry monitor");
        const int rows = m.lcd_width == 480 ? 1 : 3;
        for (int r = 0; r < rows; ++r) {
            // The blocks here are four words long, with the kind in the third. For r = 2 the
            // device string is AF,242, the kind word 244, the monitor index 13 and the codes
            // 0x117B and 0x1183. Each code range has eight places before the next key's code
            // begins.
            const std::string dev = "AF," + std::to_string(234 + 4 * r);
            const MonitorRow at{s, r};
            s.choice(at.other(0, 0, 1), "", s.word(uint32_t(236 + 4 * r)), KIND_NAMES);
            monitor_row_value(s, m, at.value(1, 3), r, uint8_t(11 + r));
            s.function(at.other(1, 4, 2), "Device", uint16_t(0x1179 + r), dev);
            s.function(at.other(2, 6, 2), "Change", uint16_t(0x1181 + r), dev);
        }
        s.function(s.cell(3, 0), "Up", 0x1189);
        s.function(s.cell(3, 1), "Down", 0x118A);
        s.function(s.cell(4, 0), "Style-", 0x1165, "AF,237");
        s.function(s.cell(4, 1), "Style+", 0x1166, "AF,237");
        s.go(s.cell(4, 3), "Back", SCREEN_MONITOR_MENU);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE50B, "Forced I/O");
        const int rows = m.lcd_width == 480 ? 1 : 3;
        const Rect b = s.body();
        for (int r = 0; r < rows; ++r) {
            const std::string status = "AF," + std::to_string(269 + 4 * r);
            auto at = [&](int col, int span = 1) {
                return s.portrait() ? MenuScreen::grid(b, 3, 10, 2 * r + col / 3, col % 3, span)
                                    : MenuScreen::grid(b, 6, 5, r, col, span);
            };
            s.choice(at(0), "", s.word(uint32_t(268 + 4 * r)), KIND_NAMES);
            s.choice(at(1), "", s.word(uint32_t(269 + 4 * r)), {"OFF", "ON", "FREE", "--", "ADD"});
            s.function(at(2), "Device", uint16_t(0x118D + r), "AF," + std::to_string(266 + 4 * r));
            // ON, OFF and FREE have the same code on every row; the row is told by its status
            // word, the one the choice shows. The Device key does it the other way, with a code
            // for each row, and so its base plus the row must stay below 0x1195.
            s.function(at(3), "ON", 0x119D, status);
            s.function(at(4), "OFF", 0x119E, status);
            s.function(at(5), "FREE", 0x119F, status);
        }
        s.function(s.cell(4, 0), "Up", 0x1195);
        s.function(s.cell(4, 1), "Down", 0x1196);
        s.function(s.cell(4, 2), "Release", 0x118C);
        s.go(s.cell(4, 3), "Back", SCREEN_MONITOR_MENU);
        menu.add(s);
    }
    // New passwords are entered here into word 301. The SD menu's password screens look alike but
    // use word 121 and leave by ESC, while these have a Back key.
    for (const auto& [number, title, digits] :
         {std::tuple<uint16_t, const char*, int>{0xE50C, "PLC password (4)", 4},
          {0xE50D, "PLC password (8)", 8},
          {0xE513, "PLC password (32)", 32}}) {
        MenuScreen s = menu.screen(number, title);
        s.secret(s.cell(0, 0, 4), "Password", s.word(301), digits, sf::FORMAT_TEXT);
        const Rect b = s.body();
        s.text_keys(s.portrait() ? MenuScreen::grid(b, 1, 10, 1, 0, 1, 7) : MenuScreen::grid(b, 1, 5, 1, 0, 1, 3));
        s.go(s.cell(4, 3), "Back", SCREEN_MONITOR_MENU);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE50E, "New PLC password");
        s.go(s.cell(0, 0), "4 digits", 0xE50C);
        s.go(s.cell(0, 1), "8 digits", 0xE50D);
        s.go(s.cell(0, 2), "32 chars", 0xE513);
        s.go(s.cell(4, 3), "Back", 0xE505);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE50F, "Delete PLC password");
        s.function(s.cell(1, 0), "Delete", 0x1197);
        s.function(s.cell(1, 1), "Cancel", 0x1199);
        s.go(s.cell(4, 3), "Back", 0xE505);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE511, "The PLC forces I/O: release?");
        s.function(s.cell(1, 0), "Yes", 0x11A6);
        s.go(s.cell(1, 1), "No", SCREEN_MONITOR_MENU);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE512, "Forced states not known");
        s.function(s.cell(1, 0), "OK", 0x11A7);
        s.go(s.cell(1, 1), "Back", SCREEN_MONITOR_MENU);
        menu.add(s);
    }
}

// ---- security, PLC files, status and messages -------------------------------------------

void security_screens(Menu& menu) {
    // Sixteen login screens, as many as the low nibble of a switch's denial byte can name. They
    // are alike except for their numbers, which run on from SCREEN_LOGIN.
    for (uint16_t n = 0; n < 16; ++n) {
        MenuScreen s = menu.screen(uint16_t(SCREEN_LOGIN + n), "Login");
        // The login field: the compiler gives it word 161 and starts its
        // input when the screen opens.
        s.secret(s.form_cell(0, 0, 2), "Password", s.word(161), 8, '3');
        s.button(s.form_cell(4, 1), "Cancel", {{ACTION_CLOSE_SECURITY}});
        s.numeric_keys(s.keys_area());
        menu.add(s);
    }
    // The two forms share the new password and its repetition. The administrator's has user and
    // level in the first row and a Delete key; the user's own asks for the current password there
    // instead.
    for (const uint16_t n : {SCREEN_USER_ADMIN, SCREEN_OWN_PASSWORD}) {
        const bool admin = n == SCREEN_USER_ADMIN;
        MenuScreen s = menu.screen(n, admin ? "Users" : "My password");
        if (admin) {
            s.value(s.form_cell(0, 0), "User", s.word(177), 3, '0', true);
            s.value(s.form_cell(0, 1), "Level", s.word(178), 2, '4', true);
        } else {
            s.secret(s.form_cell(0, 0, 2), "Current", s.word(165), 8, '2');
        }
        // Passwords of eight characters take four words each and lie close together: 165 current,
        // 169 new, 173 again, then the user number at 177. The login's field at 161 comes just
        // before them. A longer password would write into the next field.
        s.secret(s.form_cell(1, 0, 2), "New", s.word(169), 8, '1');
        s.secret(s.form_cell(2, 0, 2), "Again", s.word(173), 8, '5');
        // Raw action codes, not system functions: the form decides which of the two is sent, and
        // only the administrator's form has the third one for Delete.
        s.button(s.form_cell(3, 0), "Update", {{uint8_t(admin ? 0x5B : 0x4B)}});
        if (admin) s.button(s.form_cell(3, 1), "Delete", {{0x7B}});
        s.button(s.form_cell(4, 1), "Back", {{ACTION_CLOSE_SECURITY}});
        s.numeric_keys(s.keys_area());
        menu.add(s);
    }
}

void plc_file_screens(Menu& menu) {
    {
        MenuScreen s = menu.screen(0xE210, "Choose a CSV file", bind(0x1006, "AF,56"));
        const Rect b = s.body();
        // Without a message line above it the list starts at the top: four rows for four entries
        // in landscape, eight lines for eight in portrait.
        s.list(s.portrait() ? MenuScreen::grid(b, 1, 10, 0, 0, 1, 8) : MenuScreen::grid(b, 1, 5, 0, 0, 1, 4),
               s.portrait() ? 8 : 4);
        s.function(s.cell(4, 3), "Cancel", 0x114F);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE211, "CSV file name");
        s.value(s.cell(0, 0, 4), "Name", s.word(0), 16, sf::FORMAT_TEXT, true);
        const Rect b = s.body();
        s.text_keys(s.portrait() ? MenuScreen::grid(b, 1, 10, 1, 0, 1, 7) : MenuScreen::grid(b, 1, 5, 1, 0, 1, 3));
        s.function(s.cell(4, 0), "OK", 0x11A9, "AF,0:16");
        s.function(s.cell(4, 3), "Back", 0x11A8);
        menu.add(s);
    }
    {
        MenuScreen s = menu.screen(0xE212, "The file exists: overwrite?");
        // Shows the name typed on the screen before, so both must read the same word with the same
        // length.
        s.value(s.cell(0, 0, 4), "", s.word(0), 16, sf::FORMAT_TEXT);
        s.function(s.cell(2, 0), "OK", 0x1151);
        s.function(s.cell(2, 1), "Back", 0x1150);
        menu.add(s);
    }
}

void status_screens(Menu& menu) {
    // The text is the title and the screen has no other part and no key. All eight numbers are in
    // is_landscape_only, so the two menu files hold them in landscape alike; a number added here
    // has to be added there as well if it should do the same.
    const std::pair<uint16_t, const char*> status[] = {
        {0xE100, "Receiving data from the PC"}, {0xE101, "Sending data to the PC"},
        {0xE102, "No screen data"},             {0xE103, "Screen not defined"},
        {0xE104, "Screen too large"},           {0xE105, "Memory cleared"},
        {0xE106, "Screen data error"},          {0xE108, "PLC driver missing"}};
    for (const auto& [n, text] : status) {
        MenuScreen s = menu.screen(n, text);
        menu.add(s);
    }
    // Unlike the status screens these have their text in a popup, not in the title, and they turn
    // with the mounting.
    const std::pair<uint16_t, const char*> messages[] = {
        {0xE10A, "Wrong password"},        {0xE10B, "Passwords differ"},     {0xE10C, "User added"},
        {0xE10D, "Password in use"},       {0xE10E, "No new password"},      {0xE10F, "Cannot delete yourself"},
        {0xE110, "Cannot change own level"}, {0xE112, "User deleted"},       {0xE113, "Waiting for the link"},
        {0xE114, "Password changed"},      {0xE115, "Level changed"},        {0xE116, "Password and level changed"},
        {0xE117, "Saving log file..."},    {0xE119, "Reading SD card..."},   {0xE11A, "Reading SD card..."},
        {0xE11B, "Saving alarm file..."},  {0xE11D, "Unit set"},             {0xE11E, "Unit refused (1)"},
        {0xE11F, "Unit refused (2)"},      {0xE120, "Unit refused (3)"},     {0xE121, "Unit refused (4)"},
        {0xE122, "Unit refused (5)"},      {0xE123, "Unit refused (6)"},     {0xE124, "Unit: no answer"},
        {0xE12F, "Releasing protection..."}};
    for (const auto& [n, text] : messages) {
        MenuScreen s = menu.screen(n, "");
        s.popup(text);
        menu.add(s);
    }
}

}  // namespace

// The name must match exactly, in capitals; for another one the caller gets nullopt and has to
// report it. The width chosen here also decides the calibration targets and the number of rows on
// the monitors and the LAN search.
std::optional<MenuModel> menu_model_of(const std::string& name) {
    if (name == "QV310") return MenuModel{name, 480, 192, sf::DevForm::eight, sf::PixelForm::code64};
    if (name == "QV320") return MenuModel{name, 640, 240, sf::DevForm::eight, sf::PixelForm::code64};
    if (name == "QV350") return MenuModel{name, 800, 480, sf::DevForm::seven, sf::PixelForm::rgb565, false};
    return std::nullopt;
}

// Builds the whole list afresh for one mounting. The order of the calls is the order of the
// records in the file; each function needs nothing from the ones before it except the shared list.
std::vector<BuiltScreen> build_system_menu(const MenuModel& model, bool vertical) {
    Menu menu(model, vertical);
    top_screen(menu, SCREEN_TOP);
    top_screen(menu, SCREEN_MENU);
    settings_screens(menu);
    touch_and_test_screens(menu);
    sd_screens(menu);
    plc_screens(menu);
    monitor_screens(menu);
    security_screens(menu);
    plc_file_screens(menu);
    status_screens(menu);
    return menu.take();
}

// The file is the records one after the other in the order built, with nothing added before,
// between or after them.
std::vector<uint8_t> system_menu_file(const MenuModel& model, bool vertical) {
    std::vector<uint8_t> file;
    for (const BuiltScreen& s : build_system_menu(model, vertical))
        file.insert(file.end(), s.record.begin(), s.record.end());
    return file;
}

// Writes the landscape file first, then the portrait one, and stops at the first failure with a
// message in *error, which must not be null. If the second one fails, the first stays on disk.
bool write_system_menus(const std::string& out_dir, const MenuModel& model, std::string* error) {
    std::error_code ec;
    // A folder that exists already is no error. A failure to make one is not tested here; it shows
    // below, when the file in it cannot be opened.
    std::filesystem::create_directories(out_dir, ec);
    for (const bool vertical : {false, true}) {
        const std::filesystem::path path =
            std::filesystem::path(out_dir) / (vertical ? "vertical.menu" : "horizontal.menu");
        const std::vector<uint8_t> bytes = system_menu_file(model, vertical);
        // Replaces an older file entirely; without truncation a shorter menu would keep the tail
        // of the old one. Binary mode keeps the bytes as they are on platforms that translate line
        // ends.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closed before the test because buffered bytes may reach the disk only now: a full disk
        // can show up here first. The one fail() below then covers opening, writing and closing,
        // since a stream keeps its error state.
        out.close();
        if (out.fail()) {
            *error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace sysmenu
