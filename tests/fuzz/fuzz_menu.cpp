// The system-menu file on any bytes: the input is "/qv/menu/horizontal.menu"
// (the landscape models' file), read whole and registered as at start-up;
// then every screen record it registered is compiled as the system menu
// shows it, and its fonts are looked up as a system screen's texts do.
// Whatever the bytes, nothing is read outside the file, every compile
// answers 0 or -1 and the screen segment keeps its end mark.
//
// Seeds: menu files written in the format (make_seeds).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_common.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "store/data_address.h"
#include "store/data_file.h"
#include "store/machine_config.h"
#include "store/true_type.h"
#include "sysscreens/sysmenu.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_compiler();
    // The compiler's notes on left-out parts: one written and flushed per
    // part, for most inputs.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (is_vertical_model()) return 0;
    fuzz_write_file("/qv/menu/horizontal.menu", data, size);
    if (init_menu() != OK) return 0;
    // The screen numbers of the file's screen records, as the reader walks
    // them (the harness's own walk, bounded the same way).
    std::vector<uint16_t> screens;
    for (uint64_t pos = 0; pos + FILE_HEADER_SIZE <= size && screens.size() < 8;) {
        const uint8_t* rec = data + pos;
        const uint64_t step = uint64_t(get_be32(rec + 4)) + 8;
        if (step <= FILE_HEADER_SIZE) break;
        if (rec[9] == 0x00) screens.push_back(map_menu_screen_number(uint16_t(get_be32(rec + 10))));
        pos += step;
    }
    for (uint16_t scr : screens) {
        uchar* record = get_screen_address(scr);
        if (record == nullptr) continue;
        curr_screen.screen_no = scr;
        curr_screen.real_screen_no = scr;
        const int r = ScreendataToScantable(record);
        if (r != 0 && r != -1) std::abort();
        if (is_full_scantable()) clear_all_scantable();
        clear_screen_scantable();
    }
    curr_screen.real_screen_no = 0xE000;
    static const BYTE name[] = "Gothic";
    for (WORD n = 0; n < TRUE_TYPE_MAX; ++n) get_true_type_address(n);
    search_true_type_num(16, 8, 6, name, nullptr);
    search_true_type_num(24, 12, 0, name, nullptr);
    return 0;
}
