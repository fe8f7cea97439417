#include "system_menu_fixture.h"

#include <chrono>
#include <filesystem>

#include <signal.h>
#include <sys/wait.h>

#include "board/board_models.h"
#include "board/board_adc.h"
#include "kernel/model.h"
#include "menu_canvas.h"
#include "support/file_bytes.h"
#include "support/programs.h"
#include "support/touch_tap.h"
#include "support/wait.h"

namespace {
const sysmenu::MenuModel& menu_model() {
    static const sysmenu::MenuModel m = *sysmenu::menu_model_of(PANEL_MODEL_NAME);
    return m;
}
std::string golden_path(const std::string& name) {
    return std::string(PANEL_SOURCE_DIR) + "/tests/sysmenuapp/golden/" + name + "_" + PANEL_MODEL_NAME + ".png";
}
}  // namespace

void SystemMenuRun::SetUp() {
    HostRun::SetUp();
    screens_ = sysmenu::build_system_menu(menu_model(), false);
}

void SystemMenuRun::TearDown() {
    HostRun::TearDown();
    if (zbsim_ > 0) {
        kill(zbsim_, SIGTERM);
        waitpid(zbsim_, nullptr, 0);
        zbsim_ = -1;
    }
}

std::string SystemMenuRun::zbsim_log() const { return read_whole_file(root.dir() + "/zbsim.log"); }

void SystemMenuRun::start_zbsim(const std::vector<std::string>& args) {
    zbsim_ = start_program(ZBSIM_PATH, args, root.dir() + "/zbsim.log");
    ASSERT_GT(zbsim_, 0);
    std::string pty;
    ASSERT_TRUE(eventually([&] { return !(pty = simulator_pty(zbsim_log())).empty(); }, 60000)) << zbsim_log();
    link_serial(pty);
}

uint16_t SystemMenuRun::screen_shown(const Picture& p, uint16_t expected) const {
    if (p.width != model::lcd_width) return 0;
    // The error box stands in the top-right corner over a title bar.
    const int box_x = p.width - 96, box_h = 32;
    auto title_matches = [&](const sysmenu::BuiltScreen& s) {
        sysmenu::Mono m(p.width, s.title_height);
        m.centred_text(s.title, (s.title_height - 8) / 16, 6);
        for (int y = 0; y < s.title_height; ++y)
            for (int x = 0; x < p.width; ++x)
                if ((x < box_x || y >= box_h) && p.bright(x, y) != (m.at(x, y) != 0)) return false;
        return true;
    };
    // Every drawn button of the screen shows its grey face (screens of one
    // title differ in their buttons).
    auto faces_shown = [&](const sysmenu::BuiltScreen& s) {
        int shown = 0;
        for (const sysmenu::Element& b : s.buttons) {
            if (b.label.empty()) continue;
            const uint8_t* px = &p.rgb[3 * (size_t(b.y + 3) * size_t(p.width) + size_t(b.x + 3))];
            if (px[0] >= 250 && px[1] >= 250 && px[2] >= 250) return -1;
            ++shown;
        }
        return shown;
    };
    uint16_t best = 0, first = 0;
    int best_faces = -1;
    for (const sysmenu::BuiltScreen& s : screens_) {
        if (s.portrait || s.title.empty() || !title_matches(s)) continue;
        if (first == 0) first = s.number;
        const int faces = faces_shown(s);
        if (faces < 0) continue;
        if (s.number == expected) return expected;
        if (faces > best_faces) best = s.number, best_faces = faces;
    }
    if (first != 0) return best != 0 ? best : first;
    // No title bar: the screen expected, when its buttons are there.
    for (const sysmenu::BuiltScreen& s : screens_)
        if (s.number == expected && !s.portrait && s.title.empty() && faces_shown(s) > 0) return expected;
    return 0;
}

const sysmenu::BuiltScreen& SystemMenuRun::screen(uint16_t number) const {
    for (const sysmenu::BuiltScreen& s : screens_)
        if (s.number == number) return s;
    static const sysmenu::BuiltScreen none;
    ADD_FAILURE() << "no screen " << std::hex << number;
    return none;
}

sysmenu::Element SystemMenuRun::button(uint16_t number, const std::string& label, int nth) const {
    for (const sysmenu::Element& e : screen(number).buttons)
        if (e.label == label && nth-- == 0) return e;
    ADD_FAILURE() << "no button " << label << " on screen " << std::hex << number;
    return {};
}

