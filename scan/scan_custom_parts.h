// Custom parts: the watcher of an attribute-change part (a lamp, message or
// switch whose whole set of attributes follows its device). When the
// device selects another variant than the one the screen was compiled
// with, the screen is compiled and drawn again in place.
// The handler takes its entry's address and returns 0; main-loop thread
// only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_table.h"

// Attribute-change watcher (0x2D; 23 bytes, QV350 22).
typedef struct _GETVALUE_ATTRCHANGE {
    SCAN_HEADER Scan_Header;  // 0x88
    uint8_t Type_Replace;     // the part's replace_mode
    uint16_t Number_Of_Replace;
    REFERENCE_DEVICE device;  // Byte_Device 0 for the on/off method, else 2
    uint8_t Digit_Position;
    uint16_t replace_index;   // the variant compiled into the screen
    uint16_t part_index;      // custom-part index
} PACKED GETVALUE_ATTRCHANGE;
static_assert(sizeof(GETVALUE_ATTRCHANGE) == 15 + sizeof(PLC_DEVICE));

inline constexpr uint16_t FUNC_GETVALUE_ATTRCHANGE = 0x2D;

STATUS check_customparts_device(uchar* entry);  // 0x2D

// The release of held momentary switches before the in-place redraw: a
// touch-off (when a switch is held, setting is_cancel_moment) and a
// momentary cancel, posted just before the first queued screen change, or
// at the end when none is queued. Every queued event is taken out and
// posted back in its order. Posted only when the queue has room for the
// cancel beside the queued events (a post on a full queue would wait for a
// touch); TRUE when posted.
BOOL post_cancel_momentary();
