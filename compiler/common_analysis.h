// Building blocks shared by every part record, global data file and the
// configuration: device references, conditions, reverse settings, display
// data and font settings, decoded from the big-endian screen data into
// their in-memory records; and the registration of a decoded device for
// reading.
//
// Every decoder takes the record (`format`) and a byte cursor (`cnt_data`)
// into it, reads its block at format + *cnt_data and advances the cursor by
// exactly the bytes it consumed. Reads are bounded by the analysis bound
// (compiler/analysis_reader.h): a block that would pass the end of its file
// leaves the cursor where the block began, reads nothing further and marks
// the bound overrun, which the caller's compile turns into a failure.
// Main-loop thread only.
#pragma once

#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/compare_condition.h"

// Bytes of a device reference in the screen data: 8 (QV310, QV320) or 7
// (QV350), the same as the in-memory PLC_DEVICE.
inline constexpr uint32_t SCREEN_DEVREF_BYTES = sizeof(PLC_DEVICE);

// The device a condition tests, with the bit inside a word device for the
// ON and OFF kinds.
typedef struct _DEVICE_ORIGIN_COMPARE {
    PLC_DEVICE dev_plc;
    uint8_t no_bit;
} DEVICE_ORIGIN_COMPARE;

// The ON and OFF kinds on a word device (access size bits 0x20) test one
// bit of it: its number no_bit follows the device in the record, below 16,
// or below 32 when the condition takes 32-bit values (code bit 7). A
// condition naming a bit past that is refused (the part, row or area that
// holds it is left out, compiler/analysis_reader.h).
inline bool is_word_bit_condition(const PLC_DEVICE& dev) {
    return (dev.dev_type & DEVTYPE_SIZE_MASK) == DEVTYPE_SIZE_WORD;
}
inline int get_word_bit_condition_bits(uint8_t code_compare) { return (code_compare & COMPARE_32BIT) != 0 ? 32 : 16; }
// Checks a decoded bit number against the tested device's bits and refuses
// the record when it lies past them; false then.
bool check_word_bit_number(uint8_t code_compare, uint8_t no_bit);

// One compare operand: a device, or a constant with its value format.
typedef struct _DEVICE_POINT_COMPARE {
    PLC_DEVICE dev_plc;    // when the operand is a device
    uint8_t format;        // value format of a constant
    uint16_t value_word;   // 16-bit constant
    uint32_t value_dword;  // 32-bit constant
} DEVICE_POINT_COMPARE;

// A decoded condition. code_compare: the compare kind (0-12) in the low
// nibble and the COMPARE_* flag bits of scan/compare_condition.h.
typedef struct _COMMON_CONDITION {
    uint8_t code_compare;
    DEVICE_ORIGIN_COMPARE device_origin_compare;  // the tested device
    DEVICE_POINT_COMPARE device_point_compare;    // first operand (kinds 2-15)
    DEVICE_POINT_COMPARE device_point_compare2;   // second operand (kinds 2, 9-15)
} COMMON_CONDITION;

// Reverse settings; the decoders fill only the codes and the condition, the
// colours are skipped in the data and stay as the caller's zeroed record
// left them.
typedef struct _COMMON_REVERSAL_NORMAL {
    uint8_t code;
    RGB color;
    RGB back_color;
} COMMON_REVERSAL_NORMAL;

typedef struct _COMMON_REVERSAL_CONDITION {
    uint8_t code;
    RGB color;
    RGB back_color;
    COMMON_CONDITION common_condition;
} COMMON_REVERSAL_CONDITION;

// Area of a part as the screen data gives it: left-bottom corner and size.
typedef struct _COORDINATES_SIZE {
    uint16_t Startx;
    uint16_t Starty;
    uint16_t Sizex;
    uint16_t Sizey;
} COORDINATES_SIZE;

typedef struct _SHOW_DATA_HEADER {
    uint8_t fix;
    COORDINATES_SIZE part_area;
} SHOW_DATA_HEADER;

// Display data of a part without variants, of an on/off part, and of a part
// whose variants follow a value (direct or digit).
typedef struct _COMMON_SHOW_DATA_REPLACE_NOT {
    SHOW_DATA_HEADER header;
    uint32_t bytes_of_data;
} COMMON_SHOW_DATA_REPLACE_NOT;

typedef struct _COMMON_SHOW_DATA_REPLACE_ONOFF {
    SHOW_DATA_HEADER header;
    uint32_t bytes_of_ondata;
    uint32_t bytes_of_offdata;
} COMMON_SHOW_DATA_REPLACE_ONOFF;

typedef struct _COMMON_SHOW_DATA_REPLACE_DIRECT_DIGIT {
    SHOW_DATA_HEADER header;
} COMMON_SHOW_DATA_REPLACE_DIRECT_DIGIT;

typedef union _DISPLAY_DATA {
    SHOW_DATA_HEADER header;
    COMMON_SHOW_DATA_REPLACE_NOT replace_not;
    COMMON_SHOW_DATA_REPLACE_ONOFF replace_onoff;
    COMMON_SHOW_DATA_REPLACE_DIRECT_DIGIT replace_direct_digit;
} DISPLAY_DATA;

