// PLC monitor state other subsystems read.
#pragma once

#include "kernel/types.h"

// The monitor screen being moved to; 0xFFFF none.
extern WORD plc_moni_next_scr;
// The PLC monitor has a telegram for the PLC waiting to go through the
// tool link's pass-through.
BOOL is_req_moni_den_send();
