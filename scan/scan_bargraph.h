// Bar graphs: the value, maximum and minimum watchers and the drawing,
// with the records of their entries and the percentage drawn last.
//
// Entries are packed little-endian records; a device reference is 7 bytes
// in the QV350 build, so the watcher is 20 bytes there. Every handler
// takes its entry's address and returns 0 (draw_bargraph -1 when the
// redraw region refused its rectangle); main-loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_table.h"

// The graph formats, shared by the compiler (limits stored as constants)
// and the watchers (values read from the PLC).
// true for the BCD formats (every format but 0x01, 0x11, 0x81, 0x91).
constexpr bool is_bargraph_bcd_format(uint8_t data_format) {
    return data_format != 0x01 && data_format != 0x11 && data_format != 0x81 && data_format != 0x91;
}
// Bytes a value of the format is read with: 4 for 0x10, 0x81 and 0x91, else 2.
constexpr int get_bargraph_datasize(uint8_t data_format) {
    return data_format == 0x10 || data_format == 0x81 || data_format == 0x91 ? 4 : 2;
}
// Packed BCD (eight nibbles, the lowest the units) to binary.
constexpr uint32_t bargraph_bcd_to_bin(uint32_t bcd) {
    uint32_t v = 0;
    uint32_t scale = 1;
    for (int i = 0; i < 8; ++i) {
        v += ((bcd >> (4 * i)) & 0x0F) * scale;
        scale *= 10;
    }
    return v;
}

// Value, maximum or minimum watcher (0x11, 21 bytes; QV350 20).
typedef struct _BARGRAPH_GETVALUE {
    SCAN_HEADER Scan_Header;            // 0x88
    REFERENCE_DEVICE Reference_Device;  // the watched device and its byte count
    uint8_t Data_Format;                // the graph format
    int32_t Address_Table;              // the drawing entry
    uint8_t Address_Write;              // 62 value, 66 maximum, 70 minimum
} PACKED BARGRAPH_GETVALUE;
static_assert(sizeof(BARGRAPH_GETVALUE) == 13 + sizeof(PLC_DEVICE));

// Drawing entry (0x8B, 77 bytes in every build).
typedef struct _BARGRAPH_DRAWINGTASK {
    SCAN_HEADER Scan_Header;  // 77, 0x01
    RECT Coordinates_Drawing;  // bar rectangle, inset by one with a frame
    uint16_t Mask_Pattern_Drawing;
    uint8_t Data_Format;
    uint8_t Frame;
    RGB Color_Frame;
    uint8_t Kind_Line;
    uint8_t Graph_Type;
    uint8_t Graph_Meter;
    uint8_t Pattern;
    RGB Color_Pattern;
    RGB Color_Background;
    RGB Color_Ground;
    uint8_t Display;           // bit 4 the percentage text, bit 0 with '%'
    RECT P_Coordinates;        // percentage text rectangle
    uint16_t P_Mask_Pattern;
    uint8_t P_Font;
    uint8_t P_Font_Num;
    uint16_t P_Size;
    uint16_t P_Width;
    RGB P_Color_Char;
    RGB P_Color_Background;
    uint8_t P_Frame;
    RGB P_Color_Frame;
    uint8_t P_Kind_Line;
    uint32_t Value_Device;     // 0xFFFFFFFF until written
    uint32_t Value_Max;
    uint32_t Value_Min;
    uint8_t Attribute_Reversal;  // 0 normal, 1 reversed, 2 blink-off phase
    uint8_t LastReversal;
    uint8_t LastValue;
} PACKED BARGRAPH_DRAWINGTASK;
static_assert(sizeof(BARGRAPH_DRAWINGTASK) == 77);
static_assert(offsetof(BARGRAPH_DRAWINGTASK, Value_Device) == 62);
static_assert(offsetof(BARGRAPH_DRAWINGTASK, Value_Max) == 66);
static_assert(offsetof(BARGRAPH_DRAWINGTASK, Value_Min) == 70);
static_assert(offsetof(BARGRAPH_DRAWINGTASK, Attribute_Reversal) == 74);

inline constexpr uint16_t FUNC_BARGRAPH_GETVALUE = 0x11;
inline constexpr uint16_t FUNC_BARGRAPH_DRAWING = 0x8B;

// The percentage of the bar drawn last (0-100); the SD copy screen sets it
// to 0 when a copy starts and follows it.
extern uint8_t parcentage;

STATUS check_bargraph_value(uchar* entry);  // 0x11
STATUS draw_bargraph(uchar* entry);  // 0x8B
