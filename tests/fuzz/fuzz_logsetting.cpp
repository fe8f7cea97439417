// The data-logging setting decoder on any bytes: the input is a stored
// setting file; it is decoded into the logging areas, and every valid
// area's watch entries, device names, graph devices and graph groups are
// walked as the logging start-up and the line graph do. Whatever the bytes,
// the decoder stays inside the file, the scan table keeps its end mark and
// nothing of the file outlives it.
//
// Seeds: setting files written in the format.
#include <cstring>

#include "fuzz_common.h"
#include "compiler/analysis_datalogging.h"
#include "logging/data_logging.h"
#include "plccom/device_work.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = fuzz_stored_file(data, size);
    if (!file) return 0;
    init_device_work();
    std::memset(&logging_config, 0, sizeof logging_config);
    data_ctrl_config = {};
    AnalysisDataLogging(file.get(), nullptr, nullptr);
    DEVICE_INFO info;
    DEVICE_INFO_DETAIL d;
    DEVICE_INFO_GRAPH g;
    char names[64];
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area) {
        if (!logging_config[area].is_valid) continue;
        start_analysis_data_logging_device(area);
        while (get_analysis_data_logging_device(&info) == 0) {
        }
        end_analysis_data_logging_device();
        get_data_logging_device_count(area);
        Analysis_DataLogging_Device(area, nullptr);
        start_analysis_data_logging_device(area);
        while (get_analysis_data_logging_dev_detail(&d, nullptr) == 0) {
            start_device_ascii_name(d.byte_character, d.Address_refdevinf_char, d.Bank_refdevinf_char);
            while (get_device_ascii_name(nullptr, names, sizeof names) > 0) {
            }
            end_device_ascii_name();
        }
        end_analysis_data_logging_device();
        for (int n = 0; n < 8; ++n) get_analysis_logging_graph_dev(&g, nullptr, area, n);
        for (int n = 0; n < 4; ++n) {
            int first = 0;
            get_analysis_logging_graph_continue(area, n, &first);
        }
    }
    // Nothing of the file may outlive it.
    AnalysisDataLogging(nullptr, nullptr, nullptr);
    std::memset(&logging_config, 0, sizeof logging_config);
    init_scanning();
    init_global_scantable();
    return 0;
}
