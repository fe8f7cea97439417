// Loading and refreshing the machine configuration.
#pragma once

#include "kernel/types.h"

STATUS init_machine_config();
// Decodes the stored configuration (or sets the defaults); nonzero on failure.
int load_machine_config();
int load_machine_info();
int load_touch_lcd_param();
