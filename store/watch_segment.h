// Watch segment of the scan table built from the configuration: the
// entries that watch the configuration's devices for the whole run.
#pragma once

#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_table.h"

// Entry head: function codes of the entries built here.
inline constexpr uint16_t FUNC_MAINSET_WORD = 0x2B;
inline constexpr uint16_t FUNC_MAINSET_BIT = 0x2C;
inline constexpr uint16_t FUNC_MAINSET_LANGCHANGE = 0x2E;
inline constexpr uint16_t FUNC_MAINSET_COUNTDOWN = 0x35;
inline constexpr uint16_t FUNC_ALARM_CTRL = 0x1C;
inline constexpr uint16_t FUNC_ALARM_REF = 0x1D;
inline constexpr uint16_t FUNC_LINE_CTRL = 0x1E;
inline constexpr uint16_t FUNC_LINE_TRIG = 0x1F;

// Basic-communication word and bit areas (6 bytes watched).
typedef struct _MAINSET_WORD_REFDEVICE {
    SCAN_HEADER Scan_Header;
    REFERENCE_DEVICE Reference_Device;
    uint8_t Value_Device[6];
    int32_t Address_Table;
    uint8_t Address_Write;
} PACKED MAINSET_WORD_REFDEVICE;
typedef MAINSET_WORD_REFDEVICE MAINSET_BIT_REFDEVICE;
static_assert(sizeof(MAINSET_WORD_REFDEVICE) == 17 + sizeof(REFERENCE_DEVICE));

// Language device (4 bytes) and countdown control device (2 bytes).
typedef struct _MAINSET_LANGCHANGE_REFDEVICE {
    SCAN_HEADER Scan_Header;
    REFERENCE_DEVICE Reference_Device;
    int32_t Value_Device;
    int32_t Address_Table;
    uint8_t Address_Write;
} PACKED MAINSET_LANGCHANGE_REFDEVICE;
typedef MAINSET_LANGCHANGE_REFDEVICE MAINSET_1S_COUNTDOWN_CTRL_REFDEVICE;
static_assert(sizeof(MAINSET_LANGCHANGE_REFDEVICE) == 15 + sizeof(REFERENCE_DEVICE));

typedef struct _ALARM_CONTROLL_DEVICE {
    SCAN_HEADER Scan_Header;
    uint8_t No_Group;
    REFERENCE_DEVICE Reference_Device;
    int32_t Value_Device;
    int32_t Address_Table;   // link to the group's ALARM_REFERENCE_DEVICE
    uint8_t Address_Write;
} PACKED ALARM_CONTROLL_DEVICE;
static_assert(sizeof(ALARM_CONTROLL_DEVICE) == 16 + sizeof(REFERENCE_DEVICE));

typedef struct _ALARM_REFERENCE_DEVICE {
    SCAN_HEADER Scan_Header;
    uint8_t No_Group;
    PLC_DEVICE watch_device;
    int16_t number_of_watchalarm;
    uint8_t level_abnormal;
    uint8_t memory_inf;
    PLC_DEVICE memory_device;
    uint16_t number_of_memory;
} PACKED ALARM_REFERENCE_DEVICE;
static_assert(sizeof(ALARM_REFERENCE_DEVICE) == 13 + 2 * sizeof(PLC_DEVICE));

typedef struct _LINE_CTRL_DEV {
    SCAN_HEADER Scan_Header;
    uint8_t No_Group;
    REFERENCE_DEVICE Controll_Device;
    int32_t Value_Reference_Device;
    int32_t Address_Table;   // link to the entry that follows
    uint8_t Address_Write;
} PACKED LINE_CTRL_DEV;
static_assert(sizeof(LINE_CTRL_DEV) == 16 + sizeof(REFERENCE_DEVICE));

typedef struct _LINE_TRIG_REFDEV {
    SCAN_HEADER Scan_Header;
    uint8_t No_Group;
    REFERENCE_DEVICE Trigger_Device;
    uint8_t Start_Trigger;
    int32_t Address_Table;   // link to the entry that follows
    uint8_t Address_Write;
} PACKED LINE_TRIG_REFDEV;
static_assert(sizeof(LINE_TRIG_REFDEV) == 13 + sizeof(REFERENCE_DEVICE));

// Builds the segment at NexttableAddress and ends it. Null on success;
// non-null when the work memory could not hold an entry's image (the
// start-up then shows the data-load error).
void* MachineconfToScantable();

// Append one basic-setting entry at NexttableAddress and advance it; 0, -1
// when the work memory cannot give the entry's image (nothing appended).
int Make_Scantable_Mainset_Word_Refdevice();
int Make_Scantable_Mainset_Bit_Refdevice();
int Make_Scantable_Mainset_Langchange_Refdevice();
int Make_Scantable_Mainset_Countdown_Ctrl_Refdevice();
