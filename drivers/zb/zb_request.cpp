// ZANTOCOL request texts: reads of a device range, writes of a queued
// value, and the bit-write pair that writes one bit of a data word.
#include <cstdio>
#include <cstring>

#include "zb.h"

namespace {

// Device letter by kind; only kinds 0-7 and 10 use theirs in a command.
constexpr char plc_dev_code[] = "XYRLTCDL??F?????";

// Letter of a type's kind; kinds above 15 have none (their types are refused).
char dev_letter(uint8_t type) {
    unsigned kind = type & DEVTYPE_KIND_MASK;
    return kind < sizeof(plc_dev_code) - 1 ? plc_dev_code[kind] : '?';
}
constexpr int MAX_WRITE_WORDS = 26;

struct Text : drv::Text {
    // n decimal digits; false (nothing written) when the number does not fit.
    bool dec(uint32_t v, int digits) {
        uint32_t limit = 1;
        for (int i = 0; i < digits; ++i) limit *= 10;
        if (v >= limit) return false;
        int value = static_cast<int>(v);
        int p = _div(static_cast<int>(limit), 10);
        put(static_cast<char>('0' + _div(value, p)));
        for (int k = p; k > 1; k = _div(k, 10)) {
            put(static_cast<char>('0' + _div(_mod(value, k), _div(k, 10))));
        }
        return true;
    }
    // Block check, CR, and the NUL that is not counted.
    int finish() {
        n = strcat_bcc(buf, n);
        put('\r');
        buf[n] = 0;
        return n;
    }
};

// Unit characters of a request; false when the unit has no two-digit form.
bool put_unit(Text& t, uint16_t dst_unit, bool v1_2, uint8_t model_index) {
    uint8_t mode = com_config->basic_info.com_connect.mode;
    bool ee = mode == COM_CONNECT_MODE_ALL_EE1 || mode == COM_CONNECT_MODE_ALL_EE2;
#ifndef PLC_IFACE_OLD
    if (!ee && v1_2 && model_index < sizeof(plc_info_table.port) && plc_info_table.port[model_index] == PLC_PORT_ETHER)
        ee = true;
#else
    (void)v1_2;
    (void)model_index;
#endif
    if (!ee && dst_unit == 0xEE) ee = true;
    if (ee) {
        t.put("EE");
        return true;
    }
    if (dst_unit > 99) return false;
    t.put(dec_to_asc[dst_unit][0]);
    t.put(dec_to_asc[dst_unit][1]);
    return true;
}

// Leaves '%' (and the unit and '#' when they were written) and a NUL.
int refuse(Text& t) {
    t.buf[t.n] = 0;
    return 0;
}

int head(Text& t, uint16_t dst_unit, bool v1_2, uint8_t model_index, const char* who) {
    t.put('%');
    if (!put_unit(t, dst_unit, v1_2, model_index)) {
        std::printf("%s : unit %d is invalid.", who, dst_unit);
        std::fflush(stdout);
        return -1;
    }
    t.put('#');
    return 0;
}

// Read command and fields (step 4) of a range; false for a refused type
// or numbers that do not fit their fields.
bool read_command(Text& t, uint8_t type, uint32_t s, uint32_t e) {
    char letter = dev_letter(type);
    switch (type) {
    case 0x04:
    case 0x05:
        t.put("RCS");
        t.put(letter);
        return t.dec(s, 4);
    case 0x20: case 0x21: case 0x22: case 0x23:
        t.put("RCC");
        t.put(letter);
        return t.dec(s, 4) && t.dec(e, 4);
    case 0x26: case 0x27: case 0x2A:
        t.put("RD");
        t.put(letter);
        return t.dec(s, 5) && t.dec(e, 5);
    case 0x28:
        t.put("RS");
        return t.dec(s, 4) && t.dec(e, 4);
    case 0x29:
        t.put("RK");
        return t.dec(s, 4) && t.dec(e, 4);
    case 0x2B:
        t.put("37F");
        t.hex(s >> 20, 2);
        t.hex(s >> 12, 2);
        t.put('0');
        t.hex(s, 3);
        t.put('0');
        t.hex(e, 3);
        return true;
    case 0x2C:
    case 0x2E:
        t.put("RT");
        return true;
    case 0x2D:
        t.put("RR0");
        return t.dec(s, 3) && t.dec(e, 3);
    case 0x2F:
        t.put("22");
        t.hex(s, 8);
        t.hex(e, 8);
        return true;
    default:
        return false;
    }
}

template <typename R>
int build_read(R* rd, uint8_t* denbun, bool v1_2, uint8_t model_index, const char* who) {
    Text t{denbun};
    if (head(t, rd->dst_unit, v1_2, model_index, who) < 0) return refuse(t);
    int mark = t.n;
    if (!read_command(t, rd->dev_type, rd->bgn_addr, rd->end_addr)) {
        t.n = mark;
        std::printf("%s : type %02X is invalid.", who, rd->dev_type);
        std::fflush(stdout);
        return refuse(t);
    }
    return t.finish();
}

// Value text of a word write: four digits per word, low byte first except
// for kind 15 (most significant digit first).
template <typename W>
int valuestring(W* wr, uint8_t* buff) {
    Text t{buff};
    uint32_t count = wr->dev.end_addr - wr->dev.bgn_addr + 1;
    if (wr->dev.end_addr < wr->dev.bgn_addr || count > MAX_WRITE_WORDS) count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t w = wr->val.hold[i];
        if (wr->dev.dev_type == 0x2F) {
            t.hex(w, 4);
        } else {
            t.hex(w & 0xFF, 2);
            t.hex(w >> 8, 2);
        }
    }
    buff[t.n] = 0;
    return t.n;
}

