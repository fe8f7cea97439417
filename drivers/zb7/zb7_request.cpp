// ZANTOCOL7 request texts: reads of a device range ("MMRD"), writes of a
// queued value ("MMWT"), the device-kind questions, and the CRC-16 that
// closes every frame.
//
// Every fixed-width field is checked before it is written: a station,
// bank number, address or count that does not fit its field refuses the
// request (length 0) instead of writing a different number.
#include <array>
#include <cstdio>
#include <cstring>

#include "zb7.h"

namespace {

constexpr int MAX_WRITE_WORDS = WRITE_VALUE_MAX / 2;
constexpr int MAX_WRITE_DWORDS = WRITE_VALUE_MAX / 4;
constexpr int HEADER_LEN = 14;

// CRC-16 with the polynomial 0x1021 processed bit-reversed (0x8408).
constexpr std::array<uint16_t, 256> make_crc_table() {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i);
        for (int b = 0; b < 8; ++b) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0x8408) : static_cast<uint16_t>(c >> 1);
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint16_t, 256> crc_table = make_crc_table();

// Where a kind may appear.
enum Use : uint8_t { USE_NONE, USE_CONTACT, USE_DATA };
// How its bank is chosen.
enum BankRule : uint8_t { BANK_BY_QUALIFIER, BANK_ALWAYS_G, BANK_U };

struct Kind {
    uint8_t type;
    char code[3];
    uint8_t addr_bits;   // 20 or 24
    BankRule bank;
    uint16_t l_add;      // added to the 'L' number
    Use read;
    Use write;
};

// The device kinds this driver speaks; every other type byte is refused.
constexpr Kind kinds[] = {
    {0x00, "X0", 20, BANK_BY_QUALIFIER, 0, USE_NONE, USE_CONTACT},
    {0x01, "Y0", 20, BANK_BY_QUALIFIER, 0, USE_NONE, USE_CONTACT},
    {0x02, "R0", 20, BANK_BY_QUALIFIER, 0, USE_NONE, USE_CONTACT},
    {0x03, "L0", 20, BANK_BY_QUALIFIER, 0, USE_NONE, USE_CONTACT},
    {0x04, "T0", 20, BANK_BY_QUALIFIER, 0, USE_CONTACT, USE_CONTACT},
    {0x05, "C0", 20, BANK_BY_QUALIFIER, 0, USE_CONTACT, USE_CONTACT},
    {0x06, "P0", 20, BANK_BY_QUALIFIER, 0, USE_CONTACT, USE_CONTACT},
    {0x07, "E0", 20, BANK_ALWAYS_G, 0, USE_CONTACT, USE_CONTACT},
    {0x08, "S0", 20, BANK_ALWAYS_G, 0, USE_NONE, USE_CONTACT},
    {0x09, "IN", 24, BANK_U, 0, USE_NONE, USE_CONTACT},
    {0x0A, "OT", 24, BANK_U, 0, USE_NONE, USE_CONTACT},
    {0x0C, "LN", 20, BANK_BY_QUALIFIER, 0, USE_NONE, USE_CONTACT},
    {0x0D, "DN", 24, BANK_BY_QUALIFIER, 0, USE_NONE, USE_CONTACT},
    {0x0E, "DN", 24, BANK_BY_QUALIFIER, 100, USE_NONE, USE_CONTACT},
    {0x0F, "DN", 24, BANK_BY_QUALIFIER, 200, USE_NONE, USE_CONTACT},
    {0x10, "DN", 24, BANK_BY_QUALIFIER, 300, USE_NONE, USE_CONTACT},
    {0x11, "DN", 24, BANK_BY_QUALIFIER, 400, USE_NONE, USE_CONTACT},
    {0x15, "UN", 24, BANK_U, 0, USE_NONE, USE_CONTACT},
    {0x20, "WX", 20, BANK_BY_QUALIFIER, 0, USE_DATA, USE_DATA},
    {0x21, "WY", 20, BANK_BY_QUALIFIER, 0, USE_DATA, USE_DATA},
    {0x22, "WR", 20, BANK_BY_QUALIFIER, 0, USE_DATA, USE_DATA},
    {0x23, "WL", 20, BANK_BY_QUALIFIER, 0, USE_DATA, USE_DATA},
    {0x28, "WS", 20, BANK_ALWAYS_G, 0, USE_DATA, USE_DATA},
    {0x29, "WI", 24, BANK_U, 0, USE_DATA, USE_DATA},
    {0x2A, "WO", 24, BANK_U, 0, USE_DATA, USE_DATA},
    {0x2C, "LD", 20, BANK_BY_QUALIFIER, 0, USE_DATA, USE_DATA},
    {0x2D, "DT", 24, BANK_BY_QUALIFIER, 0, USE_DATA, USE_DATA},
    {0x2E, "DT", 24, BANK_BY_QUALIFIER, 100, USE_DATA, USE_DATA},
    {0x2F, "DT", 24, BANK_BY_QUALIFIER, 200, USE_DATA, USE_DATA},
    {0x30, "DT", 24, BANK_BY_QUALIFIER, 300, USE_DATA, USE_DATA},
    {0x31, "DT", 24, BANK_BY_QUALIFIER, 400, USE_DATA, USE_DATA},
    {0x32, "SD", 20, BANK_ALWAYS_G, 0, USE_DATA, USE_DATA},
    {0x35, "UM", 24, BANK_U, 0, USE_DATA, USE_DATA},
    {0x60, "TS", 20, BANK_BY_QUALIFIER, 0, USE_DATA, USE_DATA},
    {0x61, "TE", 20, BANK_BY_QUALIFIER, 0, USE_DATA, USE_DATA},
    {0x62, "CS", 20, BANK_BY_QUALIFIER, 0, USE_DATA, USE_DATA},
    {0x63, "CE", 20, BANK_BY_QUALIFIER, 0, USE_DATA, USE_DATA},
    {0x64, "IX", 20, BANK_ALWAYS_G, 0, USE_DATA, USE_DATA},
};

