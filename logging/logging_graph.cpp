// The logging graph's plot management and CSV search (see
// logging_graph.h): the loop over a line's plot periods, the stepping of
// period dates, the automatic maximum, the listing of an area's sources
// with their kinds and dates, and the choice of the records that make each
// period's point.
#include "logging/logging_graph.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/diag.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/panel_main.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "kernel/task_table.h"
#include "parts/linegraph.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "store/machine_config.h"

BOOL is_max_read_mode = FALSE;
uint32_t line_value_maximum = 0;
// Zeroed once per line in check_logging_graph_csvfile, not per period, so that a running total can
// build up from one point to the next.
double acc_logging_graph_value = 0;
LOGGING_GRAPH_LINE logging_graph_line{};
AREA_VIEW_MNG area_view_mng{};

namespace {

// The plot point being filled and the start of its period.
int16_t logging_graph_plot_num = 0;
DATETIME plot_first_date{};

// The listed sources, oldest first: the newest CSV files and the ring.
std::array<FILES_INFO, LOGGING_GRAPH_FILES_MAX + 1> sd_folder_files;
// Entries 0 to sd_folder_files_num - 1 are valid; what lies beyond is left from earlier listings.
int sd_folder_files_num = 0;
// Cursor of get_first_csv_date and get_next_csv_date only. The reader's position among the sources
// is separate, see get_logging_graph_source.
int sd_folder_files_index = 0;

// An average's boundary record belongs to both periods it closes and
// opens: its value is carried into the next one.
bool next_pos0_set = false;
// Meaningful only while next_pos0_set is true.
double next_pos0_value = 0;

bool is_screen_left() {
    task_dispatch();
    return curr_screen.screen_no != linegraph_scr_num;
}

// The SD bit is ORed in, so error classes already pending stay set. The error device is written
// only when its use is configured.
void raise_sd_error() {
    alarming_error = WORD(alarming_error | word_mask_pattern[ERR_CLASS_SD]);
    put_various_error();
    if (machine_config.sd_config.error.is_use) send_sd_error_device(1);
}

// The name is taken by its byte count, clamped to the array, so it needs no terminator.
std::string area_name(int area) {
    const PLC_DATA_LOGGING_CONFIG& c = logging_config[area];
    return std::string(c.save.file_name, std::min<size_t>(c.save.file_byte, sizeof c.save.file_name));
}

// Checks for digits only, not for calendar ranges: "99" passes as a month and has to be refused
// later by is_date_invalid. The output is untouched on failure, and p[1] is not read when p[0] is
// already the end of the string.
bool two_digits(const char* p, uint8_t* out) {
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return false;
    *out = uint8_t((p[0] - '0') * 10 + (p[1] - '0'));
    return true;
}

// Appends a source; past the limit the newest are kept: a newer one takes
// the place of the oldest (the last of equal oldest dates).
void list_source(const FILES_INFO& f) {
    if (sd_folder_files_num < LOGGING_GRAPH_FILES_MAX) {
        sd_folder_files[size_t(sd_folder_files_num++)] = f;
        return;
    }
    // The list is not sorted yet at this stage, so the oldest entry has to be searched for each
    // time. Equal dates move the choice to the later entry.
    int oldest = 0;
    for (int i = 1; i < sd_folder_files_num; ++i)
        if (compare_time(&sd_folder_files[size_t(i)].date, &sd_folder_files[size_t(oldest)].date) != COMPARE_LEFT_LARGE)
            oldest = i;
    // Only a strictly newer source gets in; one as old as the oldest entry is dropped.
    if (compare_time(&f.date, &sd_folder_files[size_t(oldest)].date) == COMPARE_LEFT_LARGE)
        sd_folder_files[size_t(oldest)] = f;
}

// Returns 0, -1 for a card failure or -2 when the screen changed during a read. The caller raises
// the SD error only for -1, so the two must stay distinct.
int search_csv_dir_files(const LOGGING_GRAPH_LINE* line) {
    const int area = line->area_index;
    const BOOL ring = is_exist_sampling_data(area);
    const std::string name = area_name(area);
    const std::string folder = std::string(LOGGING_FOLDER) + "/" + name;
    std::vector<std::string> names;
    const bool listed = is_exist_sd_card() && list_sd_folder(folder.c_str(), &names) == 0;
    // A missing card or folder is tolerated as long as the ring has records: the line is then
    // drawn from the ring alone.
    if (!listed && !ring) return -1;
    for (const std::string& n : names) {
        if (n.find(".csv") == std::string::npos) continue;
        FILES_INFO f{};
        f.type = get_logging_graph_file_kind(n.c_str(), name.c_str(), &f.date);
        if (f.type == FILE_NG) continue;
        // A work file's name yields no date, so its first record has to be read to place it in the
        // order.
        if (f.type == FILE_WORK) {
            const int r = read_logging_graph_first_date((folder + "/" + n).c_str(), &f.date);
            if (r == GRAPH_RECORD_END) continue;  // no record written yet
            if (r != GRAPH_RECORD_OK) return r == GRAPH_RECORD_SCREEN_CHANGE ? -2 : -1;
        }
        if (is_date_invalid(&f.date)) continue;
        list_source(f);
    }
    // The ring bypasses list_source, so a full list neither drops it nor loses a file to it. That
    // is what the array's extra element is for: 522 files and the ring make 523.
    if (ring) {
        FILES_INFO f{};
        f.type = FILE_SRAM;
        get_sampling_head_date(area, &f.date);
        sd_folder_files[size_t(sd_folder_files_num++)] = f;
    }
    // The period search relies on ascending dates. Stability matters on a tie: the ring was
    // appended last, so it stays behind a file with the same first date.
    std::stable_sort(sd_folder_files.begin(), sd_folder_files.begin() + sd_folder_files_num,
                     [](const FILES_INFO& a, const FILES_INFO& b) {
                         return compare_time(&a.date, &b.date) == COMPARE_LEFT_SMALL;
                     });
    return 0;
}

// ---- choosing the records of a period --------------------------------------------

uint32_t plain_value(uint8_t data_type, uint32_t v) {
    // These four types hold plain binary and pass through; the others are BCD-coded and are
    // decoded. Signed values keep their raw bits here, unlike in number_of.
    const bool binary = data_type == 1 || data_type == 129 || data_type == 17 || data_type == 145;
    return binary ? v : decode_graph_bcd(v);
}

// Gives the signed types their sign before summing: for type 17, 0xFFFE counts as -2, where
// plain_value would hand on 65534.
double number_of(uint8_t data_type, uint32_t v) {
    switch (data_type) {
    case 17: return int16_t(v & 0xFFFF);
    case 145: return int32_t(v);
    case 1:
    case 129: return v;
    default: return decode_graph_bcd(v);
    }
}

// While the maximum is scanned, a valid value only feeds the peak and an invalid one is ignored.
// Otherwise the point is set either way, an invalid value putting it off-graph.
void use_point(int plot, const LOGGING_GRAPH_LINE* line, BOOL valid, uint32_t v) {
    if (is_max_read_mode) {
        if (valid) set_value_maximum(line->data_type, &v);
        return;
    }
    set_graph_plot_point(plot, line->part, line->line, valid, &v);
}

// Does nothing when plot is already plot_num, which happens when the records reached the last
// point.
void set_off_graph_from(int plot, const LOGGING_GRAPH_LINE* line) {
    for (int i = plot; i < line->plot_num; ++i) set_graph_plot_point(i, line->part, line->line, FALSE, nullptr);
}

// Expects a result that is neither OK nor END; whatever is not a screen change counts as a read
// failure.
CSV_ANALYSIS_RES record_failure(int r) {
    return r == GRAPH_RECORD_SCREEN_CHANGE ? CSV_ANA_SCREEN_CHANGE : CSV_ANA_READ_NG;
}

// The first record of the period at the term's level.
CSV_ANALYSIS_RES search_plain_value(const DATETIME* start, const LOGGING_GRAPH_LINE* line, int level) {
    LOGGING_GRAPH_RECORD rec;
    for (;;) {
        // Peeking before consuming lets a record that is too late wait for the period it belongs
        // to. For a daily line at 5 May, a record of 3 May is consumed and skipped, one of 5 May
        // 08:00 makes the point, and one of 6 May stays for the next call. Further records of 5
        // May are skipped by that next call as too early.
        const int r = peek_logging_graph_record(&rec);
        if (r == GRAPH_RECORD_END) return CSV_ANA_SEARCH_NO_DATA;
        if (r != GRAPH_RECORD_OK) return record_failure(r);
        const COMPARE_RESULT c = compare_logging_graph_reserve_date(&rec.date, start, level);
        if (c == COMPARE_LEFT_LARGE) return CSV_ANA_SEARCH_NO_DATA;  // kept for a later period
        consume_logging_graph_record();
        if (c == COMPARE_SAME) {
            // The first record settles the period even when it is not a valid sample: the point
            // then goes off-graph, and later records of the period are not tried.
            use_point(logging_graph_plot_num, line, rec.valid, plain_value(logging_graph_column.data_type, rec.value));
            return CSV_ANA_FILE_END;
        }
    }
}

// Term type 3: the first record of the start hour, then one record per point.
CSV_ANALYSIS_RES search_consecutive_values(const DATETIME* start, const LOGGING_GRAPH_LINE* line, int level) {
    // Only the first record is matched against the start hour. The ones after it are taken in
    // order whatever their dates, so gaps in time do not show. With plot_num 5 and three records
    // left, points 0 to 2 are set and points 3 and 4 go off-graph.
    CSV_ANALYSIS_RES res = search_plain_value(start, line, level);
    if (res == CSV_ANA_FILE_END) {
        LOGGING_GRAPH_RECORD rec;
        while (logging_graph_plot_num + 1 < line->plot_num) {
            const int r = peek_logging_graph_record(&rec);
            if (r == GRAPH_RECORD_END) break;
            if (r != GRAPH_RECORD_OK) return record_failure(r);
            consume_logging_graph_record();
            ++logging_graph_plot_num;
            use_point(logging_graph_plot_num, line, rec.valid, plain_value(logging_graph_column.data_type, rec.value));
        }
        set_off_graph_from(logging_graph_plot_num + 1, line);
    } else if (res == CSV_ANA_SEARCH_NO_DATA) {
        set_off_graph_from(logging_graph_plot_num, line);
    } else {
        return res;
    }
    // All points are done at once, so the index is moved to the last one; the caller's increment
    // then ends its loop. Without this it would go on searching for further hours and overwrite
    // the points.
    logging_graph_plot_num = int16_t(line->plot_num - 1);
    return CSV_ANA_FILE_END;
}

// Total, average or running total of the period's valid samples. With
// include-next-zero the period takes the record at the next period's start
// and leaves the one at its own start to the period before; an average
// takes both.
CSV_ANALYSIS_RES search_aggregate(const DATETIME* start, const DATETIME* next, const LOGGING_GRAPH_LINE* line,
                                  int level, BOOL include_next0) {
    const bool average = line->data_show_type == GRAPH_SHOW_AVERAGE;
    const bool take_next0 = include_next0 || average;
    uint32_t count = 0;
    double sum = 0;
    // The boundary record was already consumed by the period before, so its value can only come in
    // here, as the first sample. For hourly averages, a record at 11:00:00 counts for both 10:00
    // and 11:00.
    if (next_pos0_set && average) {
        count = 1;
        sum = next_pos0_value;
    }
    // Cleared before reading, so a value is carried over one boundary at most, even if this period
    // finds nothing.
    next_pos0_set = false;
    LOGGING_GRAPH_RECORD rec;
    for (;;) {
        const int r = peek_logging_graph_record(&rec);
        if (r == GRAPH_RECORD_END) break;
        if (r != GRAPH_RECORD_OK) return record_failure(r);
        const COMPARE_RESULT c = compare_logging_graph_reserve_date(&rec.date, start, level);
        if (c == COMPARE_LEFT_SMALL) {
            consume_logging_graph_record();
            continue;
        }
        // The exact comparison matters: for an hourly total starting at 10:00, a record at
        // 10:00:00 is skipped while one at 10:00:01 counts. The average does not come here, as it
        // is called without include_next0.
        if (c == COMPARE_SAME && include_next0 && compare_time(&rec.date, start) == COMPARE_SAME) {
            consume_logging_graph_record();  // it closed the period before
            continue;
        }
        // The record at the next start compares as larger at the term's level, so it needs the
        // exact test to be let in. Any other later record ends the period unconsumed.
        const bool at_next = c == COMPARE_LEFT_LARGE && take_next0 && compare_time(&rec.date, next) == COMPARE_SAME;
        if (c == COMPARE_LEFT_LARGE && !at_next) break;  // kept for a later period
        consume_logging_graph_record();
        // Consumed but not counted, so an invalid sample does not pull an average down, nor is it
        // carried over as a boundary value.
        if (!rec.valid) continue;
        const double v = number_of(logging_graph_column.data_type, rec.value);
        sum += v;
        ++count;
        if (at_next && average) {
            next_pos0_set = true;
            next_pos0_value = v;
        }
    }
    // A period without valid samples goes off-graph instead of showing 0, and the completion step
    // is not run for it.
    if (count == 0) return CSV_ANA_SEARCH_NO_DATA;
    get_avg_or_total(line, count, sum, logging_graph_plot_num);
    return CSV_ANA_FILE_END;
}

}  // namespace

