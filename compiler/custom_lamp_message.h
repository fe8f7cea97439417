// Lamp and message parts (part code 32): the decoded record, the decoder
// and builders the screen compiler calls for it, and the attribute-change
// state the screen change asks about.
//
// A lamp or message shows one of up to 256 variants chosen by its replace
// device (compiler/custom_parts.h), or one fixed picture; it may have a
// show condition, a normal and a conditional reversal, and (attribute
// change) one whole attribute block per variant, of which only the block
// of the variant its device selects is compiled. Main-loop thread only.
#pragma once

#include <cstdint>

#include "compiler/analysis_screendata.h"
#include "compiler/common_analysis.h"
#include "scan/scan_common.h"
#include "scan/scan_custom_parts.h"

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
    // Set by the decoder for a part the builder must leave out: more
    // variants than a drawing entry holds, or a custom-part index past
    // the last one remembered. The record is consumed all the same.
    uint8_t refused;
} CUSTOM_LAMP_MESSAGE;

// Set while the screen being compiled holds an attribute-change part.
extern uint8_t Flag_Attrchange;
// The variant compiled for the current attribute-change part.
extern uint16_t No_AttributeChange;

// Decodes the record at format into stdata; the bytes consumed go to
// length->custom_lamp_message. 0.
int Analysis_custom_lamp_message(uchar* format, LEN_ANALYSIS* length, CUSTOM_LAMP_MESSAGE* stdata);
// Decodes one attribute block at format + StockAddress into stdata;
// returns the bytes consumed (as far as it got when the block passes the
// end of the file, which marks the analysis bound overrun).
DWORD Analysis_lamp_main(const uchar* format, CUSTOM_LAMP_MESSAGE* stdata, DWORD StockAddress);
// Appends the part's entries and advances counter_analysis_part past its
// bitmaps. 0 (also when the table fills; the screen change sees it full).
int Make_Scantable_Custom_Display(CUSTOM_LAMP_MESSAGE* stdata, BASESCREEN* basescreen,
                                  PARTBITADDRESS* bitaddress);
// The entries of a part whose variant follows its device. 0.
int Make_Scantable_Lamp_Message(CUSTOM_LAMP_MESSAGE* stdata, BASESCREEN* basescreen, PARTBITADDRESS* bitaddress);
// Appends a GETVALUE_ATTRCHANGE. 0, or -1 when the table is full.
int Make_Scantable_Getvalue_Attrchange(uint8_t Type_Replace, uint16_t Number_Of_Replace,
                                       const REFERENCE_DEVICE* device, uint8_t Digit_Position,
                                       uint16_t replace_index, uint16_t part_index);
// The picture of part-bitmap directory row c as a drawing entry holds it
// (no bitmap for a row without language or beyond the directory).
INF_BIT_DATA make_inf_bit_data(int c, const BASESCREEN* basescreen, const PARTBITADDRESS* bitaddress);
// The part area of a record in canvas coordinates: turned in portrait,
// then moved by the canvas margin.
RECT get_part_canvas_rect(const COORDINATES_SIZE* area);
