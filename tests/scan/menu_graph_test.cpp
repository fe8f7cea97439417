// The screen graph of the system menu the panel ships with (the menu
// generator's screens of this model, landscape and portrait) against this
// build's scan-function table: every screen the operator reaches from the
// top screen has a way back to it, and no button or wake-up of the menu
// runs a handler that this build leaves to the dummy handler or has no row
// for.
//
// Where a handler leads is its own business: the table below names, for
// the handlers the menu's buttons run, every screen they may open (the SD
// menu's, the PLC monitor's, the LAN units' and the settings' escapes and
// steps). A screen it does not name stays.
#include <gtest/gtest.h>

#include <map>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "kernel/model.h"
#include "scan/scan_func.h"
#include "system_menu.h"

namespace {

using Screens = std::set<uint16_t>;

// The QV350 build has no target-PLC selection and no LAN-unit screens.
constexpr bool kPlcSelection = PANEL_MODEL != MODEL_QV350;

// Leaving the system menu (restart or the user screens) counts as reaching
// the top: the operator is out.
constexpr uint16_t OUT = sysmenu::SCREEN_TOP;

const Screens SD_MENUS = {0xE006, 0xE01A};
const Screens PLC_PASSWORDS = {0xE01E, 0xE01F, 0xE02B};

Screens join(std::initializer_list<Screens> parts) {
    Screens all;
    for (const Screens& p : parts) all.insert(p.begin(), p.end());
    return all;
}

// The screens a button's handler may open, by function code.
const std::map<uint16_t, Screens>& handler_screens() {
    static const std::map<uint16_t, Screens> table = [] {
        const Screens start_operation =
            join({{0xE01D, 0xE017, 0xE009, 0xE008, 0xE014}, PLC_PASSWORDS, SD_MENUS});
        std::map<uint16_t, Screens> t = {
            // Top, settings, clock, LCD, memory clear.
            {0x1101, {OUT}},
            {0x1137, {0xE001}},
            {0x1139, {0xE000}},
            {0x110E, {0xE000}},
            {0x1136, {0xE000}},
            // SD menu.
            {0x1153, SD_MENUS},
            {0x110A, {0xE000, 0xE032, OUT}},
            {0x1134, {0xE018, 0xE007}},
            {0x1135, {0xE00A, 0xE00B}},
            {0x1152, {0xE019, 0xE007}},
            {0x1138, {0xE007}},
            {0x114D, {0xE007}},
            {0x114B, {0xE007}},
            {0x11AB, {0xE007}},
            {0x11BD, {0xE007}},
            {0x11BE, {0xE007}},
            {0x114C, {0xE00B}},
            {0x11AC, {0xE00B}},
            {0x1125, join({{0xE019, 0xE014}, SD_MENUS})},
            {0x110C, join({{0xE02C, 0xE008, 0xE009}, PLC_PASSWORDS})},
            {0x110B, start_operation},
            {0x113A, start_operation},
            {0x113B, start_operation},
            {0x113C, start_operation},
            {0x114E, join({{0xE014}, SD_MENUS})},
            {0x110D, join({{0xE014, 0xE008, OUT}, SD_MENUS})},
            {0x1154, {OUT}},
            {0x1156, {OUT}},
            {0x1155, join({{0xE01B, 0xE01C, 0xE01D}, PLC_PASSWORDS})},
            // PLC menu, target PLC, LAN units.
            {0x11AA, {0xE014}},
            {0x1198, {0xE500}},
            {0x11AD, {0xE500}},
            {0x11B0, {0xE033}},
            {0x11B1, {0xE033}},
            {0x11B2, {0xE032}},
            {0x11BF, {0xE034}},
            {0x11B3, {0xE034}},
            {0x11B4, {0xE034}},
            {0x11B5, {0xE032}},
            {0x11B6, {0xE035, 0xE036, 0xE037}},
            {0x11B7, {0xE035, 0xE036, 0xE037, 0xE039}},
            {0x11B8, {0xE035, 0xE036, 0xE037, 0xE039}},
            {0x11B9, {0xE034, 0xE039}},
            {0x11BB, {0xE035, 0xE036, 0xE037}},
            {0x11BC, {0xE034, 0xE038, 0xE11D, 0xE11E, 0xE11F, 0xE120, 0xE121, 0xE122, 0xE123, 0xE124}},
            // PLC monitor.
            {0x11A1, {0xE032, 0xE000}},
            {0x115A, {0xE501}},
            {0x115B, {0xE506, 0xE507}},
            {0x11A5, {0xE50B, 0xE511, 0xE512}},
            {0x11A6, {0xE50B}},
            {0x11A7, {0xE50B}},
            {0x1167, {0xE50E, 0xE50C, 0xE50D, 0xE513}},
            {0x1168, {0xE50F, 0xE50C, 0xE50D, 0xE513}},
            {0x1197, {0xE505}},
            {0x1199, {0xE505}},
            {0x1178, {0xE509}},
            {0x119A, {0xE501, 0xE508, 0xE50A, 0xE50B}},
        };
        for (uint16_t c = 0x1170; c <= 0x1172; ++c) t[c] = {0xE506, 0xE507, 0xE50C, 0xE50D, 0xE513};
        for (uint16_t c = 0x1179; c <= 0x117B; ++c) t[c] = {0xE509};
        for (uint16_t c = 0x1181; c <= 0x1183; ++c) t[c] = {0xE506, 0xE507};
        for (uint16_t c = 0x118D; c <= 0x118F; ++c) t[c] = {0xE509};
        return t;
    }();
    return table;
}

// The screens an entry's ESC key leaves for, on the screens where the
// escape is the way out.
Screens escape_screens(uint16_t screen) {
    if (PLC_PASSWORDS.count(screen) != 0) return join({{0xE008, 0xE014, 0xE01B, OUT}, SD_MENUS});
    if (screen == 0xE018) return SD_MENUS;
    return {};
}

// The screens an entry's ENT key leads to where the entry opens one.
Screens enter_screens(uint16_t screen) {
    if (PLC_PASSWORDS.count(screen) != 0) return {0xE009, 0xE01C};
    if (screen == 0xE018) return {0xE007};
    return {};
}

// The screens the OK key of a list leads to.
Screens list_ok_screens(uint16_t screen) {
    if (screen == sysmenu::SCREEN_FILE_LIST) return {0xE008, 0xE011, 0xE012};
    return {};
}

// The screens a screen moves on to by itself: the firmware update when it
// ends, the LAN unit's answer after its three seconds.
Screens own_next_screens(uint16_t screen) {
    if (screen == 0xE017) return join({{0xE009}, SD_MENUS});
    if (screen == 0xE01D) return {0xE01C};
    if (screen == 0xE038 || (screen >= 0xE11D && screen <= 0xE124)) return {0xE034, 0xE035, 0xE036, 0xE037};
    return {};
}

constexpr uint8_t KEY_ESCAPE = 27, KEY_ENTER = 13, LIST_OK = 74;

// What this build runs for a function code: nullptr when it has no row.
SCAN_FUNCTION handler_of(uint16_t code) {
    for (const SCAN_FUNC& row : scan_func)
        if (row.code == code) return row.func;
    return nullptr;
}

struct Graph {
    std::map<uint16_t, const sysmenu::BuiltScreen*> screens;
    std::map<uint16_t, Screens> next;  // forward edges, `previous` buttons not yet resolved
    std::map<uint16_t, bool> has_previous;
};

Graph graph_of(const std::vector<sysmenu::BuiltScreen>& built) {
    Graph g;
    for (const sysmenu::BuiltScreen& s : built) g.screens[s.number] = &s;
    for (const sysmenu::BuiltScreen& s : built) {
        Screens& to = g.next[s.number];
        to = own_next_screens(s.number);
        for (const sysmenu::Element& b : s.buttons) {
            if (b.opens != 0) to.insert(b.opens);
            if (b.previous) g.has_previous[s.number] = true;
            if (b.code != 0) {
                const auto it = handler_screens().find(b.code);
                if (it != handler_screens().end()) to.insert(it->second.begin(), it->second.end());
            }
            Screens by_key;
            if (b.key == KEY_ESCAPE) by_key = escape_screens(s.number);
            if (b.key == KEY_ENTER) by_key = enter_screens(s.number);
            if (b.key == LIST_OK) by_key = list_ok_screens(s.number);
            to.insert(by_key.begin(), by_key.end());
        }
    }
    return g;
}

Screens reachable_from(const Graph& g, uint16_t start) {
    Screens seen = {start};
    std::queue<uint16_t> todo;
    todo.push(start);
    while (!todo.empty()) {
        const uint16_t n = todo.front();
        todo.pop();
        const auto it = g.next.find(n);
        if (it == g.next.end()) continue;
        for (uint16_t m : it->second)
            if (g.screens.count(m) != 0 && seen.insert(m).second) todo.push(m);
    }
    return seen;
}

// The screens from which the top (or the way out) can be reached, a
// "previous screen" button counting as a way to every screen that opens
// this one.
Screens returning(const Graph& g) {
    Screens back = {sysmenu::SCREEN_TOP, sysmenu::SCREEN_MENU};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [n, to] : g.next) {
            if (back.count(n) != 0) continue;
            bool ok = false;
            for (uint16_t m : to) ok = ok || back.count(m) != 0;
            if (!ok && g.has_previous.count(n) != 0)
                for (const auto& [p, pto] : g.next) ok = ok || (pto.count(n) != 0 && back.count(p) != 0);
            if (ok) grew = back.insert(n).second || grew;
        }
    }
    return back;
}

