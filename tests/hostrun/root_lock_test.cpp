// One panelapp a root, as a user meets it: a second panelapp started on a
// root in use is refused at once, with one message and status 1, and the
// first runs on with its tool port's link and its TCP end; the lock a panelapp
// leaves when it dies stops nobody.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "hostrun_fixture.h"
#include "kernel/model.h"
#include "support/pctool_client.h"
#include "support/programs.h"

namespace {

namespace fs = std::filesystem;

bool is_link(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

TEST_F(HostRun, ASecondPanelappOnARootInUseIsRefusedAndTheFirstRunsOn) {
    start_panel();
    ASSERT_TRUE(wait_step("main_loop")) << output();
    const pid_t first = pid;
    // The stand-in the first one linked for the PC tool's USB end.
    ASSERT_TRUE(is_link(root.path("/dev/g_vorn.peer")));
    const uint16_t port = model::has_ethernet ? tool_port_of(root.dir()) : 0;
    if (model::has_ethernet) {
        ASSERT_NE(port, 0) << output();
    }

    ToolRun second = run_tool(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}));
    EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 1) << second.status;
    EXPECT_EQ(second.out, "panelapp: " + root.dir() + " is in use by another panelapp (pid " + std::to_string(first) +
                              "): stop that one first, or give this one a root of its own\n");

    // The first one is untouched: running, its links in place, its tool
    // port answering.
    EXPECT_EQ(kill(first, 0), 0);
    EXPECT_TRUE(is_link(root.path("/dev/g_vorn.peer")));
    if (model::has_ethernet) {
        EXPECT_EQ(tool_port_of(root.dir()), port);
        pctool::Link tcp = pctool::Link::tcp(port);
        ASSERT_TRUE(tcp.valid());
        auto status = tcp.exchange(pctool::request(18, 1));
        ASSERT_TRUE(status);
        EXPECT_EQ(status->code, 0);
    }

    // A panelapp that dies leaves its lock file behind, held by nobody:
    // the next start takes it.
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    pid = -1;
    ASSERT_TRUE(fs::exists(root.path("/run/panelapp.lock")));
    start_panel();
    ASSERT_TRUE(wait_step("main_loop")) << output();
    const int status = stop_panel(SIGTERM);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << output();
}

}  // namespace
