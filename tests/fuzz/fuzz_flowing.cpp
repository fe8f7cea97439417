// The flowing-display compiler on any bytes: the input, less its first
// byte, is the stored flowing-display file (code 0x01) in a heap block of
// exactly its size (registered with the bitmap drawers, as the data image
// is); byte 0 chooses the compile of the start-up (messages and watch
// entries) or of a language change (messages only), and the language.
// Whatever the bytes, the compile answers 0 or -1, stays inside the file
// and the scan table keeps its end mark.
//
// Seeds: flowing-display files written in the format (make_seeds).
#include "fuzz_common.h"
#include "compiler/flowingdata_to_scantable.h"
#include "graphics/bitmap_core.h"
#include "kernel/machine_info.h"
#include "parts/flowdisplay.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_compiler();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_decode_picked(data, size, [size](uint8_t how, uchar* file) {
        init_flowdisplay_use();
        set_bmp_data_area(file, size - 1);
        machine_info.lang_no = uint16_t((how >> 1) & 3);
        fuzz_check_watch_compile(FlowingdataToScantable(file, how & 1));
        init_flowdisplay_use();
        clear_bmp_data_area(file);
        fuzz_clear_scantable();
    });
}
