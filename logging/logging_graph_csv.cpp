// The logging graph's reader: the records of the listed sources in order,
// from the area's CSV files (read in chunks of LOGGING_GRAPH_CHUNK bytes
// into a buffer of its own, each chunk starting at the first byte not yet
// used, so a record cut by a chunk's end is read again whole from the next
// one) and from the ring buffer's view; the text of one record; the
// aggregates of a period.
//
// CSV contents are outside input: each field is collected into a bounded
// buffer, a date or time field of more than two digits makes its record
// malformed (skipped), and a line longer than a chunk keeps the fields
// read and is skipped to its line feed. Line-graph thread only.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/machine_info.h"
#include "kernel/panel_main.h"
#include "kernel/task_table.h"
#include "logging/logging_area.h"
#include "logging/logging_graph.h"
#include "logging/ring_buffer.h"
#include "parts/linegraph.h"
#include "scan/data_input.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"

namespace {

// Characters of a value field kept (the rest of the field is skipped).
constexpr size_t VALUE_TEXT_MAX = 12;
// Line feeds of a header ("Date,Time,..." and five more lines).
constexpr uint8_t HEADER_LINES = 6;

// The chunk: the main loop's general work area is its own scratch space
// (recipes, PLC files, the alarm export), so the reader keeps a buffer.
std::array<char, LOGGING_GRAPH_CHUNK> csv_chunk;

// Where the reader stands.
int cur_source = -1;
FILE_NAME_TYPE cur_type = FILE_NG;
std::string cur_path;
uint32_t file_size = 0;
uint32_t end_read_file_size = 0;  // file offset of the first byte not yet used
uint32_t read_file_size = 0;      // bytes in the chunk
uint32_t current_csv_addr = 0;    // read position in the chunk
uint8_t crlf_cnt = 0;             // header line feeds seen
bool header_done = false;
bool skip_to_lf = false;          // the rest of an over-long line
long data_log_data_num = 0;       // ring records left
bool have_pending = false;
LOGGING_GRAPH_RECORD pending{};

bool is_screen_left() {
    task_dispatch();
    return curr_screen.screen_no != linegraph_scr_num;
}

void use_bytes(uint32_t n) {
    current_csv_addr += n;
    end_read_file_size += n;
}

// The chunk from end_read_file_size on. 0, or -1 (the SD access left its
// code in class 8).
int load_chunk() {
    PCFD fd = -1;
    if (open_sd_file_read(cur_path.c_str(), &fd) != 0) return -1;
    if (end_read_file_size == 0) {
        file_size = get_opened_file_size(fd);
        // An empty file is as unreadable as a missing one.
        if (file_size == 0) {
            set_sd_error_code(SD_ERR_READ);
            close_sd_file(fd, 0);
            return -1;
        }
    } else if (file_seek(fd, long(end_read_file_size), SEEK_SET) != 0) {
        close_sd_file(fd, 0);
        return -1;
    }
    const uint32_t want = std::min<uint32_t>(file_size - end_read_file_size, LOGGING_GRAPH_CHUNK);
    uint32_t got = 0;
    while (got < want) {
        const long n = read_sd_file(fd, csv_chunk.data() + got, want - got);
        if (n <= 0) {
            close_sd_file(fd, 0);
            return -1;
        }
        got += uint32_t(n);
    }
    if (close_sd_file(fd, SD_ERR_READ) != 0) return -1;
    read_file_size = got;
    current_csv_addr = 0;
    return 0;
}

// The next record of the ring buffer's view.
int next_ring_record() {
    if (data_log_data_num < 1) return GRAPH_RECORD_END;
    const uint8_t* at = area_view_mng.next_data;
    LOGGING_GRAPH_RECORD r{};
    r.valid = get_sampling_record(&r.date, &r.value, &area_view_mng) == 0 ? TRUE : FALSE;
    // A record sampled during a communication error is an invalid sample,
    // as its CSV row ("-") is.
    const int area = area_view_mng.area_index;
    if (r.valid && at != nullptr && (logging_config[area].area.format & 0x02) != 0 &&
        !get_valid_flag(area, get_valid_flag_pos_(area, at)))
        r.valid = FALSE;
    --data_log_data_num;
    pending = r;
    have_pending = true;
    return GRAPH_RECORD_OK;
}

bool take_line(const char* text, size_t len) {
    char value_text[VALUE_TEXT_MAX + 1];
    LOGGING_GRAPH_RECORD r{};
    if (parse_logging_graph_record(text, len, logging_graph_line.group_num + 1, &r.date, value_text,
                                   sizeof value_text) != 0)
        return false;
    r.valid = get_logging_graph_data_value(value_text, logging_graph_column.data_type,
                                           logging_graph_column.decimal_point, &r.value);
    pending = r;
    have_pending = true;
    return true;
}

// The next record of the CSV file.
int next_file_record() {
    for (;;) {
        if (file_size != 0 && end_read_file_size >= file_size) return GRAPH_RECORD_END;
        if (file_size == 0 || current_csv_addr >= read_file_size) {
            if (is_screen_left()) return GRAPH_RECORD_SCREEN_CHANGE;
            if (load_chunk() != 0) return GRAPH_RECORD_READ_NG;
        }
        const char* p = csv_chunk.data() + current_csv_addr;
        const uint32_t avail = read_file_size - current_csv_addr;
        const bool more = end_read_file_size + avail < file_size;  // the file goes on past the chunk
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', avail));
        if (skip_to_lf) {
            if (lf == nullptr) {
                use_bytes(avail);
            } else {
                use_bytes(uint32_t(lf - p) + 1);
                skip_to_lf = false;
            }
            continue;
        }
        if (!header_done) {
            // A header is there only when the file begins with "D".
            if (crlf_cnt == 0 && end_read_file_size == 0 && p[0] != 'D') {
                header_done = true;
                continue;
            }
            uint32_t i = 0;
            while (i < avail && crlf_cnt < HEADER_LINES)
                if (p[i++] == '\n') ++crlf_cnt;
            use_bytes(i);
            if (crlf_cnt == HEADER_LINES) {
                header_done = true;
                crlf_cnt = 0;
            }
            continue;
        }
        if (lf != nullptr) {
            const auto len = uint32_t(lf - p);
            const bool ok = take_line(p, len);
            use_bytes(len + 1);
            if (ok) return GRAPH_RECORD_OK;
            continue;  // a malformed date skips its record
        }
        if (!more) {
            // The file ends inside a record: it was cut while being written.
            use_bytes(avail);
            return GRAPH_RECORD_END;
        }
        if (current_csv_addr > 0) {
            // The record goes on past the chunk: read it again whole.
            read_file_size = current_csv_addr;
            continue;
        }
        // A line longer than a chunk: its fields as far as read, the rest skipped.
        const bool ok = take_line(p, avail);
        use_bytes(avail);
        skip_to_lf = true;
        if (ok) return GRAPH_RECORD_OK;
    }
}

uint32_t as_unsigned(double v) { return uint32_t(int64_t(v)); }

}  // namespace

