// Data display and input parts (part code 33): the decoded record and its
// decoder. Main-loop thread only (the screen compiler).
#pragma once

#include <cstdint>

#include "compiler/analysis_screendata.h"
#include "compiler/common_analysis.h"

// The longest text of a data part, its texts of the value field and of a
// counted text, and the 32-character form that has its own value buffer.
inline constexpr int DATA_DIGITS_MAX = 32;
inline constexpr int DATA_TEXT_BYTES_MAX = 22;
inline constexpr int DATA_COUNTED_TEXT_MAX = 20;
inline constexpr int DATA_PASS32_TEXT = 32;
inline constexpr int DATA_PART_NAME_MAX = 128;

// A 16- or 32-bit setting; 16-bit values fill the low half.
typedef union _DATA_SIZE {
    uint16_t value16;
    uint32_t value32;
} DATA_SIZE;

typedef struct _ATTRIBUTE_CHECKINPUT {
    uint8_t byte_value;  // 2: 16-bit bounds, else 32-bit
    DATA_SIZE maxvalue;
    DATA_SIZE minvalue;
} ATTRIBUTE_CHECKINPUT;

typedef struct _ATTRIBUTE_TRIGGEROUTPUT {
    PLC_DEVICE device_plc;
    uint8_t on_time;  // 100 ms units
} ATTRIBUTE_TRIGGEROUTPUT;

typedef struct _ATTRIBUTE_INPUTDATA {
    uint8_t attribute_setting;  // bit 0 input, 2 range check, 3 trigger, 6 touch start, 7 condition start
    COMMON_CONDITION common_condition;
    uint8_t condition_output;   // high nibble keyboard number, bit 2 masked text
    uint8_t securitylevel;
    ATTRIBUTE_CHECKINPUT attribute_checkinput;
    ATTRIBUTE_TRIGGEROUTPUT attribute_triggeroutput;
} ATTRIBUTE_INPUTDATA;

typedef struct _DATA_FORMAT {
    uint8_t code_data;
    uint8_t scaling;  // bit 0 scaling on
    DATA_SIZE maxinput;
    DATA_SIZE mininput;
    DATA_SIZE maxdisplay;
    DATA_SIZE mindisplay;
    uint8_t data_minus;
} DATA_FORMAT;

// The decoded data part.
typedef struct _CUSTOM_DATA {
    const uchar* Address_Dataparts;  // the part record, as decoded
    uint8_t bank_index_Dataparts;
    uint32_t byte_part;
    uint8_t byte_partname;
    uint8_t name_part[DATA_PART_NAME_MAX];
    uint8_t display_beams;
    ATTRIBUTE_INPUTDATA attribute_inputdata;
    uint8_t font;
    uint8_t size;
    uint16_t width;
    uint16_t height;
    uint8_t font_name_size;
    char font_name[FONT_NAME_MAX];
    uint8_t attribute_decimal_point;  // bit 7 point shown, bits 0-6 decimals
    uint8_t style_display;            // bit 7 zero suppression
    DATA_FORMAT data_format;
    PLC_DEVICE device_plc;            // the value device (index number 0)
    uint8_t byte_device;              // bytes read for the value
    uint8_t rank_datareference;
    RGB color_numericalvalue;
    uint8_t backcolor;
    RGB color_backcolor;
    COMMON_REVERSAL_NORMAL reversal_normal;
    COMMON_REVERSAL_CONDITION reversal_condition;
    SECURITY_INFO security_info;
    uint8_t framedisplay;
    RGB color_frame;
    uint8_t kind_line;
    RECT coordinates_mapping;         // only the reference point is filled
    uint8_t shownoshow;
    uint8_t is_index;
    PLC_DEVICE index_refdev_plc;
    uint8_t index_refdev_type;        // byte count of the index value
    int16_t index_serial_no;          // read table, -1 none, -2 internal device
    int16_t index_config_no;          // index-table row, -1 none
    COMMON_CONDITION show_condition;
    // The record's counts do not fit the part's fixed buffers: the part is
    // left out (no entries).
    uint8_t refused;
} CUSTOM_DATA;

// Decodes the record at format into stdata; rddb_no is the read-table
// number an indexed PLC device of the part gets. length->partdata receives
// the bytes consumed (the record's stated length). 0.
int Analysis_data(uchar* format, LEN_ANALYSIS* length, CUSTOM_DATA* stdata, int16_t rddb_no);
// Bytes read for the value of format code `code` with `digits` digits.
int get_data_byte_device(uint8_t code, uint8_t digits);

// ---- data parts of the security screens ------------------------------------------------
// On the login screens (0xE400-0xE40F) and the change-password screens
// (0xE200, 0xE201, 0xE300-0xE30F) a data part's format code names its
// security field: '0' user number, '1' new password, '2' current password,
// '3' login password, '4' level, '5' confirmation. Its value device becomes
// the system-menu word of that field and the operator security is told the
// password lengths.
inline constexpr uint8_t SECURITY_FIELD_USER = '0';
inline constexpr uint8_t SECURITY_FIELD_NEW = '1';
inline constexpr uint8_t SECURITY_FIELD_CURRENT = '2';
inline constexpr uint8_t SECURITY_FIELD_LOGIN = '3';
inline constexpr uint8_t SECURITY_FIELD_LEVEL = '4';
inline constexpr uint8_t SECURITY_FIELD_CONFIRM = '5';
// Rewrites the decoded part by its format code and takes its value device
// from format + *cnt (the cursor moves past it): 0, or -1 for a code that
// names no security field (nothing read, nothing changed).
int change_data_for_security(const uchar* format, CUSTOM_DATA* stdata, DWORD* cnt);
// Stores code_data, reads the device reference at format + *cnt, gives it
// dev_type and dev_addr and registers it for reading with dev_byte bytes. 0.
int set_security_plc_device(const uchar* format, CUSTOM_DATA* stdata, uint8_t dev_byte, uint8_t dev_type,
                            uint32_t dev_addr, uint8_t code_data, DWORD* cnt);
