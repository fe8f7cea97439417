// The logging graph: one line of a logged-data line graph filled from one
// column of a data-logging area, point i covering the i-th plot period
// (month, day or hour, by the part's term type) after the start date the
// PLC gave. A point is the first record of its period, or the total,
// average or running total of the period's records. The records come from
// the area's dated CSV files in "/mnt/card/qv_log/<area name>" and from the
// records still in the area's ring buffer (area_view.h), in date order.
//
// Plot management (periods, date stepping, the automatic maximum), the CSV
// search (which sources exist and their dates) and the CSV reader (records
// of a source, read in chunks of LOGGING_GRAPH_CHUNK bytes, resumed across
// chunks and files) share the state below.
//
// Threads: init_logging_graph_mng in the main loop at start-up; everything
// else in the line-graph thread, with the area locked against the SD
// writer. Files are opened by absolute path: the thread never touches the
// SD layer's current directory, which the main loop's SD users rely on.
#pragma once

#include <cstdint>

#include "kernel/model.h"
#include "kernel/types.h"
#include "logging/data_logging.h"
#include "logging/area_view.h"
#include "logging/datetime_calc.h"
#include "logging/logging_csv.h"

// Bytes of a CSV file held at a time.
inline constexpr uint32_t LOGGING_GRAPH_CHUNK = PANEL_MODEL == MODEL_QV350 ? 57600 : 64000;
// Sources listed for a line: the newest CSV files and the ring buffer.
inline constexpr int LOGGING_GRAPH_FILES_MAX = 522;
// Highest column the reader takes from a CSV record.
inline constexpr int LOGGING_GRAPH_COLUMN_MAX = 130;

// Value kinds of a line (data_show_type).
inline constexpr uint8_t GRAPH_SHOW_VALUE = 0;
inline constexpr uint8_t GRAPH_SHOW_TOTAL = 1;
inline constexpr uint8_t GRAPH_SHOW_AVERAGE = 2;
inline constexpr uint8_t GRAPH_SHOW_RUNNING_TOTAL = 3;

// Outcome of one plot period.
typedef enum _CSV_ANALYSIS_RES : int32_t {
    CSV_ANA_SCREEN_CHANGE = -1,
    CSV_ANA_BUFF_END = 1,
    CSV_ANA_BUFF_STOP = 2,
    CSV_ANA_BUFF_HEADER_STOP = 3,
    CSV_ANA_BUFF_LF_STOP = 4,
    CSV_ANA_FILE_END = 5,  // the point is set
    CSV_ANA_SET_DATA = 6,
    CSV_ANA_SEARCH_NO_DATA = 7,  // no record in the period: off-graph
    CSV_ANA_SEARCH_LARGE_NO_DATA = 8,
    CSV_ANA_SET_NG_DATETIME = 9,
    CSV_ANA_READ_NG = 10,  // the card could not be read
} CSV_ANALYSIS_RES;

// One listed source: a CSV file of the area's folder or the ring buffer
// (FILE_SRAM), dated by its first record.
typedef struct _FILES_INFO {
    DATETIME date;
    FILE_NAME_TYPE type;
} FILES_INFO;

// The line a logging graph fills: what the part's table says of it.
typedef struct _LOGGING_GRAPH_LINE {
    int part;
    int line;
    int16_t plot_num;
    uint8_t term_type;       // 0 monthly, 1 daily, 2 hourly, 3 consecutive records
    int16_t area_index;
    int16_t group_num;       // column of the area's records
    uint8_t data_show_type;  // GRAPH_SHOW_*
    uint8_t data_type;       // the line's data type (data-logging code of the column)
} LOGGING_GRAPH_LINE;

// ---- plot management -------------------------------------------------------
// Start-date words the PLC gives for a term type (1-4; 0 for another type).
int get_dev_num_term_type(uint8_t term_type);
// Fills the line's points from `start` on. 0, or -1 (the column or area is
// not usable, the card could not be listed or read, the screen changed).
int check_logging_graph_csvfile(const DATETIME* start, const LOGGING_GRAPH_LINE* line);
// Start of the period after `date`; the month-end flag takes a month's
// real length, else every month counts 31 days (days 29-31 of shorter
// months become dates is_date_invalid refuses). 0.
int get_graph_next_date(uint8_t term_type, const DATETIME* date, BOOL month_end, DATETIME* out);
int get_graph_adjust_next_date(DATETIME* date, BOOL month_end);
// While the maximum is scanned (is_max_read_mode) a value only raises
// line_value_maximum; a signed line stops the panel with "GRAPH PARAM
// INVALID" until touched.
extern BOOL is_max_read_mode;
extern uint32_t line_value_maximum;
// The running total of value kind 3 so far.
extern double acc_logging_graph_value;
int set_value_maximum(uint8_t data_type, const uint32_t* value);
// Turns the peak into the axis maximum: x 1.2, capped by the data type, cut
// to two leading digits. 0.
int calc_value_maximum(uint8_t data_type);
uint32_t high2_round(uint32_t value);
uint32_t scalbul(uint32_t x, uint32_t y);

