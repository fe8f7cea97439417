// Runtime of effect-condition chains: fetchers, compare entries and the
// always-on entry.
#include "scan/scan_effect_condition.h"

#include <algorithm>
#include <cstring>

#include "kernel/endian.h"
#include "plccom/device_value.h"
#include "scan/compare_condition.h"
#include "scan/word_bit.h"

namespace {

constexpr size_t GETVALUE_DEVICE = offsetof(EFFECT_CONDITION_GETVALUE, Reference_Device);
constexpr size_t GETVALUE_BYTES = GETVALUE_DEVICE + offsetof(REFERENCE_DEVICE, Byte_Device);
constexpr size_t GETVALUE_LAST = offsetof(EFFECT_CONDITION_GETVALUE, LastValue);
constexpr size_t GETVALUE_LINK = offsetof(EFFECT_CONDITION_GETVALUE, Address_Table);
constexpr size_t GETVALUE_WRITE = offsetof(EFFECT_CONDITION_GETVALUE, Address_Write);

// A word-form device's value, read only when its change flag is set; the
// value is a double word for width 4, else one word per started two bytes
// (at most the two words the 32-bit operand holds).
bool fetch_word_value(const PLC_DEVICE* dev, uint8_t width, uint32_t* value) {
    if (!is_changed_device_value_(dev, width, TRUE, FALSE)) return false;
    if (width == 4) {
        uint32_t dword = 0;
        get_device_value(dev, &dword, 4, 1, 0);
        *value = dword;
    } else {
        uint16_t words[2] = {0, 0};
        get_device_value(dev, words, 2, std::min((width + 1) / 2, 2), 0);
        *value = words[0] | (uint32_t{words[1]} << 16);
    }
    return true;
}

// The compare entries of both families: kind 2 only reports; the others
// end themselves and decide the governed entry.
STATUS run_effect_compare(uchar* entry, int kind, bool negated) {
    const uint8_t code = entry[offsetof(EFFECT_CONDITION_COMPARE, Compare_Code)];
    const uint32_t target = get_le32(entry + offsetof(EFFECT_CONDITION_COMPARE, Value_Reference_Device));
    const uint32_t val1 = get_le32(entry + offsetof(EFFECT_CONDITION_COMPARE, Value_Compare_01));
    const uint32_t val2 = get_le32(entry + offsetof(EFFECT_CONDITION_COMPARE, Value_Compare_02));
    if (kind == 2) {
        comp_condition_02(target);
        return OK;
    }
    clear_scan_active(entry);
    const bool holds = comp_condition_kind(kind, code, target, val1, val2) != FALSE;
    uchar* governed = get_link_entry(entry, offsetof(EFFECT_CONDITION_COMPARE, Address_Table));
    if (holds != negated) {
        set_scan_active(governed);
    } else {
        clear_scan_active(governed);
    }
    return OK;
}

}  // namespace

STATUS check_effect_value(uchar* entry) {
    PLC_DEVICE dev;
    std::memcpy(&dev, entry + GETVALUE_DEVICE, sizeof dev);
    uint32_t value = 0;
    const uint8_t width = entry[GETVALUE_BYTES];
    if (is_word_bit_ref(width)) {
        // A bit of a word: read when the word changed, passed on only when
        // the bit itself differs from the last value seen, as a bit device.
        if (!is_changed_device_value_(&dev, get_word_bit_bytes(width), TRUE, FALSE)) return OK;
        const uint8_t bit = get_word_bit_value(&dev, width);
        if (bit == entry[GETVALUE_LAST]) return OK;
        entry[GETVALUE_LAST] = bit;
        value = bit;
    } else if (dev.dev_type & DEVTYPE_SIZE_MASK) {
        if (!fetch_word_value(&dev, width, &value)) return OK;
    } else {
        // Bits are read on every device-change walk and passed on only
        // when they differ from the last value seen.
        uint8_t bit = 0;
        get_device_value(&dev, &bit, 0, 1, 0);
        if (bit == entry[GETVALUE_LAST]) return OK;
        entry[GETVALUE_LAST] = bit;
        value = bit;
    }
    uchar* compare = get_link_entry(entry, GETVALUE_LINK);
    put_le32(compare + entry[GETVALUE_WRITE], value);
    set_scan_active(compare);
    return OK;
}

STATUS effect_compare_00(uchar* entry) { return run_effect_compare(entry, 0, false); }
STATUS effect_compare_01(uchar* entry) { return run_effect_compare(entry, 1, false); }
STATUS effect_compare_02(uchar* entry) { return run_effect_compare(entry, 2, false); }
STATUS effect_compare_03(uchar* entry) { return run_effect_compare(entry, 3, false); }
STATUS effect_compare_04(uchar* entry) { return run_effect_compare(entry, 4, false); }
STATUS effect_compare_05(uchar* entry) { return run_effect_compare(entry, 5, false); }
STATUS effect_compare_06(uchar* entry) { return run_effect_compare(entry, 6, false); }
STATUS effect_compare_07(uchar* entry) { return run_effect_compare(entry, 7, false); }
STATUS effect_compare_08(uchar* entry) { return run_effect_compare(entry, 8, false); }
STATUS effect_compare_09(uchar* entry) { return run_effect_compare(entry, 9, false); }
STATUS effect_compare_0A(uchar* entry) { return run_effect_compare(entry, 10, false); }
STATUS effect_compare_0B(uchar* entry) { return run_effect_compare(entry, 11, false); }
STATUS effect_compare_0C(uchar* entry) { return run_effect_compare(entry, 12, false); }
STATUS effect_compare_not00(uchar* entry) { return run_effect_compare(entry, 0, true); }
STATUS effect_compare_not01(uchar* entry) { return run_effect_compare(entry, 1, true); }
STATUS effect_compare_not02(uchar* entry) { return run_effect_compare(entry, 2, true); }
STATUS effect_compare_not03(uchar* entry) { return run_effect_compare(entry, 3, true); }
STATUS effect_compare_not04(uchar* entry) { return run_effect_compare(entry, 4, true); }
STATUS effect_compare_not05(uchar* entry) { return run_effect_compare(entry, 5, true); }
STATUS effect_compare_not06(uchar* entry) { return run_effect_compare(entry, 6, true); }
STATUS effect_compare_not07(uchar* entry) { return run_effect_compare(entry, 7, true); }
STATUS effect_compare_not08(uchar* entry) { return run_effect_compare(entry, 8, true); }
STATUS effect_compare_not09(uchar* entry) { return run_effect_compare(entry, 9, true); }
STATUS effect_compare_not0A(uchar* entry) { return run_effect_compare(entry, 10, true); }
STATUS effect_compare_not0B(uchar* entry) { return run_effect_compare(entry, 11, true); }
STATUS effect_compare_not0C(uchar* entry) { return run_effect_compare(entry, 12, true); }

STATUS check_effect_condition(uchar* entry) {
    set_scan_active(get_link_entry(entry, offsetof(EFFECT_CONDITION_ALWAYS_ON, Address_Table)));
    return OK;
}
