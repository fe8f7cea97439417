// Data input: the entries the data-part compiler appends behind a data
// part that allows input. They draw the text being typed and its cursor,
// start the entry, take keys, escape, complete from the enter key or a
// second touch on the part, write the value and pulse the trigger.
// Entries are packed little-endian records; a device reference is one
// byte shorter in the QV350 build, so every field behind one moves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/touch.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_datapart_display.h"
#include "scan/scan_table.h"

inline constexpr uint16_t FUNC_DATA_INPUTCONDITION_PUSHDOWN = 0x05;
inline constexpr uint16_t FUNC_DATA_REPUSHDOWN_FOR_COM = 0x06;

inline constexpr uint16_t FUNC_DATA_REPUSHDOWN_FOR_TRIGGER = 0x07;
inline constexpr uint16_t FUNC_DATA_INPUTCONDITION_COM = 0x14;
inline constexpr uint16_t FUNC_DATA_DATAINPUT = 0x36;
inline constexpr uint16_t FUNC_DATA_ESCINPUT = 0x37;
inline constexpr uint16_t FUNC_DATA_ENTINPUT_FOR_COM = 0x38;
inline constexpr uint16_t FUNC_DATA_ENTINPUT_FOR_TRIGGER = 0x39;
inline constexpr uint16_t FUNC_DATA_INPUTEVENT = 0x3A;
inline constexpr uint16_t FUNC_DATA_DRAWINGTASK_INPUT = 0x8D;
inline constexpr uint16_t FUNC_DATA_COMTASK = 0x8E;
inline constexpr uint16_t FUNC_DATA_TRIGGERON = 0x8F;
inline constexpr uint16_t FUNC_DATA_COMTASK_ESC = 0x96;

// Input attribute bits (Attribute_Setting).
inline constexpr uint8_t DATA_INPUT_ON = 0x01;
inline constexpr uint8_t DATA_INPUT_RANGE_CHECK = 0x04;
inline constexpr uint8_t DATA_INPUT_TRIGGER = 0x08;
inline constexpr uint8_t DATA_INPUT_TOUCH_START = 0x40;
inline constexpr uint8_t DATA_INPUT_CONDITION_START = 0x80;

// The data part's record in the start entries (Address_Dataparts): a 32-bit
// field. It holds the record's image_link (scan/scan_common.h): the address
// on the 32-bit target, the offset from the data image's start on a 64-bit
// host, where an address does not fit; 0 none. The keyboard number is the
// low nibble of Partsno_Keyboard, the record's data-image bank its high
// nibble (bank_index_Dataparts stays 0).
inline constexpr uint8_t DATA_KEYBOARD_NUMBER_MASK = 0x0F;
inline constexpr int DATA_KEYBOARD_BANK_SHIFT = 4;

// Starts an entry when the start condition's bit reaches Value_Device.
typedef struct _DATA_INPUTCONDITION_COM {
    SCAN_HEADER Scan_Header;  // 30 (29), 0x88, 0, 0x14
    REFERENCE_DEVICE Reference_Device_Input;  // the condition's bit: byte count 0, or a bit of a word (scan/word_bit.h)
    uint8_t Value_Device;
    uint8_t Partsno_Keyboard;
    uint16_t Partsno_Data;
    uint32_t Address_Dataparts;
    uint8_t bank_index_Dataparts;
    int16_t Denbun_Table_No;
    uint8_t show_status;
    uint8_t Security_config[3];  // operate level, denied action, login number
} PACKED DATA_INPUTCONDITION_COM;
static_assert(sizeof(DATA_INPUTCONDITION_COM) == 22 + sizeof(PLC_DEVICE));
static_assert(offsetof(DATA_INPUTCONDITION_COM, show_status) == 18 + sizeof(PLC_DEVICE));

// Starts an entry when the part is touched.
typedef struct _DATA_INPUTCONDITION_PUSHDOWN {
    SCAN_HEADER Scan_Header;  // 28, 0x82, 0, 0x05
    TOUCH_AREA Coordinates_Real;
    uint8_t Partsno_Keyboard;
    uint16_t Partsno_Data;
    uint32_t Address_Dataparts;
    uint8_t bank_index_Dataparts;
    int16_t Denbun_Table_No;
    uint8_t show_status;
    uint8_t Security_config[3];
} PACKED DATA_INPUTCONDITION_PUSHDOWN;
static_assert(sizeof(DATA_INPUTCONDITION_PUSHDOWN) == 28);
static_assert(offsetof(DATA_INPUTCONDITION_PUSHDOWN, show_status) == 24);

