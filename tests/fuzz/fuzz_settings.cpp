// The settings-file decoders on any bytes: the input, less its first byte,
// is a stored file held in a heap block of exactly its size (its header's
// two length words rewritten to state that size, as the loader of the data
// image guarantees); the first byte picks the decoder: a recipe file (the
// block asked for from the second byte), a PLC-file setting (head, every
// window of rows and the row texts), the screen password, or the
// data-logging setting file (with its watch entries and walks). Whatever
// the bytes, the decoders stay inside the block and the scan table keeps
// its end mark.
//
// Seeds: files written in each format.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_common.h"
#include "board/board_devices.h"
#include "board/board_models.h"
#include "compiler/analysis_datalogging.h"
#include "compiler/analysis_recipe.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "logging/data_logging.h"
#include "plccom/device_work.h"
#include "recipe/plc_file.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "store/data_file.h"
#include "store/machine_config.h"

namespace {

RECIPE_TABLE fuzz_table[RECIPE_TABLE_MAX];

void fuzz_plcfile(const uchar* f) {
    const int rows = Analysis_plcfile_header(f, nullptr);
    if (rows < -1 || rows > PLCFILE_TABLE_MAX) std::abort();
    if (rows <= 0) return;
    for (int idx = 0; idx < rows; idx += 100) {
        plcfile_info.csv.table_idx = uint16_t(idx);
        const int e = Analysis_plcfile(f, nullptr, fuzz_table);
        if (e < -1 || e > RECIPE_TABLE_MAX) std::abort();
        if (e < 0) break;
    }
    char text[300];
    for (int n = 0; n < rows && n < 8; ++n) {
        if (Get_plcfile_dev_letter(f, nullptr, n, text, sizeof text) > int(sizeof text)) std::abort();
        if (Get_plcfile_comment(f, nullptr, n, text, sizeof text) > int(sizeof text)) std::abort();
    }
    plcfile_info = {};
}

void fuzz_datalogging(const uchar* f) {
    std::memset(&logging_config, 0, sizeof logging_config);
    data_ctrl_config = {};
    AnalysisDataLogging(f, nullptr, nullptr);
    DEVICE_INFO_DETAIL d;
    DEVICE_INFO_GRAPH g;
    char names[64];
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area) {
        if (!logging_config[area].is_valid) continue;
        start_analysis_data_logging_device(area);
        while (get_analysis_data_logging_dev_detail(&d, nullptr) == 0) {
            start_device_ascii_name(d.byte_character, d.Address_refdevinf_char, d.Bank_refdevinf_char);
            while (get_device_ascii_name(nullptr, names, sizeof names) > 0) {
            }
        }
        for (int n = 0; n < 4; ++n) get_analysis_logging_graph_dev(&g, nullptr, area, n);
        int first = 0;
        get_analysis_logging_graph_continue(area, 1, &first);
    }
    // Nothing of the file may outlive it.
    AnalysisDataLogging(nullptr, nullptr, nullptr);
    std::memset(&logging_config, 0, sizeof logging_config);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_root();
    board_create_devices(*board_model_of(PANEL_MODEL), true);
    if (init_mmap() != OK) std::abort();
    clear_machine_config();
    init_machine_info();
    init_scanning();
    init_global_scantable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 + FILE_HEADER_SIZE) return 0;
    const uint8_t how = data[0];
    const size_t bytes = size - 1;
    std::unique_ptr<uchar[]> file(new uchar[bytes]);
    std::memcpy(file.get(), data + 1, bytes);
    put_be32(file.get(), uint32_t(bytes - 4));
    put_be32(file.get() + 4, uint32_t(bytes - 8));
    init_device_work();
    switch (how % 4) {
    case 0: {
        const int n = Analysis_recipe(file.get(), int16_t(data[1] % 100), fuzz_table);
        if (n < -1 || n > RECIPE_TABLE_MAX) std::abort();
        break;
    }
    case 1: fuzz_plcfile(file.get()); break;
    case 2: {
        FILE_PASSWD pw;
        Analysis_passwd(file.get(), &pw);
        break;
    }
    default: fuzz_datalogging(file.get()); break;
    }
    init_scanning();
    init_global_scantable();
    return 0;
}
