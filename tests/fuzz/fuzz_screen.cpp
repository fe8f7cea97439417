// The screen compiler on any bytes: the input, less its first byte, is a
// stored screen record held in a heap block of exactly its size (registered
// with the bitmap drawers, as the data image is), compiled as the screen
// and in the language the first byte chooses. Its header's two length
// words are rewritten to state the block's size, as the loader of the data
// image guarantees. Whatever the bytes, the compile answers 0 or -1 and the
// screen segment ends in its end mark.
//
// Seeds: screen records written by the screen-file builder (every head
// record kind, composite and nested part records).
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_common.h"
#include "board/board_devices.h"
#include "board/board_models.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/task_table.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "store/data_file.h"
#include "store/machine_config.h"

namespace {

// User, system (with a wake-up entry), PLC-monitor, menu and a vertical
// model's landscape-only screen numbers.
constexpr uint16_t kScreens[] = {1, 0xE005, 0xE500, 0xF9FF, 0xE100};

bool segment_ends() {
    const uchar* end = get_scantable_end();
    for (const uchar* p = get_screen_scantable(); p + 2 <= end;) {
        const auto len = int16_t(get_le16(p));
        if (len == -1) return true;
        if (len < 6 || p + len > end) return false;
        p += len;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_root();
    board_create_devices(*board_model_of(PANEL_MODEL), true);
    if (init_mmap() != OK) std::abort();
    init_canvas_areas_from_mmap();
    clear_machine_config();
    init_machine_info();
    init_curr_screen();
    init_tasktable();
    init_scanning();
    init_global_scantable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The data image holds whole file headers only.
    if (size < 1 + FILE_HEADER_SIZE) return 0;
    const uint8_t how = data[0];
    const size_t bytes = size - 1;
    std::unique_ptr<uchar[]> record(new uchar[bytes]);
    std::memcpy(record.get(), data + 1, bytes);
    put_be32(record.get(), uint32_t(bytes - 4));
    put_be32(record.get() + 4, uint32_t(bytes - 8));
    set_bmp_data_area(record.get(), bytes);
    curr_screen.screen_no = kScreens[(how & 0x0F) % std::size(kScreens)];
    machine_info.lang_no = uint16_t((how >> 4) & 3);
    machine_config.security_config.setting = (how >> 6) & 1;
    const int result = ScreendataToScantable(record.get());
    if ((result != 0 && result != -1) || !segment_ends()) std::abort();
    if (is_full_scantable()) clear_all_scantable();
    clear_screen_scantable();
    clear_bmp_data_area(record.get());
    return 0;
}
