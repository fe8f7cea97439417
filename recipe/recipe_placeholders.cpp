// PLACEHOLDERS of recipe and PLC-file services; they do nothing and go away
// when the real code lands.
#include "recipe/plc_file.h"

STATUS init_plc_file_screen() { return OK; }
STATUS init_recipe_data() { return OK; }
int check_plcfile_start() { return 0; }

int check_plc_file_timer() { return -1; }
