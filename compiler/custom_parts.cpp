// The choice of a part's variant from its replace device.
#include "compiler/custom_parts.h"

#include <array>

#include "compiler/scantable_build.h"
#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "plccom/device_value.h"

namespace {
// Last variant per custom-part index; lives for the whole run.
std::array<uint8_t, CUSTOM_PART_MAX> rep_num_store{};
}  // namespace

STATUS init_custom_parts_module() {
    rep_num_store.fill(0);
    return OK;
}

uint8_t get_previous_replace_num(uint16_t part_idx) {
    return part_idx < CUSTOM_PART_MAX ? rep_num_store[part_idx] : 0;
}

uint8_t get_replace_num_(uint8_t mode, uint16_t num, const PLC_DEVICE* dev, int dev_byte, uint8_t digit,
                         int is_make_scantable, uint16_t part_idx, int is_peek) {
    const bool changing = machine_info.screen_changing != FALSE;
    if (!changing && is_make_scantable) return 0;
    const bool is_default = !is_chgscr_redrawing && (changing || is_make_scantable);

    // One word per started two bytes of the width, at least one (a bit
    // arrives as its low byte), at most the 16 bits the choice looks at.
    uint16_t words[2] = {0, 0};
    const int count = dev_byte <= 2 ? 1 : 2;
    get_device_value(dev, words, 2, count, 0);
    const uint16_t value = words[0];

    const uint8_t method = mode & REPLACE_METHOD_MASK;
    uint8_t variant = 0;
    if (method == REPLACE_METHOD_ONOFF) {
        variant = (value & 0xFF) == 1 ? 1 : 0;
    } else if (method == REPLACE_METHOD_DIRECT || method == REPLACE_METHOD_DIGIT) {
        // A digit beyond the four of a word reads as 0 (no shift past 16 bits).
        unsigned v = value & 0xFFu;
        if (method == REPLACE_METHOD_DIGIT) v = digit < 4 ? (value >> (4u * digit)) & 0xFu : 0u;
        if (v < num) {
            variant = uint8_t(v);
        } else {
            variant = is_default ? 0 : get_previous_replace_num(part_idx);
        }
    }
    if (!is_peek && part_idx < CUSTOM_PART_MAX) rep_num_store[part_idx] = variant;
    return variant;
}
