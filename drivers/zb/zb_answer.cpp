// ZANTOCOL answers: the block check, error answers, and the position and
// value of each requested item. Every fixed position is checked against the
// frame's length before it is read.
#include <cstdio>

#include "zb.h"

namespace {

constexpr int DATA_POS = 6;       // first data character of a normal answer
constexpr int TRAILER = 3;        // two check characters and CR
constexpr int STATUS_BYTE_POS = 12;
constexpr int STATUS_WORD_POS = 18;

int expected_unit = -1;

// Place and number of characters of an item in an answer.
int item_pos(uint8_t dev_type, int res_idx, int n) {
    if (dev_type == 0x2C) return STATUS_BYTE_POS;
    if (dev_type == 0x2E) return STATUS_WORD_POS;
    return DATA_POS + res_idx * n;
}
int item_chars(uint8_t dev_size) { return dev_size == 0 ? 1 : 2 * dev_size; }

// True when the answer holds the n characters at pos before its trailer.
bool holds(const DENBUN_MSG* m, int pos, int n) {
    return m->msg != nullptr && pos >= DATA_POS && n > 0 && pos + n <= m->len - TRAILER;
}

// Decimal number of a request field; -1 when a character is no digit.
int dec_field(const uint8_t* p, int n) { return static_cast<int>(drv::field(p, n, 10)); }
long hex_field(const uint8_t* p, int n) { return drv::field(p, n, 16); }
int words_between(long s, long e) { return (s < 0 || e < s) ? -1 : static_cast<int>((e - s + 1) * 4); }

using drv::is;

}  // namespace

namespace zb {

uint8_t get_msg_bcc(const uint8_t* p) { return static_cast<uint8_t>(hex_value(p[0]) * 16 + hex_value(p[1])); }

int expected_answer_chars(const uint8_t* req, int len) {
    if (len < 9 || req[0] != '%' || req[3] != '#') return -1;
    if (open_pair_template(req, static_cast<uint32_t>(len)) != 0) return PAIR_PENDING;
    const uint8_t* c = req + 4;
    int body = len - 4 - TRAILER;  // characters of the command and its fields
    if (is(c, "RCS") && body == 8) return 1;
    if (is(c, "RCC") && body == 12) return words_between(dec_field(c + 4, 4), dec_field(c + 8, 4));
    if (is(c, "RD") && body == 13) return words_between(dec_field(c + 3, 5), dec_field(c + 8, 5));
    if ((is(c, "RS") || is(c, "RK")) && body == 10) return words_between(dec_field(c + 2, 4), dec_field(c + 6, 4));
    if (is(c, "37F") && body == 15) return words_between(hex_field(c + 8, 3), hex_field(c + 12, 3));
    if (is(c, "RT") && body == 2) return STATUS_READ;
    if (is(c, "RR0") && body == 9) return words_between(dec_field(c + 3, 3), dec_field(c + 6, 3));
    if (is(c, "22") && body == 18) return words_between(hex_field(c + 2, 8), hex_field(c + 10, 8));
    // A write: its answer carries no data. Any other command (a
    // pass-through's) is no request of ours: nothing is checked.
    static const char* const writes[] = {"WCS", "WCC", "WD", "WS", "WK", "38F", "WR0", "23"};
    for (const char* w : writes)
        if (is(c, w)) return 0;
    return -1;
}

int addressed_unit(const uint8_t* req, int len) {
    if (len < 4 || req[0] != '%' || req[3] != '#') return -1;
    if (req[1] == 'E' && req[2] == 'E') return -1;
    return req[1] << 8 | req[2];
}
void set_expected_unit(int unit) { __atomic_store_n(&expected_unit, unit, __ATOMIC_RELAXED); }
int get_expected_unit() { return __atomic_load_n(&expected_unit, __ATOMIC_RELAXED); }

}  // namespace zb

