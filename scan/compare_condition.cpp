// The thirteen compare kinds. 16-bit compares look at the low half of each
// operand only; kinds 0 and 1 compare all 32 bits with 1 and 0.
#include "scan/compare_condition.h"

#include "kernel/message.h"

namespace {

// An operand as the code's width and signedness make it, widened so that
// one comparison serves all four forms.
int64_t prepared(uint8_t code, uint32_t v) {
    // A 16-bit compare drops the high half before widening, so 0x0001FFFF becomes 65535 unsigned
    // or -1 signed. With the 32-bit flag, 0xFFFFFFFF becomes 4294967295 or -1. int64_t holds both
    // ranges, so the callers' comparisons need no case split.
    if (code & COMPARE_32BIT) {
        return (code & COMPARE_UNSIGNED) ? int64_t{v} : int64_t{static_cast<int32_t>(v)};
    }
    const auto low = static_cast<uint16_t>(v);
    return (code & COMPARE_UNSIGNED) ? int64_t{low} : int64_t{static_cast<int16_t>(low)};
}

BOOL as_bool(bool b) { return b ? TRUE : FALSE; }

}  // namespace

// No code byte comes in, so the width flag cannot narrow this test: 0x00010001 is neither 1 nor 0
// and fails both kind 0 and kind 1.
BOOL comp_condition_00(uint32_t target) { return as_bool(target == 1); }
BOOL comp_condition_01(uint32_t target) { return as_bool(target == 0); }
BOOL comp_condition_02(uint32_t) {
    put_message("Illegal compare code");
    return FALSE;
}

// Both operands must go through the same preparation. In a 16-bit compare 0x00050001 equals
// 0x00000001, because the high halves are gone.
BOOL comp_condition_03(uint8_t code, uint32_t target, uint32_t val1) {
    return as_bool(prepared(code, target) == prepared(code, val1));
}
BOOL comp_condition_04(uint8_t code, uint32_t target, uint32_t val1) {
    return as_bool(prepared(code, target) != prepared(code, val1));
}
// Here the signedness decides the result: 0xFFFF against 1 is below it as signed 16-bit (-1) and
// above it as unsigned (65535).
BOOL comp_condition_05(uint8_t code, uint32_t target, uint32_t val1) {
    return as_bool(prepared(code, target) < prepared(code, val1));
}
BOOL comp_condition_06(uint8_t code, uint32_t target, uint32_t val1) {
    return as_bool(prepared(code, target) > prepared(code, val1));
}
BOOL comp_condition_07(uint8_t code, uint32_t target, uint32_t val1) {
    return as_bool(prepared(code, target) <= prepared(code, val1));
}
BOOL comp_condition_08(uint8_t code, uint32_t target, uint32_t val1) {
    return as_bool(prepared(code, target) >= prepared(code, val1));
}

// Both limits are excluded, so val1 = 4 and val2 = 5 match nothing. Limits are not swapped when
// val1 is the larger one; the range is then empty.
BOOL comp_condition_09(uint8_t code, uint32_t target, uint32_t val1, uint32_t val2) {
    const int64_t t = prepared(code, target);
    return as_bool(prepared(code, val1) < t && t < prepared(code, val2));
}
BOOL comp_condition_0A(uint8_t code, uint32_t target, uint32_t val1, uint32_t val2) {
    const int64_t t = prepared(code, target);
    return as_bool(prepared(code, val1) < t && t <= prepared(code, val2));
}
// Both limits are included, so val1 equal to val2 matches exactly that value.
BOOL comp_condition_0B(uint8_t code, uint32_t target, uint32_t val1, uint32_t val2) {
    const int64_t t = prepared(code, target);
    return as_bool(prepared(code, val1) <= t && t <= prepared(code, val2));
}
// Ranges that share a limit do not overlap here: with 0-10 and 10-20, a target of 10 falls in the
// second one. Kind 10 puts it in the first.
BOOL comp_condition_0C(uint8_t code, uint32_t target, uint32_t val1, uint32_t val2) {
    const int64_t t = prepared(code, target);
    return as_bool(prepared(code, val1) <= t && t < prepared(code, val2));
}

BOOL comp_condition_kind(int kind, uint8_t code, uint32_t target, uint32_t val1, uint32_t val2) {
    // The kind is taken as it stands and the low bits of code are not looked at, so the caller
    // must mask the flags out of kind first.
    switch (kind) {
    case 0: return comp_condition_00(target);
    case 1: return comp_condition_01(target);
    case 3: return comp_condition_03(code, target, val1);
    case 4: return comp_condition_04(code, target, val1);
    case 5: return comp_condition_05(code, target, val1);
    case 6: return comp_condition_06(code, target, val1);
    case 7: return comp_condition_07(code, target, val1);
    case 8: return comp_condition_08(code, target, val1);
    case 9: return comp_condition_09(code, target, val1, val2);
    case 10: return comp_condition_0A(code, target, val1, val2);
    case 11: return comp_condition_0B(code, target, val1, val2);
    case 12: return comp_condition_0C(code, target, val1, val2);
    default: return comp_condition_02(target);
    }
}
