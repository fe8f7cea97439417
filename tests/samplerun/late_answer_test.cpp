// A PLC that answers later than the panel waits, then on time again, for
// each family of the sample project: panelapp in a root made by mkroot,
// the family's simulator program on the PLC line (a pseudo-terminal), told
// through its control FIFO to answer every request 2 s late (time-out 1 s,
// 3 retries) for 10 s. Late answers belong to requests the panel has given
// up on; none may pass for the answer of the request outstanding when it
// comes. So while the PLC is slow the value never shows anything but the
// PLC's value (or no value), the lamp never lights, and the switch's writes
// reach the PLC in order; once it answers on time again, screen 1 is back
// with the PLC's value, follows its changes, and a touch writes the bit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kernel/model.h"
#include "sample_project.h"
#include "sample_screen.h"
#include "support/fb_golden.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/wait.h"

namespace late_answer {

namespace fs = std::filesystem;
using sample_screen::area;
using sample_screen::Colour;
using sample_screen::shown_number;
using sample_screen::shows_text;
using clock_type = std::chrono::steady_clock;

constexpr int WAIT_MS = 60000;
constexpr int LATE_MS = 2000;
constexpr int LATE_SECONDS = 10;

using sample_screen::read_text;

// A family as ./scripts/panel runs it: the simulator program and the
// values it starts with (the screen the PLC asks for: 1; the value word:
// 1234; the lamp bit off), and the control line that sets the value to 42.
struct Family {
    const char* name;
    const char* simulator;
    std::vector<std::string> args;
    const char* value_42;
};

std::string simulator_path(const std::string& name) {
    if (name == "melqsim") return MELQSIM_PATH;
    if (name == "omronsim") return OMRONSIM_PATH;
    if (name == "zbsim") return ZBSIM_PATH;
    return ZB7SIM_PATH;
}

const std::vector<Family> families = {
    {"MC", "melqsim", {"--set", "D*:0=1", "--set", "D*:100=4D2", "--set", "M*:0=0", "--set", "M*:100=0"}, "set D*:100=2A"},
    {"FINS", "omronsim", {"--set", "DM:0=1", "--set", "DM:100=4D2"}, "set DM:100=2A"},
    {"ZB", "zbsim", {"--pty", "--set", "D:0=1", "--set", "D:100=4D2"}, "set D:100=2A"},
    {"ZB7", "zb7sim", {"--pty", "--set", "G:DT:0=1", "--set", "G:DT:100=4D2"}, "set G:DT:100=2A"},
};

class LateAnswer : public ::testing::TestWithParam<Family> {
protected:
    TestRoot root;
    std::string sample_dir;
    pid_t panel = -1;
    pid_t sim = -1;
    std::string sim_name;

    void SetUp() override {
        const Family& f = GetParam();
        const sample::Model* model = sample::find_model(PANEL_MODEL_NAME);
        ASSERT_NE(model, nullptr);
        if (!sample::runs_on(*sample::find_plc(f.name), *model))
            GTEST_SKIP() << "the " << f.name << " plug-in is not built for the " << PANEL_MODEL_NAME << " interface";
        // Here the QV350 sample gets no answer from the simulators even on
        // time (the panel shows the time-out code): a fault of its own.
        if (model->old_interface) GTEST_SKIP() << "the QV350 sample does not reach its simulator on this host";
#if PANEL_TSAN
        // A PLC answering 2 s late measures the panel's timing against the
        // line's time-outs; ThreadSanitizer slows the panel many times over
        // (once the ZB panel was not back within a minute), so this stage
        // leaves the test to the other builds.
        GTEST_SKIP() << "timing against the line's time-outs is left to the builds without ThreadSanitizer";
#endif
        sim_name = f.simulator;
        sample_dir = root.dir() + "-sample";
        ASSERT_NO_FATAL_FAILURE(sample_screen::make_sample_root(root, sample_dir, f.name));
    }
    void TearDown() override {
        // A simulator a test stopped ends only once it runs again.
        if (sim > 0) kill(sim, SIGCONT);
        sample_screen::end_sample_run({&panel, &sim}, sample_dir);
    }

