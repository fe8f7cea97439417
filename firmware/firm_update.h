// Firmware update.
#pragma once

#include "kernel/types.h"

// Start-up check of an interrupted update.
STATUS init_firmware_update();
// 2 when the hardware version says the second board variant, else 0.
int get_com_type();
