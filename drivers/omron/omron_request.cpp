// Host Link request texts: FINS memory-area reads and writes ("0101",
// "0102") for every area but LR, C-mode "RL" and "WL" for LR, and the LR
// bit-write telegram that the receive side completes from a read of the
// word.
#include <cstdio>
#include <cstring>

#include "kernel/endian.h"
#include "omron.h"

namespace {

using omron::CR;

// FINS memory area codes: bit access by device kind, word access by device
// kind, and both by EM bank. "??" rows are never sent.
constexpr char FINS_plc_Bdev_code[27][3] = {
    "??", "??", "30", "??", "33", "32", "09", "09", "??", "??", "02", "31", "0A", "??",
    "??", "??", "??", "??", "??", "??", "??", "??", "??", "??", "??", "??", "06",
};
constexpr char FINS_plc_Wdev_code[13][3] = {
    "DC", "??", "B0", "??", "B3", "B2", "??", "??", "89", "89", "82", "B1", "98",
};
constexpr int EM_BANKS = 25;
constexpr char FINS_plc_Bdev_E_code[EM_BANKS][3] = {
    "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "2A", "2B", "2C",
    "2D", "2E", "2F", "E0", "E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8",
};
constexpr char FINS_plc_Wdev_E_code[EM_BANKS][3] = {
    "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "AA", "AB", "AC",
    "AD", "AE", "AF", "60", "61", "62", "63", "64", "65", "66", "67", "68",
};
// C-mode area letter by kind.
constexpr char plc_dev_code[] = "???L??????????????????????????";

constexpr uint8_t KIND_EM_BANK = 13;
constexpr uint8_t TYPE_LR_BIT = 0x03;
constexpr uint8_t TYPE_LR_WORD = 0x23;
constexpr uint8_t TYPE_IR = 0x60;
constexpr uint8_t DATA_TYPE_TEXT = 5;
constexpr uint32_t MAX_WRITE_WORDS = 26;
constexpr uint32_t MAX_WRITE_REGS = 13;
constexpr uint32_t MAX_CMODE = 9999;
constexpr uint32_t MAX_FINS_NUMBER = 0xFFFF;
constexpr uint32_t MAX_COUNTER = 0x7FFF;  // bit 15 marks a counter
constexpr uint32_t MAX_IR = 0xFF;         // the area's numbers start at 0x0100

bool is_bit_only(uint8_t t) { return t == 0x06 || t == 0x07 || t == 0x1A; }
bool is_fins_bit_write(uint8_t t) { return (t >= 0x02 && t <= 0x05 && t != TYPE_LR_BIT) || (t >= 0x0A && t <= 0x0D); }
bool is_fins_word(uint8_t t) { return (t >= 0x22 && t <= 0x25 && t != TYPE_LR_WORD) || (t >= 0x28 && t <= 0x2D); }
bool is_readable(uint8_t t) { return is_bit_only(t) || is_fins_word(t) || t == TYPE_LR_WORD || t == TYPE_IR; }

struct Text : drv::Text {
    // Four decimal digits: thousands, hundreds, tens, ones.
    void dec4(int v) {
        put(static_cast<char>('0' + _div(v, 1000)));
        put(static_cast<char>('0' + _div(_mod(v, 1000), 100)));
        put(static_cast<char>('0' + _div(_mod(v, 100), 10)));
        put(static_cast<char>('0' + _mod(v, 10)));
    }
    // unit / 10 as a hexadecimal digit, unit % 10 as a decimal digit.
    void unit(int u) {
        put(drv::HEX_UPPER[_div(u, 10) & 0xF]);
        put(static_cast<char>('0' + _mod(u, 10)));
    }
    // FCS over everything so far, "*", CR, and the NUL that is not counted.
    int finish() {
        n = strcat_bcc(buf, n);
        put('*');
        put(static_cast<char>(CR));
        buf[n] = 0;
        return n;
    }
};

int refuse(uint8_t* denbun) {
    denbun[0] = 0;
    return 0;
}

void say_range(const char* who, uint8_t type, uint32_t s, uint32_t e) {
    std::printf("%s : range %u-%u of type %02X is invalid.", who, s, e, type);
    std::fflush(stdout);
}

// Unit number of a request: the PLC port's destination unit for the plain
// builders, the unit of the record's own station for the V1_2 ones; -1
// (after saying so) when it has no two-digit form.
int unit_of(bool v1_2, uint8_t model_index, uint16_t plc_index, const char* who) {
    int u = v1_2 ? get_plc_info_dst_unit_dev(model_index, plc_index) : com_config->com_port.dst_unit;
    if (u < 0 || u > 99) {
        std::printf("%s : unit %d is invalid.", who, u);
        std::fflush(stdout);
        return -1;
    }
    return u;
}

// EM bank of a bank-addressed device: bits 24-31 of a bit address, bits
// 20-27 of a word address.
uint32_t em_bank(uint8_t type, uint32_t bgn_addr) {
    return (type & DEVTYPE_SIZE_MASK) == DEVTYPE_SIZE_BIT ? bgn_addr >> 24 : (bgn_addr >> 20) & 0xFF;
}

// Memory area code of a FINS request; null (after saying so) for an EM
// bank the tables do not hold.
const char* area_code(uint8_t type, uint32_t bgn_addr, const char* who) {
    uint8_t kind = type & DEVTYPE_KIND_MASK;
    bool bit = (type & DEVTYPE_SIZE_MASK) == DEVTYPE_SIZE_BIT;
    if (kind == KIND_EM_BANK) {
        uint32_t bank = em_bank(type, bgn_addr);
        if (bank >= static_cast<uint32_t>(EM_BANKS)) {
            std::printf("%s : EM bank %u is invalid.", who, bank);
            std::fflush(stdout);
            return nullptr;
        }
        return bit ? FINS_plc_Bdev_E_code[bank] : FINS_plc_Wdev_E_code[bank];
    }
    if (type == TYPE_IR) return "DC";
    return bit ? FINS_plc_Bdev_code[kind] : FINS_plc_Wdev_code[kind];
}

// Beginning address (four digits) and bit position (two digits). False
// when the number does not fit the field (it would name another device).
bool fins_address(Text& t, uint8_t type, uint32_t a) {
    switch (type) {
    case 0x07:
    case 0x29:  // counters: bit 15 set
        if (a > MAX_COUNTER) return false;
        t.hex(a | 0x8000, 4);
        t.put("00");
        return true;
    case TYPE_IR:
        if (a > MAX_IR) return false;
        t.hex(a | 0x0100, 4);
        t.put("00");
        return true;
    case 0x2D:  // EM bank word: the bank sits in bits 20-27
        if ((a >> 28) != 0 || (a & 0xFFFFF) > MAX_FINS_NUMBER) return false;
        t.hex(a & 0xFFFF, 4);
        t.put("00");
        return true;
    case 0x02: case 0x04: case 0x05: case 0x0A: case 0x0B: case 0x0C: case 0x0D: {
        // A bit: word * 16 + bit; an EM bank bit has its bank in bits 24-31.
        uint32_t word = type == 0x0D ? (a & 0xFFFFFF) >> 4 : a >> 4;
        if (word > MAX_FINS_NUMBER) return false;
        t.hex(word, 4);
        t.put('0');
        t.hex(a & 0xF, 1);
        return true;
    }
    default:
        if (a > MAX_FINS_NUMBER) return false;
        t.hex(a, 4);
        t.put("00");
        return true;
    }
}

// FINS frame up to and including the command code.
void fins_head(Text& t, int unit, const char* command) {
    t.put('@');
    t.unit(unit);
    t.put("FA");
    t.put('0');    // response wait time
    t.put("00");   // ICF
    t.put("00");   // DA2
    t.put("00");   // SA2
    t.put("00");   // SID
    t.put(command);
}

template <typename R>
int build_read(R* rd, uint8_t* denbun, bool v1_2, uint8_t model_index, uint16_t plc_index, const char* who) {
    uint8_t type = rd->dev_type;
    if (!is_readable(type)) {
        std::printf("%s : type %02X is invalid.", who, type);
        std::fflush(stdout);
        return refuse(denbun);
    }
    int unit = unit_of(v1_2, model_index, plc_index, who);
    if (unit < 0) return refuse(denbun);
    uint32_t s = rd->bgn_addr;
    uint64_t len = rd->dev_len;
    Text t{denbun};
    if (type == TYPE_LR_WORD) {
        uint64_t words = (len + 1) / 2;
        if (s > MAX_CMODE || words > MAX_CMODE) {
            say_range(who, type, s, rd->end_addr);
            return refuse(denbun);
        }
        t.put('@');
        t.unit(unit);
        t.put('R');
        t.put(plc_dev_code[type & DEVTYPE_KIND_MASK]);
        t.dec4(static_cast<int>(s));
        t.dec4(static_cast<int>(words));
        return t.finish();
    }
    // Items: index registers of four bytes, everything else (bit-only kinds
    // included) counted as two bytes, a trailing odd byte as a whole item.
    uint64_t items = type == TYPE_IR ? (len + 3) / 4 : (len + 1) / 2;
    fins_head(t, unit, "0101");
    const char* code = area_code(type, s, who);
    if (code == nullptr) return refuse(denbun);
    t.put(code);
    if (!fins_address(t, type, s) || items > MAX_FINS_NUMBER) {
        say_range(who, type, s, rd->end_addr);
        return refuse(denbun);
    }
    t.hex(static_cast<uint32_t>(items), 4);
    return t.finish();
}

// Data characters of a write: "0" and the digit of the value for a bit,
// eight digits per index register, four per word.
template <typename W>
int valuestring(W* wr, uint8_t* buff) {
    Text t{buff};
    uint8_t type = wr->dev.dev_type;
    uint32_t s = wr->dev.bgn_addr;
    uint32_t e = wr->dev.end_addr;
    if ((type & DEVTYPE_SIZE_MASK) == DEVTYPE_SIZE_BIT) {
        t.put('0');
        t.hex(wr->val.byte & 0xF, 1);
    } else if (type == TYPE_IR) {
        if (e >= s && e - s < MAX_WRITE_REGS) {
            const uint8_t* v = reinterpret_cast<const uint8_t*>(&wr->val);
            for (uint32_t i = 0; i <= e - s; ++i) t.hex(get_le32(v + 4 * i), 8);
        }
    } else if (e >= s && e - s < MAX_WRITE_WORDS) {
        for (uint32_t i = 0; i <= e - s; ++i) t.hex(wr->val.hold[i], 4);
    }
    buff[t.n] = 0;
    return t.n;
}

// LR bit-write telegram: the C-mode write of the word with its four data
// characters and FCS left open, the bit and the value, then the C-mode
// read of that word. The send slot sends the read; the receive slot fills
// in the write from the read's answer and sends it.
int build_lr_bit(Text& t, int unit, uint32_t word, uint8_t bit, uint8_t value) {
    t.put('@');
    t.unit(unit);
    t.put("WL");
    t.dec4(static_cast<int>(word));
    for (int i = 0; i < 4; ++i) t.raw(0);  // the word's data
    t.raw(0);                              // FCS
    t.raw(0);
    t.put('*');
    t.put(static_cast<char>(CR));
    t.raw(bit);
    t.raw(value);
    Text r{t.buf + t.n};
    r.put('@');
    r.unit(unit);
    r.put("RL");
    r.dec4(static_cast<int>(word));
    r.put("0001");
    return t.n + r.finish();
}

template <typename W>
int build_write(W* wr, uint8_t* denbun, bool v1_2, uint8_t model_index, uint16_t plc_index) {
    const char* who = "make_write_denbun()";
    uint8_t type = wr->dev.dev_type;
    uint32_t s = wr->dev.bgn_addr;
    uint32_t e = wr->dev.end_addr;
    bool bit = is_fins_bit_write(type) || type == TYPE_LR_BIT;
    if (!bit && !is_fins_word(type) && type != TYPE_IR && type != TYPE_LR_WORD) {
        std::printf("make_write_denbun() : invalid type (%02X)", type);
        std::fflush(stdout);
        return refuse(denbun);
    }
    if (bit && e != s) {
        std::printf("WCP / WCC not supported.");
        std::fflush(stdout);
        return refuse(denbun);
    }
    // A write names at most the items its value holds.
    uint32_t most = type == TYPE_IR ? MAX_WRITE_REGS : MAX_WRITE_WORDS;
    if (!bit && (e < s || e - s >= most)) {
        say_range(who, type, s, e);
        return refuse(denbun);
    }
    int unit = unit_of(v1_2, model_index, plc_index, who);
    if (unit < 0) return refuse(denbun);
    Text t{denbun};
    if (type == TYPE_LR_BIT) {
        if ((s >> 4) > MAX_CMODE) {
            say_range(who, type, s, e);
            return refuse(denbun);
        }
        return build_lr_bit(t, unit, s >> 4, static_cast<uint8_t>(s & 0xF), wr->val.byte);
    }
    if (type == TYPE_LR_WORD) {
        if (s > MAX_CMODE) {
            say_range(who, type, s, e);
            return refuse(denbun);
        }
        t.put('@');
        t.unit(unit);
        t.put('W');
        t.put(plc_dev_code[type & DEVTYPE_KIND_MASK]);
        t.dec4(static_cast<int>(s));
        t.n += valuestring(wr, t.buf + t.n);
        return t.finish();
    }
    if (type == TYPE_IR && wr->data_type == DATA_TYPE_TEXT) {
        // A text goes out space-filled to its 20 characters; the spaces stay
        // in the caller's record.
        int from = wr->len < 0 ? 0 : wr->len;
        for (int i = from; i < static_cast<int>(sizeof(wr->val.ascii)); ++i) wr->val.ascii[i] = ' ';
    }
    fins_head(t, unit, "0102");
    const char* code = area_code(type, s, who);
    if (code == nullptr) return refuse(denbun);
    t.put(code);
    if (!fins_address(t, type, s)) {
        say_range(who, type, s, e);
        return refuse(denbun);
    }
    t.hex(bit ? 1 : e - s + 1, 4);
    t.n += valuestring(wr, t.buf + t.n);
    return t.finish();
}

bool same_code(const uint8_t* code, const char* row) {
    return code[0] == static_cast<uint8_t>(row[0]) && code[1] == static_cast<uint8_t>(row[1]) && row[0] != '?';
}

}  // namespace

namespace omron {

int area_item_chars(const uint8_t* code) {
    if (same_code(code, "DC")) return 8;
    for (const auto& row : FINS_plc_Wdev_code)
        if (same_code(code, row)) return 4;
    for (const auto& row : FINS_plc_Wdev_E_code)
        if (same_code(code, row)) return 4;
    for (const auto& row : FINS_plc_Bdev_code)
        if (same_code(code, row)) return 2;
    for (const auto& row : FINS_plc_Bdev_E_code)
        if (same_code(code, row)) return 2;
    return 0;
}

bool is_open_pair(const uint8_t* buf, uint32_t len) {
    return len >= static_cast<uint32_t>(PAIR_LEN) && buf[0] == '@' && buf[3] == 'W' && buf[9] == 0;
}

}  // namespace omron

PLC_DRV_PORT_STATION_REQUEST_SLOTS(build_read, build_write, valuestring)

// The timer and counter completion flags and the task flags have no word
// form; every other bit is read through its word.
extern "C" BOOL is_only_bit_device(PLC_DEVICE* dev) { return is_bit_only(dev->dev_type) ? TRUE : FALSE; }