// ---- set-up ---------------------------------------------------------------------------

STATUS init_logging_graph_mng() {
    logging_graph_plot_num = 0;
    logging_graph_column = AREA_VIEW_COLUMN{};
    is_max_read_mode = FALSE;
    line_value_maximum = 0;
    acc_logging_graph_value = 0;
    sd_folder_files_num = 0;
    sd_folder_files_index = 0;
    next_pos0_set = false;
    init_logging_graph_analysis_csv_data();
    init_area_view_columns();
    return OK;
}

int get_dev_num_term_type(uint8_t term_type) { return term_type <= 3 ? term_type + 1 : 0; }

// ---- one line -------------------------------------------------------------------------

int check_logging_graph_csvfile(const DATETIME* start, const LOGGING_GRAPH_LINE* line) {
    // Kept in shared state because the record functions take no line argument.
    logging_graph_line = *line;
    // A column the CSV reader cannot reach is refused before anything is read.
    if (line->group_num + 1 > LOGGING_GRAPH_COLUMN_MAX ||
        get_area_view_column(line->area_index, line->group_num, &logging_graph_column) != 0)
        return -1;
    long data_num = 0;
    if (analyze_sampling_data_info(line->area_index, line->group_num, &data_num, &area_view_mng) != 0) return -1;
    init_logging_graph_analysis_csv_data();
    sd_folder_files_num = 0;
    const int listed = init_logging_graph_search_csv_dir(line);
    if (listed != 0) {
        // -2 means the screen changed while a work file was read, which is no card error and stops
        // the filling quietly.
        if (listed == -1) raise_sd_error();
        return -1;
    }
    if (is_screen_left()) return -1;
    // The folder could be listed but held no usable file, and the ring is empty: that is an empty
    // line, not a failure.
    if (sd_folder_files_num == 0) {
        set_off_graph_from(0, line);
        return 0;
    }
    // Reset once more because the listing may have read work files; the walk over the sources has
    // to start from none.
    init_logging_graph_analysis_csv_data();
    next_pos0_set = false;
    acc_logging_graph_value = 0;
    logging_graph_plot_num = 0;
    // The average stays FALSE here because it needs its own start record as well; search_aggregate
    // handles its boundary separately.
    const BOOL include_next0 =
        line->data_show_type == GRAPH_SHOW_TOTAL || line->data_show_type == GRAPH_SHOW_RUNNING_TOTAL ? TRUE : FALSE;
    DATETIME period = *start;
    while (logging_graph_plot_num < line->plot_num) {
        // Points are stepped with 31 days to every month, so a daily line keeps the same spacing:
        // after 28 February come 29, 30 and 31 February, then 1 March. Dates that do not exist are
        // not searched and their points go off-graph.
        if (logging_graph_plot_num != 0) {
            DATETIME stepped;
            get_graph_next_date(line->term_type, &period, FALSE, &stepped);
            period = stepped;
        }
        plot_first_date = period;
        CSV_ANALYSIS_RES res = CSV_ANA_SEARCH_NO_DATA;
        if (!is_date_invalid(&period)) res = search_log_graph_file(&period, line, include_next0);
        // Points already set stay as they are when the filling stops early.
        if (res == CSV_ANA_SCREEN_CHANGE) return -1;
        if (res == CSV_ANA_READ_NG) {
            raise_sd_error();
            return -1;
        }
        if (res == CSV_ANA_SEARCH_NO_DATA)
            set_graph_plot_point(logging_graph_plot_num, line->part, line->line, FALSE, nullptr);
        ++logging_graph_plot_num;
    }
    logging_graph_plot_num = 0;
    return 0;
}

