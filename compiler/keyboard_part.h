// Keyboard parts (part code 48): the decoder of the record and the
// entries of each key (group change, keyboard area, touch, key action,
// drawing, and the touch entries of reversal and key sound). The keys are
// switch records decoded by the switch decoder. Main-loop thread only
// (screen compile).
#pragma once

#include <cstdint>

#include "compiler/analysis_screendata.h"
#include "compiler/common_analysis.h"
#include "compiler/custom_switch.h"
#include "compiler/self_built_parts.h"
#include "graphics/graphics_types.h"

typedef struct _GROUP_ATTRIBUTE {
    uint32_t byte_group;
    uint8_t number_of_keyboard;
    CUSTOM_SWITCH key_attribute;  // the key being compiled
} GROUP_ATTRIBUTE;

// The decoded keyboard record.
typedef struct _KEYBOARD {
    uint32_t byte_part;
    uint16_t no_part;
    uint8_t byte_partname;
    uint8_t keyboard_onoff;  // 1 always shown, 0 shown for input only
    uint8_t number_of_key_vertical;
    uint8_t number_of_key_horizontal;
    uint8_t design_key;
    RGB color_character;
    RGB color_key;
    COMMON_REVERSAL_NORMAL reversal_normal;
    COMMON_REVERSAL_CONDITION reversal_condition;
    SECURITY_INFO security_info;
    POINTSIZE pointsize;
    uint8_t number_of_group;
    GROUP_ATTRIBUTE group_attribute;
} KEYBOARD;

// Appends the entries of the key in stdata->group_attribute.key_attribute;
// work_sw receives the key moved into the keyboard. 0.
int Make_Scantable_Kybd(KEYBOARD* stdata, BASESCREEN* basescreen, uint8_t no_group, uint16_t no_keyboard,
                        PARTBITADDRESS* bitaddress, CUSTOM_SWITCH* work_sw);
// One entry each; the address appended, null when the table is full.
uchar* Make_Scantable_Keyboard_Groupchange(uint16_t no_part, uint8_t no_group);
uchar* Make_Scantable_key_set_rect(const KEYBOARD* stdata);
uchar* Make_Scantable_Keyboard_Exec(const KEYBOARD* stdata, uint8_t no_group, uint16_t no_keyboard);