extern "C" BOOL is_valid_plc_message(uint8_t* msg, int len) {
    if (len <= 6) return FALSE;
    if (zb::get_msg_bcc(msg + len - TRAILER) != calc_bcc(msg, len - TRAILER)) return FALSE;
    // Only an answer ('$' or '!') of the unit the request addressed counts:
    // on a two-wire line the panel hears its own request, and another
    // unit's answer acknowledges nothing of ours.
    if (msg[3] != '$' && msg[3] != '!') return FALSE;
    int unit = zb::get_expected_unit();
    if (unit >= 0 && (msg[1] != (unit >> 8) || msg[2] != (unit & 0xFF))) return FALSE;
    if (msg[3] == '!') return TRUE;
    // A normal answer echoes the two command characters of its request and
    // holds exactly the items it asked for (a write's answer none): a late
    // answer to another request, read or write, is not this one's. While
    // the read part of a bit-write pair is out, no answer completes the
    // write.
    int want = zb::get_expected_answer();
    if (want == zb::PAIR_PENDING) return FALSE;
    if (want == -1) return TRUE;
    if (!drv::echoes_sent(msg, len, 4, 4, 2)) return FALSE;
    int data = len - DATA_POS - TRAILER;
    if (want == zb::STATUS_READ) return data >= zb::STATUS_READ_CHARS ? TRUE : FALSE;
    return data == want ? TRUE : FALSE;
}

extern "C" BOOL is_error_response(uint8_t* res) { return res[3] == '!' ? TRUE : FALSE; }

extern "C" errcd_t get_response_errcode(uint8_t* res) {
    if (res[3] != '!') return 0;
    return static_cast<errcd_t>(zb::hex_value(res[4]) * 16 + zb::hex_value(res[5]));
}

extern "C" BOOL diff_plc_response_value(DENBUN_MSG* /*req*/, DENBUN_MSG* last, DENBUN_MSG* curr, uint8_t dev_type,
                                        uint8_t dev_size, int res_idx) {
    if (last->len == 0) return TRUE;
    int n = item_chars(dev_size);
    int pos = item_pos(dev_type, res_idx, n);
    if (!holds(curr, pos, n)) return FALSE;  // nothing to take from this answer
    if (!holds(last, pos, n)) return TRUE;
    return _memcomp(last->msg + pos, curr->msg + pos, n) ? TRUE : FALSE;
}

extern "C" STATUS get_plc_response_value(DENBUN_MSG* /*req*/, DENBUN_MSG* res, uint8_t dev_type, uint8_t dev_size,
                                         int res_idx, uint8_t* value) {
    if (dev_size != 0 && dev_size != 2) {
        std::printf("device size %d bytes not supported.", dev_size);
        std::fflush(stdout);
        return NG;
    }
    int n = item_chars(dev_size);
    int pos = item_pos(dev_type, res_idx, n);
    if (!holds(res, pos, n)) return NG;
    const uint8_t* d = res->msg + pos;
    if (dev_size == 0) {
        value[0] = static_cast<uint8_t>(zb::hex_value(d[0]));
    } else if (dev_type == 0x2F) {
        uint16_t w = static_cast<uint16_t>((zb::hex_value(d[0]) << 12) | (zb::hex_value(d[1]) << 8) |
                                           (zb::hex_value(d[2]) << 4) | zb::hex_value(d[3]));
        value[0] = static_cast<uint8_t>(w);
        value[1] = static_cast<uint8_t>(w >> 8);
    } else if (dev_type == 0x2C) {
        value[0] = zb::get_msg_bcc(d);
        value[1] = 0;
    } else {
        value[0] = zb::get_msg_bcc(d);
        value[1] = zb::get_msg_bcc(d + 2);
    }
    return OK;
}

extern "C" errcd_t get_plc_errcode(uint8_t query) {
    switch (query) {
    case DRV_QUERY_CHECK_ERROR: return 0;
    case DRV_QUERY_LINE_ERROR: return 6;
    case DRV_QUERY_LENGTH_ERROR: return 4;
    case DRV_QUERY_TIMEOUT: return 255;
    default: return 0;  // no long time-out, plain addressing, older layouts
    }
}