const Kind* find_kind(uint8_t type) {
    for (const Kind& k : kinds)
        if (k.type == type) return &k;
    return nullptr;
}

// Double-word kinds: size character '4', eight digits per value.
bool is_dword_kind(uint8_t type) { return type >= 0x60 && type <= 0x64; }
// Contacts whose address field is the address itself, not word and bit.
bool is_counted_contact(uint8_t type) { return type == 0x04 || type == 0x05 || type == 0x07; }

// Kinds with a 24-bit address field (the rest have 20 bits).
bool has_24bit_address(uint8_t type) {
    switch (type) {
    case 0x09: case 0x0A: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x15:
    case 0x29: case 0x2A: case 0x2D: case 0x2E: case 0x2F: case 0x30: case 0x31: case 0x35:
        return true;
    default:
        return false;
    }
}

struct Text : drv::Text {
    // digits decimal digits of v, most significant first; false (nothing
    // written) when v does not fit.
    bool dec(uint32_t v, int digits) {
        uint32_t limit = 1;
        for (int i = 0; i < digits; ++i) limit *= 10;
        if (v >= limit) return false;
        int value = static_cast<int>(v);
        for (int p = _div(static_cast<int>(limit), 10); p >= 1; p = _div(p, 10)) {
            put(static_cast<char>('0' + _div(_mod(value, p * 10), p)));
        }
        return true;
    }
    // CRC field, CR, and the NUL that is not counted.
    int finish() {
        hex(get_crc16(buf, n), 4);
        put('\r');
        buf[n] = 0;
        return n;
    }
};

int refuse(Text& t) {
    t.buf[t.n] = 0;
    return 0;
}

// Which station a request names.
struct Station {
    uint16_t dst_unit;     // the range's own unit
    bool v1_2;             // the station table decides the unit
    uint8_t model_index;
    uint16_t plc_index;
};

// Every unit is addressed as "EEE" in the connection modes 16 and 17, for a
// range without a unit, and (station-table builders) for a driver slot on
// the Ethernet port.
bool station_is_eee(const Station& st) {
    uint8_t mode = com_config->basic_info.com_connect.mode;
    if (mode == COM_CONNECT_MODE_ALL_EE1 || mode == COM_CONNECT_MODE_ALL_EE2 || st.dst_unit == 0) return true;
#ifndef PLC_IFACE_OLD
    if (st.v1_2 && st.model_index < sizeof(plc_info_table.port) && plc_info_table.port[st.model_index] == PLC_PORT_ETHER)
        return true;
#endif
    return false;
}

int station_unit(const Station& st) {
#ifndef PLC_IFACE_OLD
    if (st.v1_2) return get_plc_info_dst_unit_dev(st.model_index, st.plc_index);
#endif
    return st.dst_unit;
}

// The 14-character header; false (with ">@" and a NUL left) when the
// station has no three-digit form.
bool head(Text& t, const Station& st, bool write, const char* who) {
    t.put(">@");
    if (station_is_eee(st)) {
        t.put("EEE");
    } else {
        int unit = station_unit(st);
        if (unit < 0 || !t.dec(static_cast<uint32_t>(unit), 3)) {
            std::printf("%s : unit %d is invalid.", who, unit);
            std::fflush(stdout);
            refuse(t);
            return false;
        }
    }
    t.put(write ? "00#01MMWT" : "00#00MMRD");
    return true;
}

