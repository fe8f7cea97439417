// Flowing display: the start-device watcher, the scroll step and the
// redraw after a screen change.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
//
// Entries are packed little-endian records; the start device is 7 bytes in
// the QV350 build, so the fields behind it lie a byte earlier there.
#pragma once

#include <cstddef>

#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_common.h"
#include "scan/scan_table.h"

// Most flowing messages (the widget's table).
inline constexpr int FLOW_MESSAGE_MAX = 128;
// No message selected.
inline constexpr uint16_t FLOW_NO_MESSAGE = 0xFFFF;

// The start-device watcher (0x24): one bit per message.
typedef struct _FLOW_DISP_REFDEVICE {
    SCAN_HEADER Scan_Header;            // 23 (22), 0x88, 0, 0x24
    uint16_t number_of_flowdisp_data;   // n
    REFERENCE_DEVICE Reference_Device;  // Byte_Device ceil(n / 8)
    uint8_t Starting_State;             // 0 a message runs while its bit is 1
    int32_t Address_Table;              // the FLOW_DISP_EXEC behind it
    uint8_t Address_Write;              // 6, its No_Flow_Disp
} PACKED FLOW_DISP_REFDEVICE;
static_assert(sizeof(FLOW_DISP_REFDEVICE) == 14 + sizeof(REFERENCE_DEVICE));

// The runner (0x7D) of the selected message; SCAN_CHANGE_DEVICE in its
// tbl_attr marks a changed selection.
typedef struct _FLOW_DISP_EXEC {
    SCAN_HEADER Scan_Header;  // 9, 0x10, EXT_FLOW_TIMER, 0x7D
    uint16_t No_Flow_Disp;    // FLOW_NO_MESSAGE: none
    uint8_t Flag_Exec;
} PACKED FLOW_DISP_EXEC;
static_assert(sizeof(FLOW_DISP_EXEC) == 9);

inline constexpr uint16_t FUNC_FLOW_REFDEVICE = 0x24;
inline constexpr uint16_t FUNC_FLOW_EXEC = 0x7D;
inline constexpr uint16_t FUNC_FLOW_INITEXEC = 0x9B;

STATUS check_flowdisplay_device(uchar* entry);  // 0x24
STATUS draw_flowdisplay_device(uchar* entry);  // 0x7D
STATUS draw_flowdisplay_chgscreen(uchar* entry);  // 0x9B
