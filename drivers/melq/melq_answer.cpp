// MC protocol answers: the sum check, NAK error codes, and the place and
// value of each word of a read answer. Fixed positions are read only when
// the answer is long enough to hold them.
#include <cstdio>

#include "melq.h"

namespace {

using melq::ACK;
using melq::DATA_POS;
using melq::NAK;
using melq::READ_TRAILER;
using melq::STX;

// Characters of one value: two per byte, one for a bit.
int value_chars(uint8_t dev_size) { return dev_size == 0 ? 1 : 2 * dev_size; }

// True when the answer holds the n characters at pos before its ETX.
bool holds(const DENBUN_MSG* m, int pos, int n) {
    return m != nullptr && m->msg != nullptr && pos >= DATA_POS && n > 0 && pos + n <= m->len - READ_TRAILER;
}

uint8_t hex_byte(const uint8_t* p) {
    return static_cast<uint8_t>((melq::hex_value(p[0]) << 4) | melq::hex_value(p[1]));
}

using drv::is;

// Upper-case hexadecimal field of a request; -1 for any other character.
long hex_field(const uint8_t* p, int n) { return drv::field(p, n, 16); }

}  // namespace

namespace melq {

int expected_answer_chars(const uint8_t* req, uint32_t len) {
    // ENQ "F8" ... command at 17, subcommand at 21, points at 33.
    if (len < 41 || req[0] != ENQ || !is(req + 1, "F8")) return ANSWER_ANY;
    if (is(req + 17, "1401")) return 0;  // a write: its ACK holds no data
    if (!is(req + 17, "0401")) return ANSWER_ANY;
    long pts = hex_field(req + 33, 4);
    if (pts < 0) return ANSWER_ANY;
    // Word units: four characters per word; bit units: one per bit.
    if (is(req + 21, "0000")) return static_cast<int>(pts * 4);
    if (is(req + 21, "0001")) return static_cast<int>(pts);
    return ANSWER_ANY;
}

}  // namespace melq

extern "C" BOOL is_valid_plc_message(uint8_t* msg, int len) {
    if (msg == nullptr || len <= 0) return FALSE;
    int want = melq::get_expected_answer();
    // Every answer to one of our requests repeats its header: an answer of
    // another station, or of a request that is no longer ours, is none.
    if (want != melq::ANSWER_ANY && !drv::echoes_sent(msg, len, 1, 1, melq::HEADER_CHARS)) return FALSE;
    switch (msg[0]) {
    case ACK:
        // A write's answer; it holds none of the words a read asked for.
        return (len >= melq::ACK_MIN && want <= 0) ? TRUE : FALSE;
    case NAK:
        return len >= melq::NAK_MIN ? TRUE : FALSE;
    case STX:
        break;
    default:
        return FALSE;
    }
    if (len < melq::STX_MIN) return FALSE;
    // Only an ACK answers a write. A read answer holds exactly the items
    // its request asked for: the answer carries no request number, so a
    // late answer to a read of another length must not fill this one.
    if (want == 0) return FALSE;
    if (want > 0 && len - melq::STX_MIN != want) return FALSE;
    uint8_t sum = get_sum(msg + 1, msg + len - 4);
    return (msg[len - 3] == drv::HEX_UPPER[sum >> 4] && msg[len - 2] == drv::HEX_UPPER[sum & 0xF]) ? TRUE : FALSE;
}

extern "C" BOOL is_error_response(uint8_t* res) { return res[0] == NAK ? TRUE : FALSE; }

extern "C" errcd_t get_response_errcode(uint8_t* res) {
    if (res[0] != NAK) return 0;
    const uint8_t* p = res + DATA_POS;
    return static_cast<errcd_t>((melq::hex_value(p[0]) << 12) | (melq::hex_value(p[1]) << 8) |
                                (melq::hex_value(p[2]) << 4) | melq::hex_value(p[3]));
}

extern "C" BOOL diff_plc_response_value(DENBUN_MSG* /*req*/, DENBUN_MSG* last, DENBUN_MSG* curr, uint8_t /*dev_type*/,
                                        uint8_t dev_size, int res_idx) {
    if (last->len == 0) return TRUE;
    int n = value_chars(dev_size);
    int pos = DATA_POS + _mul(res_idx, n);
    if (!holds(curr, pos, n)) return FALSE;  // nothing to take from this answer
    if (!holds(last, pos, n)) return TRUE;
    return _memcomp(last->msg + pos, curr->msg + pos, n) ? TRUE : FALSE;
}

extern "C" STATUS get_plc_response_value(DENBUN_MSG* /*req*/, DENBUN_MSG* res, uint8_t /*dev_type*/, uint8_t dev_size,
                                         int res_idx, uint8_t* value) {
    int n = value_chars(dev_size);
    int pos = DATA_POS + _mul(res_idx, n);
    if (dev_size != 2) {
        std::printf("device size %d bytes not supported.", dev_size);
        std::fflush(stdout);
        return NG;
    }
    if (!holds(res, pos, n)) return NG;
    // Most significant digits first on the wire; the panel's order is
    // little-endian.
    value[0] = hex_byte(res->msg + pos + 2);
    value[1] = hex_byte(res->msg + pos);
    return OK;
}

extern "C" errcd_t get_plc_errcode(uint8_t query) {
    switch (query) {
    case DRV_QUERY_LINE_ERROR: return 6;
    case DRV_QUERY_LENGTH_ERROR: return 4;
    case DRV_QUERY_TIMEOUT: return 255;
    default: return 0;  // check error 0; no long time-out, plain addressing, older layouts
    }
}
