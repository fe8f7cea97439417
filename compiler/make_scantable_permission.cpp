// Condition chains of switch interlocks, write-device rows and data-logging
// areas, the always-on entry, and the chain layout shared with the
// reversal chains (compiler/condition_chain.h).
#include <array>
#include <cstring>

#include "compiler/condition_chain.h"
#include "compiler/make_scantable_condition.h"
#include "kernel/endian.h"
#include "scan/compare_condition.h"
#include "scan/word_bit.h"

namespace {

// Kind 2 has no handler: its row carries the kind 255, which no code
// matches, so it keeps function code 0.
constexpr uint8_t NO_KIND = 255;
// One row pairs a compare kind with the scan function that handles it.
struct FunctionRow {
    uint8_t code_compare;
    uint16_t func_code;
};
using FunctionTable = std::array<FunctionRow, COMPARE_KIND_NUM>;

// The function code is the base plus the kind, so kind 3 gets base + 3. The handlers of each
// family must therefore keep consecutive codes in kind order, including the place left for kind 2.
constexpr FunctionTable make_table(uint16_t base) {
    FunctionTable t{};
    for (int k = 0; k < COMPARE_KIND_NUM; ++k)
        t[size_t(k)] = FunctionRow{k == 2 ? NO_KIND : uint8_t(k), uint16_t(base + k)};
    return t;
}
constexpr FunctionTable func = make_table(FUNC_EFFECT_COMPARE);
constexpr FunctionTable func_reverse = make_table(FUNC_REVERSE_COMPARE);
constexpr FunctionTable func_reverse_not = make_table(FUNC_REVERSE_COMPARE_NOT);

// The flag bits are masked off first, so the 32-bit and operand-device flags do not affect the
// match. A kind without a row returns 0.
uint16_t look_up(const FunctionTable& table, uint8_t code_compare) {
    const uint8_t kind = code_compare & COMPARE_KIND_MASK;
    for (const FunctionRow& row : table)
        if (row.code_compare == kind) return row.func_code;
    return 0;
}

// A 16-bit constant is widened without sign: 0xFFFF becomes 65535, not -1 as a 32-bit value.
uint32_t operand_constant(uint8_t code, const DEVICE_POINT_COMPARE& op) {
    return (code & COMPARE_32BIT) != 0 ? op.value_dword : uint32_t{op.value_word};
}

}  // namespace

uint16_t get_effect_compare_func(uint8_t code_compare) { return look_up(func, code_compare); }
uint16_t get_reverse_compare_func(uint8_t code_compare) { return look_up(func_reverse, code_compare); }
uint16_t get_reverse_not_compare_func(uint8_t code_compare) { return look_up(func_reverse_not, code_compare); }

