// Clock (part code 39) and bar graph (part code 37) parts: the decoded
// records and the decoders and builders the screen compiler calls.
#pragma once

#include <cstdint>

#include "compiler/analysis_screendata.h"
#include "compiler/common_analysis.h"

// What the screen compiler reads of the decoded records: the part's
// security levels; the rest is filled by their decoders.
typedef struct _CUSTOM_CLOCK {
    uint32_t byte_part;
    SECURITY_INFO security_info;
} CUSTOM_CLOCK;

typedef struct _CUSTOM_BARGRAPH {
    uint32_t byte_part;
    SECURITY_INFO security_info;
} CUSTOM_BARGRAPH;

// Decode the record at format; the bytes read (5 and the body) go to
// length->custom_clock or length->custom_bargraph. 0.
int Analysis_clock(uchar* format, LEN_ANALYSIS* length, CUSTOM_CLOCK* stdata);
int Analysis_circle_bargraph(uchar* format, LEN_ANALYSIS* length, CUSTOM_BARGRAPH* stdata);
// Append the part's entries. 0.
int Make_Scantable_Clock(CUSTOM_CLOCK* stdata);
int Make_Scantable_Bargraph(CUSTOM_BARGRAPH* stdata, BASESCREEN* basescreen);