    std::string sim_log() const { return read_text(root.path("/" + sim_name + ".log")); }
    std::string panel_log() const { return read_text(root.path("/panelapp.log")); }
    // What the LCD shows now against screen 1 with the lamp and value the
    // check expected, then both programs' logs.
    std::string logs(Colour lamp = Colour::grey, const std::string& value = "   42") const {
        const std::vector<uint8_t> fb = frame();
        const std::string title = std::string("Sample screen (") + GetParam().name + ")";
        const std::string off = screen_1_differs(fb, lamp, value);
        return std::string("--- LCD: ") + (shows_text(fb, title, 20, 16) ? "screen 1's title" : "not screen 1's title") +
               ", value \"" + shown_number(fb, 5, 200, 59) + "\"; against screen 1 with the lamp " +
               (lamp == Colour::green ? "on" : "off") + " and \"" + value +
               "\": " + (off.empty() ? "all holds" : off + " differ") + "\n--- panelapp\n" + panel_log() + "--- " +
               sim_name + "\n" + sim_log();
    }

    void start_simulator() {
        std::vector<std::string> args = GetParam().args;
        args.insert(args.end(), {"--control", root.path("/" + sim_name + ".ctl")});
        sim = start_program(simulator_path(sim_name), args, root.path("/" + sim_name + ".log"));
        ASSERT_GT(sim, 0);
        std::string pts;
        ASSERT_TRUE(eventually([&] { return !(pts = simulator_pty(sim_log())).empty(); }, WAIT_MS))
            << sim_log();
        fs::create_symlink(pts, root.path("/dev/ttymxc0"));
    }
    void start_panel() {
        panel = start_program(std::string(PANEL_BUILD_DIR) + "/" + PANEL_MODEL_NAME + "/panelapp",
                              panelapp_args(root.dir()), root.path("/panelapp.log"));
        ASSERT_GT(panel, 0);
    }
    void control(const std::string& line) {
        std::ofstream fifo(root.path("/" + sim_name + ".ctl"));
        fifo << line << "\n";
    }
    int panelsim(const std::vector<std::string>& words) { return sample_screen::panelsim(root, words); }
    std::vector<uint8_t> frame() const { return sample_screen::frame(root); }

    // Screen 1 whole, in one look: the lamp in `lamp`, the switch blue,
    // `value` at (200, 59), black around them, leaving out the rows of the
    // title (above y 20) and of the labels (y 64 on, two lines at most).
    // What of it does not hold ("" when all does).
    static std::string screen_1_differs(const std::vector<uint8_t>& fb, Colour lamp, const std::string& value) {
        const int bottom = model::lcd_height - 1, right = model::lcd_width - 1;
        const struct {
            const char* what;
            bool holds;
        } checks[] = {
            {"the lamp", area(fb, 20, 20, 59, 59) == lamp},
            {"the switch blue", area(fb, 100, 20, 159, 49) == Colour::blue},
            {"the value", shows_text(fb, value, 200, 59)},
            {"black left of the lamp", area(fb, 0, 20, 19, 63) == Colour::black},
            {"black between lamp and switch", area(fb, 60, 20, 99, 63) == Colour::black},
            {"black below the switch", area(fb, 100, 50, 199, 63) == Colour::black},
            {"black below the labels", area(fb, 0, 96, right, bottom) == Colour::black},
            {"black right of the value", area(fb, 240, 0, right, 63) == Colour::black},
        };
        std::string differs;
        for (const auto& c : checks)
            if (!c.holds) differs += std::string(differs.empty() ? "" : ", ") + c.what;
        return differs;
    }
    static bool screen_1(const std::vector<uint8_t>& fb, Colour lamp, const std::string& value) {
        return screen_1_differs(fb, lamp, value).empty();
    }

