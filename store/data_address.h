// Per-kind address tables of the variable area.
#pragma once

#include "kernel/types.h"

STATUS init_screen_data();
STATUS init_sound_data();
STATUS init_flow_data();
STATUS init_variable_file_data();
STATUS init_sound_info();
