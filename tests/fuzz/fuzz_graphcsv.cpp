// The logged CSV files as the line graph reads them back, on any bytes.
// Byte 0 picks the column's data type (the six data-logging types), byte 1
// its decimal-point attribute, byte 2 the column the line shows (1-8); the
// rest is a CSV file on the card. The graph's reader dates the file (its
// header, then records until the first valid one, skipping malformed
// ones), and every line of the file is parsed as a record of each column
// and its value taken. Whatever the text, nothing is read outside the
// file or written outside a field's buffer.
//
// Seeds: CSV files in the layout the data logging writes (make_seeds.py).
#include <cstdlib>
#include <cstring>

#include "fuzz_common.h"
#include "graphics/canvas_area.h"
#include "kernel/machine_info.h"
#include "kernel/panel_main.h"
#include "kernel/task_table.h"
#include "logging/logging_graph.h"

namespace {
constexpr const char* kFile = "/mnt/card/qv_log/AREA1/20240131.csv";
constexpr uint8_t kTypes[] = {1, 16, 17, 32, 129, 145};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(false);
    init_tasktable();
    fuzz_mount_card();
    linegraph_scr_num = 1;
    curr_screen.screen_no = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t type = kTypes[data[0] % sizeof kTypes];
    const uint8_t decimal = data[1];
    const int column = 1 + data[2] % 8;
    const char* text = reinterpret_cast<const char*>(data + 3);
    const size_t len = size - 3;
    fuzz_write_file(kFile, data + 3, len);
    logging_graph_line = {};
    logging_graph_line.group_num = int16_t(column - 1);
    logging_graph_column = {};
    logging_graph_column.data_type = type;
    logging_graph_column.decimal_point = decimal;
    DATETIME date{};
    read_logging_graph_first_date(kFile, &date);
    for (size_t at = 0; at < len;) {
        const char* lf = static_cast<const char*>(std::memchr(text + at, '\n', len - at));
        const size_t n = lf != nullptr ? size_t(lf - (text + at)) : len - at;
        for (int c = 1; c <= 3; ++c) {
            char value[13];
            if (parse_logging_graph_record(text + at, n, c, &date, value, sizeof value) != 0) break;
            if (std::strlen(value) >= sizeof value) std::abort();
            uint32_t v = 0;
            get_logging_graph_data_value(value, type, decimal, &v);
        }
        at += n + 1;
    }
    curr_screen.screen_no = 1;
    return 0;
}
