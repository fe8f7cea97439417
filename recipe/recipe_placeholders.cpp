// PLACEHOLDERS of recipe and PLC-file services; they do nothing and go away
// when the real code lands.
#include "recipe/plc_file.h"

STATUS init_plc_file_screen() { return OK; }
STATUS init_recipe_data() { return OK; }
int check_plcfile_start() { return 0; }
// The recipe store is not built: nothing is stored and no recipe is found.
int erase_recipe_data() { return -1; }
WORD is_exist_recipe_data() { return 0; }
int write_recipe_data(const BYTE*, uint32_t, BYTE) { return 1; }
BYTE* get_recipe_file_address(WORD) { return nullptr; }
