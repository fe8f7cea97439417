// Every button of every system screen an operator reaches from the top, on
// a fresh root and on the ZB sample project with its simulator, a card (an
// empty one) in the slot. The walk takes the screens and their buttons from
// the menu generator (the same screens the menu file holds), presses each
// button of a screen once, tells the screen it lands on by its title bar
// and button faces, walks a newly reached screen in its turn (depth first)
// and then goes back the operator's way (Back, Close, Cancel, No, OK; an
// escape key; a touch on a screen without buttons) to the screen it came
// from. It fails on a screen it cannot leave, a panel that ends, and a
// "Dummy function called" line (which the panel prints and also writes on
// the LCD).
//
// A tap is taken by the panel once it returns (the touch stand-in holds it
// until the panel read the press and the lift), so each button is pressed
// once. A button that opens a screen is followed by a wait for that whole
// screen (its title bar and every button face); a way back by a wait for
// the screen to change; any other button by a wait for the LCD to hold
// still. Every wait for the PLC's answer is bounded generously.
//
// Each top-level button of the menu is walked by a test of its own, for
// each root, so that no test holds a busy machine for long.
//
// Not confirmed, as they cannot be undone: Exit (ends the panel), the
// copies (the file name's OK, the confirmation's OK), the memory clears
// (pressed once, into their "Again to clear" step, then left), the PLC
// password's Delete, and the settings' Change of the PLC line's speed and
// format (the rest of the walk talks to the simulator). The character keys
// of the keyboards type into an entry only: the walk presses a keyboard's
// ESC and ENT.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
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
// Bound of every wait for the panel (and the PLC behind it) to answer.
constexpr int ANSWER_MS = 60000;
// How long the LCD holds still before a press that opens no screen counts
// as having left the screen as it was.
constexpr int STILL_MS = 800;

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

