// The PC tool's access to the SD card: find first (35) lists a folder and
// answers its first visible entry, find next (36) the following ones, read
// (136) returns a file in blocks of 16374 bytes, delete (38) removes a
// file. Only the folders and file kinds the panel itself uses on the card
// are visible, to listing, reading and deleting alike; every path stays
// inside "/mnt/card". Main loop only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "kernel/utils.h"

// Data bytes of one read block.
inline constexpr uint32_t SD_TOOL_BLOCK = 16374;

// One entry of the folder list: modification time in UTC (second, minute,
// hour, day, month, year - 2000) and the entry's status.
typedef struct _FILE_CHECK {
    uint8_t datetime[6];
    DSTAT file_stat;
} FILE_CHECK;

int sd_file_find_first_process();
int sd_file_find_next_process();
int sd_file_delete_process();
int sd_file_read_process();
// From the list entry `index` on, the first visible one; total_cnt when
// none is left.
int sd_file_find_check(int index);
// Size, folder flag and time of one entry; false when stat fails.
bool get_date_file_check(const char* path, FILE_CHECK* entry);
// The name of a file (not a folder) in `folder` (an upper-case or mixed
// card path) is one the panel uses there.
bool is_sd_tool_file_visible(const char* folder, const char* name);