// Kinds of request, for the bank rule.
enum Request { DATA_REQUEST, CONTACT_READ, CONTACT_WRITE };

struct Bank {
    char letter;
    int digits;   // 0 ('G'), 2 ('U') or 3 ('L')
    uint32_t number;
};

uint32_t address_proper(uint8_t type, uint32_t addr) {
    return has_24bit_address(type) ? (addr & 0xFFFFFFu) : (addr & 0xFFFFFu);
}
uint32_t qualifier(uint8_t type, uint32_t addr) { return has_24bit_address(type) ? addr >> 24 : addr >> 20; }

// Bank of a request; false when its number has no place in its field (a
// 'U' number is looked up in the two-digit table, which has 100 entries).
bool bank_of(const Kind& k, uint32_t addr, Request r, Bank* b) {
    uint32_t q = k.bank == BANK_ALWAYS_G ? 0xFFFu : qualifier(k.type, addr);
    if (k.bank == BANK_U) {
        *b = {'U', 2, q};
        return q < 100;
    }
    if (q == 0xFFF || (q == 0xFF && r != CONTACT_READ)) {
        *b = {'G', 0, 0};
        return true;
    }
    *b = {'L', 3, q + k.l_add};
    return b->number <= 999;
}

void put_bank_digits(Text& t, const Bank& b) {
    if (b.digits == 2) {
        t.put(dec_to_asc[b.number][0]);
        t.put(dec_to_asc[b.number][1]);
    } else if (b.digits == 3) {
        t.dec(b.number, 3);
    }
}

// 'D', bank, size character, bank digits, device code, address, count.
bool data_fields(Text& t, const Kind& k, uint32_t addr, int8_t dev_size, uint32_t dev_len) {
    Bank b;
    if (!bank_of(k, addr, DATA_REQUEST, &b)) return false;
    t.put('D');
    t.put(b.letter);
    t.put(is_dword_kind(k.type) ? '4' : '2');
    put_bank_digits(t, b);
    t.put(k.code);
    if (!t.dec(address_proper(k.type, addr), 6)) return false;
    int size = dev_size;
    int count = size > 0 ? _div(static_cast<int>(dev_len) + size - 1, size) : 0;
    t.put("000");
    return t.dec(static_cast<uint32_t>(count), 4);
}

// Seven characters: '0' and the address for T, C and E; else the word
// number and the bit as one hexadecimal digit.
bool contact_address(Text& t, const Kind& k, uint32_t addr) {
    uint32_t a = address_proper(k.type, addr);
    if (is_counted_contact(k.type)) {
        t.put('0');
        return t.dec(a, 6);
    }
    int v = static_cast<int>(a);
    if (!t.dec(static_cast<uint32_t>(_div(v, 16)), 6)) return false;
    t.hex(static_cast<uint32_t>(_mod(v, 16)), 1);
    return true;
}

// 'C', "001", bank and its digits, device code.
bool contact_head(Text& t, const Kind& k, uint32_t addr, Request r) {
    Bank b;
    if (!bank_of(k, addr, r, &b)) return false;
    t.put("C001");
    t.put(b.letter);
    put_bank_digits(t, b);
    t.put(k.code);
    return true;
}

template <typename R>
int build_read(R* rd, uint8_t* denbun, const Station& st, const char* who) {
    Text t{denbun};
    if (!head(t, st, false, who)) return 0;
    const Kind* k = find_kind(rd->dev_type);
    if (k == nullptr || k->read == USE_NONE) {
        std::printf("%s : type %02X is invalid.", who, rd->dev_type);
        std::fflush(stdout);
        return refuse(t);
    }
    bool ok = k->read == USE_DATA
                  ? data_fields(t, *k, rd->bgn_addr, rd->dev_size, rd->dev_len)
                  : contact_head(t, *k, rd->bgn_addr, CONTACT_READ) && contact_address(t, *k, rd->bgn_addr);
    if (!ok) {
        t.n = HEADER_LEN;
        std::printf("%s : address %08X of type %02X is invalid.", who, static_cast<unsigned>(rd->bgn_addr),
                    rd->dev_type);
        std::fflush(stdout);
        return refuse(t);
    }
    return t.finish();
}

