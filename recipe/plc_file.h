// Recipes and PLC files.
#pragma once

#include "kernel/types.h"

STATUS init_plc_file_screen();
STATUS init_recipe_data();
int check_plcfile_start();
