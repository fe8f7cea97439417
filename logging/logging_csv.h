// Data-logging CSV files on the SD card: one folder per area below
// "/mnt/card/qv_log", the work file being filled, its backups, the closed
// files with their kind and clash number, the six header lines, one row per
// record, the generation limit and the renames that close a file.
//
// Names handed in and out are file names within the area's folder. The
// module holds that folder as an absolute card path (set by the
// change_dir_* calls) and never changes a current directory: the line-graph
// thread reads other areas' folders meanwhile. Rows go through the SD
// layer's shared 4,096-byte buffer (sdcard/sd_buffer.h). Main-loop thread,
// inside the SD writer's turns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernel/types.h"
#include "logging/logging_sd.h"

// Name forms of a logging file.
typedef enum _FILE_NAME_TYPE : int32_t {
    FILE_ERROR1 = 1,  // 1-8: "ERR"
    FILE_ERROR2 = 2,
    FILE_ERROR3 = 3,
    FILE_ERROR4 = 4,
    FILE_ERROR5 = 5,
    FILE_ERROR6 = 6,
    FILE_ERROR7 = 7,
    FILE_POWER_ON = 9,  // "POW"
    FILE_TRIG = 10,     // "TRG"
    FILE_COMMIT = 11,   // "SET"
    FILE_WORK = 12,     // the work file
    FILE_TIME = 14,     // "TIM"
    FILE_SRAM = 16,     // records still in the ring (the logging graph's "<sram>")
    FILE_NG = 17,       // a name the logging graph does not use
} FILE_NAME_TYPE;

inline constexpr const char* LOGGING_FOLDER = "/mnt/card/qv_log";
inline constexpr const char* LOGGING_WORK_FORMAT = "%s(-----CURRENT-----).csv";
inline constexpr const char* LOGGING_WORK_FORMAT_ERR = "%s(-----CURRENT BAK%s-----).csv";
inline constexpr const char* LOGGING_NORMAL_FORMAT = "%s(%02d%02d%02d_%02d%02d%02d_%s)%s.csv";
inline constexpr const char* LOGGING_SRAM_NAME = "<sram>";
// Longest area name: its longest file name (a backup, 29 more characters)
// must fit a file name of 255 bytes, and the whole path the SD layer's
// 263-character paths ("/mnt/card/qv_log/" + name + "/" + file name).
inline constexpr size_t LOGGING_NAME_MAX = (263 - 17 - 1 - 29) / 2;
// Buffers for a file name within the area's folder.
inline constexpr size_t LOGGING_FILE_NAME_SIZE = LOGGING_NAME_MAX + 40;
// More than this many backups: the oldest goes before a new one is made.
inline constexpr int LOGGING_BAK_MAX = 9;

// 1 while the SD-write stop device stops data logging's SD writing: rows
// count as written without reaching the card and the writer waits.
extern BOOL is_stopping_write_sd;
// The stop device went off: when writing was stopped, the stop ends, error
// class 6 is cleared through the error box and every valid area is
// checked for records lost meanwhile (check_data_logging_over_error). OK.
STATUS set_run_write_sd();

// An area name the card can take: at most LOGGING_NAME_MAX characters, no
// '/', '\\' or zero byte, and not "." or ".." (an empty name keeps the
// area's files in "/mnt/card/qv_log" itself).
// Inline: the setting-file decoder checks names with it.
inline bool is_valid_logging_name(const char* name, size_t len) {
    if (len > LOGGING_NAME_MAX) return false;
    const std::string_view n(name, len);
    if (n == "." || n == "..") return false;
    return n.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

int init_data_logging_sd();
BOOL is_enable_access_sd(int area);
FILE_NAME_TYPE get_normal_file_name(COMMIT_TYPE commit_type);
FILE_NAME_TYPE get_error_file_name(COMMIT_TYPE commit_type);
// A file name of `type` for `file_name` dated `date` with clash suffix
// `extention`; for the work form a non-empty `extention` first renames the
// existing work file to that backup number. 0, or -1.
int get_data_logging_filename(FILE_NAME_TYPE type, const DATETIME* date, const char* file_name,
                              const char* extention, char* out, size_t out_size);
int get_data_logging_filename_easy(FILE_NAME_TYPE type, const DATETIME* date, int area, char* out, size_t out_size);
// A name of `name_type` that does not exist in the area's folder yet;
// *chofuku_num carries the clash counter in and out. 0, or -1.
int get_file_name_chofuku(const char* file_name, FILE_NAME_TYPE name_type, const DATETIME* date, int* chofuku_num,
                          char* out, size_t out_size);

// Enters (creating as needed) the area folder; resumable: a created folder
// ends the call when the writer's turn is over, with *resume_point 1 or 2.
int change_dir_data_logging(const char* file_name, int* resume_point);
int change_dir_data_logging_no_create(const char* file_name);
int change_dir_data_logging_task(int area);
// The area folder the module holds now (absolute card path).
const char* get_data_logging_dir();

int data_log_sd_write_prepare(int area, COMMIT_TYPE commit_type, const DATETIME* first_date, BOOL is_first,
                              int* resume_point);
// One row: 0 flushed with it, 1 flushed inside it, 2 buffered, -1 failed.
int data_log_sd_write_record(int area, const DATETIME* date, int milli, const uint8_t* prev_dev,
                             const uint8_t* dev_val, BOOL is_first, BOOL is_valid, BOOL is_valid_prev);
int data_log_sd_write_end();
int data_log_sd_finalize(int area, const DATETIME* date, COMMIT_TYPE commit_type);
int data_logging_sd_full_chg_filename(int area, const DATETIME* date);
int remove_data_logging_sd(const char* name);
// Deletes the oldest POW/SET/TRG file when the area keeps `generation`
// files. 0, or -1 when the folder cannot be read.
int data_logging_generation(int area);