// The accepted range of an entry, widened to 32 bits by format.
typedef struct _INPUT_RANGE {
    uint32_t MaxInput;
    uint32_t MinInput;
} PACKED INPUT_RANGE;
static_assert(sizeof(INPUT_RANGE) == 8);

// The value fields several entries carry.
typedef struct _DATA_INPUT_VALUES {
    uint8_t Attribute_Setting;
    uint8_t Condition_Output;
    uint8_t Data_Format;
    uint8_t Display_Beams;
    uint8_t Attribute_Decimal_Point;
    uint8_t Style_Display;
} PACKED DATA_INPUT_VALUES;
static_assert(sizeof(DATA_INPUT_VALUES) == 6);

// What the start of an entry needs of the part.
typedef struct _START_INP_CORE {
    uint8_t Condition_Output;
    uint8_t Data_Format;
    uint8_t Display_Beams;
    uint8_t Attribute_Decimal_Point;
    uint8_t Style_Display;
    uint8_t No_Part;                    // keyboard number
    uint16_t No_DataPart;
    REFERENCE_DEVICE Reference_Device_Data;
    PLC_DEVICE Adjusted_Device_Data;
    int16_t Denbun_Table_No;
    uint8_t Rank_Datareference;
    uint8_t Scaling;
    SCALING_RANGE scaling_range;
    int32_t Address_Table;              // the part's DATA_DRAWINGTASK_INPUT
    uint8_t Address_Write;              // 0
} PACKED START_INP_CORE;

typedef struct _DATA_INPUTEVENT {
    SCAN_HEADER Scan_Header;  // 57 (55), 0x90, EXT_ENABLE_INPUT, 0x3A
    uint8_t Attribute_Setting;
    START_INP_CORE start_inp_core;
} PACKED DATA_INPUTEVENT;
static_assert(sizeof(DATA_INPUTEVENT) == 40 + 2 * sizeof(PLC_DEVICE) + 1);
static_assert(offsetof(DATA_INPUTEVENT, start_inp_core) == 7);

typedef struct _DATA_DATAINPUT {
    SCAN_HEADER Scan_Header;  // 17, 0x40, 0, 0x36
    DATA_INPUT_VALUES values;
    int32_t Address_Table;    // the DATA_DRAWINGTASK_INPUT behind it
    uint8_t Address_Write;
} PACKED DATA_DATAINPUT;
static_assert(sizeof(DATA_DATAINPUT) == 17);

typedef struct _DATA_DRAWINGTASK_INPUT {
    SCAN_HEADER Scan_Header;  // 41, 0x01 (+0x80 while the part's entry goes on), 0, 0x8D
    RECT Coordinates_Drawing;
    uint16_t Mask_Pattern_Drawing;
    uint8_t Font_Num;
    uint8_t Font;             // 0x20-0x3F stored as 0x1F
    uint16_t Size;
    uint16_t Width;
    RGB Color_Char;
    RGB Color_Background;
    uint8_t Frame;
    RGB Color_Frame;
    uint8_t Kind_Line;
    uint8_t show_status;
    DATA_INPUT_VALUES values;
    uint8_t Attribute_Reversal;  // the cursor writes here
} PACKED DATA_DRAWINGTASK_INPUT;
static_assert(sizeof(DATA_DRAWINGTASK_INPUT) == 41);
static_assert(offsetof(DATA_DRAWINGTASK_INPUT, Attribute_Reversal) == 40);

typedef struct _DATA_ESCINPUT {
    SCAN_HEADER Scan_Header;  // 11, 0x40, 0, 0x37
    int32_t Address_Table;    // the DATA_COMTASK_ESC behind it
    uint8_t Address_Write;
} PACKED DATA_ESCINPUT;
static_assert(sizeof(DATA_ESCINPUT) == 11);

