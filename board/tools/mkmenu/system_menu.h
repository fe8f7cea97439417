// The system menu the panel ships with: the menu files
// "/qv/menu/horizontal.menu" and "vertical.menu" (a concatenation of
// screen records, stored numbers 0x2000 below the registered ones, keyboard
// windows 0x800 below), built from the screen-file builders of the tests
// (scansupport) for each model.
//
// Every screen is drawn plainly: a title bar, labelled buttons and framed
// value fields on white, the labels in the panel's built-in 8 x 16 font,
// laid out on a grid of the model's LCD (four columns of five rows in
// landscape, two columns of ten rows in portrait). The texts are drawn into
// the screen's base bitmaps (two-colour bitmaps through the screen's colour
// tables); buttons are switches without picture over them, values data
// parts of the system-menu words, keyboards parts whose keys lie over their
// drawn faces. Buttons that run a handler carry its binding text as their
// part name; screens whose handler runs when they are shown carry it as
// their name.
//
// Plain C++ on the host: the model is a value, so one build serves all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scansupport/screen_file.h"

namespace sysmenu {

struct MenuModel {
    std::string name;
    int lcd_width = 0, lcd_height = 0;  // landscape
    screenfile::DevForm dev = screenfile::DevForm::eight;
    screenfile::PixelForm pixels = screenfile::PixelForm::code64;
    // The build handles the target-PLC selection and the LAN-unit screens
    // and the shipping test's button for a panel without a card (QV350's
    // does not: its menu offers none of them).
    bool plc_selection = true;
};

// QV310, QV320, QV350; none for another name.
std::optional<MenuModel> menu_model_of(const std::string& name);

// Screen numbers (as the panel registers them) that other code names.
constexpr uint16_t SCREEN_MENU = 0xE000;          // system menu (the top's twin, where the menus return)
constexpr uint16_t SCREEN_SETTINGS = 0xE001;
constexpr uint16_t SCREEN_CLOCK = 0xE002;
constexpr uint16_t SCREEN_BRIGHTNESS = 0xE003;
constexpr uint16_t SCREEN_MEMORY_CLEAR = 0xE004;
constexpr uint16_t SCREEN_SD_MENU = 0xE006;       // with the PLC items
constexpr uint16_t SCREEN_FILE_LIST = 0xE007;
constexpr uint16_t SCREEN_TESTS = 0xE00C;
constexpr uint16_t SCREEN_TOUCH_DEBUG = 0xE00D;
constexpr uint16_t SCREEN_IP_SETTING = 0xE00F;
constexpr uint16_t SCREEN_TOUCH_TEST = 0xE013;
constexpr uint16_t SCREEN_BACKUP_MENU = 0xE014;
constexpr uint16_t SCREEN_CALIBRATION = 0xE015;
constexpr uint16_t SCREEN_LCD_ADJUST = 0xE016;
constexpr uint16_t SCREEN_SD_MENU_PLAIN = 0xE01A;  // without them
constexpr uint16_t SCREEN_PLC_MENU = 0xE032;
constexpr uint16_t SCREEN_SELECT_PLC = 0xE033;
constexpr uint16_t SCREEN_USER_ADMIN = 0xE200;
constexpr uint16_t SCREEN_OWN_PASSWORD = 0xE201;
constexpr uint16_t SCREEN_LOGIN = 0xE400;
constexpr uint16_t SCREEN_MONITOR_MENU = 0xE500;
constexpr uint16_t SCREEN_TOP = 0xE0FF;

// A labelled element of a built screen, in the screen's LCD coordinates
// (portrait ones on a portrait screen).
struct Element {
    std::string label;
    int x = 0, y = 0, w = 0, h = 0;
    // What a button does (for the screen graph): the screen it opens
    // (registered number, 0 none), the handler it runs (function code, 0
    // none), whether it returns to the previous screen, and a key's code
    // (0 none: not a key).
    uint16_t opens = 0;
    uint16_t code = 0;
    bool previous = false;
    uint8_t key = 0;
    int centre_x() const { return x + w / 2; }
    int centre_y() const { return y + h / 2; }
};

struct BuiltScreen {
    uint16_t number = 0;             // registered number
    bool portrait = false;           // drawn in portrait
    uint16_t wakeup = 0;             // function code of the handler run when it is shown (0 none)
    std::vector<Element> buttons;    // buttons and keys, by label
    std::vector<Element> fields;     // value fields, by label
    screenfile::Bytes record;        // the screen record as the file holds it
    std::string title;               // the title bar's text (empty: no title bar)
    int title_height = 0;            // the title bar's height in pixels
};

// Every screen of the menu file of the model and mounting, in file order.
std::vector<BuiltScreen> build_system_menu(const MenuModel& model, bool vertical);
// The menu file itself.
std::vector<uint8_t> system_menu_file(const MenuModel& model, bool vertical);
// Writes OUT_DIR/horizontal.menu and OUT_DIR/vertical.menu; false with a
// message when it cannot.
bool write_system_menus(const std::string& out_dir, const MenuModel& model, std::string* error);

// The registered number of a stored screen number and back (the panel's
// mapping of menu-file numbers).
uint16_t registered_number(uint16_t stored);
uint16_t stored_number(uint16_t registered);

}  // namespace sysmenu
