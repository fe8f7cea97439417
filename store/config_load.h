// Loading and refreshing the machine configuration.
#pragma once

#include "kernel/types.h"

STATUS init_machine_config();
// Decodes the stored configuration (or sets the defaults); nonzero on failure.
int load_machine_config();
int load_machine_info();
int load_touch_lcd_param();

// Writes the record back into the stored configuration file.
STATUS rewrite_machine_config();
// Rebuilds the record from the stored file.
STATUS refresh_machine_config(BOOL is_write_userset);
// The stored configuration file and its fixed area.
int write_machine_config(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_machine_config();
BOOL is_exist_machine_config();
BOOL is_default_machine_config();
void change_machine_config_bank();
