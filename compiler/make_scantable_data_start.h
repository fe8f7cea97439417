// The entries that start the entry of a data part: by its start bit and
// by a touch on its text box. They run before the part's display entries
// and stay as they are during an entry. Main-loop thread only.
#pragma once

#include <cstdint>

#include "compiler/analysis_data.h"
#include "graphics/graphics_types.h"
#include "kernel/types.h"

// Byte_Device of the start condition's device in the entries that read
// and reset it: 0 for a bit device, the bit's reference (scan/word_bit.h)
// for a bit of a word device.
uint8_t get_start_condition_width(const COMMON_CONDITION& c);
// DATA_INPUTCONDITION_COM of part no_datapart (the start bit of the part's
// input condition); divided: the value telegram is divided, which moves a
// read-table number one up. The entry, or null when the table is full.
uchar* Make_Scantable_Data_InputStarting_Com(const CUSTOM_DATA* stdata, uint16_t no_datapart, BOOL divided);
// DATA_INPUTCONDITION_PUSHDOWN over the text box rect.
uchar* Make_Scantable_Data_InputStarting_Pushdown(const CUSTOM_DATA* stdata, const RECT* rect, uint16_t no_datapart,
                                                  BOOL divided);
