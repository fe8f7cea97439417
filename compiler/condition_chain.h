// The layout of one condition chain, shared by the permission and reversal
// builders (compiler/make_scantable_condition.h): which devices are fetched
// into which operand of the compare entry, and the compare values the
// compare entry starts with. Compiler-internal.
#pragma once

#include <cstdint>

#include "compiler/common_analysis.h"
#include "plccom/plc_device.h"
#include "scan/scan_effect_condition.h"

inline constexpr int CHAIN_FETCH_MAX = 3;
// Operand offsets in the compare entry.
inline constexpr uint8_t CHAIN_WRITE_TESTED = 7;
inline constexpr uint8_t CHAIN_WRITE_FIRST = 11;
inline constexpr uint8_t CHAIN_WRITE_SECOND = 15;
// A compare value that a fetcher delivers.
inline constexpr uint32_t CHAIN_FED = 0xFFFFFFFF;

struct CHAIN_FETCH {
    PLC_DEVICE dev;
    uint8_t write;
};

struct CONDITION_CHAIN {
    CHAIN_FETCH fetch[CHAIN_FETCH_MAX];  // in table order
    int fetchers;
    uint8_t width;    // Byte_Device of every fetcher (a bit of a word: scan/word_bit.h)
    uint32_t value1;  // Value_Compare_01
    uint32_t value2;  // Value_Compare_02
};

// no_bit: the bit tested in a word device by the ON and OFF kinds.
CONDITION_CHAIN make_condition_chain(uint8_t code, const PLC_DEVICE& tested, const PLC_DEVICE& first,
                                     const PLC_DEVICE& second, uint32_t const1, uint32_t const2, uint8_t no_bit);
CONDITION_CHAIN make_condition_chain(const COMMON_CONDITION* cond);
// Fetcher i with its link left 0.
EFFECT_CONDITION_GETVALUE make_chain_fetcher(const CONDITION_CHAIN& chain, int i, uint16_t func_code, uint8_t attr);
// Compare entry with its link and result bytes left 0.
EFFECT_CONDITION_COMPARE make_chain_compare(const CONDITION_CHAIN& chain, uint8_t code, uint16_t func_code);
// Points the n fetchers at the compare entry.
void link_chain_fetchers(uchar* const* fetchers, int n, const uchar* compare);