// Carries from hour to day to month to year, in that order, because each step may overflow the
// next. An hour added to 31 December 23:00 gives hour 24, then day 32, month 13 and finally 1
// January 00:00 of the next year. Each field carries once at most, so the input may be only one
// step past its range.
int get_graph_adjust_next_date(DATETIME* date, BOOL month_end) {
    date->tm_sec = 0;
    date->tm_min = 0;
    int last = 31;
    if (month_end) get_month_end_day(date, &last);
    if (date->tm_hour > 23) {
        date->tm_hour = 0;
        ++date->tm_mday;
    }
    if (date->tm_mday > last) {
        date->tm_mday = 1;
        ++date->tm_mon;
    }
    if (date->tm_mon > 12) {
        date->tm_mon = 1;
        ++date->tm_year;
    }
    return 0;
}

int get_graph_next_date(uint8_t term_type, const DATETIME* date, BOOL month_end, DATETIME* out) {
    *out = *date;
    // Types 2 and 3 both step by an hour. Overflow is left to get_graph_adjust_next_date, which
    // also cuts minutes and seconds.
    switch (term_type) {
    case 0: ++out->tm_mon; break;
    case 1: ++out->tm_mday; break;
    default: ++out->tm_hour; break;
    }
    return get_graph_adjust_next_date(out, month_end);
}

