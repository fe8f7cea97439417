// Host Link answers: the frame check sequence, FINS and C-mode end codes,
// and the place and value of each item. Fixed positions are read only when
// the answer is long enough to hold them.
#include <cstdio>

#include "omron.h"

namespace {

using omron::CMODE_DATA_POS;
using omron::EXPECT;
using omron::FINS_DATA_POS;
using omron::TRAILER;

// Expected answer, packed into one word so that the send side (main loop
// or port thread) and the check slot (main loop) never see half of it:
// kind in the low byte, data characters above.
int expected_word = 0;

int pack(EXPECT e) { return static_cast<int>(e.kind) | (e.chars << 8); }
EXPECT unpack(int w) { return EXPECT{static_cast<omron::ANSWER_KIND>(w & 0xFF), w >> 8}; }

// Characters of one item: two per byte of the device size, one for a bit.
int item_chars(uint8_t dev_size) { return dev_size == 0 ? 1 : 2 * dev_size; }

// True when the message holds the n characters at pos before its FCS.
bool holds(const DENBUN_MSG* m, int start, int pos, int n) {
    return m != nullptr && m->msg != nullptr && pos >= start && n > 0 && pos + n <= m->len - TRAILER;
}

bool is_fins_msg(const DENBUN_MSG* m) { return m != nullptr && m->msg != nullptr && omron::is_fins(m->msg, m->len); }

uint16_t fins_endcode(const uint8_t* res) {
    const uint8_t* p = res + omron::FINS_ENDCODE_POS;
    return static_cast<uint16_t>((omron::hex_value(p[0]) << 12) | (omron::hex_value(p[1]) << 8) |
                                 (omron::hex_value(p[2]) << 4) | omron::hex_value(p[3]));
}

bool cmode_normal(const uint8_t* res) { return omron::read16(res + omron::CMODE_ENDCODE_POS) == 0x3030; }

using drv::is;

using drv::field;

}  // namespace

namespace omron {

uint8_t get_msg_bcc(const uint8_t* p) { return static_cast<uint8_t>((hex_value(p[0]) << 4) | hex_value(p[1])); }

bool is_fins(const uint8_t* msg, int len) { return len >= 5 && msg[3] == 'F' && msg[4] == 'A'; }

EXPECT expected_answer(const uint8_t* req, uint32_t len) {
    if (is_open_pair(req, len)) return {ANSWER_PAIR_PENDING, 0};
    if (len < 9 || req[0] != '@') return {ANSWER_ANY, 0};
    if (is(req + 3, "FA")) {
        // "0101" asks for a count of items of the area's width; "0102"
        // gets an answer without data.
        if (len >= 34 && is(req + 14, "0101")) {
            int width = area_item_chars(req + 18);
            long count = field(req + 26, 4, 16);
            if (width == 0 || count < 0) return {ANSWER_FINS, 0};
            return {ANSWER_FINS, static_cast<int>(count) * width};
        }
        return {ANSWER_FINS, 0};
    }
    if (is(req + 3, "RL") && len >= 17) {
        long count = field(req + 9, 4, 10);
        return {ANSWER_CMODE, count < 0 ? 0 : static_cast<int>(count) * 4};
    }
    if (is(req + 3, "WL")) return {ANSWER_CMODE, 0};
    return {ANSWER_ANY, 0};
}

bool echoes_fins_request(const uint8_t* msg, int len) {
    return drv::echoes_sent(msg, len, 1, 1, 2) && drv::echoes_sent(msg, len, FINS_SID_POS, FINS_REQ_SID_POS, 2) &&
           drv::echoes_sent(msg, len, FINS_COMMAND_POS, FINS_REQ_COMMAND_POS, 4);
}

bool echoes_cmode_request(const uint8_t* msg, int len) { return drv::echoes_sent(msg, len, 1, 1, 4); }

void set_expected_answer(EXPECT e) { __atomic_store_n(&expected_word, pack(e), __ATOMIC_RELEASE); }
EXPECT get_expected_answer() { return unpack(__atomic_load_n(&expected_word, __ATOMIC_ACQUIRE)); }

}  // namespace omron

