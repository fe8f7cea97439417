// The memory map: every long-lived work area of the panel, laid out once at
// start-up in one heap block and reached by a small area id; and the bump
// allocators (MEM_MNG) with which users carve records out of an area and
// reset them wholesale.
//
// Area ids: 1 LCD frame memory, 2 work canvas, 3 base canvas, 4 flowing-
// message strip, 5 overlay canvas, 6 shared work, 7 read-telegram table,
// 8 write-request telegram buffer, 9 device work table, 11 write-device
// queue, 12 referenced-device queue, 13 data-logging read-telegram table,
// 14 data-logging telegram texts, 15 device values (backup memory),
// 16 device change flags, 17 history area (backup memory), 18 scan table,
// 19 general work, 20 spare, 21 end marker.
#pragma once

#include <cstdint>

#include "kernel/types.h"

constexpr int MMAP_ID_LCD = 1;
constexpr int MMAP_ID_WORK_CANVAS = 2;
constexpr int MMAP_ID_BASE_CANVAS = 3;
constexpr int MMAP_ID_FLOW_STRIP = 4;
constexpr int MMAP_ID_OVERLAY_CANVAS = 5;
constexpr int MMAP_ID_SHARED_WORK = 6;
constexpr int MMAP_ID_READ_DENBUN = 7;
constexpr int MMAP_ID_WRITE_DENBUN = 8;
constexpr int MMAP_ID_DEVICE_WORK = 9;
constexpr int MMAP_ID_WRITE_QUEUE = 11;
constexpr int MMAP_ID_REFER_QUEUE = 12;
constexpr int MMAP_ID_LOG_DENBUN = 13;
constexpr int MMAP_ID_LOG_TEXT = 14;
constexpr int MMAP_ID_DEVICE_VALUE = 15;
constexpr int MMAP_ID_CHANGE_FLAG = 16;
constexpr int MMAP_ID_HISTORY = 17;
constexpr int MMAP_ID_SCAN_TABLE = 18;
constexpr int MMAP_ID_GENERAL_WORK = 19;
constexpr int MMAP_ID_SPARE = 20;
constexpr int MMAP_ID_END = 21;

constexpr int MMAP_ROWS = 20;

// One row of the memory map. top_addr holds a full address (on the target
// a 32-bit field; here as wide as a pointer).
typedef struct _MEM_MAP {
    int32_t id;
    int32_t area_size;   // bytes; 0 in the table: the rest of the block
    uintptr_t top_addr;  // start, set by init_mmap
    BOOL clear;          // zeroed at start-up
} MEM_MAP;

extern MEM_MAP mem_map[MMAP_ROWS];
extern int mmap_num;          // rows the look-ups search; 0 until init_mmap
extern BYTE* malloc_sram;     // the one heap block (also: the map is laid out)
extern BYTE* sram_end_addr;   // end of the block

// Lays the map out: the heap block, the LCD frame memory in row 0, the two
// backup-memory areas loaded from MRAM, the rest zeroed. OK also when the
// map is already laid out; NG when the heap block cannot be had.
STATUS init_mmap();
// Zeroes the areas as the start-up rule says (areas 15 and 17 only on a
// first start). OK.
STATUS clear_mmap();

void* get_mmap_address(int id);                     // null for a missing id
int32_t get_mmap_length(int id);                    // -1 for a missing id
int32_t get_mmap_area_length(int top_id, int end_id);
BOOL is_valid_mmap_address(int id, const void* address);
STATUS set_mmap_value(int id, BYTE value);          // NG for a missing id

// Size of the block init_mmap takes: rows 0-17, each rounded up to 4.
uint32_t get_mmap_block_size();

// Host and tests: gives the block and the frame memory mapping back and
// returns the map to its state before init_mmap (the backup memory is
// closed too).
void exit_mmap();

// Bump allocator over part of an area. The addresses are full pointers.
typedef struct _MEM_MNG {
    uintptr_t top_addr;   // start
    uintptr_t next_addr;  // next free byte
    uintptr_t max_addr;   // end (a request may end exactly here); 0 no limit
    int hold_cnt;         // requests since the last reset, refused ones included
} MEM_MNG;

STATUS assign_memory(MEM_MNG* mng, void* start);
STATUS restart_memory(MEM_MNG* mng);
STATUS set_memory_max_address(MEM_MNG* mng, void* end);
STATUS set_memory_max_length(MEM_MNG* mng, uint32_t length);
// Address of the next `size` bytes, or null when they pass the limit. A
// refused request still advances the allocator, so every later request is
// refused too until it is reset. A negative size is refused.
void* hold_memory(MEM_MNG* mng, int32_t size);
void* get_top_memory(const MEM_MNG* mng);
void* get_next_memory(const MEM_MNG* mng);
int get_hold_memory_count(const MEM_MNG* mng);
uint32_t get_hold_memory_length(const MEM_MNG* mng);
uint32_t get_remainder_hold_memory_length(const MEM_MNG* mng);
