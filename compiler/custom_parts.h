// Variants of lamps, messages and switches: the choice of the picture a
// part's replace device selects, and the last choice per custom part
// (rep_num_store, indexed by the custom-part index cnt_custom_part), which
// an out-of-range value falls back to. Used by the lamp and switch
// compilers and by the lamp, switch and attribute-change handlers.
//
// replace_mode: bit 0 a device chooses the variant; bits 1-2 the method
// (0 on/off, 2 the value directly, 4 one 4-bit digit of it, 6 none); bits
// 3-4 both set an on/off part without device; bit 7 attribute change.
// Main-loop thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"

inline constexpr uint8_t REPLACE_BY_DEVICE = 0x01;
inline constexpr uint8_t REPLACE_METHOD_MASK = 0x06;
inline constexpr uint8_t REPLACE_METHOD_ONOFF = 0x00;
inline constexpr uint8_t REPLACE_METHOD_DIRECT = 0x02;
inline constexpr uint8_t REPLACE_METHOD_DIGIT = 0x04;
inline constexpr uint8_t REPLACE_METHOD_NONE = 0x06;
inline constexpr uint8_t REPLACE_NO_DEVICE = 0x18;
inline constexpr uint8_t REPLACE_ATTRCHANGE = 0x80;
// Custom-part indexes rep_num_store holds.
inline constexpr int CUSTOM_PART_MAX = 256;

// The variant of a part: mode and num its replace mode and variant count,
// dev and dev_byte its device and width (0 a bit, 2 a word), digit the
// digit of the digit method, part_idx its custom-part index.
// is_make_scantable: a compiler call, which answers 0 without reading
// unless a screen change is in progress. A direct or digit value not below
// num gives 0 during a screen change (other than an in-place redraw) or a
// compile, else the part's last variant. Unless is_peek, the result is
// remembered for part_idx (an index of CUSTOM_PART_MAX or more is not
// remembered, and falls back to 0).
uint8_t get_replace_num_(uint8_t mode, uint16_t num, const PLC_DEVICE* dev, int dev_byte, uint8_t digit,
                         int is_make_scantable, uint16_t part_idx, int is_peek);
// rep_num_store[part_idx] (0 for an index out of range).
uint8_t get_previous_replace_num(uint16_t part_idx);