AREA_VIEW_COLUMN logging_graph_column{};

int init_logging_graph_analysis_core() {
    cur_source = -1;
    cur_type = FILE_NG;
    cur_path.clear();
    file_size = end_read_file_size = read_file_size = current_csv_addr = 0;
    crlf_cnt = 0;
    header_done = false;
    skip_to_lf = false;
    data_log_data_num = 0;
    have_pending = false;
    return 0;
}

int init_logging_graph_analysis_csv_data() { return init_logging_graph_analysis_core(); }

int get_logging_graph_source() { return cur_source; }

int seek_logging_graph_source(int index) {
    init_logging_graph_analysis_core();
    const FILES_INFO* info = get_logging_graph_source_info(index);
    if (info == nullptr) {
        cur_source = get_folder_csv_files();
        return 0;
    }
    cur_source = index;
    cur_type = info->type;
    if (cur_type == FILE_SRAM) {
        reset_sampling_data_info(&data_log_data_num, &area_view_mng);
        return 0;
    }
    char name[LOGGING_FILE_NAME_SIZE];
    get_data_logging_filename_easy(cur_type, &info->date, logging_graph_line.area_index, name, sizeof name);
    const PLC_DATA_LOGGING_CONFIG& c = logging_config[logging_graph_line.area_index];
    cur_path = std::string(LOGGING_FOLDER) + "/" + std::string(c.save.file_name, c.save.file_byte) + "/" + name;
    return 0;
}

int peek_logging_graph_record(LOGGING_GRAPH_RECORD* rec) {
    if (cur_source < 0) seek_logging_graph_source(0);
    while (!have_pending) {
        if (cur_source >= get_folder_csv_files()) return GRAPH_RECORD_END;
        const int r = cur_type == FILE_SRAM ? next_ring_record() : next_file_record();
        if (r == GRAPH_RECORD_END) {
            seek_logging_graph_source(cur_source + 1);
            continue;
        }
        if (r != GRAPH_RECORD_OK) return r;
    }
    *rec = pending;
    return GRAPH_RECORD_OK;
}

void consume_logging_graph_record() { have_pending = false; }

