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

// The information block of the stored flowing-display file (behind its
// information records and bitmap section): up to 200 bytes in a shared
// buffer (zero behind a block that ends with the file), its offset in
// *read_pos; null when the file is missing or cannot be read. The file is
// opened read-only. Main loop only; the next call overwrites the buffer.
BYTE* SearchFlowingFileInfo(uint32_t* read_pos);
