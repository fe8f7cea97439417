// Data display and input parts (part code 33): the decoded record and its
// decoder.
#pragma once

#include <cstdint>

#include "compiler/analysis_screendata.h"
#include "compiler/common_analysis.h"

// The decoded data part. What the screen compiler reads of it: where its
// record lies and its security levels; the value device, format, input
// settings and conditions are filled by the data-part decoder.
typedef struct _CUSTOM_DATA {
    const uchar* Address_Dataparts;  // the part record, as decoded
    uint8_t bank_index_Dataparts;
    uint32_t byte_part;
    SECURITY_INFO security_info;
} CUSTOM_DATA;

// Decodes the record at format into stdata; rddb_no is the read-table
// number an indexed PLC device of the part gets. length->partdata receives
// the bytes consumed. 0.
int Analysis_data(uchar* format, LEN_ANALYSIS* length, CUSTOM_DATA* stdata, int16_t rddb_no);
