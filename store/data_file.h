// Data files and the data image.
//
// Everything the PC tool sends and the panel's own settings are stored as
// numbered data files in "/qv/data/user" and "/qv/data/system". At start the
// valid part of every accepted file is copied into one block of memory, the
// data image, which keeps the layout of a flash memory: a variable area in
// which files of several kinds lie back to back, and fixed areas in which one
// kind of file has a place of its own. Readers work on the image; writers
// store the file on disk (data_sector.h).
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

#include <cstddef>
#include <cstdint>

// ---- folders and file names ---------------------------------------------------

inline constexpr const char* QV_ROOT_DIR = "/qv";
inline constexpr const char* QV_DATA_DIR = "/qv/data";
inline constexpr const char* QV_USER_DIR = "/qv/data/user";
inline constexpr const char* QV_SYSTEM_DIR = "/qv/data/system";
inline constexpr const char* QV_BACKUP_DIR = "/qv/data/backup";

// Length of a data file's own name ("%02X-%02X-00%06X").
inline constexpr int DATA_FILENAME_LEN = 14;
// Size of the buffer get_filename writes into.
inline constexpr int DATA_FILENAME_BUF = 256;
// Buffer of a folder path plus entry name while loading; a longer path is
// skipped, never cut.
inline constexpr int DATA_LOAD_PATH_BUF = 64;

// Location codes (the first two digits of a name).
inline constexpr BYTE LOCATION_FIRMWARE = 0;
inline constexpr BYTE LOCATION_SYSTEM = 1;
inline constexpr BYTE LOCATION_USER = 2;

// File codes: the kind of a data file.
inline constexpr BYTE FILECODE_BASE = 0x00;        // screens and special numbered files
inline constexpr BYTE FILECODE_FLOW = 0x01;        // flowing messages
inline constexpr BYTE FILECODE_CONFIG = 0x04;      // machine configuration
inline constexpr BYTE FILECODE_OTHER = 0x05;       // user splash picture
inline constexpr BYTE FILECODE_SOUND = 0x06;       // sound
inline constexpr BYTE FILECODE_WRDEV = 0x0C;       // write-device rows
inline constexpr BYTE FILECODE_RECIPE = 0x20;      // recipes
inline constexpr BYTE FILECODE_PLCFILE = 0x21;     // PLC-file settings
inline constexpr BYTE FILECODE_DATALOG = 0x30;     // data-logging setting
inline constexpr BYTE FILECODE_TRUETYPE = 0x40;    // pre-rendered font
inline constexpr BYTE FILECODE_FIRMWARE = 0x50;    // firmware
inline constexpr BYTE FILECODE_PLCDRIVER = 0x51;   // PLC driver plug-in
inline constexpr BYTE FILECODE_SHIPMENT = 0x60;    // factory LCD and touch settings
inline constexpr BYTE FILECODE_USERSETLCD = 0x61;  // user LCD and touch settings
inline constexpr BYTE FILECODE_PLCMONI = 0x62;     // PLC-monitor setting
inline constexpr BYTE FILECODE_VARIABLE = 0x70;    // variable file

// Special numbers of file code 0.
inline constexpr WORD FILENUM_SCREEN_PASSWD = 0xEE00;
inline constexpr WORD FILENUM_IP_ADDR = 0xEE01;
inline constexpr WORD FILENUM_UNIT_NUM = 0xEE21;
inline constexpr WORD FILENUM_SECURITY = 0xEE23;
inline constexpr WORD FILENUM_FONT = 0xEE30;
inline constexpr WORD FILENUM_FONT_LAST = 0xEE33;

// The 14-byte head of every data file; all numbers big-endian.
typedef struct _FILE_HEADER {
    BYTE file_bytes[4];         // length of the whole file minus 4
    BYTE enable_file_bytes[4];  // valid length minus 8
    BYTE location_code;
    BYTE file_code;
    BYTE file_number[4];        // the image and its tables use the low 16 bits
} PACKED FILE_HEADER;
static_assert(sizeof(FILE_HEADER) == 14);
inline constexpr int FILE_HEADER_SIZE = 14;

