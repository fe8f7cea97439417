// Reads and writes of panel memory for the general-purpose protocol (see
// memcom.h): field checks, the memory map with its special words, and the
// read and write replies. Every field is checked before anything is
// written, so a request is carried out whole or not at all.
#include <cstring>

#include "firmware/data_area.h"
#include "kernel/event_mng.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/rtc.h"
#include "logging/data_logging.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "store/mram.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/memcom.h"

BOOL qvmem_write_default_lang_no_enable = 1;

namespace {

constexpr uint8_t TYPE_RELAY = 0xA2;
constexpr uint8_t TYPE_REG = 0xA6;
constexpr uint8_t TYPE_HISTORY = 0xAA;
constexpr uint8_t TYPE_SYSMENU = 0xAF;

constexpr int REG_LAST = 2047;
constexpr int RELAY_LAST = 255;
// The highest history address needs five decimal digits, which is why the address field of area M
// is one character longer than that of D.
constexpr int HISTORY_LAST = 46847;
// The clock words, the DIP switch word and the language word lie above REG_LAST, so
// get_rw_addrsize has to accept them before its plain range test.
constexpr int CLOCK_FIRST = 9080;  // 9080-9086: second ... weekday
constexpr int CLOCK_END = 9087;    // one past the clock words
constexpr int DIPSW_ADDR = 9087;
constexpr int LANG_ADDR = 9901;
constexpr int SYSMENU_WORD = 206;
constexpr int READ_WORDS_MAX = 125;

constexpr char kHex[] = "0123456789ABCDEF";

// Indexed by bit number, 0 to 15, as one hexadecimal digit of a request gives it.
constexpr uint16_t bitchecktbl[16] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080,
                                      0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000};

