// Effect conditions: the runtime of condition chains. One to three value
// fetchers copy device values into the compare entry behind them and wake
// it; the compare entry then switches the entry it governs on or off. The
// fetcher also feeds the conditions of write-device rows and data-logging
// areas (whose compare entries write a byte instead), and the always-on
// entry stands in for a row condition that is not set.
//
// Entries are packed little-endian records; the records below give their
// layouts (a device reference is 7 bytes in the QV350 build, so the
// fetcher is one byte shorter there). Handlers run on the main-loop thread
// from the walk and return 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_table.h"

// Always-on entry (0xA1): switches on the entry its link names.
typedef struct _EFFECT_CONDITION_ALWAYS_ON {
    SCAN_HEADER Scan_Header;  // 11, 0x90 + EXT_NEXT_SCAN (once) or 0x88 (every device-change walk)
    int32_t Address_Table;    // the governed entry
    uint8_t Address_Write;    // 0, not read
} PACKED EFFECT_CONDITION_ALWAYS_ON;
static_assert(sizeof(EFFECT_CONDITION_ALWAYS_ON) == 11);

// Value fetcher (0x12; 0x23 in reversal chains).
typedef struct _EFFECT_CONDITION_GETVALUE {
    SCAN_HEADER Scan_Header;            // 21 (QV350 20), 0x88
    REFERENCE_DEVICE Reference_Device;  // device; Byte_Device 0 bit, 2 word, 4 double word, or a bit of a word
                                        // (scan/word_bit.h)
    uint8_t LastValue;                  // last bit value seen; 0xFF before any
    int32_t Address_Table;              // the compare entry
    uint8_t Address_Write;              // 7, 11 or 15: the operand it feeds
} PACKED EFFECT_CONDITION_GETVALUE;
static_assert(sizeof(EFFECT_CONDITION_GETVALUE) == 13 + sizeof(PLC_DEVICE));

// Compare entry (0x43-0x4F, 0x53-0x5F; 0x60-0x79 in reversal chains).
typedef struct _EFFECT_CONDITION_COMPARE {
    SCAN_HEADER Scan_Header;          // 27, 0x08
    uint8_t Compare_Code;             // compare code byte (scan/compare_condition.h)
    uint32_t Value_Reference_Device;  // target
    uint32_t Value_Compare_01;        // val1
    uint32_t Value_Compare_02;        // val2
    int32_t Address_Table;            // the governed entry
    uint8_t Address_Write;            // byte offset the reversal and row compares write at
    uint8_t Materialized_Inf;         // byte written when the condition holds
    uint8_t Un_Materialized_Inf;      // byte written when it does not
    uint8_t is_next_onoff;
} PACKED EFFECT_CONDITION_COMPARE;
static_assert(sizeof(EFFECT_CONDITION_COMPARE) == 27);
static_assert(offsetof(EFFECT_CONDITION_COMPARE, Value_Reference_Device) == 7);
static_assert(offsetof(EFFECT_CONDITION_COMPARE, Value_Compare_01) == 11);
static_assert(offsetof(EFFECT_CONDITION_COMPARE, Value_Compare_02) == 15);
static_assert(offsetof(EFFECT_CONDITION_COMPARE, Address_Table) == 19);

inline constexpr uint16_t FUNC_EFFECT_GETVALUE = 0x12;
inline constexpr uint16_t FUNC_EFFECT_COMPARE = 0x43;      // + compare kind
inline constexpr uint16_t FUNC_EFFECT_COMPARE_NOT = 0x53;  // + compare kind
inline constexpr uint16_t FUNC_EFFECT_ALWAYS_ON = 0xA1;

// Fetcher: a word device when its change flag is set, a bit device on
// every call when its value differs from LastValue, a bit of a word device
// (Byte_Device a scan/word_bit.h reference) when the word's change flag is
// set and the bit differs from LastValue; stores the value (32-bit
// little-endian) at Address_Write in the compare entry and wakes it.
STATUS check_effect_value(uchar* entry);
// Compare entries of kind 0-C: end themselves, then switch the governed
// entry on when the condition holds and off when not (the not-family the
// other way round). Kind 2 only reports "Illegal compare code".
STATUS effect_compare_00(uchar* entry);
STATUS effect_compare_01(uchar* entry);
STATUS effect_compare_02(uchar* entry);
STATUS effect_compare_03(uchar* entry);
STATUS effect_compare_04(uchar* entry);
STATUS effect_compare_05(uchar* entry);
STATUS effect_compare_06(uchar* entry);
STATUS effect_compare_07(uchar* entry);
STATUS effect_compare_08(uchar* entry);
STATUS effect_compare_09(uchar* entry);
STATUS effect_compare_0A(uchar* entry);
STATUS effect_compare_0B(uchar* entry);
STATUS effect_compare_0C(uchar* entry);
STATUS effect_compare_not00(uchar* entry);
STATUS effect_compare_not01(uchar* entry);
STATUS effect_compare_not02(uchar* entry);
STATUS effect_compare_not03(uchar* entry);
STATUS effect_compare_not04(uchar* entry);
STATUS effect_compare_not05(uchar* entry);
STATUS effect_compare_not06(uchar* entry);
STATUS effect_compare_not07(uchar* entry);
STATUS effect_compare_not08(uchar* entry);
STATUS effect_compare_not09(uchar* entry);
STATUS effect_compare_not0A(uchar* entry);
STATUS effect_compare_not0B(uchar* entry);
STATUS effect_compare_not0C(uchar* entry);
// Always-on entry: switches the governed entry on.
STATUS check_effect_condition(uchar* entry);
