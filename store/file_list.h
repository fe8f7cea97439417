// Listing stored files: the next stored number of a kind (for the PC tool's
// upload and the alarm export), a stored file's attribute bytes, and the list
// of user data files for the SD-card copy.
#pragma once

#include "kernel/types.h"

#include <cstdint>

// One entry of the user-file list.
typedef struct _FILE_LIST {
    int32_t st_size;    // left 0 here
    char d_name[256];   // name in "/qv/data/user", zero-terminated
} FILE_LIST;
static_assert(sizeof(FILE_LIST) == 260);

inline constexpr WORD SEARCH_NONE = 0xFFFF;
// Bytes of a stored file that SearchFileAttribute reads behind its header,
// and where they go in the work buffer.
inline constexpr int FILE_ATTRIBUTE_READ_MAX = 200;
inline constexpr int FILE_ATTRIBUTE_OFFSET = 5;

WORD search_next_base(WORD number);
WORD search_next_base_seq(WORD number);
WORD search_next_recipe(WORD number);
WORD search_next_plc_file(WORD number);
WORD search_next_true_type(WORD number);
WORD search_next_plc_driver(WORD number);

// Reads up to 200 bytes behind the 14-byte header of a stored file into the
// shared work buffer from offset 5; sets *position to 14 and answers the
// buffer, or null on failure.
BYTE* SearchFileAttribute(BYTE file_code, WORD file_number, uint32_t* position);

// Builds the user-file list; answers user files + PLC driver files + 1, or 0
// on failure. Whoever takes the list frees it (free) and calls init_file_info.
WORD get_total_file_num();
void set_file_info(FILE_LIST* list, WORD count);
void get_file_info(FILE_LIST** list, WORD* count);
void init_file_info();
