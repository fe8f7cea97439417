// The data-logging setting decoder on any bytes: the input is a stored
// setting file; it is decoded into the logging areas, and every valid
// area's watch entries, device names, graph devices and graph groups are
// walked as the logging start-up and the line graph do. Whatever the bytes,
// the decoder stays inside the file, the scan table keeps its end mark and
// nothing of the file outlives it.
//
// Seeds: setting files written in the format.
#include "fuzz_common.h"
#include "compiler/analysis_datalogging.h"
#include "logging/data_logging.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_decode_stored(data, size, [](uchar* file) {
        fuzz_load_logging(file);
        DEVICE_INFO info;
        DEVICE_INFO_GRAPH g;
        for (int area = 0; area < DATA_LOG_AREA_MAX; ++area) {
            if (!logging_config[area].is_valid) continue;
            start_analysis_data_logging_device(area);
            while (get_analysis_data_logging_device(&info) == 0) {
            }
            end_analysis_data_logging_device();
            get_data_logging_device_count(area);
            Analysis_DataLogging_Device(area, nullptr);
            fuzz_walk_logging_names(area);
            for (int n = 0; n < 8; ++n) get_analysis_logging_graph_dev(&g, nullptr, area, n);
            for (int n = 0; n < 4; ++n) {
                int first = 0;
                get_analysis_logging_graph_continue(area, n, &first);
            }
        }
        fuzz_forget_logging();
        fuzz_clear_scantable();
    });
}
