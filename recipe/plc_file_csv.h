// PLC-file CSV files: the writer that appends a section of values read from
// the PLC to the job's CSV file, and the windowed reader that checks a CSV
// file and hands out the values a write job sends to the PLC.
//
// Two layouts, told apart by line 1 (";FILE_INFO=0020" or "0021"): 0x20
// one item per line (optional device-name and comment columns, then the
// value), 0x21 one row per block (block number, then one value per item),
// with optional device-name and comment rows in front. Header lines
// (";" + title + date, time or a header device's value) follow line 1.
//
// Comments and device names holding a comma, a double quote or a line end
// are written in double quotes (a quote doubled) and read back as one
// field; everything else is written bare, so plain files stay as they were.
//
// Files are read and written in the SD layer's current directory (the
// setting's folder, entered by the job). The writer's stream buffer is the
// first 6,600 bytes of the general work area, the reader's window its first
// 6,800 bytes: nothing else may use them while a job runs. Main loop only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "recipe/recipe_data.h"
#include "sdcard/sd_buffer.h"

// Codes of the PLC-file control device (word 3).
inline constexpr int PLCFILE_OK = 0;
inline constexpr int PLCFILE_ERR_SETTING = 1;     // number 100 or above, or no such setting
inline constexpr int PLCFILE_ERR_NO_CSV = 2;      // CSV file absent or empty
inline constexpr int PLCFILE_ERR_SD_READ = 4;     // card absent or locked, folder or file unreadable
inline constexpr int PLCFILE_ERR_SD_WRITE = 5;    // folder, deletion or CSV write failed
inline constexpr int PLCFILE_ERR_CONTENT = 6;     // CSV content invalid
inline constexpr int PLCFILE_ERR_AUTO_NAME = 7;   // no automatic name for this number
inline constexpr int PLCFILE_ERR_CONTINUE = 8;    // continuous file with automatic names

inline constexpr uint16_t PLCFILE_LAYOUT_BLOCK = 0x20;
inline constexpr uint16_t PLCFILE_LAYOUT_CONTINUE = 0x21;
inline constexpr uint16_t PLCFILE_BLOCK_MAX = 2048;   // rows a continuous file may carry

// The general work area during a job.
inline constexpr long PLCFILE_STREAM_BYTES = 6600;     // writer's stream buffer, from byte 0
inline constexpr long PLCFILE_WINDOW_BYTES = 6800;     // reader's window, from byte 0
inline constexpr long PLCFILE_SETTING_OFFSET = 6800;   // decoded setting scratch
// One field or formatted value read from a file: at most 23 characters.
inline constexpr size_t CSV_BUFF_BYTES = 24;

// Format bits of the setting's head.
inline constexpr uint8_t PLCFILE_FORMAT_COMMENT = 0x02;
inline constexpr uint8_t PLCFILE_FORMAT_DEVICE = 0x04;

// The writer's stream.
extern SD_STREAM_MNG plcfile_stream_mng;
// Byte size of the CSV file being read.
extern uint32_t csvfile_size;

// Resets the reader and writer state (no file, no resume position).
void init_recipe_func_csv();

// Columns enabled before the value (comment and device-name bits).
int get_plcfile_csv_option_count();
BOOL plcfile_check_format_comment();
BOOL plcfile_check_format_device();

// The value text of one item: 0 and the value, or PLCFILE_ERR_CONTENT when
// the text is empty, too long for the item's digits, holds a character the
// type does not take (only upper-case A-F for the hexadecimal types), a
// point too far left, no digit, or a number out of the type's range.
int convert_str_to_digit(const char* text, uint8_t data_type, uint8_t decimal, uint8_t digit, uint32_t* value);
// The text a value is written as (whole, never cut); its length.
int format_plcfile_value(const RECIPE_TABLE& entry, char* out, size_t size);

// The CSV name of the job: plcfile_info.csv.filename without leading
// spaces, plus ".csv" (at most 20 characters and the terminator).
void get_plcfile_csv_name(char* out, size_t size);

// Appends the `count` entries of the current section (header devices first
// in the job's first section) to the job's CSV file in the setting's folder
// (created where missing). 0, or PLCFILE_ERR_SD_WRITE.
int make_csvfile_plcdata(int file_num, int count, const RECIPE_TABLE* table);

// The reader's checks of a write job's CSV file `name`, each 0 or a code:
// line 1 (layout into plcfile_info.csv.fileinfo; 0x21 sets bit 4 of the
// control device and writes it back), the data position, the table size
// (0x21: block_max), and all three in this order.
int get_plcfile_csv_fileinfo(const char* name);
int get_relative_addr(const char* name);
int check_table_cnt(const char* name);
int check_plcfile_csv(const char* name);

// A write job's section: open the file (PLCFILE_ERR_SD_READ), take the
// writable header values into the first `headers` entries, read the value
// of entry j (headers = the header entries in front of the items in this
// section), close.
int open_plcfile_csv(const char* name);
int set_header_comment_dev_data(RECIPE_TABLE* table, int headers);
int set_data_value_csvfile(RECIPE_TABLE* table, int j, int headers);
void close_plcfile_csv();