// ---- the automatic maximum --------------------------------------------------------

int set_value_maximum(uint8_t data_type, const uint32_t* value) {
    if (data_type == 17 || data_type == 145) {
        // A signed line cannot take a maximum from its data: a setting fault.
        put_message("GRAPH PARAM INVALID");
        set_backlight(1);
        pause_plc(nullptr);
    }
    // The 32-bit types use the whole value; for the others only the low word counts, so stray
    // upper bits cannot raise the peak.
    const bool wide = data_type == 16 || data_type == 129 || data_type == 145;
    const uint32_t v = wide ? *value : (*value & 0xFFFF);
    line_value_maximum = std::max(line_value_maximum, v);
    return 0;
}

// Integer power without overflow check. An exponent of 0 gives 0, not 1; high2_round asks only for
// exponents of 1 and above, since it gets here with three digits or more.
uint32_t scalbul(uint32_t x, uint32_t y) {
    if (y == 0) return 0;
    uint32_t r = 1;
    for (uint32_t i = 0; i < y; ++i) r *= x;
    return r;
}

// Cuts downwards: 1234 has four digits, so 1000 plus 234 cut to 200 gives 1200. The cut loses less
// than a tenth, so after the factor 1.2 the axis still reaches above the peak. Values up to 4 give
// 5 and 5 to 9 give 10, so an axis never has zero height, even without data.
uint32_t high2_round(uint32_t value) {
    int d = 0;
    for (uint32_t v = value; v != 0; v /= 10) ++d;
    if (d <= 1) return value <= 4 ? 5 : 10;
    if (d == 2) return value;
    const uint32_t h1 = scalbul(10, uint32_t(d - 1)), h2 = scalbul(10, uint32_t(d - 2));
    const uint32_t top = value / h1 * h1;
    return top + (value - top) / h2 * h2;
}

