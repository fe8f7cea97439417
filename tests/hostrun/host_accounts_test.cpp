// A DIP data-clear start on the host board, the whole road: a fresh root
// made by mkroot, the DIP switch set to data clear with panelsim, and
// panelapp started in a child process whose private mount namespace has
// the PC's adduser, deluser, passwd and kill replaced by marker programs
// that leave a mark when run. The start sets up the factory FTP account:
// on the host board that is written down in the root (run/programs), the
// password never, and none of the PC's programs runs. Nothing of the PC is
// changed even when the product code is wrong.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostrun_fixture.h"
#include "kernel/model.h"
#include "support/marker_programs.h"
#include "support/programs.h"
#include "support/wait.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// `name` as the PATH finds it ("" when it does not); a name with a slash
// as it is.
std::string find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    std::istringstream dirs(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string p = dir + "/" + name;
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

class HostAccounts : public HostRun {
protected:
    MarkerPrograms markers;

    void SetUp() override {
        if (!PANEL_HAS_ETHERNET) GTEST_SKIP() << "QV350 has no FTP server and no data-clear start";
        HostRun::SetUp();
        if (HasFatalFailure()) return;
        markers.make(root.dir() + ".fakes");
    }
    void TearDown() override {
        HostRun::TearDown();
        markers.remove();
    }

    std::vector<std::string> marks_left() const { return markers.left(); }

    // Starts panelapp as start_panel does, in a child whose mount namespace
    // hides the PC's account programs behind the marker programs (and
    // whose PATH finds the markers first). False when no private mount
    // namespace could be made (nothing was started then).
    bool start_panel_hidden(const std::vector<std::string>& extra) {
        std::vector<std::string> args = panelapp_args(root.dir(), {"--trace-startup", "-p", "0"});
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> words = emulated_command(panelapp_path(), args);
        words[0] = find_program(words[0]);
        std::vector<char*> argv = argv_of(words);
        // Everything the child needs is made before the fork: between fork
        // and exec it only makes system calls.
        const auto binds = markers.binds();
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("PATH=", 0) != 0) env.emplace_back(*e);
        const char* path = std::getenv("PATH");
        env.push_back("PATH=" + markers.fakes + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        std::vector<char*> envp = argv_of(env);
        const std::string log = root.path("/panelapp.log");
        fs::remove(log);

        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) return false;
        pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            auto fail = [&](char why) {
                (void)!::write(report[1], &why, 1);
                _exit(77);
            };
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) fail('L');
            if (!hide_account_programs(binds)) fail('N');
            ::execve(argv[0], argv.data(), envp.data());
            fail('E');
        }
        ::close(report[1]);
        char why = 0;
        const bool failed = child > 0 && ::read(report[0], &why, 1) == 1;
        ::close(report[0]);
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return false;
        }
        if (failed) {
            ::waitpid(child, nullptr, 0);
            EXPECT_EQ(why, 'N') << (why == 'E' ? "panelapp did not start" : "its log could not be opened");
            return false;
        }
        pid = child;
        return true;
    }
};

TEST_F(HostAccounts, DataClearStartRecordsTheFactoryAccountAndRunsNoAccountProgram) {
    // QV310/QV320: switches 2 and 4 on (switch 1 the highest bit).
    ToolRun dip = panelsim({"dip-value", "5"});
    ASSERT_TRUE(WIFEXITED(dip.status) && WEXITSTATUS(dip.status) == 0) << dip.out;
    std::istringstream account(marker_text_of(root.path("/usr/local/ftp_account.dat")));
    std::string user, password;
    ASSERT_TRUE(std::getline(account, user) && std::getline(account, password)) << "mkroot wrote no factory account";
    ASSERT_FALSE(password.empty());

    if (!start_panel_hidden({}))
        GTEST_SKIP() << "no private mount namespace here: the PC's programs cannot be hidden safely";
    ASSERT_TRUE(wait_step("main_loop")) << output();
    // The password goes to passwd twice, each time with a line end.
    const std::string passwd_line = "/usr/bin/passwd " + user + " < (" + std::to_string(2 * (password.size() + 1)) +
                                    " bytes of input, not recorded)\n";
    const std::string record_path = root.path("/run/programs");
    EXPECT_TRUE(eventually([&] { return marker_text_of(record_path).find(passwd_line) != std::string::npos; }, 10000))
        << marker_text_of(record_path) << output();
    const int status = stop_panel(SIGTERM);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << output();

    EXPECT_TRUE(marks_left().empty()) << ::testing::PrintToString(marks_left());
    const std::string record = marker_text_of(record_path);
    EXPECT_NE(record.find("adduser -D " + user + "\n" + passwd_line), std::string::npos) << record;
    EXPECT_EQ(record.find(password), std::string::npos) << record;
}

}  // namespace
