// Recipe files (file code 0x20), PLC-file settings (0x21) and the screen
// password (0x00, number 0xEE00): the parsers the recipe and PLC-file jobs
// and the password entry call, and the watch entries of the recipe and
// PLC-file control devices.
//
// The files are the PC tool's and are read in place, big-endian, against
// the file's valid length: a file that ends inside a field is refused (-1
// or NG), never read beyond. Main-loop thread only; the results of the
// PLC-file head stay in plcfile_info.config and plcfile_header until the
// next head is parsed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "recipe/recipe_data.h"
#include "scan/scan_table.h"

inline constexpr int RECIPE_ITEM_MAX = RECIPE_TABLE_MAX;

// Fills the 100 rows of `table` with the items of the recipe file at
// `format` and the values of block `block_no` (all values 0 when the block
// is not in the file). The item count, or -1 for a file that ends early or
// holds more than 100 items.
int Analysis_recipe(const uchar* format, int16_t block_no, RECIPE_TABLE* table);

// Bytes of a header value of a PLC-file setting: 2 for BCD4, US16, S16,
// BIN16, HEX4; 4 for BCD8, US32, S32, HEX8, FLT; 0 for other codes.
int get_data_plcfile_device_byte(uint8_t code);
// Parses the head of the PLC-file setting at `format` into
// plcfile_info.config and plcfile_header. table_cnt, or -1 when the row
// count is 0 or above 4096, there are more than 10 header lines, a header
// text is longer than 17 or the folder prefix longer than 12 characters, or
// the file ends early (nothing is changed then).
int Analysis_plcfile_header(const uchar* format, uchar* StockAddress);
// Fills the rows of the current window (plcfile_info.csv) into `table`;
// the head must have been parsed from the same file. The number of rows
// filled (at most 100), or -1 when the file ends early.
int Analysis_plcfile(const uchar* format, uchar* StockAddress, RECIPE_TABLE* table);
// The device name of device row `number` (from 0) is copied to `strdata`
// (no terminator); its length, or -1 when the row is not in the file or the
// name is longer than `size`.
int Get_plcfile_dev_letter(const uchar* format, uchar* StockAddress, int number, char* strdata, size_t size);
// The comment of device row `number`, as Get_plcfile_dev_letter; 0 for a
// row without comment.
int Get_plcfile_comment(const uchar* format, uchar* StockAddress, int number, char* strdata, size_t size);

// The screen password as decoded from its file.
typedef struct _FILE_PASSWD {
    uint8_t key_code;
    uint8_t passwd_data[8];  // characters from the right, zero-filled
} PACKED FILE_PASSWD;
static_assert(sizeof(FILE_PASSWD) == 9);
// Decodes the screen-password file at `format`: OK, or NG (and a zeroed
// record) for a file too short to hold it.
STATUS Analysis_passwd(const uchar* format, FILE_PASSWD* stdata);
// OK when the 8 characters at `str` (spaces ignored) are the stored screen
// password, else NG (also when no password file is stored).
STATUS check_input_password(const char* str);
// A second form of the comparison, with the same answer convention.
STATUS check_password(const char* str);

// Watch entry of the recipe (0x1B) and PLC-file (0x25) control devices.
typedef struct _RECIPE_CONTROLL_DEVICE {
    SCAN_HEADER Scan_Header;             // 28 (QV350 27), 0x88, 0, func
    REFERENCE_DEVICE Reference_Device;   // the control device, 8 bytes (four words)
    uint8_t Value_Device[8];
    int32_t Address_Table;               // 0, no link
    uint8_t Address_Write;
} PACKED RECIPE_CONTROLL_DEVICE;
typedef RECIPE_CONTROLL_DEVICE PLCFILE_CONTROL_DEVICE;
static_assert(sizeof(RECIPE_CONTROLL_DEVICE) == 20 + sizeof(PLC_DEVICE));

inline constexpr uint16_t FUNC_RECIPE_CTRL = 0x1B;
inline constexpr uint16_t FUNC_PLCFILE_CTRL = 0x25;
