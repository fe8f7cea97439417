// The variable area of the data image: its state, the rebuild of the address
// tables by walking the stored files, storing a file of the area while the
// panel runs, re-initialising everything stored and clearing the stored data.
#pragma once

#include "kernel/types.h"
#include "store/data_file.h"

#include <cstdint>

typedef struct _FROM_DATA_MNG {
    int32_t curr_bank;      // index of the bank being filled
    int32_t curr_size;      // bytes of the area in use
    BYTE* curr_addr;        // next free byte of the area
    BOOL acrs_bank;         // 1 when no file is being written
    int32_t valid_size;     // bytes of registered files
    int32_t avail_size;     // total_size - curr_size
    int32_t total_size;     // size of the area
    int32_t invalid_bank;
    BYTE* invalid_addr;
    int32_t invalid_size;
    int32_t head_bank;      // bank of the file being written
    BYTE* head_addr;        // start of the file being written, or null
    int32_t data_size;      // bytes of the file being written so far
    FILE_HEADER head;       // head of the file being written
} FROM_DATA_MNG;

extern FROM_DATA_MNG from_data_mng;
// Error of the last store of the variable area: 0, 1 failed, 5 no room.
extern int from_errcd;
inline constexpr int FROM_ERR_NONE = 0;
inline constexpr int FROM_ERR_FAILED = 1;
inline constexpr int FROM_ERR_NO_ROOM = 5;

void init_from_data();
void init_from_mng_table();
void create_address_table();
void clear_address_table();
void restore_address_table();

// Stores one block of a file of the variable area: written to its data file,
// and the valid part copied into the image behind the files already there.
// The file enters its table when its last block is in. 0 or -1.
int writescntofrom(const BYTE* bytes, uint32_t n, BYTE flags, WORD number);
// Gives up a file of the variable area that was started and not completed:
// the area's next free byte goes back to where that file began.
void abort_writescntofrom();
uint32_t write_local_from(BYTE* address, const BYTE* bytes, uint32_t n);
BYTE* read_local_from(BYTE* address, BYTE* buffer, uint32_t n, int flag);

void init_all_from_data();
int erase_all_from_data(WORD is_completely, WORD is_plcbackup);
// The data files erase_all_from_data(is_completely, 0) erases, without the
// progress it shows (wait icon, backlight blink): for work that runs before
// the panel's devices are set up.
int erase_data_files(WORD is_completely);
uint64_t erase_all_from_data_size(WORD is_completely);
int is_erased_all_from();
void erase_action();
void erase_action_end();
