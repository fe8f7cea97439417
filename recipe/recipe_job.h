// Recipe jobs: the one job record that recipe and PLC-file jobs share, the
// recipe watcher (scan entry 0x1B) that starts and acknowledges jobs through
// the recipe control device, and the write, read and delete jobs.
//
// A write job queues one device write per item, each tagged as the job's
// own, and answers done when the receive path has counted all of those
// telegrams complete (writes queued earlier by others do not count). A read
// job has the send scheduler send one read per item (the hooks in
// plc_file.h) and stores the answers as the block. A delete ends at once.
//
// Main-loop thread only (the watcher in the scan, the hooks in the
// scheduler and the receive path).
#pragma once

#include <array>
#include <cstdint>

#include "kernel/types.h"
#include "plccom/device_table.h"
#include "recipe/recipe_data.h"

typedef struct _RECIPE_MNG {
    int mode;            // 0 none, 1 writing to the PLC, 2 reading from it
    int16_t file_num;
    int16_t block_num;
    RECIPE_TABLE* table_addr;  // recipe_table while a job is attached
    int table_cnt;       // write: own writes still unconfirmed; read: entries
    int table_idx;       // read: entry being read, -1 before the first
    int scanmode;        // PLC-file jobs: 0 none, 1 running, 2 completed
    int task;            // 0 none, 1 recipe job, 2 PLC-file job
    int create_cnt;      // PLC-file jobs: entries of the current section
} RECIPE_MNG;

inline constexpr int RECIPE_TASK_RECIPE = 1;
inline constexpr int RECIPE_TASK_PLCFILE = 2;
// The write-queue tag of a recipe job's own writes.
inline constexpr int RECIPE_WRITE_TAG = 0x1B;

extern RECIPE_MNG recipe_mng;
extern std::array<RECIPE_TABLE, RECIPE_TABLE_MAX> recipe_table;

void initial_recipe_data();
void attach_recipe_data(int file, int block, int task);
void detach_recipe_data();
BOOL is_attached_recipe_data();
BOOL is_attached_plcfile_data();
int get_attached_task_recipe_mng();

// Start a job of recipe_mng's file and block: 0 it runs on, -1 it ended at
// once with its code in the control image (done bit set).
int set_write_recipe_data();
int set_read_recipe_data();
int delete_recipe_data();
int get_read_recipe_count();