// Number of values a data write names; -1 when it names none or more than
// a value holds.
template <typename W>
int write_values(const W* wr) {
    if (wr->dev.end_addr < wr->dev.bgn_addr) return -1;
    uint32_t count = wr->dev.end_addr - wr->dev.bgn_addr + 1;
    uint32_t most = is_dword_kind(wr->dev.dev_type) ? MAX_WRITE_DWORDS : MAX_WRITE_WORDS;
    return count > most ? -1 : static_cast<int>(count);
}

// Eight digits per double word or four per word, most significant first.
template <typename W>
int valuestring(const W* wr, uint8_t* buff) {
    Text t{buff};
    int count = write_values(wr);
    bool dword = is_dword_kind(wr->dev.dev_type);
    for (int i = 0; i < count; ++i) {
        if (dword) {
            uint32_t v;
            std::memcpy(&v, reinterpret_cast<const uint8_t*>(&wr->val) + 4 * i, sizeof(v));
            t.hex(v, 8);
        } else {
            t.hex(wr->val.hold[i], 4);
        }
    }
    buff[t.n] = 0;
    return t.n;
}

template <typename W>
int build_write(W* wr, uint8_t* denbun, const Station& st) {
    const char* who = "make_write_denbun()";
    Text t{denbun};
    if (!head(t, st, true, who)) return 0;
    uint8_t type = wr->dev.dev_type;
    uint32_t s = wr->dev.bgn_addr;
    uint32_t e = wr->dev.end_addr;
    const Kind* k = find_kind(type);
    if (k == nullptr || k->write == USE_NONE) {
        std::printf("make_write_denbun():invalid type (%02X)", type);
        std::fflush(stdout);
        return refuse(t);
    }
    bool ok;
    if (k->write == USE_CONTACT) {
        ok = contact_head(t, *k, s, CONTACT_WRITE);
        if (ok && s != e) return refuse(t);  // one bit per request
        ok = ok && contact_address(t, *k, s);
        if (ok) t.put(drv::HEX_UPPER[wr->val.byte & 0xF]);
    } else {
        // Every value the write names goes out whole, or none.
        ok = write_values(wr) > 0 && data_fields(t, *k, s, wr->dev.dev_size, wr->dev.dev_len);
        if (ok) t.n += valuestring(wr, t.buf + t.n);
    }
    if (!ok) {
        t.n = HEADER_LEN;
        std::printf("make_write_denbun():invalid address (%02X %08X-%08X)", type, static_cast<unsigned>(s),
                    static_cast<unsigned>(e));
        std::fflush(stdout);
        return refuse(t);
    }
    return t.finish();
}

}  // namespace

extern "C" uint16_t get_crc16(const uint8_t* msg, int len) {
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < len; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ crc_table[(crc ^ msg[i]) & 0xFF]);
    return crc;
}

extern "C" int make_read_denbun(DEVICE_TABLE* rd_dev, uint8_t* denbun) {
    return build_read(rd_dev, denbun, Station{rd_dev->dst_unit, false, 0, 0}, "make_read_denbun()");
}

extern "C" int make_write_denbun(WRITE_DEVICE* wr_dev, uint8_t* denbun) {
    return build_write(wr_dev, denbun, Station{wr_dev->dev.dst_unit, false, 0, 0});
}

extern "C" int make_valuestring(WRITE_DEVICE* wr_dev, uint8_t* buff) { return valuestring(wr_dev, buff); }

#ifndef PLC_IFACE_OLD
extern "C" int make_read_denbun_v1_2(DEVICE_TABLE_V1_2* rd_dev, uint8_t* denbun) {
    return build_read(rd_dev, denbun, Station{rd_dev->dst_unit, true, rd_dev->model_index, rd_dev->plc_index},
                      "make_read_denbun_v1_2()");
}

extern "C" int make_write_denbun_v1_2(WRITE_DEVICE_V1_2* wr_dev, uint8_t* denbun) {
    return build_write(wr_dev, denbun,
                       Station{wr_dev->dev.dst_unit, true, wr_dev->dev.model_index, wr_dev->dev.plc_index});
}

extern "C" int make_valuestring_v1_2(WRITE_DEVICE_V1_2* wr_dev, uint8_t* buff) { return valuestring(wr_dev, buff); }
#endif

extern "C" BOOL is_only_bit_device(PLC_DEVICE* dev) {
    return (dev->dev_type >= 0x04 && dev->dev_type <= 0x07) ? TRUE : FALSE;
}

extern "C" uint8_t get_device_addr_bitcnt(PLC_DEVICE* dev) { return has_24bit_address(dev->dev_type) ? 24 : 20; }