// The top's Passwords and Login open their screens only where the
// project turns security on, which neither root does: there they leave
// the top as it is.
bool security_off(uint16_t screen, const Element& b) {
    return (screen == SCREEN_TOP || screen == SCREEN_MENU) && (b.label == "Passwords" || b.label == "Login");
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
// The top and its twin are one place of the walk.
uint16_t place(uint16_t n) { return is_top(n) ? SCREEN_TOP : n; }

std::string hex(uint16_t n) {
    char t[8];
    std::snprintf(t, sizeof t, "%04X", unsigned(n));
    return t;
}

// The branches of the tests: the buttons pressed from the top to the
// branch's screen, and there the buttons walked (none named: all but
// those that lead into a longer branch). The PLC monitor is walked in
// four parts, entered by one of the two monitor buttons each.
struct Branch {
    std::string name;
    std::vector<std::string> path;
    std::vector<std::string> only;
};
void PrintTo(const Branch& b, std::ostream* os) {
    *os << b.name;
}
const std::vector<Branch> BRANCHES = {
    {"Top", {}, {"Passwords", "Login"}},
    {"Settings", {"Settings"}, {}},
    {"Clock", {"Clock"}, {}},
    {"Brightness", {"Brightness"}, {}},
    {"Touch", {"Touch"}, {}},
    {"Tests", {"Tests"}, {}},
    {"Clear", {"Clear"}, {}},
    {"SdCard", {"SD card"}, {}},
    {"Plc", {"PLC"}, {}},
    {"PlcBackup", {"PLC", "Backup"}, {}},
    {"PlcMonitorRegisters", {"PLC", "ZB monitor"}, {"Register", "Shared mem", "Back"}},
    {"PlcMonitorEasy", {"PLC", "ZB monitor"}, {"Easy"}},
    {"PlcMonitorEntry", {"PLC", "ZB monitor"}, {"Entry"}},
    {"PlcMonitorControl", {"PLC", "ZB7 monitor"}, {"Forced I/O", "Password", "RUN", "PROG", "Clear error", "Back"}},
    {"Lcd", {"LCD"}, {}},
};

class SystemMenuEveryButton : public SystemMenuRun,
                              public ::testing::WithParamInterface<std::tuple<bool, Branch>> {
protected:
    bool zb() const { return std::get<0>(GetParam()); }

    void SetUp() override {
        SystemMenuRun::SetUp();
        if (zb()) {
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
    // The LCD once it has held still for `ms`.
    Picture still(int ms = 500) {
        Picture a, b;
        eventually(
            [&] {
                if (!dump_screen(&a)) return false;
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
                eventually([&] { return std::chrono::steady_clock::now() >= until; }, ms + 2000);
                return dump_screen(&b) && b.rgb == a.rgb;
            },
            ANSWER_MS);
        return b;
    }
    // The screen the LCD shows once it has been the same screen for `ms`
    // (`expected` where the picture fits it, see screen_shown). A value
    // that keeps changing (a PLC's device, a blinking cursor) leaves the
    // screen the same.
    uint16_t identify(uint16_t expected, int ms = 500) {
        Picture p;
        uint16_t n = 0;
        bool told = false;
        auto since = std::chrono::steady_clock::now();
        eventually(
            [&] {
                if (!dump_screen(&p)) return false;
                const uint16_t now_shown = screen_shown(p, expected);
                const auto now = std::chrono::steady_clock::now();
                if (!told || now_shown != n) {
                    n = now_shown;
                    since = now;
                    told = true;
                    return false;
                }
                return now - since >= std::chrono::milliseconds(ms);
            },
            ANSWER_MS);
        if (n == 0) {
            // The last screen the walk could not tell, to look at.
            const std::string dir = std::string(PANEL_BUILD_DIR) + "/sysmenu-actual";
            std::filesystem::create_directories(dir);
            std::filesystem::copy_file(root.path("/screen.png"), dir + "/walk_unknown_" + PANEL_MODEL_NAME + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return n;
    }
    // Whether the whole screen `n` (title bar and button faces) shows
    // within `ms`.
    bool shown_within(uint16_t n, int ms) {
        Picture p;
        return eventually([&] { return dump_screen(&p) && place(screen_shown(p, n)) == place(n); }, ms);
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

    // Presses button `b` of screen `from` (shown) once and waits for what
    // it does: the screen it opens, a change of screen for a way back, the
    // same screen told for a while for any other button. The screen then
    // shown (0: not a system screen).
    uint16_t press_and_land(uint16_t from, const Element& b, bool back) {
        const BuiltScreen& s = *find(from);
        press(s, b);
        if (ended(0) >= 0) return 0;
        if (b.opens != 0 && !security_off(from, b)) {
            if (shown_within(b.opens, ANSWER_MS)) return place(b.opens);
            return place(identify(b.opens));
        }
        if (back) {
            // A way back may wait for the PLC's answer (or its time-out) to
            // what the screen asked before.
            const auto began = std::chrono::steady_clock::now();
            Picture p;
            const bool left = eventually(
                [&] { return dump_screen(&p) && place(screen_shown(p, from)) != place(from); }, ANSWER_MS);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            if (took > 4.0) std::printf("slow way back: %s \"%s\" took %.1f s\n", hex(from).c_str(), b.label.c_str(), took);
            if (!left) return place(from);
            return place(identify(0));
        }
        return place(identify(from, STILL_MS));
    }

    // The observed moves: from a place, by its button, to a place.
    struct Move {
        size_t button;
        uint16_t to;
    };
    std::map<uint16_t, std::vector<Move>> moves_;

    // The buttons to press, along observed moves, from `from` to `to`
    // (empty when there is no such way or they are the same place).
    std::vector<std::pair<uint16_t, Move>> route(uint16_t from, uint16_t to) const {
        std::map<uint16_t, std::pair<uint16_t, Move>> came;
        std::deque<uint16_t> todo = {from};
        std::set<uint16_t> seen = {from};
        while (!todo.empty()) {
            const uint16_t n = todo.front();
            todo.pop_front();
            if (n == to) break;
            const auto it = moves_.find(n);
            if (it == moves_.end()) continue;
            for (const Move& m : it->second)
                if (seen.insert(m.to).second) {
                    came[m.to] = {n, m};
                    todo.push_back(m.to);
                }
        }
        std::vector<std::pair<uint16_t, Move>> path;
        if (from == to || came.count(to) == 0) return path;
        for (uint16_t n = to; n != from; n = came[n].first) path.insert(path.begin(), came[n]);
        return path;
    }

    // From the screen the LCD shows to screen `n`: along observed moves
    // where there are some, else the shown screen's way back first. False
    // (with the trail in `why`) when a screen cannot be left.
    bool reach(uint16_t n, std::string* why) {
        n = place(n);
        for (int hop = 0; hop < 16; ++hop) {
            const uint16_t cur = place(identify(here_));
            here_ = cur;
            *why += " -> " + hex(cur);
            if (cur == n) return true;
            const std::vector<std::pair<uint16_t, Move>> path = route(cur, n);
            if (!path.empty()) {
                // A button that runs a handler may go elsewhere than it did
                // before (a way back returns where the screen was opened
                // from): only a change of screen is awaited.
                // A move that went elsewhere this time (a handler that opens
                // its screen only in some states) is not taken again.
                const Move m = path.front().second;
                const uint16_t to = press_and_land(cur, find(cur)->buttons[m.button], true);
                if (to != m.to) {
                    *why += " (to " + hex(to) + " this time)";
                    std::vector<Move>& from = moves_[cur];
                    for (auto it = from.begin(); it != from.end(); ++it)
                        if (it->button == m.button && it->to == m.to) {
                            from.erase(it);
                            break;
                        }
                }
                continue;
            }
            const BuiltScreen* s = cur != 0 ? find(cur) : nullptr;
            const Element* b = s != nullptr ? way_back(*s) : nullptr;
            if (b == nullptr) {
                // A screen without a way back of its own (a message, a test
                // picture) moves on by itself or on a touch anywhere.
                Picture before = still(), now;
                // It may have moved on already while it was being told (the
                // backlight test's white picture ends by itself after a few
                // seconds, sooner than a loaded machine tells it): then the
                // screen it moved to is told again, not tapped.
                if (screen_shown(before) != 0) continue;
                if (eventually([&] { return dump_screen(&now) && now.rgb != before.rgb; }, 5000)) continue;
                tap(model::lcd_width / 2, model::lcd_height / 2);
                if (!eventually([&] { return dump_screen(&now) && now.rgb != before.rgb; }, ANSWER_MS)) {
                    *why += " (neither moves on nor takes a touch)";
                    return false;
                }
                continue;
            }
            if (b->key == KEY_ESCAPE) {
                // The escape key acts on a started entry: the entry's field first.
                for (const Element& f : s->fields) tap(f.centre_x(), f.centre_y());
            }
            if (press_and_land(cur, *b, true) == cur) {
                dead_end_ = true;
                *why += " (its " + b->label + " does nothing)";
                return false;
            }
        }
        *why += " (not there after 16 screens)";
        return false;
    }

    // A panel started again after one that ended or was stuck.
    void start_over() {
        stop_panel(SIGTERM);
        start();
        ASSERT_TRUE(open_menu(zb() ? "top_zb_sample" : "top")) << output();
        here_ = SCREEN_TOP;
    }

    // A new line of the panel's dummy handler or its end, after the press
    // of `where`: a failure, and the panel started again.
    bool failed_after(const std::string& where) {
        if (dummy_calls() != dummies_) {
            ADD_FAILURE() << where << ": the button runs the dummy handler:\n" << output();
            dummies_ = dummy_calls();
            return true;
        }
        if (pid < 0 || ended(0) >= 0) {
            ADD_FAILURE() << where << ": the panel ended:\n" << output();
            start_over();
            return true;
        }
        return false;
    }

    // Walks every button of screen `n` (shown), and every screen newly
    // reached from it in its turn.
    void walk(uint16_t n) {
        n = place(n);
        walked_.insert(n);
        const BuiltScreen* s = find(n);
        ASSERT_NE(s, nullptr);
        for (size_t i = 0; i < s->buttons.size(); ++i) {
            const Element& b = s->buttons[i];
            if (not_pressed().count({n, b.label}) != 0 || b.label.empty()) continue;
            if (is_character_key(b)) continue;
            if (n == branch_screen_ && !in_branch(b.label)) continue;
            const std::string where = "screen " + hex(n) + " button " + std::to_string(i) + " \"" + b.label + "\"";
            SCOPED_TRACE(where);
            std::string why;
            dead_end_ = false;
            if (!reach(n, &why) && !dead_end_) {
                // Reached by a handler that opens it only in some states: the
                // walk cannot come back to it, which is no fault of a screen.
                std::printf("%s not reached again:%s; its buttons from %zu on are left\n", hex(n).c_str(),
                            why.c_str(), i);
                return;
            }
            if (dead_end_) {
                ADD_FAILURE() << "the walk does not get back to " << hex(n) << ":" << why << "\n" << output();
                ASSERT_NO_FATAL_FAILURE(start_over());
                why.clear();
                if (!reach(n, &why)) {
                    ADD_FAILURE() << "nor from a fresh start:" << why;
                    return;
                }
            }
            dummies_ = dummy_calls();
            // The screen's own way back (not a key, which acts only on a
            // started entry) is awaited as one, the PLC's answer included.
            const uint16_t landed = press_and_land(n, b, &b == way_back(*s) && b.key == 0);
            ++pressed_;
            std::printf("%s \"%s\" -> %s\n", hex(n).c_str(), b.label.c_str(), hex(landed).c_str());
            std::fflush(stdout);
            if (failed_after(where)) {
                ASSERT_GT(pid, 0);
                continue;
            }
            here_ = landed;
            if (landed == n) {
                if (leaves_after(n)) {
                    // Out of the confirmation step: away and back again.
                    const Element* back = way_back(*s);
                    const uint16_t away = press_and_land(n, *back, true);
                    if (away != n && away != 0) moves_[n].push_back(Move{size_t(back - s->buttons.data()), away});
                    here_ = away;
                }
                continue;
            }
            if (landed == 0) continue;
            bool known = false;
            for (const Move& m : moves_[n]) known = known || (m.button == i && m.to == landed);
            if (!known) moves_[n].push_back(Move{i, landed});
            if (walked_.count(landed) == 0) {
                ASSERT_NO_FATAL_FAILURE(walk(landed));
            }
        }
    }

    const Branch& branch() const { return std::get<1>(GetParam()); }
    // Whether the branch's screen's button is walked by this test.
    bool in_branch(const std::string& label) const {
        const Branch& me = branch();
        if (!me.only.empty()) {
            for (const std::string& l : me.only)
                if (l == label) return true;
            return false;
        }
        for (const Branch& other : BRANCHES)
            if (other.path.size() > me.path.size() &&
                std::equal(me.path.begin(), me.path.end(), other.path.begin()) && other.path[me.path.size()] == label)
                return false;
        return true;
    }

    // From the top along the branch's path to its screen; the screens on
    // the way are walked by the shorter branches.
    void enter_branch() {
        uint16_t n = SCREEN_TOP;
        for (const std::string& label : branch().path) {
            walked_.insert(n);
            const BuiltScreen& s = *find(n);
            size_t i = 0;
            while (i < s.buttons.size() && s.buttons[i].label != label) ++i;
            ASSERT_LT(i, s.buttons.size()) << hex(n) << " has no " << label;
            std::string why;
            ASSERT_TRUE(reach(n, &why)) << why << "\n" << output();
            const uint16_t to = press_and_land(n, s.buttons[i], false);
            std::printf("%s \"%s\" -> %s\n", hex(n).c_str(), label.c_str(), hex(to).c_str());
            ASSERT_NE(to, 0) << label << " leads to no system screen\n" << output();
            ASSERT_NE(to, n) << label << " does nothing\n" << output();
            moves_[n].push_back(Move{i, to});
            ++pressed_;
            n = here_ = to;
        }
        branch_screen_ = n;
    }

    bool dead_end_ = false;       // the last reach met a screen it could not leave
    uint16_t branch_screen_ = 0;  // where the branch's own buttons are walked
    uint16_t here_ = SCREEN_TOP;  // the screen last told
    size_t dummies_ = 0;          // the dummy handler's lines before the press
    std::set<uint16_t> walked_;
    int pressed_ = 0;
};

TEST_P(SystemMenuEveryButton, EveryButtonOfTheBranchHasAWayBackAndARealHandler) {
    const auto began = std::chrono::steady_clock::now();
    start();
    ASSERT_TRUE(open_menu(zb() ? "top_zb_sample" : "top")) << output();
    dummies_ = dummy_calls();
    ASSERT_NO_FATAL_FAILURE(enter_branch());
    ASSERT_NO_FATAL_FAILURE(walk(branch_screen_));
    // Back at the top at the end.
    std::string why;
    EXPECT_TRUE(reach(SCREEN_TOP, &why)) << "the walk does not get back to the top:" << why << "\n" << output();
    EXPECT_EQ(dummy_calls(), dummies_) << output();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::string list;
    for (uint16_t n : walked_) list += " " + hex(n);
    std::printf("walked %zu screens, %d presses in %.0f s:%s\n", walked_.size(), pressed_, seconds, list.c_str());

    // The branch reaches the screens it must.
    const std::string& name = branch().name;
    std::vector<uint16_t> must = {branch_screen_};
    if (name == "Tests") must.insert(must.end(), {sysmenu::SCREEN_TOUCH_TEST, sysmenu::SCREEN_TOUCH_DEBUG});
    if (name == "SdCard")
        must.insert(must.end(), {zb() ? sysmenu::SCREEN_SD_MENU : sysmenu::SCREEN_SD_MENU_PLAIN,
                                 sysmenu::SCREEN_FILE_LIST, uint16_t(0xE00B)});
    if (name.rfind("PlcMonitor", 0) == 0) must.push_back(sysmenu::SCREEN_MONITOR_MENU);
    if (name == "PlcMonitorRegisters") must.push_back(0xE503);
    if (name == "PlcMonitorEasy") must.push_back(0xE508);
    if (name == "PlcMonitorEntry") must.push_back(0xE50A);
    for (uint16_t n : must) EXPECT_EQ(walked_.count(n), 1u) << hex(n);
}

std::string branch_name(const ::testing::TestParamInfo<std::tuple<bool, Branch>>& i) {
    return std::string(std::get<0>(i.param) ? "ZbSample_" : "FreshRoot_") + std::get<1>(i.param).name;
}

INSTANTIATE_TEST_SUITE_P(Branches, SystemMenuEveryButton,
                         ::testing::Combine(::testing::Values(false, true), ::testing::ValuesIn(BRANCHES)),
                         branch_name);

}  // namespace
