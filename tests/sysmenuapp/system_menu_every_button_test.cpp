// Every button of every system screen an operator reaches from the top, on
// a fresh root and on the ZB sample project with its simulator, a card (an
// empty one) in the slot: the walk takes the screens and their buttons from
// the menu generator (the same screens the menu file holds), presses each
// button of a screen once, tells the screen it lands on by its title bar,
// and from there goes back to the top the way the operator would (Back,
// Close, Cancel, No; an escape key; a touch on a screen without buttons).
// It fails on a screen it cannot leave, a press that leaves the LCD on a
// screen that is not a system screen, a panel that ends, and a "Dummy
// function called" line (which the panel prints and also writes on the
// LCD). A screen reached by a button is walked in its turn.
//
// Not confirmed, as they cannot be undone: Exit (ends the panel), the
// copies (the file name's OK, the confirmation's OK), the memory clears
// (pressed once, into their "Again to clear" step, then left), the PLC
// password's Delete, and the settings' Change of the PLC line's speed and
// format (the rest of the walk talks to the simulator). The character keys
// of the keyboards type into an entry only: the walk presses a keyboard's
// ESC and ENT.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel/model.h"
#include "sample_project.h"
#include "support/wait.h"
#include "system_menu_fixture.h"

namespace {

using sysmenu::BuiltScreen;
using sysmenu::Element;
using sysmenu::SCREEN_MENU;
using sysmenu::SCREEN_TOP;

constexpr uint8_t KEY_ESCAPE = 27;

// Buttons the walk does not press, by screen and label.
const std::set<std::pair<uint16_t, std::string>>& not_pressed() {
    static const std::set<std::pair<uint16_t, std::string>> s = {
        {SCREEN_TOP, "Exit"},       {SCREEN_MENU, "Exit"},      {0xE00B, "OK"},       {0xE008, "OK"},
        {0xE010, "With it"},        {0xE010, "Without"},        {0xE011, "Copy without it"},
        {0xE01B, "OK"},             {0xE50F, "Delete"},         {sysmenu::SCREEN_SETTINGS, "Change"},
        {0xE212, "OK"},
    };
    return s;
}

// Buttons pressed once into their confirmation step, after which the walk
// leaves the screen.
bool leaves_after(uint16_t screen) { return screen == sysmenu::SCREEN_MEMORY_CLEAR; }

// The labels of a screen's way back, the first found taken.
const char* const WAY_BACK[] = {"Back", "Close", "Cancel", "No", "OK"};

// A keyboard's key that types (a character, BS, CLR): not the ESC and
// ENT keys nor a list's Up, Down and OK.
bool is_character_key(const Element& b) { return b.key != 0 && (b.label.size() == 1 || b.label == "BS" || b.label == "CLR"); }

bool is_top(uint16_t n) { return n == SCREEN_TOP || n == SCREEN_MENU; }

class SystemMenuEveryButton : public SystemMenuRun, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SystemMenuRun::SetUp();
        if (GetParam()) {
            const sample::Plc& plc = *sample::find_plc("ZB");
            const sample::Model& m = *sample::find_model(PANEL_MODEL_NAME);
            root.write_file("/qv/data/user/02-04-00000000",
                            sample::configuration(plc, m, *sample::hmx_code_of(PANEL_MODEL_NAME)));
            root.write_file("/qv/data/user/02-00-00000001", sample::screen_1(plc, m));
            place_driver(plc.plugin);
            ASSERT_NO_FATAL_FAILURE(start_zbsim({"--pty", "--set", "D:0=1", "--set", "D:100=4D2"}));
        }
        ASSERT_EQ(panelsim({"rtc", "set", "2024-03-05", "06:07:08", "hold"}).status, 0);
        ASSERT_EQ(panelsim({"card", "insert"}).status, 0);
    }

    const BuiltScreen* find(uint16_t n) const {
        for (const BuiltScreen& s : screens_)
            if (s.number == n && !s.portrait) return &s;
        return nullptr;
    }
    // The LCD once it has held still for half a second.
    Picture still() {
        Picture a, b;
        eventually(
            [&] {
                if (!dump_screen(&a)) return false;
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                eventually([&] { return std::chrono::steady_clock::now() >= until; }, 2500);
                return dump_screen(&b) && b.rgb == a.rgb;
            },
            20000);
        return b;
    }
    // Presses the button; again only while the LCD has not changed within
    // `wait_ms`. Whether it changed.
    bool press_once(const BuiltScreen& s, const Element& b, int attempts = 2, int wait_ms = 2000) {
        Picture before, now;
        if (!dump_screen(&before)) return false;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            press(s, b);
            if (eventually([&] { return dump_screen(&now) && now.rgb != before.rgb; }, wait_ms)) return true;
        }
        return false;
    }
    // The "Dummy function called" lines the panel printed so far.
    size_t dummy_calls() const {
        const std::string out = output();
        size_t n = 0;
        for (size_t at = out.find("Dummy function called"); at != std::string::npos;
             at = out.find("Dummy function called", at + 1))
            ++n;
        return n;
    }

    // The screen's way back, or nullptr.
    const Element* way_back(const BuiltScreen& s) const {
        for (const char* label : WAY_BACK)
            for (const Element& b : s.buttons)
                if (b.label == label && b.key == 0) return &b;
        for (const Element& b : s.buttons)
            if (b.key == KEY_ESCAPE) return &b;
        return nullptr;
    }

    // From the screen the LCD shows back to the top; false (with the trail
    // in `why`) when a screen cannot be left.
    bool back_to_top(uint16_t expected, std::string* why) {
        for (int hop = 0; hop < 12; ++hop) {
            const Picture p = still();
            // A screen without a title is told by where the walk expects to be.
            const uint16_t n = screen_shown(p, expected != 0 ? expected : last_);
            expected = 0;
            last_ = n;
            char at[16];
            std::snprintf(at, sizeof at, "%04X", unsigned(n));
            *why += std::string(" -> ") + at;
            if (is_top(n)) return true;
            if (n == 0) {
                // The last screen the walk could not tell, to look at.
                const std::string dir = std::string(PANEL_BUILD_DIR) + "/sysmenu-actual";
                std::filesystem::create_directories(dir);
                std::filesystem::copy_file(root.path("/screen.png"), dir + "/walk_unknown_" + PANEL_MODEL_NAME + ".png",
                                           std::filesystem::copy_options::overwrite_existing);
            }
            const BuiltScreen* s = n != 0 ? find(n) : nullptr;
            const Element* b = s != nullptr ? way_back(*s) : nullptr;
            if (b != nullptr && b->key == KEY_ESCAPE) {
                // The escape key acts on a started entry: the entry's field first.
                for (const Element& f : s->fields) tap(f.centre_x(), f.centre_y());
            }
            if (b != nullptr) {
                // A way back may wait for the PLC's answer (or its time-out)
                // to what the screen asked before.
                if (!press_once(*s, *b, 3, 8000)) {
                    *why += " (its " + b->label + " does nothing)";
                    return false;
                }
                continue;
            }
            // A screen without a way back of its own (a message, a test
            // picture) moves on by itself or on a touch anywhere.
            Picture now;
            if (eventually([&] { return dump_screen(&now) && now.rgb != p.rgb; }, 5000)) continue;
            tap(model::lcd_width / 2, model::lcd_height / 2);
        }
        *why += " (not the top after 12 screens)";
        return false;
    }

    // A panel started again after one that ended or was stuck.
    void start_over() {
        stop_panel(SIGTERM);
        start();
        ASSERT_TRUE(open_menu(GetParam() ? "top_zb_sample" : "top")) << output();
        last_ = SCREEN_TOP;
    }

    // The top, then the path's buttons; whether the LCD shows the screen.
    bool go_to(uint16_t target, const std::vector<std::pair<uint16_t, size_t>>& path) {
        std::string why;
        if (!back_to_top(0, &why)) return false;
        for (const auto& [n, i] : path) {
            const BuiltScreen& s = *find(n);
            if (screen_shown(still(), n) != n) return false;
            // The screens of the path may wait for the PLC as well.
            press_once(s, s.buttons[i], 3, 8000);
        }
        last_ = screen_shown(still(), target);
        return last_ == target;
    }

    uint16_t last_ = SCREEN_TOP;  // the screen last told
};

