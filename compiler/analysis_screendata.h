// Screen-record head: the colour tables, the base areas whose bitmaps form
// the screen's fixed background, the directory of the parts' bitmaps and
// the attribute section (version, name, colours, backlight), read by the
// screen compiler and, for the base areas, by the pop-up message drawing.
//
// Layout of a screen record (offsets from the file's first byte, numbers
// big-endian): FILE_HEADER (14), information-block offset (4), flags (1:
// bit 0 the packing method of packed bitmaps, 1 LZ4), colour-table count T
// (2), section length L (4), the colour tables (L), base-area count M (2),
// base bitmap bytes (4), M base-area records, directory row count P (2),
// part bitmap bytes (4), P directory rows, the base bitmap data, the part
// bitmap data, the attribute section, the part records.
//
// A base-area record is k (1; the number of language variants), the
// language mask (2), the compress mask (2) and, with k at least 1, the
// colour-table number (2) and per variant its bitmap length (4) and
// rectangle (four 16-bit numbers: left-bottom x and y, right-top x and y):
// 7 + 12 k bytes. A record with k = 0 holds one bitmap without language:
// its length at bytes 5-8 and its rectangle at bytes 9-16 (17 bytes); the
// walkers and the decoder step it alike and it is not drawn.
//
// Main-loop thread, except the pop-up drawing of Analysis_BaseScreen
// (with is_make_scan 0), which reads only its own record.
#pragma once

#include <cstdint>

#include "graphics/graphics_types.h"
#include "compiler/analysis_reader.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_table.h"

// -1: the configuration's version has bit 15 set, so the next user screen
// is refused once; 0 otherwise.
extern int is_version_NG;

// Packing method of the screen record being drawn: 1 LZ4 blocks, 0 the
// panel's own scheme; read by the bitmap drawers for every compressed
// bitmap. back_parts_compress_mode: the same flag of the screen compiled
// last, which the screen's parts keep while a pop-up is drawn.
extern uchar compress_mode;
extern uchar back_parts_compress_mode;
// Variant index of the current language for the area or row being read.
extern uchar No_ML;

// Rows of the part-bitmap directory the compiler keeps.
inline constexpr int PART_BITMAP_ROWS = 6400;
inline constexpr int COLOR_TABLE_MAX = 16;
// Colour-table number meaning "none".
inline constexpr uint16_t NO_COLOR_TABLE = 0xFFFF;

// Bitmap settings of one directory row.
typedef struct _PART_INFOMATION {
    uint16_t use_language;           // bit n: language n has a variant
    uint16_t compress;               // bit n: language n's variant is packed
    uint16_t use_transparent_color;  // bit n: language n's variant has a transparent colour
    RGB transparent_color;
    uint16_t color_table_number;     // NO_COLOR_TABLE or above 15: none
} PART_INFOMATION;

typedef struct _PARTBITDATA {
    uint32_t byte_part;              // total length of the part bitmap data
    PART_INFOMATION part[PART_BITMAP_ROWS];
} PARTBITDATA;

// A colour table: its colour count and where its colours lie in the record
// (one byte each on the 64-colour models, RGB565 on QV350).
typedef struct _COLOR_TABLE_ADDRESS {
    uint16_t color_num;
    const uchar* address;
} COLOR_TABLE_ADDRESS;

// Decoded head of a screen record.
typedef struct _BASESCREEN {
    uint32_t basebitdata;            // not filled
    PARTBITDATA partbitdata;
    COLOR_TABLE_ADDRESS colortable[COLOR_TABLE_MAX];
} BASESCREEN;

// The part-bitmap directory of the screen compiled last: per row its part
// code, part number and sub-number, and the address of its bitmap for the
// current language (null for a row without bitmap). Addresses are kept as
// full pointers: the record lies in the data image or in the system-menu
// buffer.
typedef struct _PARTBITADDRESS {
    uint8_t partCode[PART_BITMAP_ROWS];
    uint16_t partNo[PART_BITMAP_ROWS];
    uint8_t partNo2[PART_BITMAP_ROWS];
    const uchar* Address_Partbitdata[PART_BITMAP_ROWS];
} PARTBITADDRESS;
extern PARTBITADDRESS partbitaddress;
// Rows of partbitaddress filled by the last directory read.
extern int partbitaddress_rows;

// Bitmaps that cross a bank of the data image and the bitmap numbers at
// which the bank changes, each list ended by -1. The compiler starts both
// empty and nothing adds to them: every part bitmap lies in the bank of the
// part bitmap data's start.
inline constexpr int ACROSS_BANK_LIST_MAX = 16;
typedef struct _ACROSS_BANK_BMP {
    int bitdata_head_bank;           // bank index of the part bitmap data
    int16_t across_bmp[ACROSS_BANK_LIST_MAX];
    int16_t switch_bmp[ACROSS_BANK_LIST_MAX];
} ACROSS_BANK_BMP;
extern ACROSS_BANK_BMP across_bank_bmp;

