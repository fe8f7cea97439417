// Scan entries of a data part (value watcher, index reads, reversal,
// drawing, input), built while a screen is compiled.
#pragma once

#include <cstdint>

#include "compiler/analysis_data.h"

// Index-referenced data parts of the current screen, counted while it is
// compiled.
extern int16_t No_Datapart_UseIndexRef;

// Appends all entries of one data part; stdata_for_key is, on a keyboard
// screen opened for a data entry, the last data part of that screen, else a
// scratch record that is not read. 0.
int Make_Scantable_Data_Main(CUSTOM_DATA* stdata, CUSTOM_DATA* stdata_for_key, BASESCREEN* basescreen);
