// The flowing-display compiler on any bytes: the input, less its first
// byte, is the stored flowing-display file (code 0x01) in a heap block of
// exactly its size (registered with the bitmap drawers, as the data image
// is); byte 0 chooses the compile of the start-up (messages and watch
// entries) or of a language change (messages only), and the language.
// Whatever the bytes, the compile answers 0 or -1, stays inside the file
// and the scan table keeps its end mark.
//
// Seeds: flowing-display files written in the format (make_seeds).
#include <cstdlib>

#include "fuzz_common.h"
#include "compiler/flowingdata_to_scantable.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/task_table.h"
#include "parts/flowdisplay.h"
#include "plccom/device_work.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"

namespace {
bool segment_ends(const uchar* p, const uchar* end) {
    while (p + 2 <= end) {
        const auto len = int16_t(get_le16(p));
        if (len == -1) return true;
        if (len < 6 || p + len > end) return false;
        p += len;
    }
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(true);
    init_canvas_areas_from_mmap();
    init_curr_screen();
    init_tasktable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t how = data[0];
    auto file = fuzz_stored_file(data + 1, size - 1);
    if (!file) return 0;
    init_device_work();
    init_flowdisplay_use();
    set_bmp_data_area(file.get(), size - 1);
    machine_info.lang_no = uint16_t((how >> 1) & 3);
    const int r = FlowingdataToScantable(file.get(), how & 1);
    if (r != 0 && r != -1) std::abort();
    if (!is_full_scantable() && !segment_ends(get_watch_scantable(), get_scantable_end())) std::abort();
    init_flowdisplay_use();
    clear_bmp_data_area(file.get());
    init_scanning();
    init_global_scantable();
    return 0;
}