// Security levels of a part (each part record carries them).
typedef struct _SECURITY_INFO {
    uint8_t level_security_display;  // lowest operator level that sees the part
    uint8_t level_security_operate;  // lowest operator level that may operate it
    uint8_t denied_action;
    uint8_t login_num;
} SECURITY_INFO;

// Font kinds with a character cell and, for 0x41, a font name.
inline constexpr uint8_t FONT_KIND_TRUETYPE = 0x40;
inline constexpr uint8_t FONT_KIND_TRUETYPE_NAMED = 0x41;
inline constexpr int FONT_NAME_MAX = 128;

// ---- device references -------------------------------------------------------------

// While a menu screen is compiled the panel-internal device types of the
// system menu take their menu form (0xA2 -> 0xAE, 0xA6 -> 0xAF, 0x82 -> 0x8E).
void change_menu_device(PLC_DEVICE* dev);
// On the PLC-monitor screens a PLC device is taken to the selected target
// PLC's driver slot and station.
void replace_monitor_target(PLC_DEVICE* dev);

// Each reads one device reference at format + *cnt_data into dev and
// advances the cursor by its length, applies the menu remap, then registers
// the device for reading or only fixes its unit number. The result is that
// of the registration (set_plc_device_), 0 when nothing was registered, -1
// when the reference passes the end of the file.
//   dtoDEV: Set_Device 1 registers Byte_Device bytes for this screen.
//   dtoDEV_for_global: the same, watched (read on every screen).
//   dtoDEV_for_logging_SET: always registered, watched, for a logging area.
//   dtoDEV_for_logging_NOSET: only fixes the unit number.
//   dtoDEV_for_device_logging: Set_Device 1 hands the device to data logging.
STATUS dtoDEV(const uchar* format, PLC_DEVICE* dev, DWORD* cnt_data, int Byte_Device, uint8_t Data_Format,
              int Set_Device);
STATUS dtoDEV_for_global(const uchar* format, PLC_DEVICE* dev, DWORD* cnt_data, int Byte_Device,
                         uint8_t Data_Format, int Set_Device);
STATUS dtoDEV_for_logging_SET(const uchar* format, PLC_DEVICE* dev, DWORD* cnt_data, int Byte_Device,
                              uint8_t Data_Format, uint8_t area_index);
STATUS dtoDEV_for_logging_NOSET(const uchar* format, PLC_DEVICE* dev, DWORD* cnt_data, int Byte_Device);
STATUS dtoDEV_for_device_logging(const uchar* format, PLC_DEVICE* dev, DWORD* cnt_data, int Byte_Device,
                                 uint8_t Data_Format, int Set_Device);
// Devices already decoded: the remap and the registration of dtoDEV
// (dtoDEV_for_cnf always registers); dtoDEV_for_indx registers into index
// read table Rddb_No, or as dtoDEV when Rddb_No is -1.
STATUS dtoDEV_for_cnf(PLC_DEVICE* dev, int Byte_Device, uint8_t Data_Format);
STATUS dtoDEV_for_indx(PLC_DEVICE* dev, int Byte_Device, uint8_t Data_Format, int16_t Rddb_No, int Set_Device);

// ---- blocks ---------------------------------------------------------------------------

// A condition; its devices are registered watched when is_global is 1 (a
// global data file), else for this screen. Returns the result of the last
// registration, -1 when the block passes the end of the file.
STATUS Common_Analysis_Condition_(const uchar* format, int is_global, DWORD* cnt_data, COMMON_CONDITION* stdata);
STATUS Common_Analysis_Reversal_Normal(const uchar* format, DWORD* cnt_data, COMMON_REVERSAL_NORMAL* stdata);
STATUS Common_Analysis_Reversal_Condition(const uchar* format, DWORD* cnt_data, COMMON_REVERSAL_CONDITION* stdata);
STATUS Common_Analysis_Display_Replace_Or_Not(const uchar* format, DWORD* cnt_data,
                                              COMMON_SHOW_DATA_REPLACE_NOT* stdata);
STATUS Common_Analysis_Display_OnOff(const uchar* format, DWORD* cnt_data, COMMON_SHOW_DATA_REPLACE_ONOFF* stdata);
STATUS Common_Analysis_Display_Direct_Or_Digit(const uchar* format, DWORD* cnt_data,
                                               COMMON_SHOW_DATA_REPLACE_DIRECT_DIGIT* stdata,
                                               uint16_t number_of_replace);
// A font setting: kind, size code, cell width and height, and for kind
// 0x41 the name (at most FONT_NAME_MAX characters kept in a zeroed
// font_name; the cursor still steps over the whole name).
STATUS Common_Analysis_Font(const uchar* format, DWORD* cnt_data, uint8_t* font, uint8_t* size, uint16_t* width,
                            uint16_t* height, uint8_t* font_name_size, char* font_name);