int calc_value_maximum(uint8_t data_type) {
    // Computed in double because 1.2 times a large 32-bit peak would overflow an integer.
    const double v = double(line_value_maximum) * 1.2;
    double cap = 0;
    switch (data_type) {
    case 32: cap = 39321; break;  // the value of 0x9999
    case 16: cap = 2576980377.0; break;  // the value of 0x99999999
    case 1: cap = 65535; break;
    case 129: cap = 4294967295.0; break;
    default:
        // Other types: the range of their size.
        cap = get_graph_datasize(data_type) == 2 ? 65535 : 4294967295.0;
        break;
    }
    // A capped value is used as it is, without cutting. For type 1, a peak of 50000 gives 60000,
    // while 60000 would give 72000 and becomes 65535.
    line_value_maximum = v > cap ? uint32_t(cap) : high2_round(uint32_t(v));
    return 0;
}

// ---- the sources ------------------------------------------------------------------

FILE_NAME_TYPE get_logging_graph_file_kind(const char* file_name, const char* area_name, DATETIME* date) {
    const size_t len = std::strlen(area_name), n = std::strlen(file_name);
    // The bracket must follow the name directly, so area "LOG" does not pick up the files of
    // "LOG2". The length test keeps the search for the dot inside the string.
    if (std::strncmp(file_name, area_name, len) != 0 || file_name[len] != '(' || n < len + 18) return FILE_NG;
    const char* dot = std::strchr(file_name + len + 18, '.');
    if (dot == nullptr) return FILE_NG;
    // The kind is three characters, followed by one more before the dot. In
    // "AB(240131_102030_SET).csv" the dot is at 21, so the kind starts at 17.
    const size_t p = size_t(dot - file_name) - 4;
    FILE_NAME_TYPE type = FILE_NG;
    if (std::strncmp(file_name + p, "SET", 3) == 0) {
        type = FILE_COMMIT;
    } else if (std::strncmp(file_name + p, "POW", 3) == 0) {
        type = FILE_POWER_ON;
    } else if (std::strncmp(file_name + p, "TRG", 3) == 0) {
        type = FILE_TRIG;
    } else if (std::strncmp(file_name + p, "TIM", 3) == 0) {
        type = FILE_TIME;
    } else if (std::strncmp(file_name + p, "---", 3) == 0) {
        // A work file returns here without touching *date; the caller has to take the date from
        // the file's first record.
        return p >= 9 && std::strncmp(file_name + p - 9, "CURRENT", 7) == 0 ? FILE_WORK : FILE_NG;
    } else {
        return FILE_NG;
    }
    // Date and time sit at fixed places after the bracket, and the character between them is not
    // checked. *date is written only when all six fields are digits.
    const char* d = file_name + len;
    DATETIME t{};
    if (!two_digits(d + 1, &t.tm_year) || !two_digits(d + 3, &t.tm_mon) || !two_digits(d + 5, &t.tm_mday) ||
        !two_digits(d + 8, &t.tm_hour) || !two_digits(d + 10, &t.tm_min) || !two_digits(d + 12, &t.tm_sec))
        return FILE_NG;
    *date = t;
    return type;
}

