// Recipes and PLC files.
#pragma once

#include "kernel/types.h"
#include "plccom/plc_device.h"

STATUS init_plc_file_screen();
STATUS init_recipe_data();
int check_plcfile_start();

// The PLC-file screen time-out; -1 when none runs.
extern "C" int check_plc_file_timer();
// The recipe store (recipe/recipe_store.h; init_recipe_data above sets up
// its areas over the loaded recipe files and resets the job record).
extern "C" int erase_recipe_data();                    // empties the current recipe area; 0
extern "C" WORD is_exist_recipe_data();                // nonzero when the current area holds recipe data
// Stores one piece of the recipe data file the file writer names (flags:
// BLOCK_FIRST, BLOCK_LAST): 0, 3 when the recipe usage limit is passed, 9
// when the file cannot be written. The stored file is replaced only after
// the last piece; the current area takes it over at the next start.
extern "C" int write_recipe_data(const BYTE* bytes, uint32_t count, BYTE flags);
BYTE* get_recipe_file_address(WORD number); // recipe file of a number in the current area, or null

// Screen to return to from the PLC-file windows (0xFFFF none).
extern uint16_t prev_screen_plc_file;
// ---- recipe and PLC-file jobs on the PLC line ----
#include "plccom/device_table.h"

BOOL is_exist_read_recipe();
int next_read_recipe_denbun();
void get_read_recipe_denbun(DENBUN_MSG* req_msg);
BOOL is_exist_read_recipe_denbun();
BOOL is_exist_hmx_read_recipe_denbun();
void set_read_recipe_value(DENBUN_MSG* res_msg);
BOOL is_exist_write_recipe();
void delete_write_recipe();
BOOL is_plcfile_write_denbun_set();
void set_plcfile_write_denbun_cnt(int n);
int get_plcfile_write_denbun_cnt();
void set_plcfile_write_count_on();
BOOL is_plcfile_write_count_on();
void set_plcfile_write_count_off();
void set_write_plcfile_continue();

// Scan handlers of the recipe and PLC-file control-device entries: they
// read the entry's control device, and drive the recipe and PLC-file
// handshakes when it changed. 0.
STATUS check_recipe_ctrl_device(uchar* entry);   // 0x1B
STATUS check_plcfile_ctrl_device(uchar* entry);  // 0x25
// Button handlers of the PLC-file select, overwrite and name-input screens.
STATUS scan_cancel_plc_file_select(uchar* entry);  // 0x114F
STATUS scan_esc_plc_file_overwrite(uchar* entry);  // 0x1150
STATUS scan_ok_plc_file_overwrite(uchar* entry);  // 0x1151
STATUS scan_esc_input_plc_file(uchar* entry);  // 0x11A8
STATUS scan_ok_input_plc_file(uchar* entry);  // 0x11A9

// ---- PLC-file settings (file code 0x21) as the job uses them ----
inline constexpr int PLCFILE_HEADER_MAX = 10;       // header lines of a setting
inline constexpr int PLCFILE_HEADER_TEXT_MAX = 17;  // characters of a header text
inline constexpr int PLCFILE_AUTOFILE_MAX = 12;     // characters of the folder prefix
inline constexpr int PLCFILE_TABLE_MAX = 4096;      // device rows of a setting

// The head of the setting of the current job (filled by Analysis_plcfile_header).
typedef struct _PLCFILE_CONFIG_INFO {
    uint8_t format;         // bit 1 comment column, bit 2 device column
    uint8_t style;          // 1 automatic file naming
    uint8_t autofile_size;  // characters of the folder prefix
    char autofile[PLCFILE_AUTOFILE_MAX + 1];  // the prefix, 0-terminated
    uint16_t table_cnt;     // device rows, 1-4096
    // Offset of the first device row from the file start; it passes 255
    // for long titles and prefixes, so all of it is kept.
    int32_t table_position;
    uint8_t header_cnt;     // header lines
    uint8_t device_cnt;     // header lines holding a device value (kind 3)
} PLCFILE_CONFIG_INFO;
inline constexpr int PLCFILE_NAME_MAX = 16;  // characters of a CSV name without ".csv"
// The job's CSV file and where the job stands in the setting.
typedef struct _PLCFILE_CSV_INFO {
    uint8_t filename_size;                // characters of filename
    char filename[PLCFILE_NAME_MAX + 1];  // CSV name without extension, 0-terminated
    uint16_t fileinfo;                    // layout: 0x20 one block, 0x21 continuous
    uint32_t data_position;               // offset of the first data line of the file read
    uint16_t table_idx;  // first device row of the current window of 100 table rows
    uint16_t block_max;  // rows of a continuous file (at most 2048)
    uint16_t block_idx;  // current block of a continuous file
} PLCFILE_CSV_INFO;
typedef struct _PLCFILE_INFO {
    PLCFILE_CONFIG_INFO config;
    PLCFILE_CSV_INFO csv;
} PLCFILE_INFO;
// One header line of the CSV file.
typedef struct _PLCFILE_HEADER_CONFIG {
    uint8_t text_size;
    char text[PLCFILE_HEADER_TEXT_MAX];  // text_size characters, no terminator
    uint8_t info_type;                   // 0 text, 1 date, 2 time, 3 device value
    uint8_t data_type;                   // date/time format, or the value type
    PLC_DEVICE device;
    int8_t ref_bytes;
    uint8_t decimal;
    uint8_t digit;
    uint8_t suppress;
    uint8_t enable_write;  // the value is written when a file goes to the PLC
} PLCFILE_HEADER_CONFIG;
extern PLCFILE_INFO plcfile_info;
extern PLCFILE_HEADER_CONFIG plcfile_header[PLCFILE_HEADER_MAX];
// 1 when the active job writes a CSV file to the PLC.
BOOL is_plcfile_mode_write();
