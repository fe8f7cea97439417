// The automatic download's instruction file on the card,
// "/mnt/card/AUTO_DL.txt": up to 256 bytes of records "key=value", one a
// line. Spaces and tabs are ignored wherever they stand, a carriage return
// before the line feed is tolerated and empty records are skipped. The
// known keys ";AUTO_DL", ";PRO_RUN" and ";QV_SCR" take exactly "0" or "1"
// and may be given once; other keys are ignored; after three known keys
// the rest is not read. At least one of ";AUTO_DL" and ";QV_SCR" must be
// 1. Main loop only.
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
