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

#include "fuzz_common.h"
#include "compiler/analysis_datalogging.h"
#include "compiler/analysis_recipe.h"
#include "logging/data_logging.h"
#include "recipe/plc_file.h"
#include "store/data_file.h"

namespace {

void fuzz_plcfile(const uchar* f) {
    const int rows = fuzz_walk_plcfile_rows(f);
    if (rows <= 0) return;
    char text[300];
    for (int n = 0; n < rows && n < 8; ++n) {
        if (Get_plcfile_dev_letter(f, nullptr, n, text, sizeof text) > int(sizeof text)) std::abort();
        if (Get_plcfile_comment(f, nullptr, n, text, sizeof text) > int(sizeof text)) std::abort();
    }
    plcfile_info = {};
}

void fuzz_datalogging(const uchar* f) {
    fuzz_load_logging(f);
    DEVICE_INFO_GRAPH g;
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area) {
        if (!logging_config[area].is_valid) continue;
        fuzz_walk_logging_names(area);
        for (int n = 0; n < 4; ++n) get_analysis_logging_graph_dev(&g, nullptr, area, n);
        int first = 0;
        get_analysis_logging_graph_continue(area, 1, &first);
    }
    fuzz_forget_logging();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 + FILE_HEADER_SIZE) return 0;
    const uint8_t block = data[1];
    return fuzz_decode_picked(data, size, [block](uint8_t how, const uchar* file) {
        switch (how % 4) {
        case 0: {
            const int n = Analysis_recipe(file, int16_t(block % 100), fuzz_recipe_table);
            if (n < -1 || n > RECIPE_TABLE_MAX) std::abort();
            break;
        }
        case 1: fuzz_plcfile(file); break;
        case 2: {
            FILE_PASSWD pw;
            Analysis_passwd(file, &pw);
            break;
        }
        default: fuzz_datalogging(file); break;
        }
        fuzz_clear_scantable();
    });
}
