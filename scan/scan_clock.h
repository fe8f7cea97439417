// Clocks: the PLC clock reference (the PLC sets the panel clock), the
// system-time output (the panel writes its clock into the PLC), the item
// watcher of a clock part and its drawing; with the records of their
// entries.
//
// Entries are packed little-endian records; a device reference is 7 bytes
// in the QV350 build, so the global clock entries are 19 bytes there.
// Every handler takes its entry's address and returns 0 (draw_clock -1
// when the redraw region refused its rectangle); main-loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_table.h"

// Item watcher of a clock part (0x80, 14 bytes).
typedef struct _CLOCK_RENEW_SYSTEMTIME {
    SCAN_HEADER Scan_Header;  // 14, 0x90, EXT_CHANGE_SYSTIME
    uint8_t Kind_Clock;       // the item kind byte
    uint16_t LastValue;       // the item's value drawn last; 0xFFFF none yet
    int32_t Address_Table;    // the drawing entry
    uint8_t Address_Write;    // 0, not read
} PACKED CLOCK_RENEW_SYSTEMTIME;
static_assert(sizeof(CLOCK_RENEW_SYSTEMTIME) == 14);

// Drawing entry of a clock part (0x83, 38 bytes).
typedef struct _CLOCK_DRAWINGTASK {
    SCAN_HEADER Scan_Header;  // 38, 0x81
    RECT Coordinates;         // text rectangle, canvas coordinates
    uint16_t Mask_Pattern;    // its margin mask
    uint8_t Font_Num;         // TrueType font number (fonts 0x40, 0x41; 255 missing), else 0
    uint8_t Font;
    uint16_t Size;            // fonts 0x40, 0x41: height; else the size code
    uint16_t Width;           // fonts 0x40, 0x41: width; else 0
    RGB Color_Char;
    RGB Color_Background;
    uint8_t Frame;
    RGB Color_Frame;
    uint8_t Kind_Line;
    uint8_t Kind_Clock;
    uint8_t Attribute_Reversal;  // 0 normal, 1 reversed, 2 blink-off phase
    uint8_t LastReversal;
    uint16_t LastValue;          // not read
} PACKED CLOCK_DRAWINGTASK;
static_assert(sizeof(CLOCK_DRAWINGTASK) == 38);
static_assert(offsetof(CLOCK_DRAWINGTASK, Attribute_Reversal) == 34);

// The global clock entries of the watch segment: the PLC clock reference
// (0x0F) and the system-time output (0x81), 20 bytes (QV350 19).
typedef struct _CLOCK_REFERENCEDEVICE {
    SCAN_HEADER Scan_Header;  // 0x88 (reference); 0x90, EXT_CHANGE_SYSTIME (output)
    REFERENCE_DEVICE Device;  // Byte_Device 14 for the seven-word layout, else 8
    int32_t Address_Table;    // not read
    uint8_t Address_Write;    // 0
} PACKED CLOCK_REFERENCEDEVICE;
typedef CLOCK_REFERENCEDEVICE CLOCK_RENEW_OUTPUT;
static_assert(sizeof(CLOCK_REFERENCEDEVICE) == 12 + sizeof(PLC_DEVICE));

inline constexpr uint16_t FUNC_CLOCK_REFERENCE = 0x0F;
inline constexpr uint16_t FUNC_CLOCK_DISPLAY = 0x80;
inline constexpr uint16_t FUNC_CLOCK_OUTPUT = 0x81;
inline constexpr uint16_t FUNC_CLOCK_DRAWING = 0x83;

STATUS check_plc_clock_value(uchar* entry);  // 0x0F
STATUS check_clock_display(uchar* entry);  // 0x80
STATUS check_system_time(uchar* entry);  // 0x81
STATUS draw_clock(uchar* entry);  // 0x83