// Whole length (file_bytes + 4) and valid length (enable_file_bytes + 8) of
// a header, without 32-bit wrap.
uint64_t get_header_whole_length(const void* header);
uint64_t get_header_valid_length(const void* header);
// Low 16 bits of the header's file number.
WORD get_header_file_number(const void* header);
// A header that can describe a stored file: 14 <= valid length <= whole length.
bool is_sane_file_header(const void* header);

// Name of a data file by code and number (taken as 16 bits); with full_path 1
// the folder is put in front. Answers one static buffer that the next call
// overwrites.
const char* get_filename(WORD full_path, BYTE file_code, WORD file_number);
// Location code and folder that get_filename chooses.
BYTE get_location_code(BYTE file_code, WORD file_number);

// Splits a data-file name into location, code and the low 16 bits of its
// number (characters 1-2, 4-5 and 7-14; separators are not checked). False
// when the name is shorter than 14 characters or a field is not hexadecimal.
bool parse_data_filename(const char* name, BYTE* location, BYTE* file_code, WORD* file_number);

// ---- the data image -----------------------------------------------------------

#if PANEL_MODEL == MODEL_QV350
inline constexpr uint32_t FROM_IMAGE_SIZE = 0x2810000;
inline constexpr uint32_t FROM_SMALL_SECTOR_TOP = 0x2700000;
inline constexpr int FROM_SMALL_SECTOR_FIRST = 624;
inline constexpr uint32_t FROM_FIXED_ERASED_SIZE = 0x10AFFF;
inline constexpr uint32_t FROM_PLC_RECV_AREA_TOP = 0x26C0000;
inline constexpr uint32_t USER_AREA_USAGE_MAX = 0x2600000;
inline constexpr uint32_t ROM_USAGE_MAX = 0x4C00000;
#else
inline constexpr uint32_t FROM_IMAGE_SIZE = 0x2830000;
inline constexpr uint32_t FROM_SMALL_SECTOR_TOP = 0x2720000;
inline constexpr int FROM_SMALL_SECTOR_FIRST = 626;
inline constexpr uint32_t FROM_FIXED_ERASED_SIZE = 0x12AFFF;
inline constexpr uint32_t FROM_PLC_RECV_AREA_TOP = 0x26E0000;
inline constexpr uint32_t USER_AREA_USAGE_MAX = 0x800000;
inline constexpr uint32_t ROM_USAGE_MAX = 0x1000000;
#endif
inline constexpr uint32_t FROM_PLC_RECV_AREA_END = FROM_PLC_RECV_AREA_TOP + 0x20000;
// The variable area: offsets 0 up to the first fixed area.
inline constexpr uint32_t FROM_USER_AREA_SIZE = 0x2600000;
inline constexpr uint32_t FROM_FIXED_AREA_TOP = 0x2600000;
inline constexpr uint32_t FROM_BIG_SECTOR_SIZE = 0x10000;
inline constexpr uint32_t FROM_SMALL_SECTOR_SIZE = 0x2000;
inline constexpr BYTE FROM_BANK_NUM = 255;

// Base of the image; null until start_from has allocated it.
extern BYTE* malloc_area1;
// Where the data image lay before it was given back for a copy, as a
// number: the host's image links (see image_link) stay anchored there, so
// the system menu's own bitmaps are still found while no image is held.
inline uintptr_t released_image_base = 0;
// The project data are released (for an SD copy or a firmware update) and
// not loaded again yet: whoever reads them (data logging) stands still.
// Set by their release, cleared when start_from loads them.
extern BOOL free_user_data;

// True when [addr, addr + n) lies inside the image.
bool is_from_image_range(const void* addr, uint64_t n);
// Image address of an offset (null without an image).
BYTE* get_from_image_address(uint32_t offset);

// Sector geometry of an image address.
int32_t get_sector_size(const void* addr);
int16_t get_sector_number(const void* addr);
BYTE* get_sector_address(const void* addr);