// Turns a condition into a plan: which devices to fetch, in which order, and which operands are
// constants. Nothing is appended here, so switch and reversal builders can share the plan. The
// tested device is placed last in each branch, after any operand devices. For example, kind 9 with
// only the second operand flagged as a device and const1 = 10 fetches second, then tested, with
// value1 = 10 and value2 left as CHAIN_FED.
CONDITION_CHAIN make_condition_chain(uint8_t code, const PLC_DEVICE& tested, const PLC_DEVICE& first,
                                     const PLC_DEVICE& second, uint32_t const1, uint32_t const2, uint8_t no_bit) {
    CONDITION_CHAIN chain{};
    const int kind = code & COMPARE_KIND_MASK;
    // Kinds 9 to 12 are the only ones for which a second operand device is fetched.
    const bool range = kind >= 9 && kind <= 12;
    const bool first_dev = (code & COMPARE_VAL1_DEVICE) != 0;
    const bool second_dev = (code & COMPARE_VAL2_DEVICE) != 0;
    const bool is_32bit = (code & COMPARE_32BIT) != 0;
    if (kind == 0 || kind == 1) {
        // A bit device is fetched as a bit; a word device tests its bit no_bit.
        chain.width = is_word_bit_condition(tested) ? make_word_bit_ref(no_bit, is_32bit) : 0;
    } else {
        chain.width = is_32bit ? 4 : 2;
    }
    // Both operands start out marked as fed by a fetcher; the branches below overwrite those that
    // are constants.
    chain.value1 = CHAIN_FED;
    chain.value2 = CHAIN_FED;
    // Stores the device at the next free slot and counts it. A chain uses at most three slots, so
    // CHAIN_FETCH_MAX must not go below three.
    auto fetch = [&](const PLC_DEVICE& dev, uint8_t write) { chain.fetch[chain.fetchers++] = {dev, write}; };
    if (kind == 0 || kind == 1) {
        fetch(tested, CHAIN_WRITE_TESTED);
        // Kind 0 holds when the bit is 1 and kind 1 when it is 0, so the expected state takes the
        // place of the operand and the constants passed in are ignored.
        chain.value1 = kind == 0 ? 1 : 0;
    } else if (range && first_dev && second_dev) {
        fetch(first, CHAIN_WRITE_FIRST);
        fetch(second, CHAIN_WRITE_SECOND);
        fetch(tested, CHAIN_WRITE_TESTED);
    } else if (range && second_dev) {
        fetch(second, CHAIN_WRITE_SECOND);
        fetch(tested, CHAIN_WRITE_TESTED);
        chain.value1 = const1;
    } else if (!first_dev) {
        fetch(tested, CHAIN_WRITE_TESTED);
        chain.value1 = const1;
        chain.value2 = const2;
    } else {
        fetch(first, CHAIN_WRITE_FIRST);
        fetch(tested, CHAIN_WRITE_TESTED);
        // Reached when the first operand is a device and the second is not fetched, so only value2
        // is a constant.
        chain.value2 = const2;
    }
    return chain;
}

CONDITION_CHAIN make_condition_chain(const COMMON_CONDITION* cond) {
    const uint8_t code = cond->code_compare;
    return make_condition_chain(code, cond->device_origin_compare.dev_plc, cond->device_point_compare.dev_plc,
                                cond->device_point_compare2.dev_plc, operand_constant(code, cond->device_point_compare),
                                operand_constant(code, cond->device_point_compare2), cond->device_origin_compare.no_bit);
}

// Address_Table is left at 0, because the compare entry it must point to is appended later;
// link_chain_fetchers fills it in. i must be below chain.fetchers. All fetchers of a chain use the
// same width, so operand devices are read like the tested one.
EFFECT_CONDITION_GETVALUE make_chain_fetcher(const CONDITION_CHAIN& chain, int i, uint16_t func_code,
                                             uint8_t attr) {
    EFFECT_CONDITION_GETVALUE f{};
    f.Scan_Header = SCAN_HEADER{int16_t(sizeof f), attr, 0, func_code};
    f.Reference_Device.device = chain.fetch[i].dev;
    f.Reference_Device.Byte_Device = chain.width;
    f.LastValue = 0xFF;
    f.Address_Write = chain.fetch[i].write;
    return f;
}

// Builds only the part common to all chains. The caller still has to set the link, the write
// offset and the two result values. The entry carries no SCAN_ACTIVE, unlike the fetchers of a
// permission chain.
EFFECT_CONDITION_COMPARE make_chain_compare(const CONDITION_CHAIN& chain, uint8_t code, uint16_t func_code) {
    EFFECT_CONDITION_COMPARE c{};
    c.Scan_Header = SCAN_HEADER{int16_t(sizeof c), SCAN_CHANGE_DEVICE, 0, func_code};
    c.Compare_Code = code;
    c.Value_Reference_Device = CHAIN_FED;
    c.Value_Compare_01 = chain.value1;
    c.Value_Compare_02 = chain.value2;
    return c;
}