int read_logging_graph_first_date(const char* path, DATETIME* date) {
    // A work file just made has no record yet: it dates nothing (an empty
    // file would otherwise fail the whole graph as unreadable).
    if (is_exist_sd_file(path) && get_sd_file_size(path) == 0) return GRAPH_RECORD_END;
    init_logging_graph_analysis_core();
    cur_path = path;
    cur_type = FILE_WORK;
    const int r = next_file_record();
    if (r == GRAPH_RECORD_OK) *date = pending.date;
    init_logging_graph_analysis_core();
    return r;
}

// ---- one record's text -----------------------------------------------------------

int parse_logging_graph_record(const char* text, size_t len, int column, DATETIME* date, char* value_text,
                               size_t value_size) {
    value_text[0] = '\0';
    if (len < 2 || text[0] != '2' || text[1] != '0') return -1;
    size_t i = 2;
    // Year, month, day, hour, minute and second, each ended by its delimiter.
    static constexpr char ends[6] = {'/', '/', ',', ':', ':', ','};
    int field[6];
    for (int f = 0; f < 6; ++f) {
        char digits[3] = {};
        size_t n = 0;
        for (;;) {
            if (i >= len) return -1;
            const char ch = text[i++];
            if (ch == ends[f]) break;
            if (ch == ' ') continue;
            if (ch < '0' || ch > '9' || n == 2) return -1;
            digits[n++] = ch;
        }
        if (n == 0) return -1;
        field[f] = std::atoi(digits);
    }
    *date = DATETIME{uint8_t(field[5]), uint8_t(field[4]), uint8_t(field[3]),
                     uint8_t(field[2]), uint8_t(field[1]), uint8_t(field[0]), 0};
    // The value of column c lies after c + 1 commas from the record start,
    // two of which the date and time took.
    for (int commas = 2; commas < column + 1; ++commas) {
        while (i < len && text[i] != ',') ++i;
        if (i >= len) return 0;  // no such field: empty
        ++i;
    }
    size_t n = 0;
    while (i < len && text[i] != ',') {
        if (n < VALUE_TEXT_MAX && n + 1 < value_size) value_text[n++] = text[i];
        ++i;
    }
    value_text[n] = '\0';
    return 0;
}

BOOL get_logging_graph_data_value(const char* value_text, uint8_t data_type, uint8_t decimal_point,
                                  uint32_t* value) {
    char work[VALUE_TEXT_MAX + 1] = {};
    std::snprintf(work, sizeof work, "%s", value_text);
    delete_decimal_point_csv(decimal_point, work);
    uint16_t marked = 0;
    *value = *str2value_logging(work, data_type, &marked);
    if (*value != 0 || marked == 1) return TRUE;
    // A zero is a sample ("0", "-0"); "-" or nothing is not.
    int minus = 0;
    for (const char* p = value_text; *p != '\0'; ++p) {
        if (*p == '-' && ++minus >= 2) break;
        if (*p == '0') return TRUE;
    }
    return FALSE;
}

// ---- aggregates ----------------------------------------------------------------------

double check_max_min_logging_graph_data_value(uint8_t data_type, double value) {
    double lo = 0, hi = 0;
    switch (data_type) {
    case 1: hi = 65535; break;
    case 16: hi = 99999999; break;
    case 17: lo = -32768; hi = 32767; break;
    case 32: hi = 9999; break;
    case 129: hi = 4294967295.0; break;
    case 145: lo = -2147483648.0; hi = 2147483647.0; break;
    default: return value;
    }
    return std::trunc(std::clamp(value, lo, hi));
}

int get_avg_or_total(const LOGGING_GRAPH_LINE* line, uint32_t count, double sum, int plot) {
    // The column's type: the values were read as it codes them.
    const uint8_t type = logging_graph_column.data_type;
    switch (line->data_show_type) {
    case GRAPH_SHOW_AVERAGE:
        sum = check_max_min_logging_graph_data_value(type, sum / count);
        break;
    case GRAPH_SHOW_TOTAL: sum = check_max_min_logging_graph_data_value(type, sum); break;
    case GRAPH_SHOW_RUNNING_TOTAL:
        sum = check_max_min_logging_graph_data_value(type, sum + acc_logging_graph_value);
        acc_logging_graph_value = sum;
        break;
    default: return -1;
    }
    uint32_t v = 0;
    switch (type) {
    case 17:
    case 145: v = uint32_t(int32_t(sum)); break;
    case 1:
    case 16:
    case 32:
    case 129: v = as_unsigned(sum); break;
    default:
        // No number to place for this column type.
        set_graph_plot_point(plot, line->part, line->line, FALSE, nullptr);
        return 0;
    }
    if (is_max_read_mode) return set_value_maximum(line->data_type, &v);
    return set_graph_plot_point(plot, line->part, line->line, TRUE, &v);
}