int init_logging_graph_search_csv_dir(const LOGGING_GRAPH_LINE* line) {
    sd_folder_files_num = 0;
    sd_folder_files_index = 0;
    return search_csv_dir_files(line);
}

int get_folder_csv_files() { return sd_folder_files_num; }

// The pointer goes into the shared list and is good only until the next listing.
const FILES_INFO* get_logging_graph_source_info(int index) {
    return index >= 0 && index < sd_folder_files_num ? &sd_folder_files[size_t(index)] : nullptr;
}

int get_next_csv_date(DATETIME* date, FILE_NAME_TYPE* type) {
    // Running off the end also rewinds, so another call starts over at the first source. *date is
    // left alone in this case.
    if (sd_folder_files_index >= sd_folder_files_num) {
        *type = FILE_NG;
        sd_folder_files_index = 0;
        return -1;
    }
    const FILES_INFO& f = sd_folder_files[size_t(sd_folder_files_index++)];
    *date = f.date;
    *type = f.type;
    return 0;
}

int get_first_csv_date(DATETIME* date, FILE_NAME_TYPE* type) {
    sd_folder_files_index = 0;
    return get_next_csv_date(date, type);
}

// Fields below the level are ignored: at level 2, 3 May 09:00 and 3 May 00:00 are the same. The
// arrays must stay ordered from year to second, as the first difference decides.
COMPARE_RESULT compare_logging_graph_reserve_date(const DATETIME* file_date, const DATETIME* target, int level) {
    const uint8_t a[] = {file_date->tm_year, file_date->tm_mon, file_date->tm_mday,
                         file_date->tm_hour, file_date->tm_min, file_date->tm_sec};
    const uint8_t b[] = {target->tm_year, target->tm_mon, target->tm_mday,
                         target->tm_hour, target->tm_min, target->tm_sec};
    for (int i = 0; i <= level && i < 6; ++i) {
        if (a[i] > b[i]) return COMPARE_LEFT_LARGE;
        if (a[i] < b[i]) return COMPARE_LEFT_SMALL;
    }
    return COMPARE_SAME;
}

