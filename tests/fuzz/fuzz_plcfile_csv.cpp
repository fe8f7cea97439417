// PLC-file CSV files at file level, as a write job reads one, on any bytes.
// The input is a PLC-file setting (code 0x21) behind its 2-byte big-endian
// length, then the CSV file. The setting's head is decoded, the CSV file
// "F0001.csv" written to the card; the reader checks it (line 1's layout,
// the data position, the table size) and, when it passes, takes the
// values of every device row of the setting, window by window, the header
// values in front of the first, as the write job does. Whatever the file
// holds, nothing is read outside it or written outside a field's buffer
// or the table.
//
// Seeds: a setting of the settings corpus with the CSV files of
// tests/plcfile/plcfile_csv_test.cpp (make_seeds.py).
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "compiler/analysis_recipe.h"
#include "kernel/mmap.h"
#include "plccom/device_work.h"
#include "recipe/plc_file.h"
#include "recipe/plc_file_csv.h"
#include "sdcard/sd_file.h"

namespace {
constexpr const char* kName = "F0001.csv";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(true);
    fuzz_mount_card();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t setting_len = size_t(data[0] << 8 | data[1]);
    if (setting_len > size - 2) return 0;
    const auto setting = fuzz_stored_file(data + 2, setting_len);
    if (!setting) return 0;
    init_device_work();
    init_recipe_func_csv();
    plcfile_info = {};
    uchar* scratch = static_cast<uchar*>(get_mmap_address(MMAP_ID_GENERAL_WORK));
    if (scratch != nullptr) scratch += PLCFILE_SETTING_OFFSET;
    const int rows = Analysis_plcfile_header(setting.get(), scratch);
    if (rows <= 0) return 0;
    std::strcpy(plcfile_info.csv.filename, "F0001");
    plcfile_info.csv.filename_size = 5;
    fuzz_write_file(std::string("/mnt/card/") + kName, data + 2 + setting_len, size - 2 - setting_len);
    if (chdir_sd("/mnt/card") != 0 || check_plcfile_csv(kName) != PLCFILE_OK) return 0;
    for (int idx = 0; idx < rows; idx += RECIPE_TABLE_MAX) {
        plcfile_info.csv.table_idx = uint16_t(idx);
        const int n = Analysis_plcfile(setting.get(), scratch, fuzz_recipe_table);
        if (n <= 0) break;
        if (n > RECIPE_TABLE_MAX) std::abort();
        const int headers = idx == 0 ? std::min<int>(plcfile_info.config.device_cnt, n) : 0;
        if (open_plcfile_csv(kName) != PLCFILE_OK) break;
        int code = headers > 0 ? set_header_comment_dev_data(fuzz_recipe_table, headers) : PLCFILE_OK;
        for (int j = headers; j < n && code == PLCFILE_OK; ++j)
            code = set_data_value_csvfile(fuzz_recipe_table, j, headers);
        close_plcfile_csv();
        if (code != PLCFILE_OK) break;
    }
    init_recipe_func_csv();
    plcfile_info = {};
    return 0;
}
