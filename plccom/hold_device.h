// PLC hold devices: held words mirrored in backup memory.
#pragma once

#include "kernel/types.h"

STATUS init_hold_device();
STATUS init_hold_device_value();
STATUS copy_hold_value();
