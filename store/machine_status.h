// Machine status step of every main-loop pass.
#pragma once

#include "kernel/types.h"

STATUS init_machine_status();
int watch_machine_status();
// The system time record changed since the last call.
BOOL is_changed_systime();