extern "C" BOOL is_valid_plc_message(uint8_t* msg, int len) {
    // Every answer holds at least its unit, command, end code and trailer.
    if (msg == nullptr || len < omron::CMODE_MIN) return FALSE;
    bool fins = omron::is_fins(msg, len);
    if (fins && len < omron::FINS_MIN) return FALSE;
    if (omron::get_msg_bcc(msg + len - TRAILER) != calc_bcc(msg, len - TRAILER)) return FALSE;
    EXPECT want = omron::get_expected_answer();
    switch (want.kind) {
    case omron::ANSWER_PAIR_PENDING:
        // The read of an LR bit write that could not complete the write.
        return FALSE;
    case omron::ANSWER_FINS:
        // The answer of this request: its unit, its SID and its command
        // code echoed; a late answer to another request is none.
        if (!fins || !omron::echoes_fins_request(msg, len)) return FALSE;
        if ((fins_endcode(msg) & omron::FINS_ENDCODE_MASK) != 0) return TRUE;
        // Exactly the items asked for; a write's answer holds none.
        return len - omron::FINS_MIN == want.chars ? TRUE : FALSE;
    case omron::ANSWER_CMODE:
        if (fins || !omron::echoes_cmode_request(msg, len)) return FALSE;
        if (!cmode_normal(msg)) return TRUE;
        return len - omron::CMODE_MIN == want.chars ? TRUE : FALSE;
    default:
        return TRUE;
    }
}

extern "C" BOOL is_error_response(uint8_t* res) {
    if (omron::is_fins(res, omron::FINS_MIN)) {
        return (fins_endcode(res) & omron::FINS_ENDCODE_MASK) != 0 ? TRUE : FALSE;
    }
    return cmode_normal(res) ? FALSE : TRUE;
}

extern "C" errcd_t get_response_errcode(uint8_t* res) {
    if (omron::is_fins(res, omron::FINS_MIN)) {
        return static_cast<errcd_t>(fins_endcode(res) & omron::FINS_ENDCODE_MASK);
    }
    if (cmode_normal(res)) return 0;
    return omron::get_msg_bcc(res + omron::CMODE_ENDCODE_POS);
}

extern "C" BOOL diff_plc_response_value(DENBUN_MSG* rsq, DENBUN_MSG* last, DENBUN_MSG* curr, uint8_t /*dev_type*/,
                                        uint8_t dev_size, int res_idx) {
    if (last->len == 0) return TRUE;
    int n = item_chars(dev_size);
    int start = is_fins_msg(rsq) ? FINS_DATA_POS : CMODE_DATA_POS;
    int pos = start + _mul(res_idx, n);
    if (start == FINS_DATA_POS && dev_size == 0) ++pos;  // a bit's value is its second digit
    if (!holds(curr, start, pos, n)) return FALSE;  // nothing to take from this answer
    if (!holds(last, start, pos, n)) return TRUE;
    return _memcomp(last->msg + pos, curr->msg + pos, n) ? TRUE : FALSE;
}

extern "C" STATUS get_plc_response_value(DENBUN_MSG* /*req*/, DENBUN_MSG* res, uint8_t /*dev_type*/, uint8_t dev_size,
                                         int res_idx, uint8_t* value) {
    if (dev_size != 0 && dev_size != 2 && dev_size != 4) {
        std::printf("device size %d bytes not supported.", dev_size);
        std::fflush(stdout);
        return NG;
    }
    int n = item_chars(dev_size);
    int start = is_fins_msg(res) ? FINS_DATA_POS : CMODE_DATA_POS;
    int pos = start + _mul(res_idx, n);
    if (dev_size == 0) {
        // The second digit of the item carries the bit.
        if (!holds(res, start, pos + 1, 1)) return NG;
        value[0] = static_cast<uint8_t>(omron::hex_value(res->msg[pos + 1]));
        return OK;
    }
    if (!holds(res, start, pos, n)) return NG;
    // Most significant digits first on the wire; the panel's order is
    // little-endian.
    const uint8_t* d = res->msg + pos;
    for (int b = 0; b < dev_size; ++b) {
        value[b] = omron::get_msg_bcc(d + n - 2 * (b + 1));
    }
    return OK;
}

extern "C" errcd_t get_plc_errcode(uint8_t query) {
    switch (query) {
    case DRV_QUERY_LINE_ERROR: return 6;
    case DRV_QUERY_LENGTH_ERROR: return 4;
    case DRV_QUERY_TIMEOUT: return 255;
    case DRV_QUERY_LONG_TIMEOUT: return 1;  // the PLC may take up to a second
    default: return 0;  // check error 0; plain addressing, older layouts
    }
}