typedef struct _DATA_COMTASK_ESC {
    SCAN_HEADER Scan_Header;  // 36 (33), 0x01, 0, 0x96
    REFERENCE_DEVICE Reference_Device;
    PLC_DEVICE Adjusted_Device;
    int16_t Denbun_Table_No;
    uint8_t Start_Condition;
    REFERENCE_DEVICE Start_Condition_Reference_Device;
    uint8_t Start_Condition_Value_Device;
} PACKED DATA_COMTASK_ESC;
static_assert(sizeof(DATA_COMTASK_ESC) == 10 + 3 * sizeof(PLC_DEVICE) + 2);

typedef struct _DATA_ENTINPUT_FOR_COM {
    SCAN_HEADER Scan_Header;  // 43, 0x40, 0, 0x38
    INPUT_RANGE input_range;
    DATA_INPUT_VALUES values;
    uint8_t Rank_Datareference;
    uint8_t Scaling;
    SCALING_RANGE scaling_range;
    int32_t Address_Table;    // the DATA_COMTASK behind it
    uint8_t Address_Write;    // its Value_Device
} PACKED DATA_ENTINPUT_FOR_COM;
static_assert(sizeof(DATA_ENTINPUT_FOR_COM) == 43);

typedef struct _DATA_REPUSHDOWN_FOR_COM {
    SCAN_HEADER Scan_Header;  // 51, 0x02, 0, 0x06
    TOUCH_AREA Coordinates_Real;
    INPUT_RANGE input_range;
    DATA_INPUT_VALUES values;
    uint8_t Rank_Datareference;
    uint8_t Scaling;
    SCALING_RANGE scaling_range;
    int32_t Address_Table;
    uint8_t Address_Write;
} PACKED DATA_REPUSHDOWN_FOR_COM;
static_assert(sizeof(DATA_REPUSHDOWN_FOR_COM) == 51);

inline constexpr int DATA_COMTASK_VALUE_BYTES = 22;
typedef struct _DATA_COMTASK {
    SCAN_HEADER Scan_Header;  // 62 (59), 0x01, 0, 0x8E
    REFERENCE_DEVICE Reference_Device;
    PLC_DEVICE Adjusted_Device;
    int16_t Denbun_Table_No;
    uint8_t Data_Format;
    uint8_t Value_Device[DATA_COMTASK_VALUE_BYTES];
    uint8_t Start_Condition;
    REFERENCE_DEVICE Start_Condition_Reference_Device;
    uint8_t Start_Condition_Value_Device;
    uint8_t Security_config[3];  // operate level, denied action, login number
} PACKED DATA_COMTASK;
static_assert(sizeof(DATA_COMTASK) == 35 + 3 * sizeof(PLC_DEVICE) + 3);

typedef struct _DATA_ENTINPUT_FOR_TRIGGER {
    SCAN_HEADER Scan_Header;  // 26, 0x40, 0, 0x39
    INPUT_RANGE input_range;
    DATA_INPUT_VALUES values;
    uint8_t Rank_Datareference;
    int32_t Address_Table;    // the DATA_TRIGGERON behind it
    uint8_t Address_Write;
} PACKED DATA_ENTINPUT_FOR_TRIGGER;
static_assert(sizeof(DATA_ENTINPUT_FOR_TRIGGER) == 26);

typedef struct _DATA_REPUSHDOWN_FOR_TRIGGER {
    SCAN_HEADER Scan_Header;  // 34, 0x02, 0, 0x07
    TOUCH_AREA Coordinates_Real;
    INPUT_RANGE input_range;
    DATA_INPUT_VALUES values;
    uint8_t Rank_Datareference;
    int32_t Address_Table;
    uint8_t Address_Write;
} PACKED DATA_REPUSHDOWN_FOR_TRIGGER;
static_assert(sizeof(DATA_REPUSHDOWN_FOR_TRIGGER) == 34);

typedef struct _DATA_TRIGGERON {
    SCAN_HEADER Scan_Header;  // 26 (24), 0x01, 0, 0x8F
    REFERENCE_DEVICE Reference_Device;  // the trigger device
    PLC_DEVICE Adjusted_Device;         // the value device
    int16_t Denbun_Table_No;
    uint8_t Triggerontime;              // 100 ms units
} PACKED DATA_TRIGGERON;
static_assert(sizeof(DATA_TRIGGERON) == 10 + 2 * sizeof(PLC_DEVICE));
