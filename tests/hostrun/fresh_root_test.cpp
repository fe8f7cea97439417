// A root as mkroot makes it, the way a new engineer first starts the panel:
// it holds what the panel's firmware always leaves (the system-menu file,
// the USB tool-port node through its stand-in), so panelapp starts without
// a complaint, on standard error or on its LCD; it says once what the root
// lacks to run a project, and how to add the sample.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "board/board_models.h"
#include "hostrun_fixture.h"
#include "kernel/model.h"
#include "support/wait.h"

namespace {

// The lines panelapp wrote besides its start-up trace.
std::string messages_of(const std::string& output) {
    std::istringstream in(output);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("startup: ", 0) != 0) out += line + "\n";
    return out;
}

// Lit pixels of the picture (an error text is drawn in white).
int lit_pixels(const Picture& pic) {
    int lit = 0;
    for (size_t i = 0; i < pic.rgb.size(); ++i) lit += pic.rgb[i] != 0 ? 1 : 0;
    return lit;
}

TEST_F(HostRun, FreshRootStartsWithoutAnErrorText) {
    EXPECT_TRUE(std::filesystem::is_regular_file(root.path("/qv/menu/horizontal.menu")));
    start_panel();
    ASSERT_TRUE(wait_step("main_loop")) << output();
    // The tool port's stand-in is there for a PC tool while the panel runs.
    EXPECT_TRUE(std::filesystem::is_symlink(root.path("/dev/g_vorn.peer")));
    // Without screen data the panel shows the menu file's screen that says
    // so (drawn by the main loop's first passes), and no error in the error
    // box, which would cover the title bar's top-right end.
    Picture pic;
    const auto title_bar_whole = [&] {
        const uint8_t* corner = &pic.rgb[3 * (static_cast<size_t>(2) * pic.width + pic.width - 3)];
        return corner[0] == 0 && corner[1] == 0 && corner[2] == 255;
    };
    EXPECT_TRUE(eventually([&] { return dump_screen(&pic) && lit_pixels(pic) > 0 && title_bar_whole(); }, 10000))
        << "the LCD of a panel without screen data shows nothing, or not its title bar whole: "
        << pic.bright_box();
    const int status = stop_panel(SIGTERM);
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << output();
    const std::string r = root.dir();
    const std::string m = board_model_of(PANEL_MODEL)->name;
    EXPECT_EQ(messages_of(output()),
              "panelapp: no project on " + r + ": no configuration (" + r + "/qv/data/user/02-04-00000000) and no "
              "PLC driver (" + r + "/qv/data/system/01-51-00000000), so the LCD shows \"PLC driver missing\"; add "
              "the sample project with: mksample --model " + m + " " + r + "-sample && mkroot --model " + m +
              " --root " + r + " --sample " + r + "-sample (./scripts/panel " + m + " --root " + r +
              " does both)\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root.path("/dev/g_vorn.peer"))))
        << "the tool port's stand-in link outlived the panel";
}

}  // namespace
