// Recipes and PLC files.
#pragma once

#include "kernel/types.h"

STATUS init_plc_file_screen();
STATUS init_recipe_data();
int check_plcfile_start();

// The PLC-file screen time-out; -1 when none runs.
int check_plc_file_timer();
// The recipe store.
int erase_recipe_data();                    // deletes the recipe files and empties the store; 0 or -1
WORD is_exist_recipe_data();                // nonzero when the store holds data
// Stores one block of a recipe file: 0, 3 when the store is full, another
// nonzero value on any other failure.
int write_recipe_data(const BYTE* bytes, uint32_t count, BYTE flags);
BYTE* get_recipe_file_address(WORD number); // stored recipe file of a number (0-99), or null

// Screen to return to from the PLC-file windows (0xFFFF none).
extern uint16_t prev_screen_plc_file;
