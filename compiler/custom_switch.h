// Switch parts (part codes 34 and 51-53, and the switches of easy parts 97
// and 98): the decoded record and the decoder and builder the screen
// compiler calls for it.
#pragma once

#include <cstdint>

#include "compiler/analysis_screendata.h"
#include "compiler/common_analysis.h"
#include "compiler/custom_lamp_message.h"

// The decoded switch. What the screen compiler reads of it: its variants
// (for the part-bitmap counter of a switch left out) and its security
// levels; the actions, touch area, conditions and display data are filled
// by the switch decoder.
typedef struct _CUSTOM_SWITCH {
    uint8_t no_classfication;  // part code
    uint32_t byte_part;
    uint8_t byte_partname;
    uint8_t replace_mode;
    REPLACE_CONDITION replace_condition;
    SECURITY_INFO security_info;
} CUSTOM_SWITCH;

// Decodes the record at format into stdata; the bytes consumed go to
// length->custom_switch. 0.
int Analysis_custom_switch(uchar* format, LEN_ANALYSIS* length, CUSTOM_SWITCH* stdata);
// Appends the switch's entries and advances counter_analysis_part past its
// bitmaps. 0.
int Make_Scantable_Switch(CUSTOM_SWITCH* stdata, BASESCREEN* basescreen, PARTBITADDRESS* bitaddress);
