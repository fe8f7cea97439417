// panelview in a real X window: panelapp on the host board with the
// MC-protocol simulator on its PLC line, panelview on an Xvfb display and
// xdotool as the user's mouse and keyboard. What the window shows is read
// back with panelview's snapshot and checked against fbdump's picture; the
// mouse reaches the touch stand-in through the panel's calibration.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_adc.h"
#include "board/board_buzzer.h"
#include "board/board_gpio.h"
#include "board/board_models.h"
#include "hostrun/hostrun_fixture.h"
#include "kernel/model.h"
#include "melqsim.h"
#include "scansupport/menu_file.h"
#include "scansupport/screen_file.h"
#include "support/programs.h"
#include "support/wait.h"

namespace {

namespace sf = screenfile;

const BOARD_MODEL& window_model = *board_model_of(PANEL_MODEL);
constexpr sf::DevForm kWindowForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr sf::PixelForm kWindowPixels = PANEL_RGB565 ? sf::PixelForm::rgb565 : sf::PixelForm::code64;

// The lamp on M100: 40 x 20 pixels with its top-left corner at LCD (100, 80),
// off red and on green, on a blue screen (12, the start-up screen of
// place_melq_config's configuration).
constexpr int kLampLeft = 100, kLampTop = 80, kLampWidth = 40, kLampHeight = 20;
constexpr uint16_t kLampRed = PANEL_RGB565 ? 0xF800 : 0x30;
constexpr uint16_t kLampGreen = PANEL_RGB565 ? 0x07E0 : 0x0C;
constexpr sf::Rgb kScreenBlue = PANEL_RGB565 ? sf::Rgb{0, 0, 31} : sf::Rgb{0, 0, 3};
constexpr uint32_t kLampBit = 100;

sf::DirectoryRow lamp_picture(uint16_t number, uint16_t colour) {
    sf::DirectoryRow r;
    r.code = 32;
    r.number = number;
    r.variants = {sf::Variant{
        0, sf::solid_bitmap(kWindowPixels, kLampLeft + model::canvas_margin, kLampWidth, kLampHeight, colour), {}}};
    return r;
}

std::vector<uint8_t> lamp_screen() {
    sf::ScreenFile f(12, kWindowForm);
    f.attribute.back_color = kScreenBlue;
    f.attribute.pattern = 10;
    f.add_row(lamp_picture(0, kLampRed));
    f.add_row(lamp_picture(1, kLampGreen));
    sf::Dev m;
    m.type = 0x02;  // M, bit access
    m.addr = kLampBit;
    sf::Part p(32, kWindowForm);
    p.u16(0).u8(4).text("LAMP").u8(0).u8(0x01);  // on/off by a device
    p.dev(m).u8(1);
    p.u8(0);  // no show condition
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);
    p.display_onoff(0, sf::Box{kLampLeft, kLampTop + kLampHeight - 1, kLampWidth - 1, kLampHeight - 1}, 0, 0);
    f.add_part(p.end());
    return f.bytes();
}

