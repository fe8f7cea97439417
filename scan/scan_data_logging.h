// Data-logging triggers: the watchers of each logging area's trigger,
// control, SD-save and SD-stop devices.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_table.h"

// Entries (built by compiler/make_scantable_datalogging).
inline constexpr uint16_t FUNC_LOG_HIGH_START = 0x30;
inline constexpr uint16_t FUNC_LOG_RECORDER_END = 0x31;
inline constexpr uint16_t FUNC_LOG_SD_SAVE = 0x32;
inline constexpr uint16_t FUNC_LOG_CTRL_DEVICE = 0x33;
inline constexpr uint16_t FUNC_LOG_SD_STOP = 0x34;
inline constexpr uint16_t FUNC_LOG_SMP_TRIG = 0xAF;
inline constexpr uint16_t FUNC_LOG_SMP_END = 0xB0;

// The logging control device (four words) and the SD-write stop device.
typedef struct _LOGING_MEMAREA_CONTROLL_DEVICE {
    SCAN_HEADER Scan_Header;            // 15 (QV350 14), 0x88, 0, 0x33 / 0x34
    REFERENCE_DEVICE Reference_Device;  // control device 8 bytes; stop device a bit (0)
} PACKED LOGING_MEMAREA_CONTROLL_DEVICE;
typedef LOGING_MEMAREA_CONTROLL_DEVICE LOGGING_WRITE_SD_STOP;
static_assert(sizeof(LOGING_MEMAREA_CONTROLL_DEVICE) == 7 + sizeof(PLC_DEVICE));

// Trigger device of a high-speed area (0x30), end trigger of a recorder
// (0x31), save-to-SD device (0x32).
typedef struct _LOGING_HIGH_START {
    SCAN_HEADER Scan_Header;            // 17 (QV350 16), 0x88, 0, func
    REFERENCE_DEVICE Reference_Device;  // the bit, Byte_Device 0
    uint8_t Trigger_Condition;          // low nibble 0: on while 1; 1: on while 0
    uint8_t Memory_Area;                // 0-15
} PACKED LOGING_HIGH_START;
typedef LOGING_HIGH_START LOGING_DATARECOAD_END;
typedef LOGING_HIGH_START LOGING_SD_SAVE;
static_assert(sizeof(LOGING_HIGH_START) == 9 + sizeof(PLC_DEVICE));

// Sampling condition (0xAF) and sampling-complete notice (0xB0) of a
// device-triggered area; the condition entries in front of each write
// Now_Valid_Condition.
typedef struct _LOGGING_SAMPLING_COMP_NOTICE {
    SCAN_HEADER Scan_Header;         // 15, 0x01, 0, func
    uint8_t Memory_Area;             // 0-15
    uint8_t Now_Valid_Condition;     // 1 the condition holds
    uint8_t Before_Valid_Condition;  // its value at the last run
    uint8_t Is_Samp_Comp_Notice_On;  // notice: a completed sampling waits
    int32_t Address_Table;           // condition: the notice entry
    uint8_t Address_Write;           // condition: 9 (Is_Samp_Comp_Notice_On)
} PACKED LOGGING_SAMPLING_COMP_NOTICE;
static_assert(sizeof(LOGGING_SAMPLING_COMP_NOTICE) == 15);
inline constexpr size_t LOG_NOTICE_NOW_OFFSET = offsetof(LOGGING_SAMPLING_COMP_NOTICE, Now_Valid_Condition);
inline constexpr size_t LOG_NOTICE_ON_OFFSET = offsetof(LOGGING_SAMPLING_COMP_NOTICE, Is_Samp_Comp_Notice_On);
static_assert(LOG_NOTICE_NOW_OFFSET == 7 && LOG_NOTICE_ON_OFFSET == 9);


STATUS check_data_log_high_trig(uchar* entry);  // 0x30
STATUS check_data_log_end_trig(uchar* entry);  // 0x31
STATUS check_data_log_sd_trig(uchar* entry);  // 0x32
STATUS check_data_log_ctrl_device(uchar* entry);  // 0x33
STATUS check_data_log_sd_stop(uchar* entry);  // 0x34
STATUS check_data_log_smp_trig(uchar* entry);  // 0xAF
STATUS check_data_log_smp_end(uchar* entry);  // 0xB0
