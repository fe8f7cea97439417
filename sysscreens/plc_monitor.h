// PLC monitor state other subsystems read.
#pragma once

#include "kernel/types.h"

// The monitor screen being moved to; 0xFFFF none.
extern WORD plc_moni_next_scr;