// Whether every pixel of the lamp's rectangle is (r, g, b).
bool lamp_is(const Picture& pic, uint8_t r, uint8_t g, uint8_t b) {
    if (pic.width < kLampLeft + kLampWidth || pic.height < kLampTop + kLampHeight) return false;
    for (int y = kLampTop; y < kLampTop + kLampHeight; ++y)
        for (int x = kLampLeft; x < kLampLeft + kLampWidth; ++x) {
            const uint8_t* p = &pic.rgb[3 * (static_cast<size_t>(y) * static_cast<size_t>(pic.width) + x)];
            if (p[0] != r || p[1] != g || p[2] != b) return false;
        }
    return true;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ended_ok(const ToolRun& r) { return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0; }

class PanelViewWindow : public HostRun {
protected:
    pid_t xvfb = -1;
    pid_t view = -1;
    std::string window;

    void SetUp() override {
        if (std::string(XVFB_PATH).empty() || std::string(XDOTOOL_PATH).empty() || std::string(XPROP_PATH).empty())
            GTEST_SKIP() << "Xvfb, xdotool and xprop are needed (Debian's xvfb, xdotool and x11-utils)";
        HostRun::SetUp();
        // Xvfb picks a free display and writes its number, a line of its
        // own, to standard output; the log also takes its complaints about
        // displays other tests hold.
        const std::string log = root.path("/xvfb.log");
        // -noreset: the server would otherwise start over when its last
        // client leaves, refusing whoever connects meanwhile.
        xvfb = start_program(XVFB_PATH,
                             {"-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, log);
        ASSERT_GT(xvfb, 0);
        std::string display;
        ASSERT_TRUE(eventually(
            [&] {
                const std::string text = read_text(log);
                for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
                    const std::string line = text.substr(at, end - at);
                    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                        display = line;
                        return true;
                    }
                }
                return false;
            },
            30000))
            << read_text(log);
        setenv("DISPLAY", (":" + display).c_str(), 1);
        // The display takes clients before the viewer is started on it.
        ASSERT_TRUE(eventually([&] { return ended_ok(xdotool({"getdisplaygeometry"})); }, 30000)) << read_text(log);
    }
    void TearDown() override {
        for (pid_t* p : {&view, &xvfb}) {
            if (*p <= 0) continue;
            kill(*p, SIGTERM);
            waitpid(*p, nullptr, 0);
            *p = -1;
        }
        unsetenv("DISPLAY");
        HostRun::TearDown();
    }

    ToolRun xdotool(const std::vector<std::string>& words) { return run_tool(XDOTOOL_PATH, words); }

    // panelview's window at scale 1 (window pixels are LCD pixels), and its
    // X window id.
    void open_window() {
        view = start_program(PANELVIEW_PATH, {"--root", root.dir(), "--scale", "1"}, root.path("/panelview.log"));
        ASSERT_GT(view, 0);
        ASSERT_TRUE(eventually(
            [&] {
                ToolRun r = xdotool({"search", "--onlyvisible", "--pid", std::to_string(view)});
                const size_t end = r.out.find('\n');
                if (!ended_ok(r) || end == std::string::npos || end == 0) return false;
                window = r.out.substr(0, end);
                return true;
            },
            30000))
            << read_text(root.path("/panelview.log"));
    }
    bool mouse(const std::string& action, int x, int y) {
        return ended_ok(xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), action, "1"}));
    }
    std::string snapshot_output;  // what the last snapshot printed
    bool snapshot(Picture* pic) {
        const std::string png = root.path("/snapshot.png");
        ToolRun r = run_tool(PANELVIEW_PATH, {"--root", root.dir(), "--scale", "1", "--snapshot", png});
        snapshot_output = r.out;
        return ended_ok(r) && read_png(png, pic);
    }
    std::string title() { return xdotool({"getwindowname", window}).out; }
    // A mouse press on the window that the panel takes however busy the
    // machine: held for `ms` and until the panel has read the touch often
    // enough to take it, then lifted, and over once the panel has read the
    // lift.
    bool press_window(int x, int y, int ms) {
        uint16_t tx = 0, ty = 0;
        uint32_t first = 0, now = 0, inits = 0;
        if (!mouse("mousedown", x, y) ||
            !eventually([&] { return board_touch_get(&tx, &ty) && tx != 0 && ty != 0; }, 10000) ||
            !board_adc_get_counts(&first, &inits))
            return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        if (!eventually(
                [&] {
                    return board_adc_get_counts(&now, &inits) && now - first > BOARD_TOUCH_PRESS_READINGS &&
                           std::chrono::steady_clock::now() >= until;
                },
                ms + 30000))
            return false;
        if (!mouse("mouseup", x, y) ||
            !eventually([&] { return board_touch_get(&tx, &ty) && tx == 0 && ty == 0; }, 10000) ||
            !board_adc_get_counts(&first, &inits))
            return false;
        return eventually([&] { return board_adc_get_counts(&now, &inits) && now - first >= 2; }, 30000);
    }
};

bool same(const Picture& a, const Picture& b) { return a.width == b.width && a.height == b.height && a.rgb == b.rgb; }

