// The input entries of a data part that allows input, appended behind its
// display entries while a screen is compiled. Main-loop thread only.
#pragma once

#include <cstdint>

#include "compiler/analysis_data.h"
#include "graphics/graphics_types.h"
#include "scan/scan_datapart_display.h"
#include "scan/scan_datapart_input.h"

// Appends the input entries of stdata, whose text box is rect (mask,
// beams characters). The entries that carry the adjusted value device of
// an indexed part are collected at *inf_adr (advanced, *inf_adr_cnt
// counted, at most DATA_INDEX_LINK_MAX in all). 0.
int Make_Scantable_Kybd_Exe_DataInput(const CUSTOM_DATA* stdata, const RECT* rect, const MARGINMASK* mask,
                                      uint8_t beams, INF_ADDRESS_DATA** inf_adr, uint8_t* inf_adr_cnt);
// The accepted range by the format's width: 32-bit formats copy, S16
// sign-extends, the others zero-extend.
void set_input_range(uint8_t data_type, const ATTRIBUTE_CHECKINPUT* attr, INPUT_RANGE* range);