TEST_P(SystemMenuEveryButton, EveryButtonOfEveryReachedScreenHasAWayBackAndARealHandler) {
    start();
    ASSERT_TRUE(open_menu(GetParam() ? "top_zb_sample" : "top")) << output();
    std::map<uint16_t, std::vector<std::pair<uint16_t, size_t>>> paths = {{SCREEN_TOP, {}}};
    std::deque<uint16_t> todo = {SCREEN_TOP};
    std::set<uint16_t> walked;
    int pressed = 0;
    const auto began = std::chrono::steady_clock::now();
    while (!todo.empty()) {
        const uint16_t n = todo.front();
        todo.pop_front();
        if (!walked.insert(n).second) continue;
        const BuiltScreen* s = find(n);
        ASSERT_NE(s, nullptr);
        bool there = false;
        for (size_t i = 0; i < s->buttons.size(); ++i) {
            const Element& b = s->buttons[i];
            if (not_pressed().count({n, b.label}) != 0 || b.label.empty()) continue;
            if (is_character_key(b)) continue;
            char where[96];
            std::snprintf(where, sizeof where, "screen %04X button %zu \"%s\"", unsigned(n), i, b.label.c_str());
            SCOPED_TRACE(where);
            if (!there && !go_to(n, paths[n])) {
                // A press of the path taken while the panel still waited for
                // the PLC: once more from a fresh start before it counts.
                std::printf("screen %04X not reached, once more\n", unsigned(n));
                ASSERT_NO_FATAL_FAILURE(start_over());
                if (!go_to(n, paths[n])) {
                    ADD_FAILURE() << "the walk does not reach the screen again" << output();
                    break;
                }
            }
            there = true;
            const size_t dummies = dummy_calls();
            press_once(*s, b);
            ++pressed;
            const Picture after = still();
            last_ = n;
            if (dummy_calls() != dummies) {
                ADD_FAILURE() << "the button runs the dummy handler:\n" << output();
                ASSERT_NO_FATAL_FAILURE(start_over());
                there = false;
                continue;
            }
            if (ended(0) >= 0) {
                ADD_FAILURE() << "the panel ended:\n" << output();
                ASSERT_NO_FATAL_FAILURE(start_over());
                there = false;
                continue;
            }
            const uint16_t landed = screen_shown(after, b.opens != 0 ? b.opens : n);
            std::printf("%04X \"%s\" -> %04X\n", unsigned(n), b.label.c_str(), unsigned(landed));
            std::fflush(stdout);
            if (landed == n && !leaves_after(n)) continue;
            there = false;
            // The top's twin (where the menus return) is the top.
            if (landed != 0 && !is_top(landed) && paths.count(landed) == 0) {
                auto p = paths[n];
                p.emplace_back(n, i);
                paths[landed] = p;
                todo.push_back(landed);
            }
            std::string why;
            if (!back_to_top(landed, &why)) {
                ADD_FAILURE() << "no way back to the top:" << why << "\n" << output();
                ASSERT_NO_FATAL_FAILURE(start_over());
            }
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::string list;
    for (uint16_t n : walked) {
        char t[8];
        std::snprintf(t, sizeof t, " %04X", unsigned(n));
        list += t;
    }
    std::printf("walked %zu screens, %d presses in %.0f s:%s\n", walked.size(), pressed, seconds, list.c_str());
    // The top's own screens are walked, and the PLC monitor's on the
    // sample.
    for (uint16_t n : {sysmenu::SCREEN_SETTINGS, sysmenu::SCREEN_CLOCK, sysmenu::SCREEN_TESTS,
                       sysmenu::SCREEN_PLC_MENU, sysmenu::SCREEN_LCD_ADJUST, sysmenu::SCREEN_FILE_LIST,
                       uint16_t(0xE00B)})
        EXPECT_EQ(walked.count(n), 1u) << std::hex << n;
    EXPECT_EQ(walked.count(GetParam() ? sysmenu::SCREEN_SD_MENU : sysmenu::SCREEN_SD_MENU_PLAIN), 1u);
    if (GetParam()) {
        EXPECT_EQ(walked.count(sysmenu::SCREEN_MONITOR_MENU), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Roots, SystemMenuEveryButton, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "ZbSample" : "FreshRoot"; });

}  // namespace
