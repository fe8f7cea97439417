// PLACEHOLDERS of the recipe subsystem, removed when the real code lands.
// They do nothing and report failure; nothing here is the feature.
#include "store/data_store_links.h"

// PLACEHOLDER: no recipe store yet.
int erase_recipe_data() { return -1; }
WORD is_exist_recipe_data() { return 0; }
int write_recipe_data(const BYTE*, uint32_t, BYTE) { return 1; }
void init_recipe_data() {}
BYTE* get_recipe_file_address(WORD) { return nullptr; }