class MenuGraph : public ::testing::TestWithParam<bool> {
protected:
    std::vector<sysmenu::BuiltScreen> built =
        sysmenu::build_system_menu(*sysmenu::menu_model_of(PANEL_MODEL_NAME), GetParam());
};

TEST_P(MenuGraph, EveryScreenReachedFromTheTopHasAWayBack) {
    const Graph g = graph_of(built);
    const Screens reached = reachable_from(g, sysmenu::SCREEN_TOP);
    const Screens back = returning(g);
    for (uint16_t n : reached) EXPECT_EQ(back.count(n), 1u) << "no way back from screen " << std::hex << n;
    // The walk goes where an operator goes: the menus, the SD menu's
    // transfers and the PLC monitor.
    for (uint16_t n : {0xE001, 0xE00F, 0xE006, 0xE007, 0xE008, 0xE009, 0xE00B, 0xE032, 0xE500, 0xE509, 0xE50B})
        EXPECT_EQ(reached.count(n), 1u) << "screen " << std::hex << n << " is not reached";
    for (uint16_t n : PLC_PASSWORDS) EXPECT_EQ(reached.count(n), 1u) << std::hex << n;
    // The target PLC and the LAN units, where this build handles them.
    for (uint16_t n : {0xE033, 0xE034, 0xE035})
        EXPECT_EQ(reached.count(n), kPlcSelection ? 1u : 0u) << std::hex << n;
}

