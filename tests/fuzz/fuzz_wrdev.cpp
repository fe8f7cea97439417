// The write-device compiler on any bytes: the input, less its first byte,
// is the stored write-device file (code 0x0C) in a heap block of exactly
// its size; byte 0 chooses the compile: at start-up (the rows of every
// screen into the watch segment) or on a change to screen 1 or 2 (that
// screen's rows), appending entries or only registering the rows' devices.
// Whatever the bytes, the compile answers 0 or -1, stays inside the file
// and the scan table keeps its end mark.
//
// Seeds: write-device files written in the format (make_seeds).
#include <cstdlib>

#include "fuzz_common.h"
#include "board/board_devices.h"
#include "compiler/writedevice_to_scantable.h"
#include "graphics/canvas_area.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/task_table.h"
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
    const auto file = fuzz_stored_file(data + 1, size - 1);
    if (!file) return 0;
    init_device_work();
    const int screen = (how & 1) ? -1 : 1 + ((how >> 1) & 1);
    const int wherecall = (how & 1) ? 1 : 0;
    const int make_table = (how & 4) ? 0 : 1;
    const int r = WritedeviceToScantable(file.get(), screen, wherecall, make_table);
    if (r != 0 && r != -1) std::abort();
    if (!is_full_scantable() && !segment_ends(get_watch_scantable(), get_scantable_end())) std::abort();
    init_scanning();
    init_global_scantable();
    return 0;
}