int get_logging_graph_level(uint8_t term_type) { return term_type == 0 ? 1 : term_type == 1 ? 2 : 3; }

CSV_ANALYSIS_RES search_log_graph_file(const DATETIME* period_start, const LOGGING_GRAPH_LINE* line,
                                       BOOL include_next0) {
    if (line->term_type > 3) {
        put_message("term_type err");
        set_backlight(1);
        pause_plc(nullptr);
        return CSV_ANA_SEARCH_NO_DATA;
    }
    // Sources older than the newest one dated before the period hold no
    // record of it: the reader goes on from that one.
    int before = -1;
    // The list ascends by date, so the last match is the newest. That source has to be read
    // although it begins before the period, since its records may run into it.
    for (int i = 0; i < sd_folder_files_num; ++i)
        if (compare_time(&sd_folder_files[size_t(i)].date, period_start) == COMPARE_LEFT_SMALL) before = i;
    // Only ever moves forward, so a record peeked earlier and kept for this period is not lost or
    // read twice. With sources of 1, 5 and 9 May and a period at 7 May, a reader still in the
    // first one jumps to 5 May.
    if (before > get_logging_graph_source()) seek_logging_graph_source(before);
    const int level = get_logging_graph_level(line->term_type);
    if (line->data_show_type == GRAPH_SHOW_VALUE) {
        if (line->term_type == 3) return search_consecutive_values(period_start, line, level);
        return search_plain_value(period_start, line, level);
    }
    if (line->data_show_type > GRAPH_SHOW_RUNNING_TOTAL) return CSV_ANA_SEARCH_NO_DATA;
    DATETIME next;
    // Uses real month lengths, unlike the stepping of the points. The day after 28 February is
    // then 1 March in a common year, so the boundary record at 1 March 00:00:00 is found across
    // the points for days that do not exist.
    get_graph_next_date(line->term_type, period_start, TRUE, &next);
    return search_aggregate(period_start, &next, line, level, include_next0);
}
