// Recipe services the data store calls that are not built yet; their
// stand-in definitions are in recipe_placeholders.cpp.
#pragma once

#include <cstdint>

#include "kernel/types.h"

int erase_recipe_data(void);                // empties the recipe store; 0 or -1
WORD is_exist_recipe_data(void);            // nonzero when the recipe store holds data
// Stores one block of a recipe file: 0, 3 when the store is full, another
// nonzero value on any other failure.
int write_recipe_data(const BYTE* bytes, uint32_t count, BYTE flags);
void init_recipe_data(void);
BYTE* get_recipe_file_address(WORD number); // stored recipe file of a number (0-99), or null
