// The kept data image (fuzz_image.cpp) as the harnesses rely on it: handed
// out again, the same block reads as zero where it was written; released,
// a use of any of its pages is found, at once where it had been touched,
// at the next hand-out where it had not. The argument names the case:
//   reuse           prints "same block, cleared" when both hold
//   touched-read    reads a touched page after the release
//   untouched-write writes a page never touched before the release
//   untouched-read  reads such a page
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "store/data_file.h"

// The block's address as the compiler cannot follow it: a use of a freed
// block, or a comparison with one, may otherwise be folded away.
uint8_t* volatile block = nullptr;

void run_case(std::string_view what) {
    constexpr size_t kPage = 4096;
    block = static_cast<uint8_t*>(std::calloc(1, FROM_IMAGE_SIZE));
    if (block == nullptr) return;
    block[10] = 1;
    block[3 * kPage] = 2;
    block[FROM_IMAGE_SIZE - 1] = 3;
    std::free(block);
    if (what == "touched-read") std::printf("read %d\n", block[10]);
    if (what == "untouched-write") block[50 * kPage] = 7;
    if (what == "untouched-read") std::printf("read %d\n", block[60 * kPage]);
    uint8_t* const first = block;
    block = static_cast<uint8_t*>(std::calloc(1, FROM_IMAGE_SIZE));
    if (block == first && block[10] == 0 && block[3 * kPage] == 0 && block[FROM_IMAGE_SIZE - 1] == 0)
        std::printf("same block, cleared\n");
}

// The case runs in a child, whose abort would otherwise fail the test
// whatever it printed; the expected words are looked for in the output.
int main(int argc, char** argv) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        run_case(argc > 1 ? argv[1] : "");
        std::fflush(stdout);
        std::_Exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return 2;
    std::printf("case ended: %s %d\n", WIFSIGNALED(status) ? "signal" : "exit",
                WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    return 0;
}