// The attribute section: b - a, and where the screen's name lies.
typedef struct _ATTRIBUTE {
    uint32_t byte_attribute;
    const uchar* name_screen;
} ATTRIBUTE;

// Bytes each decoder consumed from the screen record, by record kind.
typedef struct _LEN_ANALYSIS {
    uint32_t basescreen;
    uint32_t attribute;
    uint32_t figure;
    uint32_t character;
    uint32_t custom_lamp_message;
    uint32_t partdata;
    uint32_t custom_switch;
    uint32_t custom_linegraph;
    uint32_t custom_bargraph;
    uint32_t easy_part;
    uint32_t custom_clock;
    uint32_t keyboard;
    uint32_t alarm_list;
} LEN_ANALYSIS;

// Where the sections of a screen record begin, as offsets from its first
// byte; found by walking the base-area records and the directory rows.
typedef struct _SCREEN_HEAD_LAYOUT {
    uint16_t base_area_count;  // M
    uint32_t byte_base;        // length of the base bitmap data
    uint64_t base_areas;       // first base-area record
    uint64_t directory;        // the directory's row count P
    uint16_t row_count;        // P
    uint32_t byte_part;        // length of the part bitmap data
    uint64_t base_data;        // base bitmap data
    uint64_t part_data;        // part bitmap data
    uint64_t attribute;        // attribute section
} SCREEN_HEAD_LAYOUT;

// Record lengths of a base area and a directory row with k variants (the
// k = 0 forms are 17 and 18 bytes).
uint32_t get_base_area_bytes(uint8_t k);
uint32_t get_directory_row_bytes(uint8_t k);
// Walks the head of the record rd reads (rd->start its first byte). False,
// with rd failed, when a record or a section starts beyond the file's end.
bool get_screen_head_layout(RECORD_READER* rd, SCREEN_HEAD_LAYOUT* layout);

// Decodes a screen record's head and draws its base bitmaps: into the base
// canvas with is_make_scan non-zero, into the pop-up (draw_screen_message_bmp)
// with 0. stdata (may be null) receives the colour tables; BaseAddress is
// the base bitmap data and basebit_bank_index its bank (SearchAddressBasebit).
// Returns the bytes of the head up to the part-bitmap directory, and
// *byte_base the base bitmap data's length; 0 (nothing more drawn) when the
// head or an area's bitmaps pass the end of the file.
DWORD Analysis_BaseScreen(uchar* framedata, BASESCREEN* stdata, uchar* BaseAddress,
                          int basebit_bank_index, BOOL is_make_scan, DWORD* byte_base);

// Reads the part-bitmap directory at framedata into stdata->partbitdata and
// partbitaddress (whose row 0 address the caller set to the part bitmap
// data's start) and adds its bytes to *analysis_cnt_data. 0, or -1 when the
// directory or a row's bitmaps pass the end of the file (analysis bound).
int Analysis_PartsBitdata(uchar* framedata, BASESCREEN* stdata, PARTBITADDRESS* bitaddress,
                          int partbit_bank_index, DWORD* analysis_cnt_data);

// Reads the attribute section at format: checks the screen's version, may
// append the wake-up entry of a system screen, sets the flowing messages'
// base colour and the screen's backlight colour and blink. Stores the bytes
// read in length->attribute. 0, or -1 when the screen is refused (or the
// section passes the end of the file).
int Analysis_Attribute(uchar* format, ATTRIBUTE* stdata, LEN_ANALYSIS* length);

// Index of the current language's variant among the variants of the mask:
// the number of set bits below the language's bit, 0 when its bit is clear.
uchar get_lang_index_(uint16_t multi_bmp_info, BOOL is_alarm_sd);
// The language whose variants are drawn on the current screen.
int get_current_lang_no();
// Whether variant bmp_index of the mask is packed.
BOOL is_packed_bmp(uint16_t multi_bmp_info, uint16_t compress_info, uchar bmp_index);
// Bank lists (across_bank_bmp).
BOOL is_across_bank_bmp(int16_t bmp_id);
uchar get_bmp_bank_num(int16_t bmp_id);

// Wake-up entry of a bound system screen (function code from its name).
typedef struct _SWITCH_SYSMENU {
    SCAN_HEADER Scan_Header;             // 15 (QV350 14), 0x81, 0, the wake-up code
    REFERENCE_DEVICE Operation_Device;   // the device the function text names
} PACKED SWITCH_SYSMENU;
static_assert(sizeof(SWITCH_SYSMENU) == 7 + sizeof(PLC_DEVICE));
