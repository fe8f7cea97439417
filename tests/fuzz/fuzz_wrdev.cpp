// The write-device compiler on any bytes: the input, less its first byte,
// is the stored write-device file (code 0x0C) in a heap block of exactly
// its size; byte 0 chooses the compile: at start-up (the rows of every
// screen into the watch segment) or on a change to screen 1 or 2 (that
// screen's rows), appending entries or only registering the rows' devices.
// Whatever the bytes, the compile answers 0 or -1, stays inside the file
// and the scan table keeps its end mark.
//
// Seeds: write-device files written in the format (make_seeds).
#include "fuzz_common.h"
#include "compiler/writedevice_to_scantable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_compiler();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_decode_picked(data, size, [](uint8_t how, uchar* file) {
        const int screen = (how & 1) ? -1 : 1 + ((how >> 1) & 1);
        const int wherecall = (how & 1) ? 1 : 0;
        const int make_table = (how & 4) ? 0 : 1;
        fuzz_check_watch_compile(WritedeviceToScantable(file, screen, wherecall, make_table));
        fuzz_clear_scantable();
    });
}
