// Write-device compiler: the rows of the write-device file (file code 0x0C)
// that apply to every screen go into the watch segment at start-up; the
// rows bound to a base screen go into the second global segment when that
// screen is loaded. Main-loop thread only.
#pragma once

#include "kernel/types.h"

// Compiles the write-device file at WritedeviceAddress for screen No_Screen
// (-1: the rows of every screen). wherecall 1 at start-up, 0 on a screen
// change; make_table 1 appends entries (ending the segment behind each
// row), 0 only decodes and registers the rows' devices. 0.
int WritedeviceToScantable(BYTE* WritedeviceAddress, int No_Screen, int wherecall, int make_table);
