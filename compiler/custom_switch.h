// Switch parts (part codes 34 and 51-53, and the switches of easy parts 97
// and 98): the decoded record, its decoder and the builder of its scan
// entries (touch entries, condition chains, drawing entry and one action
// entry per action). The keyboard and write-device compilers reuse the
// touch, drawing and action builders. Main-loop thread only (screen
// compile).
#pragma once

#include <cstdint>

#include "compiler/analysis_screendata.h"
#include "compiler/common_analysis.h"
#include "compiler/custom_lamp_message.h"
#include "scan/scan_switch.h"

// One action of a switch; only the fields its code carries are written.
typedef struct _MODE_MOVEMENT {
    uint8_t mode_movement_code;
    PLC_DEVICE outputdevice_plc;     // the device written
    uint16_t value_word;             // the constant
    uint32_t value_dword;
    PLC_DEVICE originadddevice_plc;  // the device add and subtract start from
    PLC_DEVICE adddevice_plc;        // write-device rows only
    uint32_t no_image;               // three screen bytes, first highest
    uint8_t no_digit;
    uint8_t value_max;
    uint8_t value_min;
    uint8_t no_lang;
    uint8_t code_character;
    uint8_t no_group;
    uint16_t no_part_alarmlist;
    uint8_t security_screen_no;
    uint8_t logout_screenchange;
} MODE_MOVEMENT;

typedef struct _SWITCH_PERMISSION_TERM {
    uint8_t switch_permission;  // 0: no interlock
    COMMON_CONDITION common_condition;
} SWITCH_PERMISSION_TERM;

// Touch area as the record gives it (inclusive corners).
typedef struct _COORDINATES_REAL {
    uint16_t Startx;
    uint16_t Starty;
    uint16_t Endx;
    uint16_t Endy;
} COORDINATES_REAL;

typedef struct _ATTRIBUTE_TOUCHSW {
    uint8_t tocuhswitch_attribute;  // 0: the record keeps the area it held
    COORDINATES_REAL touchswitch;
} ATTRIBUTE_TOUCHSW;

typedef struct _ATTRIBUTE_REVERSAL {
    uint8_t reversalattribute;  // reversed while pressed
    RGB reversalcolor_character;
    RGB reversalcolor_back;
    COORDINATES_REAL reversalrange;
} ATTRIBUTE_REVERSAL;

// Longest part name kept.
inline constexpr int SWITCH_NAME_MAX = 128;

// The decoded switch. One record serves every switch of a screen: it is
// zero when the compile begins, and a field a record does not carry keeps
// what the switch before left (the touch area in particular).
typedef struct _CUSTOM_SWITCH {
    uint8_t no_classfication;  // part code
    uint32_t byte_part;
    uint8_t byte_partname;
    uint8_t name_part[SWITCH_NAME_MAX];
    uint8_t replace_mode;
    REPLACE_CONDITION replace_condition;
    uint8_t main_modemovement;   // 0xCC several actions, 0xFF none, else the one code
    uint8_t num_multi_function;  // 1-32
    MODE_MOVEMENT mode_movement[SWITCH_ACTION_MAX];
    SWITCH_PERMISSION_TERM switch_permission_term;
    ATTRIBUTE_TOUCHSW attribute_touchsw;
    uint8_t shownoshow;
    COMMON_CONDITION show_condition;
    ATTRIBUTE_REVERSAL attribute_reversal;
    uint8_t swsound;
    COMMON_REVERSAL_NORMAL reversal_normal;
    COMMON_REVERSAL_CONDITION reversal_condition;
    SECURITY_INFO security_info;
    DISPLAY_DATA display_data;
    // Set for a record the builder must leave out (more than 32 actions,
    // an undecodable display block, a custom-part index past the last);
    // the record is consumed all the same.
    uint8_t refused;
} CUSTOM_SWITCH;

// Decodes the record at format into stdata; the bytes consumed go to
// length->custom_switch. 0.
int Analysis_custom_switch(uchar* format, LEN_ANALYSIS* length, CUSTOM_SWITCH* stdata);
// One body at format + stock; its length in bytes.
DWORD Analysis_switch_main(const uchar* format, CUSTOM_SWITCH* stdata, DWORD stock);
// The action record at format + *cnt into slot i; its length in bytes.
DWORD Analysis_mode_movement(const uchar* format, DWORD* cnt, int i, CUSTOM_SWITCH* stdata);
// Length of the lamp block of parts 52 and 53 at format + cnt for count
// pictures.
DWORD Analysis_lamp_switch(const uchar* format, DWORD cnt, uint32_t count);

// Appends the switch's entries and advances counter_analysis_part past its
// bitmaps. 0 (also when the table fills; the screen change sees it full).
int Make_Scantable_Switch(CUSTOM_SWITCH* stdata, BASESCREEN* basescreen, PARTBITADDRESS* bitaddress);
// One touch entry: onoff 1 touch-on, 0 touch-off; slot i; next_com 1 for an
// entry that starts actions. Returns its address, null when the table is full.
uchar* Make_Scantable_Switch_Touchonoff_(int onoff, const CUSTOM_SWITCH* stdata, uint8_t type_switch,
                                         uint8_t next_com, int i);
// The drawing entry: kybdtype 1 a screen switch (built active), else a key.
// Its address, null when the switch lies outside the canvas or the table
// is full.
uchar* Make_Scantable_Switch_Draw(BASESCREEN* basescreen, const CUSTOM_SWITCH* stdata, int kybdtype,
                                  PARTBITADDRESS* bitaddress);
// The drawing rectangle of the switch in canvas coordinates.
RECT get_switch_draw_rect(const CUSTOM_SWITCH* stdata);
// The action entry of one action (wherecall 1 a switch, 0 a write-device
// row); its address, null when the table is full.
uchar* Make_Scantable_Switch_ComOn(const MODE_MOVEMENT* mode_movement, uint8_t byte_partname,
                                   const uint8_t* name_part, int wherecall);
// The release entry of a momentary action.
uchar* Make_Scantable_Switch_ComOff(const MODE_MOVEMENT* mode_movement, int wherecall);
// A one-pixel screen colour as the canvas holds it.
FBMEM RGB_to_FBMEM(const RGB& rgb);