TEST_P(MenuGraph, NoButtonOrWakeUpRunsAHandlerThisBuildDoesNotHave) {
    for (const sysmenu::BuiltScreen& s : built) {
        std::vector<uint16_t> codes;
        if (s.wakeup != 0) codes.push_back(s.wakeup);
        for (const sysmenu::Element& b : s.buttons)
            if (b.code != 0) codes.push_back(b.code);
        for (uint16_t code : codes) {
            const SCAN_FUNCTION f = handler_of(code);
            EXPECT_NE(f, nullptr) << "screen " << std::hex << s.number << ": no row for " << code;
            EXPECT_NE(f, scan_dummy) << "screen " << std::hex << s.number << ": " << code << " is the dummy";
        }
    }
}

// The LAN units' page keys and its way back; the password screens of a PLC
// transfer leave by the entry's ESC, not by leaving the SD menu (which left
// the PLC in PROG and unlocked).
TEST_P(MenuGraph, TheLanUnitsAndThePlcPasswordScreensHaveTheirOwnWayOut) {
    auto codes_of = [&](uint16_t number) {
        std::set<uint16_t> codes;
        std::set<uint8_t> keys;
        for (const sysmenu::BuiltScreen& s : built)
            if (s.number == number)
                for (const sysmenu::Element& b : s.buttons) codes.insert(b.code), keys.insert(b.key);
        return std::make_pair(codes, keys);
    };
    if constexpr (kPlcSelection) {
        const auto [codes, keys] = codes_of(0xE034);
        for (uint16_t c : {0x11B3, 0x11B4, 0x11B5, 0x11B6}) EXPECT_EQ(codes.count(c), 1u) << std::hex << c;
    }
    for (uint16_t n : PLC_PASSWORDS) {
        const auto [codes, keys] = codes_of(n);
        EXPECT_EQ(codes.count(0x110A), 0u) << std::hex << n;
        EXPECT_EQ(keys.count(KEY_ESCAPE), 1u) << std::hex << n;
        EXPECT_EQ(keys.count(KEY_ENTER), 1u) << std::hex << n;
    }
}

// Every label of a button or key is drawn whole between the sides of the
// button's frame (one pixel each): the panel's font is 8 pixels a
// character, and a button is at least as high as a character (16 pixels).
TEST_P(MenuGraph, EveryButtonLabelFitsInsideItsButton) {
    constexpr int GLYPH_W = 8, GLYPH_H = 16, FRAME = 1;
    for (const sysmenu::BuiltScreen& s : built)
        for (const sysmenu::Element& b : s.buttons) {
            if (b.label.empty()) continue;  // a touch area without a face
            const int text_w = int(b.label.size()) * GLYPH_W;
            EXPECT_LE(text_w + 2 * FRAME, b.w) << "screen " << std::hex << s.number << std::dec << ": \""
                                               << b.label << "\" is " << text_w << " px on a button of " << b.w;
            EXPECT_LE(GLYPH_H, b.h) << "screen " << std::hex << s.number << std::dec << ": \"" << b.label
                                    << "\" on a button " << b.h << " px high";
        }
}

INSTANTIATE_TEST_SUITE_P(Mountings, MenuGraph, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Portrait" : "Landscape"; });

}  // namespace
