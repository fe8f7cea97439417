// Per-kind address tables of the variable area.
#pragma once

#include "kernel/types.h"

STATUS init_screen_data();
STATUS init_sound_data();
STATUS init_flow_data();
STATUS init_variable_file_data();
STATUS init_sound_info();

// Data-image address of a stored screen, null when the screen is not stored.
BYTE* get_screen_address(WORD number);
