// Compare primitives: the thirteen compare kinds every condition of a
// part, a write-device row or a data-logging area ends in. Pure functions
// of the tested device's value (`target`) and up to two compare values
// (`val1`, the lower limit of a range, and `val2`, its upper limit), all
// passed as unsigned 32-bit words. Callable from any thread.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// The compare code byte of a condition.
inline constexpr uint8_t COMPARE_KIND_MASK = 0x0F;    // kind 0-12
inline constexpr uint8_t COMPARE_UNSIGNED = 0x10;     // compare unsigned (else signed)
inline constexpr uint8_t COMPARE_VAL2_DEVICE = 0x20;  // val2 comes from a device (compiler only)
inline constexpr uint8_t COMPARE_VAL1_DEVICE = 0x40;  // val1 comes from a device (compiler only)
inline constexpr uint8_t COMPARE_32BIT = 0x80;        // 32-bit values (else the low 16 bits)
inline constexpr int COMPARE_KIND_NUM = 13;

// Kinds 0 and 1: the whole 32-bit target is exactly 1 (bit on) or 0 (off).
BOOL comp_condition_00(uint32_t target);
BOOL comp_condition_01(uint32_t target);
// Kind 2 is not defined: "Illegal compare code", always false.
BOOL comp_condition_02(uint32_t target);
// Kinds 3-8: target = val1, != val1, < val1, > val1, <= val1, >= val1.
BOOL comp_condition_03(uint8_t code, uint32_t target, uint32_t val1);
BOOL comp_condition_04(uint8_t code, uint32_t target, uint32_t val1);
BOOL comp_condition_05(uint8_t code, uint32_t target, uint32_t val1);
BOOL comp_condition_06(uint8_t code, uint32_t target, uint32_t val1);
BOOL comp_condition_07(uint8_t code, uint32_t target, uint32_t val1);
BOOL comp_condition_08(uint8_t code, uint32_t target, uint32_t val1);
// Kinds 9-12: val1 < target < val2, val1 < target <= val2,
// val1 <= target <= val2, val1 <= target < val2.
BOOL comp_condition_09(uint8_t code, uint32_t target, uint32_t val1, uint32_t val2);
BOOL comp_condition_0A(uint8_t code, uint32_t target, uint32_t val1, uint32_t val2);
BOOL comp_condition_0B(uint8_t code, uint32_t target, uint32_t val1, uint32_t val2);
BOOL comp_condition_0C(uint8_t code, uint32_t target, uint32_t val1, uint32_t val2);

// Runs the primitive of compare kind `kind` with the operands that kind
// takes; a kind without a primitive (2, 13-15) reports like kind 2.
BOOL comp_condition_kind(int kind, uint8_t code, uint32_t target, uint32_t val1, uint32_t val2);
