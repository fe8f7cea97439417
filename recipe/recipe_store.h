// The recipe store: every recipe data file (file code 0x20, numbers 0-99)
// back to back in the current recipe area of the data image, the look-ups
// into it, and the three block edits (rewrite, add, delete) the recipe jobs
// make.
//
// A recipe data file: the 14-byte data-file head, 8 bytes not interpreted,
// the title (length byte, text, one spare byte), the item count (at most
// 100) and the item records (name length L, name, data type, spare byte,
// byte count, device reference: 8 bytes, 7 on QV350, for the eight value
// types only), then the block count and the block records (number, name
// length, name, one big-endian value per item: 2 or 4 bytes by its type,
// none for any other type). Numbers are big-endian.
//
// An edit builds the new image of the whole area in the general work area,
// writes the edited file beside its data file, syncs it and renames it over
// the old one, and only then makes the image current. The files are outside
// input: every walk is bounded by the file's length and the area's end, and
// a file that breaks either is answered with RECIPE_ERR_FILE.
//
// Main-loop thread only.
#pragma once

#include <cstdint>

#include "kernel/model.h"
#include "kernel/types.h"
#include "recipe/recipe_data.h"

// Answer codes of the store and the recipe jobs (word 3 of the control device).
inline constexpr int RECIPE_OK = 0;
inline constexpr int RECIPE_ERR_NO_FILE = 1;   // file number out of range or no such file
inline constexpr int RECIPE_ERR_NO_BLOCK = 2;  // block number out of range or no such block
inline constexpr int RECIPE_ERR_NO_ROOM = 3;   // no room for the block or the file
inline constexpr int RECIPE_ERR_FILE = 9;      // file not written, or malformed

inline constexpr int RECIPE_FILE_NUM = 100;   // file numbers 0-99
inline constexpr int RECIPE_BLOCK_NUM = 100;  // block numbers 0-99
// Total of all recipe data files.
inline constexpr uint32_t RECIPE_USAGE_MAX = PANEL_MODEL == MODEL_QV350 ? 0x10000 : 0x20000;
// The largest image a block edit rebuilds (the work area), and the limit an
// addition keeps the bytes in use below.
inline constexpr uint32_t RECIPE_WORK_MAX = 0x10000;
inline constexpr uint32_t RECIPE_ADD_LIMIT = 65535;
// Bytes of an item's device reference in the file.
inline constexpr uint32_t RECIPE_ITEM_DEVICE_BYTES = PANEL_MODEL == MODEL_QV350 ? 7 : 8;

// Value bytes of a data type in a block (2, 4, or 0 for other types).
int get_recipe_value_width(uint8_t data_type);

// Bytes in use in the current area.
uint32_t get_recipe_area_used();
// Mode 0: address of the first value of block `block` of the file at `file`;
// mode 1: address of the block record, its length in *size, and null when
// the file has exactly one block. Null when the block is absent or the file
// malformed.
BYTE* get_recipe_block_address(BYTE* file, int block, int mode, uint32_t* size);
// 1 when the area is empty or the file is absent, 0 when the file exists and
// block is -1 or found (mode as above), 2 when the block is not found, 9
// when the file (or a file before it in the area) is malformed.
int check_exist_recipe_file(int file, int block, int mode);
// Fills the table with the file's items and the block's values (0 where the
// block is absent); the item count, 0 when the file is absent or malformed.
int get_recipe_table(int file, int block, RECIPE_TABLE* table);
// Stores the table's values as that block (rewrite or add in block-number
// order) and commits: 0, 1 no file, 3 no room, 9 file error or malformed.
// On a failure the current area and the data file stay as they were.
int set_recipe_table(int file, int block, const RECIPE_TABLE* table, int count);
// Removes the block (not the file's only one) and commits: 0, 2, 3, 9.
int delete_recipe_file(int file, int block);
// Commit: the work area's image becomes the current area. 0.
int copy_new_recipe_data();
// Erases the work area. 0.
int erase_recipe_work_data();

// For tests of power cuts: called while a data file is replaced, with 1 once
// the new file is written and synced beside the old one, 2 once it was
// renamed over it. Null in the panel.
using RECIPE_WRITE_HOOK = void (*)(int stage);
extern RECIPE_WRITE_HOOK recipe_write_hook;