void SystemMenuRun::start() {
    start_panel();
    ASSERT_TRUE(wait_step("main_loop")) << output();
}

void SystemMenuRun::tap(int x, int y, int ms) {
    ASSERT_TRUE(tap_lcd(pid, x, y, ms)) << "the panel did not take the tap at " << x << ", " << y;
}

void SystemMenuRun::use_portrait() {
    portrait_ = true;
    screens_ = sysmenu::build_system_menu(menu_model(), true);
}

void SystemMenuRun::press(uint16_t number, const std::string& label, int nth) {
    press(screen(number), button(number, label, nth));
}

void SystemMenuRun::press(const sysmenu::BuiltScreen& s, const sysmenu::Element& b) {
    if (!s.portrait) {
        tap(b.centre_x(), b.centre_y());
        return;
    }
    // A portrait screen's top runs along the LCD's right edge, its left
    // along the LCD's top.
    tap(model::lcd_width - 1 - b.centre_y(), b.centre_x());
}

bool SystemMenuRun::open_menu(const std::string& top) {
    const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
    const int w = m.lcd_width, h = m.lcd_height;
    // The corners in LCD coordinates: the portrait panel's are one corner
    // on, clockwise (its own top-left is the LCD's top-right).
    const int corners[2][3][2] = {{{25, 25}, {w - 26, 25}, {w - 26, h - 26}},
                                  {{w - 26, 25}, {w - 26, h - 26}, {25, h - 26}}};
    const auto& c = corners[portrait_ ? 1 : 0];
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A gesture taken late opens the menu after the wait below ran
        // out: the next corner press would land on one of its buttons.
        if (attempt > 0 && holds_golden(top, 0)) return true;
        // Each corner held until the panel has taken it and read its lift.
        if (!tap_lcd(pid, c[0][0], c[0][1], 1400) || !tap_lcd(pid, c[1][0], c[1][1], 400) ||
            !tap_lcd(pid, c[2][0], c[2][1], 400))
            return false;
        // A missed gesture is tried again, so only the last look reports.
        if (holds_golden(top, PRESS_TAKEN_MS)) return true;
    }
    return shows(top, 0);
}

bool SystemMenuRun::press_to(uint16_t number, const std::string& label, const std::string& picture) {
    // The press is repeated only while the LCD still shows what it showed
    // before it (the press was not taken). Once the LCD changed, a second
    // press would land on a button of the new screen: the top screen's LCD
    // button lies over the VCOM -1 button of the LCD adjustment.
    Picture before, now;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!dump_screen(&before)) break;
        press(number, label);
        if (eventually([&] { return dump_screen(&now) && now.rgb != before.rgb; }, PRESS_TAKEN_MS)) break;
    }
    return shows(picture);
}

bool SystemMenuRun::press_changes(uint16_t number, const std::string& label, Picture* after, int nth) {
    Picture before;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!dump_screen(&before)) return false;
        press(number, label, nth);
        if (eventually([&] { return dump_screen(after) && after->rgb != before.rgb; }, PRESS_TAKEN_MS)) {
            Picture again;
            eventually([&] { return dump_screen(&again) && again.rgb == after->rgb; }, 2000);
            *after = again;
            return true;
        }
    }
    return false;
}

int SystemMenuRun::ended(int ms) {
    int status = 0;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms)) {
        // A wait for the end (not a look whether it came) that ran out.
        if (ms > 0)
            ADD_FAILURE() << "panelapp did not end within " << ms << " ms; its threads (name, state, kernel wait):\n"
                          << thread_states(pid);
        return -1;
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool SystemMenuRun::holds_golden(const std::string& name, int ms) {
    Picture golden;
    if (!read_png(golden_path(name), &golden)) return false;
    Picture now;
    return eventually([&] { return dump_screen(&now) && now.width == golden.width && now.rgb == golden.rgb; }, ms);
}

bool SystemMenuRun::shows(const std::string& name, int ms) {
    const bool have_golden = std::filesystem::exists(golden_path(name));
    const bool same = holds_golden(name, ms);
    if (!same) {
        const std::string dir = std::string(PANEL_BUILD_DIR) + "/sysmenu-actual";
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(root.path("/screen.png"), dir + "/" + name + "_" + PANEL_MODEL_NAME + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << "the LCD does not show " << golden_path(name) << (have_golden ? "" : " (missing)")
                      << "; it shows " << dir << "/" << name << "_" << PANEL_MODEL_NAME << ".png";
    }
    return same;
}
