// Data display: the watchers that keep a data part's shown text in step
// with its device, and its drawing; the entry records the data-part
// compiler builds for them.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_table.h"

// Function codes of the data-part entries built here.
inline constexpr uint16_t FUNC_DATA_REFERENCE_DEVICE = 0x13;
inline constexpr uint16_t FUNC_DATA_INDEX_REFDEVICE = 0x15;
inline constexpr uint16_t FUNC_DATA_CHANGEGROUP = 0x3C;
inline constexpr uint16_t FUNC_DATA_DRAWINGTASK = 0x8C;

// Bytes of the value field of a drawing entry; longer texts (only the
// 32-character parts) use pass32_ascii.
inline constexpr int DATA_VALUE_DEVICE_BYTES = 22;
inline constexpr int DATA_PASS32_BYTES = 32;
// Index links an indexed part collects (watcher, input start, escape,
// write and trigger entries).
inline constexpr int DATA_INDEX_LINK_MAX = 7;

// Switches the entry after it on or off when an input starts or ends.
typedef struct _DATA_CHANGEGROUP {
    SCAN_HEADER Scan_Header;  // 14, 0xC0, 0, 0x3C
    uint16_t No_DataPart;
    uint8_t Process;          // 0 display entry, 1 input entry
    int32_t Address_Table;    // the entry that follows
    uint8_t Address_Write;    // 0
} PACKED DATA_CHANGEGROUP;
static_assert(sizeof(DATA_CHANGEGROUP) == 14);

// The value watcher: copies the device value into the drawing entry.
typedef struct _DATA_REFERENCE_DEVICE {
    SCAN_HEADER Scan_Header;          // 31 (29 on QV350), 0x88, 0, 0x13
    REFERENCE_DEVICE Reference_Device;  // value device and byte count
    PLC_DEVICE Adjusted_Device;       // the device read (re-targeted by the index watcher)
    int16_t Denbun_Table_No;          // -1 not indexed, -2 indexed internal device, else read table
    uint8_t Data_Format;
    int32_t Address_Table;            // the drawing entry
    uint8_t Address_Write;            // 58, its Value_Device
} PACKED DATA_REFERENCE_DEVICE;
static_assert(sizeof(DATA_REFERENCE_DEVICE) == 15 + 2 * sizeof(PLC_DEVICE));

// One link of the index watcher: an entry and the offset of its device.
typedef struct _INF_ADDRESS_DATA {
    int32_t Address_Table;
    uint8_t Address_Write;
} PACKED INF_ADDRESS_DATA;
static_assert(sizeof(INF_ADDRESS_DATA) == 5);

// The index watcher: follows the index device and re-targets the part.
typedef struct _DATA_INDEX_REFDEVICE {
    SCAN_HEADER Scan_Header;        // 63 (61 on QV350), 0x98, EXT_FIX_REFDEVICE, 0x15
    uint16_t Partsno_Data;
    REFERENCE_DEVICE Index_Device;  // with the index value's byte count
    PLC_DEVICE Base_RefDevice;      // the value device, index number 0
    int16_t Denbun_Table_No;
    uint8_t Number_Address_Table;   // 0-7
    INF_ADDRESS_DATA inf_address_data[DATA_INDEX_LINK_MAX];
} PACKED DATA_INDEX_REFDEVICE;
static_assert(sizeof(DATA_INDEX_REFDEVICE) == 47 + 2 * sizeof(PLC_DEVICE));

// The scaling of a drawing entry: display and input ranges, 32-bit each.
typedef struct _SCALING_RANGE {
    uint32_t Display_Max;
    uint32_t Display_Min;
    uint32_t Input_Max;
    uint32_t Input_Min;
} PACKED SCALING_RANGE;
static_assert(sizeof(SCALING_RANGE) == 16);

// The drawing entry: draws into its box the text being typed while the
// part is entered, the text entered last until the written value has been
// read back (scan/input_data_doc.h), or else Value_Device formatted.
typedef struct _DATA_DRAWINGTASK_DEVICE_MONI {
    SCAN_HEADER Scan_Header;  // 83 (84 on the PLC-monitor screens), 0x01, 0, 0x8C
    RECT Coordinates_Drawing;
    uint16_t Mask_Pattern_Drawing;
    uint8_t Font_Num;         // TrueType font number, 255 missing
    uint8_t Font;
    uint16_t Size;            // TrueType: height; else the size code in the low byte
    uint16_t Width;
    RGB Color_Char;
    RGB Color_Background;
    uint8_t Frame;
    RGB Color_Frame;
    uint8_t Kind_Line;
    uint8_t show_status;      // 0 hidden by the show condition
    uint8_t Attribute_Setting;
    uint8_t Condition_Output; // bit 2: masked text
    uint8_t Data_Format;
    uint8_t Display_Beams;
    uint8_t Attribute_Decimal_Point;
    uint8_t Style_Display;
    uint8_t Rank_Datareference;
    uint8_t Scaling;
    SCALING_RANGE scaling_range;
    uint8_t Value_Device[DATA_VALUE_DEVICE_BYTES];
    uint8_t Attribute_Reversal;  // 0 normal, 1 reversed, 2 blink-off
    uint16_t No_DataPart;
    uint8_t back_show_status;    // PLC-monitor screens only
} PACKED DATA_DRAWINGTASK_DEVICE_MONI;
static_assert(sizeof(DATA_DRAWINGTASK_DEVICE_MONI) == 84);
static_assert(offsetof(DATA_DRAWINGTASK_DEVICE_MONI, Value_Device) == 58);
static_assert(offsetof(DATA_DRAWINGTASK_DEVICE_MONI, Attribute_Reversal) == 80);
inline constexpr int DATA_DRAWING_BYTES = 83;
inline constexpr int DATA_DRAWING_MONITOR_BYTES = 84;

// The value buffer of the 32-character parts.
extern uint8_t pass32_ascii[DATA_PASS32_BYTES];

STATUS check_datapart_value(uchar* entry);  // 0x13
STATUS check_datapart_refdevice(uchar* entry);  // 0x15
STATUS reflect_input_key(uchar* entry);  // 0x36
STATUS draw_datapart(uchar* entry);  // 0x8C
STATUS draw_inputting_data(uchar* entry);  // 0x8D
// FALSE when new_addr lies beyond the internal word devices 0xA2 (256
// words) or 0xA6 (2048 words).
BOOL is_hmx_addr_valid(uint8_t dev_type, uint32_t new_addr);
