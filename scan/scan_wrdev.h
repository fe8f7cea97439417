// Write-device rows: the check entry of a row, its two condition bits and
// the release of a momentary row.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
//
// Entries are packed little-endian records of the same size in every
// build (they hold no device reference).
#pragma once

#include <cstddef>

#include "kernel/types.h"
#include "scan/scan_table.h"

// One condition of a row (0x51 first, 0x52 second): the condition entries
// in front of it write Effect_Compare; it sets its bit in the row's check
// entry.
typedef struct _WDEVICE_CONDITION {
    SCAN_HEADER Scan_Header;  // 12, 0x08, 0, 0x51 or 0x52
    uint8_t Effect_Compare;   // 1 the condition holds, 0 not
    int32_t Address_Table;    // the row's check entry
    uint8_t Address_Write;    // 6, its Flag_Condition
} PACKED WDEVICE_CONDITION;
static_assert(sizeof(WDEVICE_CONDITION) == 12);

// The row's gate (0x50): passes once both condition bits are set and the
// row's screen is shown.
typedef struct _WDEVICE_CHECK_NOSCREEN {
    SCAN_HEADER Scan_Header;  // 16, 0x08, 0, 0x50
    uint8_t Flag_Condition;   // bit 0 first condition, bit 1 second
    uint8_t Flag_Basescreen;  // 0 a global row, 1 a screen row
    uint16_t no_screen;       // the screen row's base screen
    uint8_t mode_movement;    // the action code
    int32_t Address_Table;    // the read entry or the write entry behind
    uint8_t Address_Write;    // 0, not read
} PACKED WDEVICE_CHECK_NOSCREEN;
static_assert(sizeof(WDEVICE_CHECK_NOSCREEN) == 16);
static_assert(offsetof(WDEVICE_CHECK_NOSCREEN, Flag_Condition) == 6);

// Release of a momentary screen row when momentary actions are cancelled
// (0x40).
typedef struct _WDEVICE_MOMENTARYRESET {
    SCAN_HEADER Scan_Header;  // 11, 0x90, EXT_CANCEL_MOMENT, 0x40
    int32_t Address_Table;    // the row's OFF write entry
    uint8_t Address_Write;    // 0, not read
} PACKED WDEVICE_MOMENTARYRESET;
static_assert(sizeof(WDEVICE_MOMENTARYRESET) == 11);

inline constexpr uint16_t FUNC_WDEVICE_MOMENTARYRESET = 0x40;
inline constexpr uint16_t FUNC_WDEVICE_CHECK = 0x50;
inline constexpr uint16_t FUNC_WDEVICE_CONDITION1 = 0x51;
inline constexpr uint16_t FUNC_WDEVICE_CONDITION2 = 0x52;

STATUS wrdev_cancel_momentary(uchar* entry);  // 0x40
STATUS wrdev_check_screen(uchar* entry);  // 0x50
STATUS wrdev_compare_joken1(uchar* entry);  // 0x51
STATUS wrdev_compare_joken2(uchar* entry);  // 0x52
