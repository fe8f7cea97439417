// ZANTOCOL7 answers: the CRC field, error answers, and the place and value
// of each requested item. Every item's place is checked against the
// frame's length before it is read.
#include <cstdio>
#include <cstring>

#include "zb7.h"

namespace {

constexpr int DATA_POS = 14;     // first data character of a normal answer
constexpr int CONTACT_POS = 15;  // a contact's value
constexpr int ERROR_MARK_POS = 7;
constexpr int ERROR_CODE_POS = 14;
constexpr int TRAILER = 5;       // four CRC digits and CR
constexpr int MIN_ANSWER = 19;
// Echoed from the request: the station at 2-4, the two digits and the
// command at 8-13.
constexpr int STATION_POS = 2;
constexpr int STATION_CHARS = 3;
constexpr int ECHO_POS = 8;
constexpr int ECHO_CHARS = 6;

int item_chars(uint8_t dev_size) { return dev_size == 0 ? 1 : 2 * dev_size; }

// Place of an item; negative for an index that names none.
long item_pos(uint8_t dev_size, int res_idx, int n) {
    if (res_idx < 0) return -1;
    return dev_size == 0 ? CONTACT_POS + static_cast<long>(res_idx) : DATA_POS + static_cast<long>(res_idx) * n;
}

// True when the answer holds the n characters at pos before its CRC field.
bool holds(const DENBUN_MSG* m, long pos, int n) {
    return m->msg != nullptr && pos >= DATA_POS && pos + n <= static_cast<long>(m->len) - TRAILER;
}

}  // namespace

namespace zb7 {

int expected_answer_chars(const uint8_t* req, int len) {
    // ">@" unit "00#00MMRD" (or "MMWT"), then the device part from 14.
    if (len < 19 || req[0] != '>' || req[7] != '#') return -1;
    if (req[10] != 'M' || req[11] != 'M') return -1;
    if (req[12] == 'W' && req[13] == 'T') return 0;
    if (req[12] != 'R' || req[13] != 'D') return -1;
    if (req[14] == 'C') return 2;  // a contact's digit at 15
    if (req[14] != 'D') return -1;
    // 'D', bank letter, size ('2' words, '4' double words), bank digits,
    // device code, six address digits, "000", four count digits.
    int bank_digits = req[15] == 'G' ? 0 : req[15] == 'U' ? 2 : req[15] == 'L' ? 3 : -1;
    if (bank_digits < 0 || (req[16] != '2' && req[16] != '4')) return -1;
    int at = 17 + bank_digits + 2 + 6 + 3;
    if (at + 4 > len - TRAILER) return -1;
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t c = req[at + i];
        if (c < '0' || c > '9') return -1;
        count = count * 10 + (c - '0');
    }
    return count * (req[16] == '4' ? 8 : 4);
}

bool echoes_station(const uint8_t* msg, int len) {
    uint8_t head[drv::SENT_HEAD_MAX];
    const uint32_t n = drv::get_sent_head(head);
    // A request to all stations ("EEE") is answered with the station's own number.
    if (n >= STATION_POS + STATION_CHARS && std::memcmp(head + STATION_POS, "EEE", STATION_CHARS) == 0) return true;
    return drv::echoes_sent(msg, len, STATION_POS, STATION_POS, STATION_CHARS);
}

}  // namespace zb7

extern "C" BOOL is_valid_plc_message(uint8_t* msg, int len) {
    if (len < MIN_ANSWER) return FALSE;
    const uint8_t* f = msg + len - TRAILER;
    unsigned sent = 0;
    for (int i = 0; i < 4; ++i) sent = sent * 16 + static_cast<unsigned>(zb7::hex_value(f[i]));
    if (static_cast<uint16_t>(sent) != get_crc16(msg, len - TRAILER)) return FALSE;
    int want = zb7::get_expected_answer();
    if (want < 0) return TRUE;
    // The answer of this request echoes its station (unless the request
    // went to all stations), its two digits and its command: a late answer
    // to another request, read or write, is not this one's.
    if (!zb7::echoes_station(msg, len) || !drv::echoes_sent(msg, len, ECHO_POS, ECHO_POS, ECHO_CHARS)) return FALSE;
    // A normal answer holds exactly the items its request asked for; a
    // write's answer none.
    if (msg[ERROR_MARK_POS] != '!' && len - DATA_POS - TRAILER != want) return FALSE;
    return TRUE;
}

extern "C" BOOL is_error_response(uint8_t* res) { return res[ERROR_MARK_POS] == '!' ? TRUE : FALSE; }

extern "C" errcd_t get_response_errcode(uint8_t* res) {
    if (res[ERROR_MARK_POS] != '!') return 0;
    return static_cast<errcd_t>(zb7::hex_value(res[ERROR_CODE_POS]) * 16 + zb7::hex_value(res[ERROR_CODE_POS + 1]));
}

extern "C" BOOL diff_plc_response_value(DENBUN_MSG* /*req*/, DENBUN_MSG* last, DENBUN_MSG* curr, uint8_t /*dev_type*/,
                                        uint8_t dev_size, int res_idx) {
    if (last->len == 0) return TRUE;
    int n = item_chars(dev_size);
    long pos = item_pos(dev_size, res_idx, n);
    if (!holds(curr, pos, n)) return FALSE;  // nothing to take from this answer
    if (!holds(last, pos, n)) return TRUE;
    return _memcomp(last->msg + pos, curr->msg + pos, n) ? TRUE : FALSE;
}

extern "C" STATUS get_plc_response_value(DENBUN_MSG* /*req*/, DENBUN_MSG* res, uint8_t /*dev_type*/,
                                         uint8_t dev_size, int res_idx, uint8_t* value) {
    if (dev_size != 0 && dev_size != 2 && dev_size != 4) {
        std::printf("device size %d bytes not supported.", dev_size);
        std::fflush(stdout);
        return NG;
    }
    int n = item_chars(dev_size);
    long pos = item_pos(dev_size, res_idx, n);
    if (!holds(res, pos, n)) return NG;
    const uint8_t* d = res->msg + pos;
    if (dev_size == 0) {
        value[0] = static_cast<uint8_t>(zb7::hex_value(d[0]));
        return OK;
    }
    // Most significant digit first in the text; least significant byte
    // first in the panel.
    for (int b = 0; b < dev_size; ++b) {
        const uint8_t* pair = d + n - 2 * (b + 1);
        value[b] = static_cast<uint8_t>(zb7::hex_value(pair[0]) * 16 + zb7::hex_value(pair[1]));
    }
    return OK;
}

extern "C" errcd_t get_plc_errcode(uint8_t query) {
    switch (query) {
    case DRV_QUERY_CHECK_ERROR: return 0;
    case DRV_QUERY_LINE_ERROR: return 6;
    case DRV_QUERY_LENGTH_ERROR: return 4;
    case DRV_QUERY_TIMEOUT: return 255;
    case DRV_QUERY_EXTENDED_ADDR: return 1;
    case DRV_QUERY_NEW_TABLES: return 1;
    default: return 0;  // no long time-out
    }
}
