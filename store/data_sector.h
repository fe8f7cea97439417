// Fixed-area files and the write-through layer.
//
// A kind of file with a fixed area in the data image is handled by one sector
// manager over that area: it measures the files found there at start, tells
// where the next bytes go and whether there is room, and erases the area.
// Every write of file bytes goes through the write-through layer: the bytes
// are appended to the data file on disk that the file writer (file_write.h)
// names; only the machine configuration and the user LCD settings are also
// copied into the image at once.
//
// A file on disk is replaced only when it is complete: its blocks are written
// under a temporary name and renamed over the stored file when the last block
// is in. A file that a kind's preparation deletes before it is rewritten can
// be held aside and is put back when the new one does not arrive complete.
#pragma once

#include "kernel/types.h"

#include <cstdint>

typedef struct _SECTOR_MNG {
    BYTE curr_bank;
    int16_t start_sector;
    int16_t curr_sector;
    int16_t end_sector;
    BYTE* start_addr;
    BYTE* end_addr;        // not used
    int16_t sector_cnt;    // whole sectors filled
    int16_t sector_max;    // sectors in the area
    BYTE* fdata_addr;      // file written last, or the area's start
    int32_t sector_size;
    int32_t sector_used;   // bytes used in the current sector
    int32_t curr_size;     // bytes of whole sectors filled
    int32_t total_size;
    int32_t avail_size;
} SECTOR_MNG;

// Block flags of a file written in blocks.
inline constexpr BYTE BLOCK_FIRST = 0x01;
inline constexpr BYTE BLOCK_LAST = 0x02;
inline constexpr BYTE BLOCK_SINGLE = BLOCK_FIRST | BLOCK_LAST;

// ---- sector manager --------------------------------------------------------------

int init_from_file(SECTOR_MNG* mng, BYTE* address);
void init_sector_info(SECTOR_MNG* mng, BYTE* address);
void clear_sector_info(SECTOR_MNG* mng);
BOOL is_valid_from_file(const SECTOR_MNG* mng);
void load_sector_info(SECTOR_MNG* mng);
uint32_t get_sector_all_file_size(const BYTE* address, BYTE file_code);
void update_sector_info(SECTOR_MNG* mng, uint32_t n);
void increment_sector(SECTOR_MNG* mng);
BYTE* get_new_from_address(const SECTOR_MNG* mng);
uint64_t get_from_write_length(uint32_t n);
BOOL is_vacant_from_file(const SECTOR_MNG* mng, uint32_t n);
int write_from_file(SECTOR_MNG* mng, const BYTE* bytes, uint32_t n, BYTE flags);
int erase_from_file(SECTOR_MNG* mng);

// ---- write-through ----------------------------------------------------------------

// Descriptor of the disk file the file writer's state names, or -1. With
// `first` set a new file is started (under its temporary name).
int from_file_open(BOOL first, BYTE* address);
// Appends n bytes to the file being written; answers n, or 0 on failure. A
// call without block flags completes the file at once (as a last block).
uint32_t write_from(BYTE* address, const BYTE* bytes, uint32_t n);
uint32_t write_from_ex(BYTE* address, const BYTE* bytes, uint32_t n);
// The same with the block flags of the caller: the stored file is replaced
// when a block with BLOCK_LAST has been written.
uint32_t write_from_block(BYTE* address, const BYTE* bytes, uint32_t n, BYTE flags);
// Erases (fills with 0xFF) the image sector that starts at the address.
int erase_from(BYTE bank, BYTE* address);
BOOL is_erasedata_exist(const BYTE* address, uint32_t size);
void set_system_copy(WORD flag);
WORD get_system_copy();

// Name a file of this code and number is stored under ("/qv/data/..."):
// the fonts 0xEE30-0xEE33 share the name of 0xEE30.
const char* get_stored_filename(BYTE file_code, WORD file_number);

// Abandons a file that was started and not completed: its temporary file is
// deleted and a stored file held aside is put back.
void abort_from_write();
// Moves a stored file aside before its kind deletes it for a rewrite; it is
// put back when the new file does not arrive complete, and deleted when it
// does. True when nothing was there or it was moved.
bool hold_stored_file(const char* panel_path);
// Names the write-through layer uses beside the stored files.
bool is_from_write_work_name(const char* name);
// At start: deletes temporary files of unfinished writes and puts back held
// files whose replacement never arrived.
void remove_from_write_leftovers();