// ---- banks --------------------------------------------------------------------

typedef struct _FROM_BANK_INFO {
    BYTE bank_num;
    BYTE* top_addr;
    BYTE* end_addr;  // last byte of the bank
} FROM_BANK_INFO;

extern FROM_BANK_INFO from_bank_info[2];
extern BYTE from_bank;
extern int from_bank_index;

void from_bank_enabled(BYTE bank_num);
int get_from_bank_index(BYTE bank_num);
BYTE get_from_curr_bank();

// ---- placement table ----------------------------------------------------------

typedef struct _NANDINFO {
    BYTE filecode;
    WORD fileno_min;
    WORD fileno_max;
    uint32_t max_area_size;
    uint32_t top_addr;     // image offset of the area
    BOOL addr_mv_flg;      // files are placed one behind the other
    BOOL rom_mngarea;      // the row belongs to counted storage
    uint32_t next_addr;    // fill position relative to top_addr
} NANDINFO;

inline constexpr int NAND_FILE_INFO_NUM = 24;
// Rows 0-11 are the variable area and share one fill position.
inline constexpr int NAND_USER_ROWS = 12;
// Rows that the room check counts in the variable area.
inline constexpr int NAND_USER_COUNTED_ROWS = 10;
extern NANDINFO NAND_FILE_info[NAND_FILE_INFO_NUM];

// Index of the first row that takes a file code and number, or -1.
int find_nand_file_row(BYTE file_code, WORD file_number, int rows = NAND_FILE_INFO_NUM);

typedef struct _RAM_WRITE_INFO {
    BOOL rom_mngarea;
    BOOL userarea;
    BOOL recipearea;
    BYTE filecode;
    WORD filenum;
    uint32_t offset_size;  // image offset where the file goes
} RAM_WRITE_INFO;

// Placement look-up by file name; 1 with the answer filled and the row's fill
// position moved, 0 when no row takes the file or it does not fit.
int get_write_info(const char* name, uint32_t valid_length, RAM_WRITE_INFO* info);

// ---- usage counters -----------------------------------------------------------

extern uint32_t g_user_area_usage;
extern uint32_t g_rom_usage;
extern uint32_t g_recipe_usage;
uint32_t get_user_area_usage();
void set_user_area_usage(uint32_t usage);
uint32_t get_rom_usage();
void set_rom_usage(uint32_t usage);
uint32_t get_recipe_usage();
void set_recipe_usage(uint32_t usage);

// Room check for the file being written (file_write.h): 1 when it fits, and
// its room is booked; 0 when it does not, and nothing is booked.
int is_ram_rom_usage_check(uint32_t length);
int is_user_area(BYTE location, BYTE file_code, WORD file_number);
int is_rom_mngarea(BYTE location, BYTE file_code, WORD file_number);

// Whole and valid length of a stored file (1), or 0 with both 0.
int get_eMMC_filesize(BYTE location, BYTE file_code, WORD file_number, uint32_t* whole,
                      uint32_t* valid);
// The same for a file in another folder: the name is appended to `path`
// (a buffer of `path_size` bytes). A path that does not fit is not read (0).
int get_SD_filesize(char* path, size_t path_size, BYTE location, BYTE file_code, WORD file_number,
                    uint32_t* whole, uint32_t* valid);

// ---- start-up -----------------------------------------------------------------

// Allocates the image and loads every valid data file into it. 0, or -1 when
// a folder cannot be made, the image cannot be had or a folder not listed.
int start_from();
void init_from();
STATUS init_frame_address();
BYTE* get_frame_address();

// Entries of a data folder, sorted by name, without "." and "..": the
// listing shared by loading, erasing and the file lists. Answers the count
// and an array the caller frees with free_data_folder_list, or -1 when the
// folder cannot be listed.
struct dirent;
int list_data_folder(const char* folder, struct dirent*** list);
void free_data_folder_list(struct dirent** list, int count);
