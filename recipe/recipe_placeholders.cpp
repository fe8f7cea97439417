// PLACEHOLDERS: stand-ins for recipe services that are not built yet. They
// do nothing visible and report failure; each is removed when the real
// service lands.
#include "recipe/recipe_placeholders.h"

int erase_recipe_data(void) { return -1; }
WORD is_exist_recipe_data(void) { return 0; }
int write_recipe_data(const BYTE* /*bytes*/, uint32_t /*count*/, BYTE /*flags*/) { return 1; }
void init_recipe_data(void) {}
BYTE* get_recipe_file_address(WORD /*number*/) { return nullptr; }
