// Every test program fails when it ends before its last test: a test that
// ends the process itself with status 0 (as the panel's restart does) must
// not pass unseen and take the tests after it along.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/emulated.h"

namespace {

// Run only by the test below, in a program of its own.
TEST(TestProgramEnd, DISABLED_EndsTheProcessWithStatusZero) { std::exit(0); }
TEST(TestProgramEnd, DISABLED_NeverReached) { SUCCEED(); }

struct ProgramRun {
    int status = -1;
    std::string out;
};

ProgramRun run_self(const std::string& filter) {
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ProgramRun run;
    if (n <= 0) return run;
    std::vector<std::string> words =
        emulated_command(self, {"--gtest_also_run_disabled_tests", "--gtest_filter=" + filter});
    int pipefd[2];
    if (pipe(pipefd) != 0) return run;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        std::vector<char*> argv = argv_of(words);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    char buf[512];
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) run.out.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

TEST(TestProgramEnd, ATestThatEndsTheProcessFailsTheProgram) {
    ProgramRun r = run_self("TestProgramEnd.DISABLED_EndsTheProcessWithStatusZero:TestProgramEnd.DISABLED_NeverReached");
    ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
    EXPECT_NE(WEXITSTATUS(r.status), 0) << r.out;
    EXPECT_NE(r.out.find("test program ended before its last test"), std::string::npos) << r.out;
    // A program whose tests all run to their end passes as ever.
    ProgramRun ok = run_self("TestProgramEnd.DISABLED_NeverReached");
    ASSERT_TRUE(WIFEXITED(ok.status)) << ok.out;
    EXPECT_EQ(WEXITSTATUS(ok.status), 0) << ok.out;
}

}  // namespace
