// General-output messages: a write of a panel-internal device queued for
// the general-protocol partner (PLC models 25 and 26) becomes a "?"
// message telling it the new value.
#include <cstring>

#include "kernel/message.h"
#include "plcutil/plcutil.h"
#include "toolcom/memcom.h"
#include "toolcom/toolcom.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// Words a queued value holds.
constexpr int VALUE_WORDS = static_cast<int>(sizeof(WRITE_VALUE) / 2);

// Fills the field from its last digit backwards, with leading zeros and no NUL: 42 in four places
// is "0042". Higher digits that do not fit are dropped, which is why the caller refuses addresses
// above 9999.
void put_dec(uint8_t* p, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        p[i] = static_cast<uint8_t>('0' + v % 10);
        v /= 10;
    }
}

template <class Rec>
int value_string(const Rec* wr_dev, uint8_t* buff) {
    // A bit value takes two characters, '0' and the low four bits as one digit, so 1 becomes "01".
    if (wr_dev->dev.dev_type == 0x82) {
        buff[0] = '0';
        buff[1] = static_cast<uint8_t>(kHex[wr_dev->val.byte & 0x0F]);
        buff[2] = 0;
        return 2;
    }
    // Both ends count. The caller has already limited the range to VALUE_WORDS, which keeps the
    // reads of hold[] below inside the record.
    const int words = static_cast<int>(wr_dev->dev.end_addr - wr_dev->dev.bgn_addr) + 1;
    int n = 0;
    for (int i = 0; i < words; ++i) {
        const uint16_t w = wr_dev->val.hold[i];
        // Highest digit first: 0x12AB gives "12AB".
        for (int s = 12; s >= 0; s -= 4) buff[n++] = static_cast<uint8_t>(kHex[(w >> s) & 0xF]);
    }
    buff[n] = 0;
    return n;
}

template <class Rec>
int16_t gen_write_message(const Rec* wr, uint8_t* denbun, int unit) {
    denbun[0] = '?';
    std::memcpy(denbun + 1, dec_to_asc[unit], 2);
    denbun[3] = 0;
    const uint8_t type = wr->dev.dev_type;
    const uint32_t bgn = wr->dev.bgn_addr;
    const uint32_t end = wr->dev.end_addr;
    int n = 3;
    if (type == 0xA2 || type == 0xA6) {
        // A range the record's value does not hold, or one whose count
        // does not fit four digits, has no message.
        if (end < bgn || end - bgn >= static_cast<uint32_t>(VALUE_WORDS) || wr->len <= 0 || bgn > 9999) {
            put_message("make_gen_write : type=%02X(0x%X)", type, static_cast<unsigned>(bgn));
            return 0;
        }
        std::memcpy(denbun + n, type == 0xA2 ? "WRR" : "WDR", 3);
        n += 3;
        put_dec(denbun + n, bgn, 4);
        n += 4;
        // len is in bytes and the field in words, so 4 becomes "0002".
        put_dec(denbun + n, static_cast<uint32_t>(wr->len / 2), 4);
        n += 4;
    } else if (type == 0x82) {
        if (end != bgn) {
            put_message("WCP / WCC not supported.");
            return 0;
        }
        std::memcpy(denbun + n, "SRR", 3);
        n += 3;
        // The bit address is split into a three-digit word and one hexadecimal bit: 165 is "010"
        // and "5".
        put_dec(denbun + n, (bgn / 16) % 1000, 3);
        n += 3;
        denbun[n++] = static_cast<uint8_t>(kHex[bgn % 16]);
    } else {
        put_message("make_gen_write : type=%02X(0x%X)", type, static_cast<unsigned>(bgn));
        return 0;
    }
    n += value_string(wr, denbun + n);
    // Has to follow the value, so that the check characters cover it; the CR comes after them and
    // is not covered.
    n = strcat_bcc(denbun, n);
    denbun[n++] = '\r';
    denbun[n] = 0;
    return static_cast<int16_t>(n);
}

}  // namespace

#ifndef PLC_IFACE_OLD
int16_t make_gen_write_message(const WRITE_DEVICE_V1_2* wr_dev, uint8_t* denbun) {
    return gen_write_message(wr_dev, denbun, get_plc_info_src_unit_dev(wr_dev->dev.model_index, wr_dev->dev.plc_index));
}
#else
// This record form is sent with fixed indexes 0 and 0 for the station lookup.
int16_t make_gen_write_message(const WRITE_DEVICE* wr_dev, uint8_t* denbun) {
    return gen_write_message(wr_dev, denbun, get_plc_info_src_unit_dev(0, 0));
}
#endif
