// MC protocol request texts: batch reads of a device range in word units,
// batch writes of one bit or of a run of words.
#include <cstdio>

#include "melq.h"

namespace {

using melq::CR;
using melq::ENQ;
using melq::LF;

// Device code and number notation of each device kind; kinds without a
// code (18, 19, 30, 31) are never valid.
struct DEV_KIND {
    char code[3];
    bool hex;  // device numbers in hexadecimal
};
constexpr DEV_KIND plc_dev_code[32] = {
    {"X*", true},  {"Y*", true},  {"M*", false}, {"L*", false}, {"F*", false}, {"V*", false}, {"B*", true},
    {"SM", false}, {"SB", true},  {"S*", false}, {"DX", true},  {"DY", true},  {"TS", false}, {"TC", false},
    {"SS", false}, {"SC", false}, {"CS", false}, {"CC", false}, {"", false},   {"", false},   {"TN", false},
    {"SN", false}, {"CN", false}, {"D*", false}, {"W*", true},  {"SW", true},  {"Z*", false}, {"R*", false},
    {"ZR", true},  {"SD", false}, {"", false},   {"", false},
};

constexpr int MAX_WRITE_WORDS = 26;
constexpr uint32_t MAX_POINTS_LEN = 254;  // dev_len of 127 words: room of the points field
constexpr uint32_t MAX_HEX_DEVICE = 0xFFFFFF;
constexpr uint32_t MAX_DEC_DEVICE = 999999;

// Accepted types: word access of every kind with a code, bit access of the
// kinds that have a bit form.
bool is_word_type(uint8_t t) { return (t >= 0x20 && t <= 0x31) || (t >= 0x34 && t <= 0x3D); }
bool is_bit_type(uint8_t t) { return t <= 0x11; }
// A bit kind (kinds 0-17) read or written as 16-bit words.
bool is_bit_kind_as_words(uint8_t t) { return t >= 0x20 && t <= 0x31; }

struct Text : drv::Text {
    // Six decimal digits: the number divided by 100000, then each remainder
    // by the next higher power of ten divided by the next lower one.
    void dec6(int v) {
        put(static_cast<char>('0' + _div(v, 100000)));
        put(static_cast<char>('0' + _div(_mod(v, 100000), 10000)));
        put(static_cast<char>('0' + _div(_mod(v, 10000), 1000)));
        put(static_cast<char>('0' + _div(_mod(v, 1000), 100)));
        put(static_cast<char>('0' + _div(_mod(v, 100), 10)));
        put(static_cast<char>('0' + _mod(v, 10)));
    }
};

// Leaves a NUL in the first byte: the request cannot be built.
int refuse(uint8_t* denbun) {
    denbun[0] = 0;
    return 0;
}

void say(const char* who, const char* what, long long a) {
    std::printf("%s : %s %lld is invalid.", who, what, a);
    std::fflush(stdout);
}

// Station number of a request: the PLC port's destination unit for the
// plain builders, the unit of the record's own station for the V1_2 ones;
// -1 (after saying so) when it has no two-digit form.
int station_of(bool v1_2, uint8_t model_index, uint16_t plc_index, const char* who) {
    int st = v1_2 ? get_plc_info_dst_unit_dev(model_index, plc_index) : com_config->com_port.dst_unit;
    if (st < 0 || st > 0xFF) {
        say(who, "station", st);
        return -1;
    }
    return st;
}

// Header from ENQ through the subcommand.
void head(Text& t, int station, const char* command, const char* subcommand) {
    t.put(static_cast<char>(ENQ));
    t.put("F8");
    t.hex(static_cast<uint32_t>(station) >> 4, 1);
    t.hex(static_cast<uint32_t>(station) & 0xF, 1);
    t.put("00");       // network number
    t.put("FF");       // PC number
    t.put("03FF");     // request destination module I/O number
    t.put("00");       // request destination module station number
    t.put("00");       // self-station number
    t.put(command);
    t.put(subcommand);
}

// Device code and six-digit head device number. A bit kind read as words
// starts at the first bit of its first word. False when the number does
// not fit its six digits (it would name another device).
bool device(Text& t, uint8_t type, uint32_t bgn_addr) {
    const DEV_KIND& k = plc_dev_code[type & DEVTYPE_KIND_MASK];
    uint64_t number = bgn_addr;
    if (is_bit_kind_as_words(type)) number *= 16;
    if (number > (k.hex ? MAX_HEX_DEVICE : MAX_DEC_DEVICE)) return false;
    t.put(k.code);
    if (k.hex) {
        t.hex(static_cast<uint32_t>(number), 6);
    } else {
        t.dec6(static_cast<int>(number));
    }
    return true;
}

// Number of device points of a word request from its length in bytes:
// "00", then the two low digits of dev_len / 2.
void points(Text& t, uint32_t dev_len) {
    t.put("00");
    t.put(drv::HEX_UPPER[(dev_len >> 5) & 7]);
    t.put(drv::HEX_UPPER[(dev_len >> 1) & 0xF]);
}

// Sum check over everything after ENQ, then CR LF and the NUL that is not
// counted.
int finish(Text& t) {
    uint8_t sum = get_sum(t.buf + 1, t.buf + t.n - 1);
    t.hex(sum, 2);
    t.put(static_cast<char>(CR));
    t.put(static_cast<char>(LF));
    t.buf[t.n] = 0;
    return t.n;
}

template <typename R>
int build_read(R* rd, uint8_t* denbun, bool v1_2, uint8_t model_index, uint16_t plc_index, const char* who) {
    uint8_t type = rd->dev_type;
    if (!is_word_type(type)) {
        std::printf("%s : type %02X is invalid.", who, type);
        std::fflush(stdout);
        return refuse(denbun);
    }
    int station = station_of(v1_2, model_index, plc_index, who);
    if (station < 0) return refuse(denbun);
    if (rd->dev_len > MAX_POINTS_LEN) {
        say(who, "length", rd->dev_len);
        return refuse(denbun);
    }
    Text t{denbun};
    head(t, station, "0401", "0000");
    if (!device(t, type, rd->bgn_addr)) {
        say(who, "device", rd->bgn_addr);
        return refuse(denbun);
    }
    points(t, rd->dev_len);
    return finish(t);
}

// Data characters of a write: "1" or "0" for a bit, four digits per word
// (most significant first) for a run of words.
template <typename W>
int valuestring(W* wr, uint8_t* buff) {
    Text t{buff};
    uint8_t type = wr->dev.dev_type;
    if (is_bit_type(type)) {
        t.put(wr->val.byte != 0 ? '1' : '0');
    } else if (is_word_type(type) && wr->dev.end_addr >= wr->dev.bgn_addr &&
               wr->dev.end_addr - wr->dev.bgn_addr < static_cast<uint32_t>(MAX_WRITE_WORDS)) {
        uint32_t count = wr->dev.end_addr - wr->dev.bgn_addr + 1;
        for (uint32_t i = 0; i < count; ++i) t.hex(wr->val.hold[i], 4);
    }
    buff[t.n] = 0;
    return t.n;
}

template <typename W>
int build_write(W* wr, uint8_t* denbun, bool v1_2, uint8_t model_index, uint16_t plc_index) {
    const char* who = "make_write_denbun()";
    uint8_t type = wr->dev.dev_type;
    uint32_t s = wr->dev.bgn_addr;
    uint32_t e = wr->dev.end_addr;
    bool bit = is_bit_type(type);
    if (!bit && !is_word_type(type)) {
        std::printf("make_write_denbun() : invalid type (%02X)", type);
        std::fflush(stdout);
        return refuse(denbun);
    }
    if (bit && e != s) {
        std::printf("Not supported.");
        std::fflush(stdout);
        return refuse(denbun);
    }
    int station = station_of(v1_2, model_index, plc_index, who);
    if (station < 0) return refuse(denbun);
    // A word write names at most the words a value holds, and its points
    // field has room for 127.
    if (!bit && (e < s || e - s >= static_cast<uint32_t>(MAX_WRITE_WORDS) || wr->dev.dev_len > MAX_POINTS_LEN)) {
        std::printf("%s : range %u-%u of type %02X is invalid.", who, s, e, type);
        std::fflush(stdout);
        return refuse(denbun);
    }
    Text t{denbun};
    head(t, station, "1401", bit ? "0001" : "0000");
    if (!device(t, type, s)) {
        say(who, "device", s);
        return refuse(denbun);
    }
    if (bit) {
        t.put("0001");
    } else {
        points(t, wr->dev.dev_len);
    }
    t.n += valuestring(wr, t.buf + t.n);
    return finish(t);
}

}  // namespace

extern "C" uint8_t get_sum(const uint8_t* spos, const uint8_t* epos) {
    uint8_t sum = 0;
    for (const uint8_t* p = spos; p <= epos; ++p) sum = static_cast<uint8_t>(sum + *p);
    return sum;
}

PLC_DRV_PORT_STATION_REQUEST_SLOTS(build_read, build_write, valuestring)

// Every device kind of this protocol can also be read as words.
extern "C" BOOL is_only_bit_device(PLC_DEVICE* /*dev*/) { return FALSE; }
