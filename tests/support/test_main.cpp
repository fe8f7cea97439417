#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// The test program's own process, and whether it got past its last test.
// A test that ends the process itself (a restart that calls exit with
// status 0) would otherwise pass unseen and skip every test after it.
pid_t program_pid = 0;
bool all_tests_ran = false;

void check_ended_after_last_test() {
    if (all_tests_ran || getpid() != program_pid) return;
    std::fprintf(stderr, "test program ended before its last test (a test ended the process)\n");
    std::fflush(stderr);
    _exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    program_pid = getpid();
    std::atexit(check_ended_after_last_test);
    int rc = RUN_ALL_TESTS();
    all_tests_ran = true;
    return rc;
}
