// One bit of a word device, as the entries of a condition on it name it.
//
// A condition of the ON and OFF kinds may test one bit of a word device
// ("D100 bit 3 ON"). The entries that watch or write the tested device
// carry a REFERENCE_DEVICE whose Byte_Device is 0 for a bit device; for a
// bit of a word it holds WORD_BIT_REF, the bit number (0-15, or 0-31 when
// the condition takes the device as 32 bits) and WORD_BIT_REF_DWORD for a
// device read as a double word. No entry reads or writes more than 4 bytes
// through such a reference, so the value cannot be taken for a byte count.
//
// Main-loop thread only (the device cache and the write queue).
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"

inline constexpr uint8_t WORD_BIT_REF = 0x80;
inline constexpr uint8_t WORD_BIT_REF_DWORD = 0x40;
inline constexpr uint8_t WORD_BIT_NUMBER_MASK = 0x1F;
// Bits of a device read as one word, and as a double word.
inline constexpr int WORD_BIT_WORD_BITS = 16;
inline constexpr int WORD_BIT_DWORD_BITS = 32;

// The reference of bit no_bit of a word device read as a word, or as a
// double word when is_dword.
constexpr uint8_t make_word_bit_ref(uint8_t no_bit, bool is_dword) {
    return uint8_t(WORD_BIT_REF | (is_dword ? WORD_BIT_REF_DWORD : 0) | (no_bit & WORD_BIT_NUMBER_MASK));
}
constexpr bool is_word_bit_ref(uint8_t byte_device) { return (byte_device & WORD_BIT_REF) != 0; }
// Bytes read to reach the bit: 2, or 4 for a double word.
constexpr int get_word_bit_bytes(uint8_t ref) { return (ref & WORD_BIT_REF_DWORD) != 0 ? 4 : 2; }
constexpr int get_word_bit_number(uint8_t ref) { return ref & WORD_BIT_NUMBER_MASK; }

// The bit's value, 0 or 1, from the device cache (0 when the cache does not
// hold the device).
uint8_t get_word_bit_value(const PLC_DEVICE* dev, uint8_t ref);
// Writes the bit (0 or 1) into the word that holds it; OK.
STATUS set_word_bit_value(const PLC_DEVICE* dev, uint8_t ref, uint8_t flag, BOOL gen_output);
