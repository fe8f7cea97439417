// The user splash picture on any bytes: the input is the project's splash
// file ("/qv/data/user/02-05-00000000") as a transfer or a card copy
// leaves it; the start-up step renders it into the active splash area of
// the eMMC stand-in when that changes the picture. Whatever the header
// claims (size, width, height, position), nothing is read outside the file
// or written outside the frame.
//
// Seeds: splash files written in the format (make_seeds).
#include <cstdio>

#include "fuzz_common.h"
#include "firmware/splash.h"
#include "kernel/utils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(false);
    std::freopen("/dev/null", "w", stdout);  // the refusal messages
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_file(user_splash_path, data, size);
    image_splash_usr_write();
    return 0;
}
