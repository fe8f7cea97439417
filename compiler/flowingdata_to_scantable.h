// Flowing-display compiler: registers the messages of the flowing-display
// file (file code 0x01) with the flowing-message widget and, at start-up,
// appends its two watch entries. Main-loop thread only.
#pragma once

#include "kernel/types.h"

// Compiles the flowing-display file at FlowingdataAddress; call_status 1
// also appends the watch entries and ends the watch segment, 0 only
// registers the messages again (after a language change). Clears
// machine_info.flow_lang_changing. 0.
int FlowingdataToScantable(BYTE* FlowingdataAddress, int call_status);