// Bit-write pair: a write template of the whole word with its four data
// characters open, then the read request of that word.
template <typename W>
int build_pair(Text& t, W* wr, int unit_end) {
    uint32_t word = wr->dev.bgn_addr / 16;
    uint8_t bit = static_cast<uint8_t>(wr->dev.bgn_addr % 16);
    uint8_t type = wr->dev.dev_type;
    char letter = dev_letter(type);
    auto addresses = [&](Text& x) {
        if (type == 0x0F) {
            x.put("23");
            x.hex(word, 8);
            x.hex(word, 8);
            return true;
        }
        x.put("WD");
        x.put(letter);
        return x.dec(word, 5) && x.dec(word, 5);
    };
    if (!addresses(t)) return -1;
    int T = t.n + 4;
    for (int i = 0; i < 4; ++i) t.raw(0);
    t.raw(static_cast<uint8_t>(calc_bcc(t.buf, T)));
    t.raw(0);
    t.put('\r');
    t.raw(bit);
    t.raw(wr->val.byte);
    // The read request: the same head, "RD" (or "22") in place of the write.
    Text r{t.buf + t.n};
    std::memcpy(r.buf, t.buf, static_cast<size_t>(unit_end));
    r.n = unit_end;
    if (type == 0x0F) {
        r.put("22");
        r.hex(word, 8);
        r.hex(word, 8);
    } else {
        r.put("RD");
        r.put(letter);
        r.dec(word, 5);
        r.dec(word, 5);
    }
    return t.n + r.finish();
}

template <typename W>
int build_write(W* wr, uint8_t* denbun, bool v1_2, uint8_t model_index) {
    const char* who = "make_write_denbun()";
    Text t{denbun};
    if (head(t, wr->dev.dst_unit, v1_2, model_index, who) < 0) return refuse(t);
    int mark = t.n;
    uint8_t type = wr->dev.dev_type;
    uint32_t s = wr->dev.bgn_addr;
    uint32_t e = wr->dev.end_addr;
    char letter = dev_letter(type);
    bool words = true;
    bool ok = true;
    switch (type) {
    case 0x00: case 0x01: case 0x02: case 0x03:
        if (s != e) {
            std::printf("WCP / WCC not supported.");
            std::fflush(stdout);
            return refuse(t);
        }
        t.put("WCS");
        t.put(letter);
        ok = t.dec(s / 16, 3);
        t.hex(s % 16, 1);
        t.hex(wr->val.byte, 1);
        words = false;
        break;
    case 0x06: case 0x07: case 0x0A: case 0x0F: {
        int len = build_pair(t, wr, mark);
        if (len > 0) return len;
        ok = false;
        break;
    }
    case 0x20: case 0x21: case 0x22: case 0x23:
        t.put("WCC");
        t.put(letter);
        ok = t.dec(s, 4) && t.dec(e, 4);
        break;
    case 0x26: case 0x27: case 0x2A:
        t.put("WD");
        t.put(letter);
        ok = t.dec(s, 5) && t.dec(e, 5);
        break;
    case 0x28:
        t.put("WS");
        ok = t.dec(s, 4) && t.dec(e, 4);
        break;
    case 0x29:
        t.put("WK");
        ok = t.dec(s, 4) && t.dec(e, 4);
        break;
    case 0x2B:
        t.put("38F");
        t.hex(s >> 20, 2);
        t.hex(s >> 12, 2);
        t.put('0');
        t.hex(s, 3);
        t.put('0');
        t.hex(e, 3);
        break;
    case 0x2D:
        t.put("WR0");
        ok = t.dec(s, 3) && t.dec(e, 3);
        break;
    case 0x2F:
        t.put("23");
        t.hex(s, 8);
        t.hex(e, 8);
        break;
    default:
        t.n = mark;
        std::printf("make_write_denbun():invalid type (%02X)", type);
        std::fflush(stdout);
        return refuse(t);
    }
    // A write names at most as many words as a value holds.
    if (ok && words && (e < s || e - s + 1 > MAX_WRITE_WORDS)) ok = false;
    if (!ok) {
        t.n = mark;
        std::printf("make_write_denbun():invalid address (%02X %u-%u)", type, s, e);
        std::fflush(stdout);
        return refuse(t);
    }
    if (words) t.n += valuestring(wr, t.buf + t.n);
    return t.finish();
}

}  // namespace

extern "C" int make_read_denbun(DEVICE_TABLE_OLD* rd_dev, uint8_t* denbun) {
    return build_read(rd_dev, denbun, false, 0, "make_read_denbun()");
}

extern "C" int make_write_denbun(WRITE_DEVICE_OLD* wr_dev, uint8_t* denbun) {
    return build_write(wr_dev, denbun, false, 0);
}

extern "C" int make_valuestring(WRITE_DEVICE_OLD* wr_dev, uint8_t* buff) { return valuestring(wr_dev, buff); }

#ifndef PLC_IFACE_OLD
extern "C" int make_read_denbun_v1_2(DEVICE_TABLE_OLD_V1_2* rd_dev, uint8_t* denbun) {
    return build_read(rd_dev, denbun, true, rd_dev->model_index, "make_read_denbun_v1_2()");
}

extern "C" int make_write_denbun_v1_2(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* denbun) {
    return build_write(wr_dev, denbun, true, wr_dev->dev.model_index);
}

extern "C" int make_valuestring_v1_2(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* buff) {
    return valuestring(wr_dev, buff);
}
#endif

extern "C" BOOL is_only_bit_device(PLC_DEVICE* dev) {
    return (dev->dev_type == 0x04 || dev->dev_type == 0x05) ? TRUE : FALSE;
}
