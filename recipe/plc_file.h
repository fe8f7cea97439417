// Recipes and PLC files.
#pragma once

#include "kernel/types.h"

STATUS init_plc_file_screen();
STATUS init_recipe_data();
int check_plcfile_start();

// The PLC-file screen time-out; -1 when none runs.
int check_plc_file_timer();