// Must run after the compare entry is in the table, since its address is unknown while the
// fetchers are appended. It patches the table itself, not the local records.
void link_chain_fetchers(uchar* const* fetchers, int n, const uchar* compare) {
    for (int i = 0; i < n; ++i)
        put_le32(fetchers[i] + offsetof(EFFECT_CONDITION_GETVALUE, Address_Table), uint32_t(scantable_link(compare)));
}

// The table order is fetchers, compare entry, then the entry the caller adds. The plan comes from
// the code inside stdata while the compare entry takes code_compare, so the two must agree.
// condition_form picks the plain (0) or the negated handler, but only for calls other than
// PERMISSION_SWITCH.
STATUS Make_Scantable_Common_Permission(uint8_t code_compare, const COMMON_CONDITION* stdata, int condition_form,
                                        int call_type) {
    CONDITION_CHAIN chain = make_condition_chain(stdata);
    std::array<uchar*, CHAIN_FETCH_MAX> fetchers{};
    for (int i = 0; i < chain.fetchers; ++i) {
        const EFFECT_CONDITION_GETVALUE f =
            make_chain_fetcher(chain, i, FUNC_EFFECT_GETVALUE, SCAN_ACTIVE | SCAN_CHANGE_DEVICE);
        fetchers[size_t(i)] = append_scantable_entry(&f, sizeof f);
        if (fetchers[size_t(i)] == nullptr) return NG;
    }
    uint16_t func_code = get_effect_compare_func(code_compare);
    uint8_t write = 0;
    if (call_type != PERMISSION_SWITCH) {
        func_code = condition_form == 0 ? get_reverse_compare_func(code_compare)
                                        : get_reverse_not_compare_func(code_compare);
        // Byte offset written in the governed entry: 6 for a write-device row, 7 for the remaining
        // call types, 0 for a switch. It must follow any change to those entries' layouts.
        write = call_type == PERMISSION_WRDEV ? 6 : 7;
    }
    EFFECT_CONDITION_COMPARE c = make_chain_compare(chain, code_compare, func_code);
    c.Address_Write = write;
    // The results are a plain 1 and 0, an on/off gate, where reversal chains write display codes
    // instead.
    c.Materialized_Inf = 1;
    c.Un_Materialized_Inf = 0;
    c.is_next_onoff = 0;
    uchar* compare = append_scantable_entry(&c, sizeof c);
    if (compare == nullptr) return NG;
    // Governs the entry the caller appends next, wherever the cursor now is.
    put_le32(compare + offsetof(EFFECT_CONDITION_COMPARE, Address_Table), uint32_t(scantable_link(NexttableAddress)));
    link_chain_fetchers(fetchers.data(), chain.fetchers, compare);
    return OK;
}

// The 0 for condition_form has no effect, because PERMISSION_SWITCH skips the choice that reads
// it.
STATUS Make_Scantable_Switch_Permission(const COMMON_CONDITION* stdata) {
    return Make_Scantable_Common_Permission(stdata->code_compare, stdata, 0, PERMISSION_SWITCH);
}

// Stands in for a condition chain where there is no condition to test. Type 1 puts the entry in
// the extended next-scan class; other values make it a device-change entry.
STATUS Make_Scantable_Switch_Alwayson(int Type) {
    EFFECT_CONDITION_ALWAYS_ON e{};
    e.Scan_Header = Type == 1 ? SCAN_HEADER{int16_t(sizeof e), SCAN_ACTIVE | SCAN_EXTEND, EXT_NEXT_SCAN,
                                            FUNC_EFFECT_ALWAYS_ON}
                              : SCAN_HEADER{int16_t(sizeof e), SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0,
                                            FUNC_EFFECT_ALWAYS_ON};
    uchar* at = append_scantable_entry(&e, sizeof e);
    if (at == nullptr) return NG;
    // The link is taken after the append, when the cursor has moved past this entry. The caller
    // must append the governed entry directly next.
    put_le32(at + offsetof(EFFECT_CONDITION_ALWAYS_ON, Address_Table), uint32_t(scantable_link(NexttableAddress)));
    return OK;
}
