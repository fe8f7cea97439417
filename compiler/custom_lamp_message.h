// Lamp and message parts (part code 32): the decoded record and the
// decoder and builder the screen compiler calls for it.
#pragma once

#include <cstdint>

#include "compiler/analysis_screendata.h"
#include "compiler/common_analysis.h"

// How a lamp, message or switch chooses among its variants: the selector
// device, the value a bit selector compares with, the variant count (2 for
// on/off, 0 without variants) and the digit of a digit selector.
typedef struct _REPLACE_CONDITION {
    PLC_DEVICE device_plc;
    uint8_t val_device;
    uint16_t number_of_replace;
    uint8_t digit;
} REPLACE_CONDITION;

typedef struct _CUSTOM_LAMP_MESSAGE {
    uint32_t byte_part;
    uint8_t byte_partname;
    uint8_t replace_mode;
    REPLACE_CONDITION replace_condition;
    uint8_t shownoshow;
    COMMON_CONDITION common_condition;
    COMMON_REVERSAL_NORMAL reversal_normal;
    COMMON_REVERSAL_CONDITION reversal_condition;
    SECURITY_INFO security_info;
    DISPLAY_DATA display_data;
} CUSTOM_LAMP_MESSAGE;

// Decodes the record at format into stdata; the bytes consumed go to
// length->custom_lamp_message. 0.
int Analysis_custom_lamp_message(uchar* format, LEN_ANALYSIS* length, CUSTOM_LAMP_MESSAGE* stdata);
// Appends the part's entries and advances counter_analysis_part past its
// bitmaps. 0.
int Make_Scantable_Custom_Display(CUSTOM_LAMP_MESSAGE* stdata, BASESCREEN* basescreen,
                                  PARTBITADDRESS* bitaddress);
