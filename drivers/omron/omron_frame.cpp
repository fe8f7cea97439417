// Host Link on the wire: sending telegrams, framing answers ("@" ... "*"
// CR), and completing an LR bit write from the answer to its read.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "omron.h"

namespace {

using omron::CR;

constexpr uint32_t ANSWER_MAX = 2048;  // characters held without a CR
constexpr uint32_t LR_READ_ANSWER_LEN = 15;  // "@", unit, "RL", end code, one word, FCS, "*", CR

// Writes the telegram in pkt: only its read part while it is an LR bit
// write waiting for its word.
void send_telegram(int fd, PLC_PACKET* pkt) {
    const uint8_t* data = pkt->send_buf;
    uint32_t n = pkt->send_len;
    if (omron::is_open_pair(pkt->send_buf, pkt->send_len)) {
        data += omron::PAIR_READ_POS;
        n -= omron::PAIR_READ_POS;
    }
    drv::sent_whole(drv::write_port(fd, data, n), n);
}

bool is_hex_digit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The read answer of an LR bit write is in recv_buf (recv_len characters,
// CR included). When it is a normal answer holding the word with a right
// FCS, the write is completed and sent and true is returned; the caller
// then waits for the write's own answer. Otherwise nothing is sent.
bool complete_lr_bit_write(int fd, PLC_PACKET* pkt) {
    const uint8_t* ans = pkt->recv_buf;
    int len = static_cast<int>(pkt->recv_len);
    if (len != static_cast<int>(LR_READ_ANSWER_LEN)) return false;
    if (omron::get_msg_bcc(ans + len - omron::TRAILER) != calc_bcc(ans, len - omron::TRAILER)) return false;
    if (omron::read16(ans + omron::CMODE_ENDCODE_POS) != 0x3030) return false;  // the PLC refused the read
    const uint8_t* digits = ans + omron::CMODE_DATA_POS;
    for (int i = 0; i < 4; ++i)
        if (!is_hex_digit(digits[i])) return false;
    uint8_t* buf = pkt->send_buf;
    uint8_t bit = buf[omron::PAIR_BIT_POS];
    if (bit > 15) return false;
    uint16_t word = static_cast<uint16_t>((omron::hex_value(digits[0]) << 12) | (omron::hex_value(digits[1]) << 8) |
                                          (omron::hex_value(digits[2]) << 4) | omron::hex_value(digits[3]));
    if (buf[omron::PAIR_VALUE_POS] & 1) {
        word = static_cast<uint16_t>(word | (1u << bit));
    } else {
        word = static_cast<uint16_t>(word & ~(1u << bit));
    }
    for (int i = 0; i < 4; ++i) buf[9 + i] = static_cast<uint8_t>(drv::HEX_UPPER[(word >> (12 - 4 * i)) & 0xF]);
    int n = strcat_bcc(buf, 13);
    buf[n++] = '*';
    buf[n++] = CR;
    pkt->send_len = static_cast<uint32_t>(n);
    drv::set_sent_head(buf, pkt->send_len);
    omron::set_expected_answer(omron::expected_answer(buf, pkt->send_len));
    send_telegram(fd, pkt);
    return true;
}

}  // namespace

extern "C" STATUS init_plc_driver(void) { return OK; }

extern "C" void plc_drv_send(int fd, PLC_PACKET* pkt) {
    // The check slot learns from the telegram what its answer must be.
    drv::set_sent_head(pkt->send_buf, pkt->send_len);
    omron::set_expected_answer(omron::expected_answer(pkt->send_buf, pkt->send_len));
    send_telegram(fd, pkt);
}

extern "C" RCV_STATUS plc_drv_recv(int fd, PLC_PACKET* pkt) {
    if (pkt->recv_cnt == 0) return RCV_ADD;
    if (pkt->recv_buf[0] != '@') return RCV_NOSUP;
    const void* cr = std::memchr(pkt->recv_buf, CR, pkt->recv_cnt);
    if (cr == nullptr) return pkt->recv_cnt < ANSWER_MAX ? RCV_ADD : RCV_LENERR;
    uint32_t at = static_cast<uint32_t>(static_cast<const uint8_t*>(cr) - pkt->recv_buf);
    pkt->recv_len = at + 1;
    if (at == 0 || pkt->recv_buf[at - 1] != '*') return RCV_NOSUP;
    if (omron::is_open_pair(pkt->send_buf, pkt->send_len)) {
        if (complete_lr_bit_write(fd, pkt)) return RCV_END;  // the write's answer comes as a new frame
        // A read the write cannot be completed from: an error answer of the
        // PLC is shown as such, anything else fails the check.
        const uint8_t* ans = pkt->recv_buf;
        int len = static_cast<int>(pkt->recv_len);
        if (len >= omron::CMODE_MIN && omron::read16(ans + omron::CMODE_ENDCODE_POS) != 0x3030) {
            // It answers the read part, whose unit and command it echoes.
            drv::set_sent_head(pkt->send_buf + omron::PAIR_READ_POS, pkt->send_len - omron::PAIR_READ_POS);
            omron::set_expected_answer({omron::ANSWER_CMODE, 0});
        }
    }
    pkt->received = PLC_RECEIVED_ANSWER;
    return RCV_END;
}

extern "C" void plc_drv_timer(int /*fd*/, PLC_PACKET* /*pkt*/) {}
