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

#include "fuzz_common.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/bitmap_core.h"
#include "kernel/machine_info.h"
#include "scan/scanning.h"
#include "store/data_file.h"
#include "store/machine_config.h"

namespace {

// User, system (with a wake-up entry), PLC-monitor, menu and a vertical
// model's landscape-only screen numbers.
constexpr uint16_t kScreens[] = {1, 0xE005, 0xE500, 0xF9FF, 0xE100};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_compiler();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The data image holds whole file headers only.
    if (size < 1 + FILE_HEADER_SIZE) return 0;
    const uint8_t how = data[0];
    const auto record = fuzz_stored_file(data + 1, size - 1);
    set_bmp_data_area(record.get(), size - 1);
    curr_screen.screen_no = kScreens[(how & 0x0F) % std::size(kScreens)];
    machine_info.lang_no = uint16_t((how >> 4) & 3);
    machine_config.security_config.setting = (how >> 6) & 1;
    const int result = ScreendataToScantable(record.get());
    if ((result != 0 && result != -1) || !fuzz_segment_ends(get_screen_scantable())) std::abort();
    if (is_full_scantable()) clear_all_scantable();
    clear_screen_scantable();
    clear_bmp_data_area(record.get());
    return 0;
}
