// Sound: the sound device watcher and the sound start.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
//
// The sound device is 7 bytes in the QV350 build, so the fields behind it
// lie a byte earlier there.
#pragma once

#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_common.h"
#include "scan/scan_table.h"

// Most sounds of a project (one bit each in the sound device).
inline constexpr int SOUND_MAX = 128;
inline constexpr uint16_t SOUND_NONE = 0xFFFF;

typedef struct _SOUNDPLAY_REFERENCE_DEVICE {
    SCAN_HEADER Scan_Header;            // 22 (21), 0x88, 0, 0x2F
    REFERENCE_DEVICE Reference_Device;  // the sound device, Byte_Device 2
    uint16_t Number_Sound;
    int32_t Address_Table;              // the SOUNDPLAY_EXEC behind it
    uint8_t Address_Write;              // 7, its No_Sound
} PACKED SOUNDPLAY_REFERENCE_DEVICE;
static_assert(sizeof(SOUNDPLAY_REFERENCE_DEVICE) == 13 + sizeof(REFERENCE_DEVICE));

typedef struct _SOUNDPLAY_EXEC {
    SCAN_HEADER Scan_Header;    // 11, 0x01, 0, 0xA4
    uint8_t Data_Locate;
    uint16_t No_Sound;          // the sound selected
    uint16_t PrePlay_No_Sound;  // the sound last started
} PACKED SOUNDPLAY_EXEC;
static_assert(sizeof(SOUNDPLAY_EXEC) == 11);

inline constexpr uint16_t FUNC_SOUNDPLAY_REFDEV = 0x2F;
inline constexpr uint16_t FUNC_SOUNDPLAY_EXEC = 0xA4;

// Index of the lowest set bit among the first `bits` bits of the 16-bit
// words at val (bit k is bit k mod 16 of word k / 16); SOUND_NONE when
// none.
uint16_t get_sound_number(const uint16_t* val, int bits);

STATUS check_sound_device(uchar* entry);  // 0x2F
STATUS play_sound_data(uchar* entry);  // 0xA4
