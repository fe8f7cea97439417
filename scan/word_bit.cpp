// A bit of a word device: read from the device cache, written through the
// bit write of the device layer.
#include "scan/word_bit.h"

#include "plccom/device_value.h"
#include "plccom/write_device.h"

uint8_t get_word_bit_value(const PLC_DEVICE* dev, uint8_t ref) {
    uint32_t value = 0;
    if (get_word_bit_bytes(ref) == 4) {
        get_device_value(dev, &value, 4, 1, 0);
    } else {
        uint16_t word = 0;
        get_device_value(dev, &word, 2, 1, 0);
        value = word;
    }
    return uint8_t((value >> get_word_bit_number(ref)) & 1u);
}

STATUS set_word_bit_value(const PLC_DEVICE* dev, uint8_t ref, uint8_t flag, BOOL gen_output) {
    const int bit = get_word_bit_number(ref);
    return set_write_bit_device_(dev, bit / WORD_BIT_WORD_BITS, bit % WORD_BIT_WORD_BITS, flag != 0 ? 1 : 0,
                                 gen_output);
}