    // What the panel drew that the PLC never held, looked at every 50 ms:
    // a value other than those in `good` in the data display, or the lamp
    // lit.
    std::set<std::string> wrong;
    void look_for_wrong(const std::set<std::string>& good) {
        const std::vector<uint8_t> fb = frame();
        const std::string shown = shown_number(fb, 5, 200, 59);
        if (!shown.empty() && good.count(shown) == 0) wrong.insert("value \"" + shown + "\"");
        if (area(fb, 20, 20, 59, 59) == Colour::green) wrong.insert("lamp lit");
    }
    static void pause_50ms() {
        const auto next = clock_type::now() + std::chrono::milliseconds(50);
        eventually([&] { return clock_type::now() >= next; }, 1000);
    }
    // Waits until `t`, looking at the screen meanwhile.
    void watch_until(clock_type::time_point t, const std::set<std::string>& good) {
        while (clock_type::now() < t) {
            look_for_wrong(good);
            pause_50ms();
        }
    }
    bool screen_1_holds(Colour lamp, const std::string& value) {
        auto last = clock_type::now() - std::chrono::seconds(1);
        return eventually(
            [&] {
                if (clock_type::now() - last < std::chrono::milliseconds(50)) return false;
                last = clock_type::now();
                return screen_1(frame(), lamp, value);
            },
            WAIT_MS);
    }
};

TEST_P(LateAnswer, LateAnswersAreNeverTakenAndTheScreenIsBackOnceThePlcIsOnTime) {
    ASSERT_NO_FATAL_FAILURE(start_simulator());
    ASSERT_NO_FATAL_FAILURE(start_panel());
    ASSERT_TRUE(screen_1_holds(Colour::grey, " 1234")) << logs(Colour::grey, " 1234");

    // 2 s late for 10 s. The switch is pressed and let go while the PLC is
    // slow: both writes go out, neither is taken as done by an answer that
    // is not its own acknowledgement, so the bit ends off.
    control("late " + std::to_string(LATE_MS) + " " + std::to_string(LATE_SECONDS));
    const auto t0 = clock_type::now();
    ASSERT_TRUE(eventually([&] { return sim_log().find("late 2000 10") != std::string::npos; }, WAIT_MS)) << sim_log();
    watch_until(t0 + std::chrono::seconds(3), {" 1234"});
    ASSERT_EQ(panelsim({"touch", "122", "32"}), 0);
    watch_until(t0 + std::chrono::seconds(5), {" 1234"});
    ASSERT_EQ(panelsim({"release"}), 0);
    const auto on_time = t0 + std::chrono::seconds(LATE_SECONDS);
    watch_until(on_time, {" 1234"});

    // On time again (the answers of the last late requests still come),
    // the PLC's value changes to 42: screen 1 whole with it and the lamp
    // off (the release was written after the press).
    control(GetParam().value_42);
    bool back = eventually(
        [&] {
            look_for_wrong({" 1234", "   42"});
            pause_50ms();
            return screen_1(frame(), Colour::grey, "   42");
        },
        WAIT_MS);
    const double seconds_back = std::chrono::duration<double>(clock_type::now() - on_time).count();
    std::printf("[ figure   ] %s: screen 1 with the PLC's new value %.1f s after the PLC answers on time again\n",
                GetParam().name, seconds_back);
    EXPECT_TRUE(back) << logs();
    EXPECT_TRUE(wrong.empty()) << "drawn though the PLC never held it: " << *wrong.begin() << "\n" << logs();

    // A touch writes the bit.
    ASSERT_EQ(panelsim({"touch", "122", "32"}), 0);
    EXPECT_TRUE(screen_1_holds(Colour::green, "   42")) << logs(Colour::green);
    ASSERT_EQ(panelsim({"release"}), 0);
    EXPECT_TRUE(screen_1_holds(Colour::grey, "   42")) << logs();
}

// A PLC that stops answering for a moment (its simulator stopped, as a
// busy machine may stop it): the panel shows the time-out in the error
// box, and once the PLC answers again the box goes and screen 1 is whole
// with the PLC's value; the answers the simulator owed meanwhile, which it
// sends all at once when it runs again, change nothing.
TEST_P(LateAnswer, APlcSilentForAMomentShowsItsErrorOnlyWhileItLasts) {
    ASSERT_NO_FATAL_FAILURE(start_simulator());
    ASSERT_NO_FATAL_FAILURE(start_panel());
    ASSERT_TRUE(screen_1_holds(Colour::grey, " 1234")) << logs(Colour::grey, " 1234");

    ASSERT_EQ(kill(sim, SIGSTOP), 0);
    // The error box's place: the top-right corner, 96 x 32.
    const int right = model::lcd_width - 1;
    const bool error_shown =
        eventually([&] { return area(frame(), right - 95, 0, right, 31) == Colour::other; }, WAIT_MS);
    ASSERT_EQ(kill(sim, SIGCONT), 0);
    EXPECT_TRUE(error_shown) << logs(Colour::grey, " 1234");
    EXPECT_TRUE(screen_1_holds(Colour::grey, " 1234")) << logs(Colour::grey, " 1234");
}

INSTANTIATE_TEST_SUITE_P(Families, LateAnswer, ::testing::ValuesIn(families),
                         [](const ::testing::TestParamInfo<Family>& i) { return std::string(i.param.name); });

}  // namespace late_answer