int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// n decimal digits as a number; -1 when one is not a digit.
int dec_field(const uint8_t* p, int n) {
    if (!is_decinasc_char(p, n)) return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// n hexadecimal digits (the frame's characters are checked beforehand).
int hex_field(const uint8_t* p, int n) {
    // Four digits reach at most 65535, so an int keeps a valid FFFF apart from the -1 of a bad
    // digit.
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const int d = hex_value(p[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Writes four upper-case digits, most significant first, with no terminator: 0x01AF becomes
// "01AF".
void put_hex_word(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(kHex[(v >> 12) & 0xF]);
    p[1] = static_cast<uint8_t>(kHex[(v >> 8) & 0xF]);
    p[2] = static_cast<uint8_t>(kHex[(v >> 4) & 0xF]);
    p[3] = static_cast<uint8_t>(kHex[v & 0xF]);
}

// A letter other than D or R maps to the history area and is not refused here. area_last makes the
// same choice, and the two must stay in step.
uint8_t area_type(uint8_t letter) {
    switch (letter) {
    case 'D': return TYPE_REG;
    case 'R': return TYPE_RELAY;
    default: return TYPE_HISTORY;
    }
}

int area_last(uint8_t letter) {
    switch (letter) {
    case 'D': return REG_LAST;
    case 'R': return RELAY_LAST;
    default: return HISTORY_LAST;
    }
}

PLC_DEVICE internal_device(uint8_t type, uint32_t addr) {
#ifndef PLC_IFACE_OLD
    return make_plc_device(0, type, addr, 0, 0);
#else
    return make_plc_device(0, type, addr);
#endif
}

// Holds for 0 to 99: 59 gives 5 * 16 + 9 = 0x59.
uint8_t to_bcd(int v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); }

bool is_clock_word(int addr) { return addr >= CLOCK_FIRST && addr < CLOCK_END; }

// One register-area word for a read, the special words included.
uint16_t read_reg_word(int addr) {
    if (is_clock_word(addr)) return get_clock_word(addr - CLOCK_FIRST);
    if (addr == DIPSW_ADDR) return dipsw_value;
    if (addr == LANG_ADDR) return machine_config.sysmenu_lang_config.default_lang_no;
    return get_internal_word(TYPE_REG, static_cast<uint32_t>(addr));
}

// "?", unit, command, then data at 6; appends BCC and CR and clears the
// class-4 error. The reply length.
int finish_read(uint8_t* res, const uint8_t* req, int data_len) {
    std::memcpy(res, req, MEM_HEADER_LEN);
    // The caller has already put its data at offset 6, so the block check is taken once the header
    // stands in front of it. The reply to a one-word read is 6 + 4 + 2 + 1 = 13 characters long.
    const int n = strcat_bcc(res, MEM_HEADER_LEN + data_len);
    res[n] = '\r';
    clear_various_error(ERR_CLASS_SLAVE);
    return n + 1;
}

int finish_write(uint8_t* res, const uint8_t* req) {
    // Called after the memory has been changed, so the event follows the new values. The class-4
    // error is cleared on this success path, while a refused request raises it through
    // make_error_response.
    post_event(EVENT_CHANGE_DEVICE);
    const int n = make_write_response(res, req);
    clear_various_error(ERR_CLASS_SLAVE);
    return n;
}

// The clock write: six words of BCD in their low bytes; digits above 9 are
// refused rather than turned into another time.
int write_clock(const uint8_t* req) {
    int v[6];
    for (int i = 0; i < 6; ++i) {
        // Data begins at 14, behind the header (6), address (4) and count (4). The upper two
        // characters of a word are ignored: "0059" gives 5 * 10 + 9 = 59.
        const uint8_t* w = req + 14 + 4 * i;
        const int hi = hex_value(w[2]);
        const int lo = hex_value(w[3]);
        if (hi < 0 || hi > 9 || lo < 0 || lo > 9) return MEMERR_DATA;
        v[i] = hi * 10 + lo;
    }
    DATETIME t{};
    // Decimal values beyond a field's span are wrapped: 75 seconds become 15. Day and month have
    // no 0, so a remainder of 0 becomes 1, as for month 13.
    t.tm_sec = static_cast<uint8_t>(v[0] % 60);
    t.tm_min = static_cast<uint8_t>(v[1] % 60);
    t.tm_hour = static_cast<uint8_t>(v[2] % 24);
    t.tm_mday = static_cast<uint8_t>(v[3] % 32 == 0 ? 1 : v[3] % 32);
    t.tm_mon = static_cast<uint8_t>(v[4] % 13 == 0 ? 1 : v[4] % 13);
    t.tm_year = static_cast<uint8_t>(v[5] % 100);
    set_rtc_memcom(&t);
    check_create_tim_file();
    return MEMCHK_OK;
}

// Words 0..count-1 of a word-range write from offset `from`.
void write_words(uint8_t type, int start, int count, const uint8_t* req, int from) {
    for (int i = 0; i < count; ++i) {
        // Every word takes four characters: with from at 14, word 2 starts at 22. Words go through
        // set_internal_word singly, so each gets its own change flag.
        const int v = hex_field(req + from + 4 * i, 4);
        set_internal_word(type, static_cast<uint32_t>(start + i), static_cast<uint16_t>(v));
    }
}

int word_range_write(uint8_t* res, const uint8_t* req, int len) {
    const uint8_t area = req[4];
    // Offset of the first data character: header 6, address 4 (5 for area M) and count 4.
    const int fields = area == 'M' ? 15 : 14;
    // Three more characters are the BCC and CR. This minimum makes sure that the address and count
    // are there before they are parsed.
    if (len < fields + 3) return make_error_response(res, req, MEMERR_DATA);
    int start = 0;
    int count = 0;
    const int chk = get_rw_addrsize(req, &start, &count);
    if (chk != MEMCHK_OK) return make_error_response(res, req, chk);
    // The count must account for the frame exactly: two words to area D need 14 + 3 + 8 = 25
    // characters. With this, write_words cannot run past the data.
    if (len != fields + 3 + 4 * count) return make_error_response(res, req, MEMERR_DATA);
    if (area == 'D') {
        // A start of 9080 gets past get_rw_addrsize with a count of 6 and no other, so write_clock
        // can rely on six words being there.
        if (start == CLOCK_FIRST) {
            const int r = write_clock(req);
            if (r != MEMCHK_OK) return make_error_response(res, req, r);
            return finish_write(res, req);
        }
        if (start == LANG_ADDR) {
            const int r = qvmem_write_default_lang_no(req);
            if (r != MEMCHK_OK) return make_error_response(res, req, r);
            return finish_write(res, req);
        }
        if constexpr (PANEL_MODEL != MODEL_QV350) {
            // In other run modes register 206 is an ordinary register and falls through to
            // write_words.
            if (start == SYSMENU_WORD && machine_info.run_mode == RUNMODE_SET_SHUKKA) {
                const uint16_t v = static_cast<uint16_t>(hex_field(req + fields, 4));
                set_dev_sysmenu(TYPE_SYSMENU, SYSMENU_WORD, 2, 0, &v);
                return finish_write(res, req);
            }
        }
    }
    write_words(area_type(area), start, count, req, fields);
    return finish_write(res, req);
}

}  // namespace

uint16_t get_internal_word(uint8_t dev_type, uint32_t addr) {
    PLC_DEVICE d = internal_device(dev_type, addr);
    const uint8_t* p = get_device_value_address(&d);
    if (p == nullptr) return 0;
    uint16_t v;
    // Copied as bytes, so the cache address needs no alignment. The word stays in the panel's own
    // order; the reply builders turn it into wire order.
    std::memcpy(&v, p, 2);
    return v;
}

void set_internal_word(uint8_t dev_type, uint32_t addr, uint16_t value) {
    PLC_DEVICE d = internal_device(dev_type, addr);
    // A zero result ends the work here, and neither the history image nor the change flag is
    // touched.
    if (!set_device_value(&d, &value, 2, 0)) return;
    // The value cache mirrors registers and relays into backup memory; the
    // history area has a backup image of its own, written through here.
    if (dev_type == TYPE_HISTORY) {
        const uint8_t* p = get_device_value_address(&d);
        // The image is addressed in bytes: word 100 lies at offset 200 and the last word, 46847,
        // at 93694.
        if (p != nullptr) write_history_area(p, static_cast<int>(2 * addr), 2);
    }
    set_device_changed(&d, 1);
}

uint16_t get_clock_word(int index) {
    const DATETIME& t = machine_info.systime;
    // The order of the fields fixes the addresses on both protocols: index 0 is 9080, the seconds,
    // and index 6 is 9086, the weekday. An index outside the table gives 0.
    const uint8_t f[7] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday};
    return index >= 0 && index < 7 ? to_bcd(f[index]) : 0;
}

BOOL is_decinasc_char(const uint8_t* chk, int chk_len) {
    // Signs and blanks fail too, so a field that passes cannot be negative. A length of 0 passes.
    for (int i = 0; i < chk_len; ++i)
        if (chk[i] < '0' || chk[i] > '9') return FALSE;
    return TRUE;
}

// The first check that fails decides the code: digits, read limit, special words, then the plain
// range. The outputs are set once both fields parse, before the later checks, so a caller may use
// them only after MEMCHK_OK.
int get_rw_addrsize(const uint8_t* req, int* start_addr, int* rw_size) {
    const uint8_t area = req[4];
    const bool read = req[5] == 'R';
    const int addr_digits = area == 'M' ? 5 : 4;
    const int start = dec_field(req + 6, addr_digits);
    if (start < 0) return MEMERR_DATA;
    const int count = dec_field(req + 6 + addr_digits, 4);
    // Refusing a count of 0 keeps start + count - 1 from falling below start in the range test.
    if (count < 0 || count == 0) return MEMERR_DATA;
    *start_addr = start;
    *rw_size = count;
    // Limits reads because their reply grows with the count. A write is bounded by its own frame
    // length, compared in word_range_write.
    if (read && count > READ_WORDS_MAX) return MEMERR_TOO_MANY;
    if (area == 'D') {
        // The one clock write allowed is all six words from 9080. It has to be tested before the
        // protected case below, which refuses writes lying wholly within the window, such as one
        // word at 9082.
        if (!read && count == 6 && start == CLOCK_FIRST) return MEMCHK_OK;
        // The whole span must fit: three words from 9084 end at 9087 and pass. Four do not, and
        // fail the range test instead.
        const bool in_clock = start >= CLOCK_FIRST && start + count <= CLOCK_END;
        if (!read && in_clock) return MEMERR_PROTECTED;
        if (read && in_clock) return MEMCHK_OK;
        if (read && count == 1 && start == DIPSW_ADDR) return MEMCHK_OK;
        if (count == 1 && start == LANG_ADDR) return MEMCHK_OK;
    }
    // The last word is included: two words from register 2046 pass, three reach 2048 and are
    // refused.
    if (start + count - 1 > area_last(area)) return MEMERR_RANGE;
    return MEMCHK_OK;
}

// Address at 6 (four digits), byte position at 10 (two digits, 00 low or 01 high), value at 12
// (two hexadecimal digits). The outputs are set only when all fields are valid.
int get_rw_addrbyte(const uint8_t* req, int* start_addr, int* position, int* wregdata) {
    const int addr = dec_field(req + 6, 4);
    if (addr < 0) return MEMERR_DATA;
    // Must come before the range test, which would otherwise report a clock word as out of range,
    // not as protected.
    if (req[4] == 'D' && is_clock_word(addr)) return MEMERR_PROTECTED;
    if (addr > area_last(req[4])) return MEMERR_RANGE;
    const int pos = dec_field(req + 10, 2);
    if (pos < 0 || pos > 1) return MEMERR_DATA;
    const int v = hex_field(req + 12, 2);
    if (v < 0) return MEMERR_DATA;
    *start_addr = addr;
    *position = pos;
    *wregdata = v;
    return MEMCHK_OK;
}

// Like get_rw_addrbyte, but with a one-digit position at 10, where 0 is the lowest four bits and 3
// the highest, and a single hexadecimal digit at 11.
int get_rw_addrdigit(const uint8_t* req, int* start_addr, int* position, int* wregdata) {
    const int addr = dec_field(req + 6, 4);
    if (addr < 0) return MEMERR_DATA;
    if (req[4] == 'D' && is_clock_word(addr)) return MEMERR_PROTECTED;
    if (addr > area_last(req[4])) return MEMERR_RANGE;
    const int pos = dec_field(req + 10, 1);
    if (pos < 0 || pos > 3) return MEMERR_DATA;
    const int v = hex_field(req + 11, 1);
    if (v < 0) return MEMERR_DATA;
    *start_addr = addr;
    *position = pos;
    *wregdata = v;
    return MEMCHK_OK;
}

int get_rw_addrbit(const uint8_t* req, int* start_addr, int* position, int* wregdata) {
    const bool reg = req[4] == 'D';
    // A relay word number needs three digits, a register four. The bit follows as one hexadecimal
    // digit: "012F" in area R is word 12, bit 15.
    const int digits = reg ? 4 : 3;
    const int addr = dec_field(req + 6, digits);
    if (addr < 0) return MEMERR_DATA;
    if (reg && is_clock_word(addr)) return MEMERR_PROTECTED;
    if (addr > area_last(req[4])) return MEMERR_RANGE;
    const int bit = hex_field(req + 6 + digits, 1);
    if (bit < 0) return MEMERR_DATA;
    *start_addr = addr;
    *position = bit;
    // A read request carries no value, so wregdata is left untouched for it.
    if (req[5] == 'W') {
        const uint8_t c = req[7 + digits];
        if (c != '0' && c != '1') return MEMERR_DATA;
        *wregdata = c - '0';
    }
    return MEMCHK_OK;
}

// The acknowledgement is the request's own header with a new block check and CR, nine characters
// in all.
int make_write_response(uint8_t* res, const uint8_t* req) {
    std::memcpy(res, req, MEM_HEADER_LEN);
    const int n = strcat_bcc(res, MEM_HEADER_LEN);
    res[n] = '\r';
    return n + 1;
}

int qvmem_write_default_lang_no(const uint8_t* req) {
    // If one condition fails, the protected code goes back to word_range_write, which sends the
    // error reply and leaves the setting as it is.
    if (machine_info.run_mode != RUNMODE_SET_SHUKKA || curr_screen.screen_no == 0xE021 ||
        !qvmem_write_default_lang_no_enable || !data_area_is_mounted())
        return MEMERR_PROTECTED;
    // The low byte of the one data word, which starts at 14: "0003" selects 3.
    const uint8_t lang = static_cast<uint8_t>(hex_field(req + 16, 2));
    // A repeated request for the language already set is acknowledged without another
    // write_shipment.
    if (lang != machine_config.sysmenu_lang_config.default_lang_no) {
        machine_config.sysmenu_lang_config.default_lang_no = lang;
        write_shipment();
    }
    return MEMCHK_OK;
}

int qvmem_read_process(uint8_t* res, const uint8_t* req, int len) {
    const uint8_t area = req[4];
    const uint8_t form = req[3];
    // Data goes straight into the reply, and finish_read adds the header afterwards. When a later
    // field is refused, the error reply is built over whatever has been placed here.
    uint8_t* data = res + MEM_HEADER_LEN;
    if (area == 'R' && form == 'S') {
        if (len < 13) return make_error_response(res, req, MEMERR_DATA);
        int addr = 0, bit = 0, unused = 0;
        const int chk = get_rw_addrbit(req, &addr, &bit, &unused);
        if (chk != MEMCHK_OK) return make_error_response(res, req, chk);
        // Compared after the fields, so an overlong frame with a bad address reports the address
        // error.
        if (len != 13) return make_error_response(res, req, MEMERR_DATA);
        const uint16_t w = get_internal_word(TYPE_RELAY, static_cast<uint32_t>(addr));
        data[0] = '0';
        data[1] = (w & bitchecktbl[bit]) != 0 ? '1' : '0';
        return finish_read(res, req, 2);
    }
    if (area == 'R' && form == 'P') {
        if (len < 11) return make_error_response(res, req, MEMERR_DATA);
        // A two-digit count of 1 to 8, then four characters per entry: three for the relay word
        // and one for the bit. Three entries make 11 + 12 = 23 characters, where 11 is the header,
        // count, BCC and CR.
        const int n = dec_field(req + 6, 2);
        if (n < 1 || n > 8) return make_error_response(res, req, MEMERR_DATA);
        if (len != 11 + 4 * n) return make_error_response(res, req, MEMERR_DATA);
        for (int i = 0; i < n; ++i) {
            const uint8_t* e = req + 8 + 4 * i;
            const int addr = dec_field(e, 3);
            if (addr < 0) return make_error_response(res, req, MEMERR_DATA);
            if (addr > RELAY_LAST) return make_error_response(res, req, MEMERR_RANGE);
            const int bit = hex_field(e + 3, 1);
            const uint16_t w = get_internal_word(TYPE_RELAY, static_cast<uint32_t>(addr));
            data[2 * i] = '0';
            data[2 * i + 1] = (w & bitchecktbl[bit]) != 0 ? '1' : '0';
        }
        return finish_read(res, req, 2 * n);
    }
    // Areas D and M can be read as words only; the bit forms above belong to area R.
    if (form != 'W') return make_error_response(res, req, MEMERR_COMMAND);
    const int fields = area == 'M' ? 15 : 14;
    if (len < fields + 3) return make_error_response(res, req, MEMERR_DATA);
    int start = 0;
    int count = 0;
    const int chk = get_rw_addrsize(req, &start, &count);
    if (chk != MEMCHK_OK) return make_error_response(res, req, chk);
    // "WMR" accepts trailing characters before the block check.
    if (area != 'M' && len != 17) return make_error_response(res, req, MEMERR_DATA);
    // At the limit of 125 words the data takes 500 characters and the whole reply 509, which res
    // must be able to hold.
    for (int i = 0; i < count; ++i) {
        const int addr = start + i;
        const uint16_t w = area == 'D' ? read_reg_word(addr) : get_internal_word(area_type(area), static_cast<uint32_t>(addr));
        put_hex_word(data + 4 * i, w);
    }
    return finish_read(res, req, 4 * count);
}

int qvmem_write_process(uint8_t* res, const uint8_t* req, int len) {
    const uint8_t area = req[4];
    const uint8_t form = req[3];
    if (form == 'W') return word_range_write(res, req, len);
    if (area == 'M') return make_error_response(res, req, MEMERR_COMMAND);
    const uint8_t type = area_type(area);
    int addr = 0, pos = 0, value = 0;
    int chk;
    int want;
    switch (form) {
    case 'B':
        // Exact frame length of the form, BCC and CR included: here 6 + 4 + 2 + 2 + 3. It serves
        // as the minimum before parsing and is compared exactly afterwards.
        want = 17;
        if (len < want) return make_error_response(res, req, MEMERR_DATA);
        chk = get_rw_addrbyte(req, &addr, &pos, &value);
        break;
    case 'D':
        want = 15;
        if (len < want) return make_error_response(res, req, MEMERR_DATA);
        chk = get_rw_addrdigit(req, &addr, &pos, &value);
        break;
    case 'S':
        want = area == 'D' ? 15 : 14;
        if (len < want) return make_error_response(res, req, MEMERR_DATA);
        chk = get_rw_addrbit(req, &addr, &pos, &value);
        break;
    default: return make_error_response(res, req, MEMERR_COMMAND);
    }
    if (chk != MEMCHK_OK) return make_error_response(res, req, chk);
    if (len != want) return make_error_response(res, req, MEMERR_DATA);
    // The narrow forms change part of a word, so the rest is taken from the current value and the
    // whole word is written back.
    const uint16_t old = get_internal_word(type, static_cast<uint32_t>(addr));
    uint16_t w = old;
    switch (form) {
    case 'B': {
        // Position 1 with value 0x12 turns 0xABCD into 0x12CD.
        const int shift = 8 * pos;
        w = static_cast<uint16_t>((old & ~(0xFF << shift)) | (value << shift));
        break;
    }
    case 'D': {
        // Position 2 with value 5 turns 0xABCD into 0xA5CD.
        const int shift = 4 * pos;
        w = static_cast<uint16_t>((old & ~(0xF << shift)) | (value << shift));
        break;
    }
    default: w = static_cast<uint16_t>(value != 0 ? (old | bitchecktbl[pos]) : (old & ~bitchecktbl[pos])); break;
    }
    set_internal_word(type, static_cast<uint32_t>(addr), w);
    return finish_write(res, req);
}