// ---- CSV search --------------------------------------------------------------
// Lists the area's sources, oldest first. 0, or -1 when neither the card
// (or the area's folder) nor the ring holds anything, or a work file could
// not be read.
int init_logging_graph_search_csv_dir(const LOGGING_GRAPH_LINE* line);
int get_folder_csv_files();
int get_first_csv_date(DATETIME* date, FILE_NAME_TYPE* type);
int get_next_csv_date(DATETIME* date, FILE_NAME_TYPE* type);
// Kind and date of a file name of the area named `area_name`: FILE_NG for a
// name the graph does not use. The date is set for the dated kinds.
FILE_NAME_TYPE get_logging_graph_file_kind(const char* file_name, const char* area_name, DATETIME* date);
// Compares down to level 0 year, 1 month, 2 day, 3 hour, 4 minute, 5 second.
COMPARE_RESULT compare_logging_graph_reserve_date(const DATETIME* file_date, const DATETIME* target, int level);
// The comparison level of a term type.
int get_logging_graph_level(uint8_t term_type);
// Sets the point of one period. CSV_ANA_FILE_END (point set),
// CSV_ANA_SEARCH_NO_DATA, CSV_ANA_READ_NG or CSV_ANA_SCREEN_CHANGE.
CSV_ANALYSIS_RES search_log_graph_file(const DATETIME* period_start, const LOGGING_GRAPH_LINE* line,
                                       BOOL include_next0);

// ---- CSV reader -------------------------------------------------------------
int init_logging_graph_analysis_core();
int init_logging_graph_analysis_csv_data();
// Completes a total, average or running total into point `plot`. 0, or -1
// for a value kind that is not an aggregate.
int get_avg_or_total(const LOGGING_GRAPH_LINE* line, uint32_t count, double sum, int plot);
// Range of a data type an aggregate is clamped to (fractions cut).
double check_max_min_logging_graph_data_value(uint8_t data_type, double value);
// One record's text up to its line feed: the date and time into *date, the
// value field of `column` (counted from 1 after the time) into value_text
// (at most 12 characters kept). 0, or -1 for a malformed date or time.
int parse_logging_graph_record(const char* text, size_t len, int column, DATETIME* date, char* value_text,
                               size_t value_size);
// A value field converted for the column: its number and whether it is a
// valid sample ("-" and empty fields are not).
BOOL get_logging_graph_data_value(const char* value_text, uint8_t data_type, uint8_t decimal_point,
                                  uint32_t* value);

// The plotted point of the line (parts/linegraph_sd.cpp): a valid value
// placed on the value axis, or the off-graph marker. Nothing is stored
// while the maximum is scanned. 0.
int set_graph_plot_point(int plot, int part, int line, BOOL valid, const uint32_t* value);

// ---- the reader's walk over the listed sources ------------------------------
// The line being filled, its column and the ring-buffer view (set up by
// check_logging_graph_csvfile).
extern LOGGING_GRAPH_LINE logging_graph_line;
extern AREA_VIEW_COLUMN logging_graph_column;
extern AREA_VIEW_MNG area_view_mng;
// The listed source of an index (null past the end).
const FILES_INFO* get_logging_graph_source_info(int index);

typedef struct _LOGGING_GRAPH_RECORD {
    DATETIME date;
    uint32_t value;  // as the column holds it (BCD columns BCD-coded)
    BOOL valid;      // false for "-", an empty field or a record without a difference base
} LOGGING_GRAPH_RECORD;
inline constexpr int GRAPH_RECORD_OK = 1;
inline constexpr int GRAPH_RECORD_END = 0;       // no record left in any source
inline constexpr int GRAPH_RECORD_READ_NG = -1;  // the card could not be read
inline constexpr int GRAPH_RECORD_SCREEN_CHANGE = -2;
// The source the reader is in (-1 none yet).
int get_logging_graph_source();
// Goes on at the start of listed source `index`. 0.
int seek_logging_graph_source(int index);
// The next record (kept until consumed), going on into the next source
// when one ends. GRAPH_RECORD_*.
int peek_logging_graph_record(LOGGING_GRAPH_RECORD* rec);
void consume_logging_graph_record();
// The date of a CSV file's first record (a work file's date). GRAPH_RECORD_*.
int read_logging_graph_first_date(const char* path, DATETIME* date);