TEST_F(PanelViewWindow, SnapshotIsFbdumpsPictureAndTheMouseIsTheFinger) {
    if (kOldForm) GTEST_SKIP() << "the MC-protocol plug-in is built for the QV310/QV320 interface";
    place_melq_config();
    root.write_file("/qv/data/user/02-00-0000000C", lamp_screen());
    melqsim::Simulator sim{0};
    // The basic-communication word (D0) asks for the screen shown: a PLC
    // left at 0 would send the panel to the screen-not-defined screen.
    sim.set_word("D*", 0, 12);
    std::string slave;
    ASSERT_GE(sim.open_pty(&slave), 0);
    link_serial(slave);
    start_panel();
    ASSERT_TRUE(wait_step("run mode regular")) << output();

    Picture dumped, shown;
    ASSERT_TRUE(eventually([&] { return dump_screen(&dumped) && lamp_is(dumped, 255, 0, 0); }, 60000)) << output();
    // Once the screen stands still (fbdump's pictures before and after it
    // alike), the window's picture is fbdump's, pixel for pixel.
    const bool alike = eventually(
        [&] {
            Picture before;
            return dump_screen(&before) && snapshot(&shown) && dump_screen(&dumped) && same(before, dumped) &&
                   same(shown, dumped);
        },
        60000);
    EXPECT_EQ(shown.width, window_model.lcd_width) << snapshot_output;
    EXPECT_EQ(shown.height, window_model.lcd_height);
    EXPECT_TRUE(alike) << snapshot_output;

    // Pressing the lamp with the mouse presses the touch stand-in at that
    // LCD point, through the panel's calibration; releasing releases it.
    open_window();
    const int px = kLampLeft + kLampWidth / 2, py = kLampTop + kLampHeight / 2;
    BOARD_TOUCH_CAL cal{};
    uint16_t want_x = 0, want_y = 0;
    ASSERT_TRUE(board_touch_get_calibration(&cal));
    ASSERT_TRUE(board_touch_lcd_to_raw(window_model, cal, px, py, &want_x, &want_y));
    ASSERT_TRUE(mouse("mousedown", px, py));
    uint16_t tx = 0, ty = 0;
    EXPECT_TRUE(eventually([&] { return board_touch_get(&tx, &ty) && tx == want_x && ty == want_y; }, 10000))
        << "raw (" << tx << ", " << ty << "), want (" << want_x << ", " << want_y << ")";
    ASSERT_TRUE(mouse("mouseup", px, py));
    EXPECT_TRUE(eventually([&] { return board_touch_get(&tx, &ty) && tx == 0 && ty == 0; }, 10000));

    // The PLC sets M100: the next snapshot shows the lamp green.
    sim.set_bit("M*", kLampBit, true);
    EXPECT_TRUE(eventually([&] { return snapshot(&shown) && lamp_is(shown, 0, 255, 0); }, 60000)) << output();
    // The README's picture of the window: this snapshot, kept in the build.
    std::filesystem::copy_file(root.path("/snapshot.png"),
                               std::string(PANEL_BUILD_DIR) + "/panelview-" + PANEL_MODEL_NAME + ".png",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(stop_panel(SIGTERM) & 0xFFFF, 0);
    sim.stop();
}

// The sample project as ./scripts/panel runs it (mksample's files, the
// MC-protocol plug-in, the PLC simulator with D0 = 1): a click with the
// mouse on its switch writes M100 <- 1 while the button is held, the lamp
// in the next snapshot is green, and letting go writes M100 <- 0.
TEST_F(PanelViewWindow, ClickOnTheSampleSwitchWritesM100AndTheNextSnapshotShowsTheLampGreen) {
    if (kOldForm) GTEST_SKIP() << "the MC-protocol plug-in is built for the QV310/QV320 interface";
    const std::string sample_dir = root.dir() + "-sample";
    ToolRun gen = run_tool(MKSAMPLE_PATH, {"--model", PANEL_MODEL_NAME, sample_dir});
    ASSERT_TRUE(ended_ok(gen)) << gen.out;
    for (const char* file : {"/user/02-04-00000000", "/user/02-00-00000001"}) {
        const std::string bytes = read_text(sample_dir + file);
        ASSERT_FALSE(bytes.empty()) << file;
        root.write_file(std::string("/qv/data") + file, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    std::filesystem::remove_all(sample_dir);
    place_driver("plcdrv_melq.so.1.0.0");
    melqsim::Simulator sim{0};
    sim.set_word("D*", 0, 1);
    sim.set_word("D*", 100, 1234);
    std::string slave;
    ASSERT_GE(sim.open_pty(&slave), 0);
    link_serial(slave);
    start_panel();
    ASSERT_TRUE(wait_step("run mode regular")) << output();

    // The sample's lamp (LCD 20-59 x 20-59) is grey while M100 is off, its
    // switch (100-159 x 20-49) blue.
    auto box_is = [](const Picture& pic, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
        if (pic.width <= x1 || pic.height <= y1) return false;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const uint8_t* p = &pic.rgb[3 * (size_t(y) * size_t(pic.width) + size_t(x))];
                if (p[0] != r || p[1] != g || p[2] != b) return false;
            }
        return true;
    };
    Picture shown;
    ASSERT_TRUE(eventually(
        [&] {
            return snapshot(&shown) && box_is(shown, 20, 20, 59, 59, 170, 170, 170) &&
                   box_is(shown, 100, 20, 159, 49, 0, 0, 255);
        },
        60000))
        << output();
    auto m100_writes = [&] {
        std::string out;
        for (const std::string& r : sim.requests()) {
            const size_t at = r.find("M*000100");
            // Batch write (1401) of one point: the bit follows the count.
            if (r.find("1401") != std::string::npos && at != std::string::npos && at + 12 < r.size())
                out.push_back(r[at + 12]);
        }
        return out;
    };

    open_window();
    ASSERT_TRUE(mouse("mousedown", 122, 32));
    EXPECT_TRUE(eventually([&] { return m100_writes() == "1"; }, 60000)) << m100_writes() << output();
    EXPECT_TRUE(eventually([&] { return snapshot(&shown) && box_is(shown, 20, 20, 59, 59, 0, 255, 0); }, 60000))
        << output();
    ASSERT_TRUE(mouse("mouseup", 122, 32));
    EXPECT_TRUE(eventually([&] { return m100_writes() == "10"; }, 60000)) << m100_writes();
    EXPECT_TRUE(eventually([&] { return snapshot(&shown) && box_is(shown, 20, 20, 59, 59, 170, 170, 170); }, 60000));
    EXPECT_EQ(stop_panel(SIGTERM) & 0xFFFF, 0);
    sim.stop();
}

TEST_F(PanelViewWindow, MouseHeldOnTheGestureCornersBeepsThreeTimesAndOpensTheSystemMenu) {
    // The menu file holds the system menu's top screen (0xE0FF, stored as
    // 0x00FF) in white besides the two data-transfer screens.
    sf::ScreenFile top(0x00FF, kWindowForm);
    top.location = 1;
    top.attribute.back_color = PANEL_RGB565 ? sf::Rgb{31, 63, 31} : sf::Rgb{0, 0, 0x3F};
    top.attribute.pattern = 10;
    std::vector<uint8_t> menu = sf::minimal_menu_file();
    const std::vector<uint8_t> top_bytes = top.bytes();
    menu.insert(menu.end(), top_bytes.begin(), top_bytes.end());
    root.write_file("/qv/menu/horizontal.menu", menu);
    start_panel();
    ASSERT_TRUE(wait_step("main_loop")) << output();
    open_window();
    const int w = window_model.lcd_width, h = window_model.lcd_height;
    auto all_white = [&] {
        Picture shown;
        if (!snapshot(&shown) || shown.width != w || shown.height != h) return false;
        for (uint8_t c : shown.rgb)
            if (c != 255) return false;
        return true;
    };
    ASSERT_FALSE(all_white()) << "before the gesture";
    auto triple_beep = [] {
        std::vector<BOARD_BUZZER_ENTRY> log;
        if (!board_buzzer_read_log(&log)) return false;
        for (const auto& e : log)
            if (e.request == BUZZER_START && e.c == 3) return true;
        return false;
    };
    // Landscape: hold the top-left corner 1 s, then the top-right and the
    // bottom-right corner within 2 s. A loaded machine may miss a step's
    // time: the gesture is tried again.
    bool beeped = false;
    for (int attempt = 0; attempt < 3 && !beeped; ++attempt) {
        ASSERT_TRUE(press_window(25, 25, 1400));
        ASSERT_TRUE(press_window(w - 26, 25, 300));
        ASSERT_TRUE(press_window(w - 26, h - 26, 300));
        beeped = eventually(triple_beep, 3000);
    }
    EXPECT_TRUE(beeped) << output();
    // The system menu's top screen fills the window.
    EXPECT_TRUE(eventually([&] { return all_white(); }, 30000)) << output();
    EXPECT_EQ(stop_panel(SIGTERM) & 0xFFFF, 0);
}

TEST_F(PanelViewWindow, PowerKeyTogglesThePowerGoodLineAndTheTitleSaysSo) {
    open_window();
    EXPECT_TRUE(eventually([&] { return title().find(" - power good") != std::string::npos; }, 10000)) << title();
    int level = -1;
    ASSERT_TRUE(ended_ok(xdotool({"windowfocus", "--sync", window})));
    ASSERT_TRUE(ended_ok(xdotool({"key", "--window", window, "p"})));
    EXPECT_TRUE(eventually([&] { return board_gpio_get_line(window_model.power_good_line, &level) && level == 0; },
                           10000));
    EXPECT_TRUE(eventually([&] { return title().find(" - power FAIL") != std::string::npos; }, 10000)) << title();
    ASSERT_TRUE(ended_ok(xdotool({"key", "--window", window, "p"})));
    EXPECT_TRUE(eventually([&] { return board_gpio_get_line(window_model.power_good_line, &level) && level == 1; },
                           10000));
}

// The panel starting its buzzer (here as the panel's buzzer request does)
// flashes the title.
TEST_F(PanelViewWindow, BuzzerStartFlashesTheTitle) {
    open_window();
    ASSERT_TRUE(eventually([&] { return title().find(" - power good") != std::string::npos; }, 10000)) << title();
    EXPECT_EQ(title().find("beep"), std::string::npos);
    const int fd = board_buzzer_open(O_WRONLY);
    ASSERT_GE(fd, 0);
    // The titles as the X server announces each change of the window's
    // name: the flash is seen however short it stands against a busy
    // machine's pauses. Its first line is the name before the beep.
    const std::string titles_log = root.path("/titles.log");
    const pid_t spy = start_program(XPROP_PATH, {"-spy", "-id", window, "WM_NAME"}, titles_log);
    ASSERT_GT(spy, 0);
    const auto titles = [&] { return read_text(titles_log); };
    const bool spying = eventually([&] { return titles().find("power good") != std::string::npos; }, 10000);
    buzzer_param beep{100, 0, 1};
    if (spying) {
        ASSERT_EQ(board_buzzer_ioctl(fd, BUZZER_START, &beep), 0);
    }
    board_buzzer_close(fd);
    // The flash, then a name without it.
    const auto flashed_and_back = [&] {
        const std::string t = titles();
        const size_t at = t.find("(( beep ))");
        return at != std::string::npos && t.find("power good", t.find('\n', at)) != std::string::npos &&
               t.find("(( beep ))", t.find('\n', at)) == std::string::npos;
    };
    const bool seen = spying && eventually(flashed_and_back, 10000);
    kill(spy, SIGTERM);
    waitpid(spy, nullptr, 0);
    ASSERT_TRUE(spying) << titles();
    EXPECT_TRUE(seen) << titles();
}

// A stop asked of panelview (SIGTERM, as scripts/panel sends; the window's
// close button takes the same road) ends it with status 0 and lifts a
// finger it still holds.
TEST_F(PanelViewWindow, StopWhileTheButtonIsHeldReleasesTheTouch) {
    open_window();
    ASSERT_TRUE(mouse("mousedown", 50, 50));
    uint16_t tx = 0, ty = 0;
    ASSERT_TRUE(eventually([&] { return board_touch_get(&tx, &ty) && tx != 0 && ty != 0; }, 10000));
    kill(view, SIGTERM);
    int status = -1;
    ASSERT_TRUE(eventually([&] { return waitpid(view, &status, WNOHANG) == view; }, 60000));
    view = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(board_touch_get(&tx, &ty) && tx == 0 && ty == 0);
    mouse("mouseup", 50, 50);
}

class PanelViewNoDisplay : public HostRun {};

// Without a display panelview ends at once with one message and status 1.
TEST_F(PanelViewNoDisplay, EndsWithOneClearMessage) {
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
    std::string saved[2];
    bool had[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        if (const char* v = std::getenv(names[i])) {
            had[i] = true;
            saved[i] = v;
        }
        unsetenv(names[i]);
    }
    ToolRun r = run_tool(PANELVIEW_PATH, {"--root", root.dir()});
    for (int i = 0; i < 2; ++i)
        if (had[i]) setenv(names[i], saved[i].c_str(), 1);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << r.status;
    const std::string message = "panelview: no display (X11 or Wayland) to open the window on\n";
    const size_t at = r.out.find(message);
    EXPECT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(message, at + 1), std::string::npos) << r.out;
}

}  // namespace
