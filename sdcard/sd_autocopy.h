// The automatic download's instruction file on the card,
// "/mnt/card/AUTO_DL.txt": up to 256 bytes of records "key=value", one a
// line. Spaces and tabs are ignored wherever they stand, a carriage return
// before the line feed is tolerated and empty records are skipped. The
// known keys ";AUTO_DL", ";PRO_RUN" and ";QV_SCR" take exactly "0" or "1"
// and may be given once; other keys are ignored; after three known keys
// the rest is not read. At least one of ";AUTO_DL" and ";QV_SCR" must be
// 1.
//
// The automatic download itself: a newly ready card carrying the file is
// examined once (automatic_download, sdcard/sd_drv.h), the program source
// in "/mnt/card/plc_data" and the screen-data folder in "/mnt/card/qv_data"
// are looked up, and the operator confirms each step on system screen
// 0xE01B; the transfers run on the SD menu's copy screen and the sequence
// ends with a restart. Main loop only.
#pragma once

#include <cstddef>

#include "kernel/types.h"

inline constexpr const char* AUTOCOPY_FILE = "/mnt/card/AUTO_DL.txt";
// Bytes of the file that are read.
inline constexpr size_t AUTOCOPY_FILE_MAX = 256;
// Characters a key or a value may have (longer records are passed over).
inline constexpr size_t AUTOCOPY_WORD_MAX = 19;

// Indexes of autocopy_bool.
inline constexpr int AUTOCOPY_AUTO_DL = 0;
inline constexpr int AUTOCOPY_PRO_RUN = 1;
inline constexpr int AUTOCOPY_QV_SCR = 2;

// Longest program or screen-data folder name the sequence takes.
inline constexpr size_t AUTOCOPY_NAME_MAX = 16;

typedef enum _AUTOCOPY_STATUS : uint8_t {
    AUTOCOPY_STAT_NONE = 0,
    AUTOCOPY_STAT_DL_RUN_PRO = 1,  // asking to switch the PLC to PROG and download
    AUTOCOPY_STAT_PLC_DL = 2,      // downloading
    AUTOCOPY_STAT_PRO_RUN = 3,     // asking to switch the PLC back to RUN
    AUTOCOPY_STAT_SCR_CP = 4,      // asking to copy the screen data
    AUTOCOPY_STAT_SCREEN = 5,      // copying the screen data
    AUTOCOPY_STAT_END = 6,
    AUTOCOPY_STAT_ERROR = 7,       // a start-up error is shown
} AUTOCOPY_STATUS;

// The confirmation screen and the automatic download's transfer screens.
inline constexpr uint16_t AUTOCOPY_SCREEN_CONFIRM = 0xE01B;
inline constexpr uint16_t AUTOCOPY_SCREEN_COPYING = 0xE01C;
inline constexpr uint16_t AUTOCOPY_SCREEN_FIRMWARE = 0xE01D;

// Result of checking one record.
typedef enum _FORMAT_STATUS : int {
    FORMAT_OK = 0,   // a known key with its value stored
    FORMAT_NG = 1,   // not a known key: passed over
    FORMAT_ERR = 2,  // a bad or repeated value: the file is invalid
} FORMAT_STATUS;

// Takes the records of len characters of text into the three values
// (cleared first): 0 a valid file, -1 an invalid one.
int analyze_autocopy_equal(const char* text, size_t len);
// Reads the card's file: 0 valid, -1 no file (nothing to do), 1 unreadable
// (0x1029) or invalid (0x102A), the code left as the start-up error.
int load_autocopy_file();
// The values of ";AUTO_DL", ";PRO_RUN", ";QV_SCR" taken last.
BOOL get_autocopy_bool(int index);
// The error found while examining the card (0 none).
uint16_t get_occured_auto_error();
void set_occured_auto_error(uint16_t code);

// ---- the sequence's state (init_sd_plc_autocopy and is_auto_download_status
// are declared with the card in sdcard/sd_drv.h) ----
AUTOCOPY_STATUS get_autocopy_status();
void set_autocopy_status(AUTOCOPY_STATUS status);
BOOL is_auto_startup_error();
// Marks the card as examined; TRUE when it had been already.
BOOL test_and_set_autocopy_check();
// The screen-data folder's name ("" when none).
const char* get_autocopy_qv_name();
// Names are cut to AUTOCOPY_NAME_MAX characters.
void set_autocopy_zb_name(const char* name);
void set_autocopy_qv_name(const char* name);
// ";PRO_RUN" = 1: ask before the PLC goes back to RUN.
BOOL is_auto_pro_run();
// The screen copy is still requested.
BOOL is_auto_copy_screen();
// Drops the screen-copy request.
void change_autocopy_screen();

// ---- the examination's searches (sd_auto_download.cpp) ----
// The single program source of "/mnt/card/plc_data": its name and file type
// (0 a ".zb" file, 1 a project folder) stored; 0, or -1 with the name
// cleared when there is none or more than one.
int search_download_zb_file();
// The single screen-data folder of "/mnt/card/qv_data" that this panel can
// take: 0 with its name stored; 0 with start-up error 0x102C when folders
// exist but none fits; -1 with the name cleared when the folder is missing
// or two fit.
int search_download_screen_file();
// The PLC back to RUN: 0, or -1 with the code in error class 8 (0x1027 when
// the PLC refuses a remote mode change).
int change_auto_pro_run();
