// ZANTOCOL7 on the wire: sending requests and framing what arrives.
// ZB7_LINK builds the multi-panel link variant: it takes an answer only
// after it has sent a request itself, refuses requests it hears on the
// shared line, and frames the link's '?' messages (ended by LF). The plain
// build frames the general-protocol requests addressed to this panel
// (ended by CR).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "zb7.h"
#ifdef ZB7_LINK
#include "drivers/drv_link.h"
#endif

namespace {

constexpr uint32_t ZANTOCOL7_MAX = 4096;  // bytes held without a CR
constexpr uint32_t GENERAL_MAX = 512;     // bytes of a '?' frame without its end
constexpr uint32_t GENERAL_MIN = 4;       // bytes before a '?' frame is looked at
constexpr uint8_t CR = '\r';
#ifdef ZB7_LINK
constexpr uint8_t LF = '\n';
using drv_link::get_sended;
using drv_link::set_sended;
#endif

using drv::find_byte;

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Writes the whole request; true when all of it went out.
bool send_request(int fd, PLC_PACKET* pkt) {
    return drv::sent_whole(drv::write_port(fd, pkt->send_buf, pkt->send_len), pkt->send_len);
}

RCV_STATUS zantocol7rcv(int /*fd*/, PLC_PACKET* pkt) {
#ifdef ZB7_LINK
    if (get_sended() == 0) {
        pkt->recv_cnt = 0;
        return RCV_NOSUP;  // nothing was asked; the bytes are someone else's
    }
#endif
    long cr = find_byte(pkt->recv_buf, pkt->recv_cnt, CR);
    if (cr < 0) return pkt->recv_cnt < ZANTOCOL7_MAX ? RCV_ADD : RCV_LENERR;
    const uint8_t* f = pkt->recv_buf;
#ifdef ZB7_LINK
    // A request (another panel's, or this panel's own seen on the line).
    if ((cr > 3 && f[3] == '#') || (cr > 7 && f[7] == '#')) return RCV_NOSUP;
#endif
    pkt->recv_len = static_cast<uint32_t>(cr + 1);
    pkt->received = (cr >= 1 && f[cr - 1] == '&') ? PLC_RECEIVED_CONTINUE : PLC_RECEIVED_ANSWER;
#ifdef ZB7_LINK
    set_sended(0);
#endif
    return RCV_END;
}

#ifdef ZB7_LINK
// '?' frames of the multi-panel link, ended by LF.
RCV_STATUS gen_serial(PLC_PACKET* pkt) {
    if (pkt->recv_cnt < GENERAL_MIN) return RCV_ADD;
    long lf = find_byte(pkt->recv_buf, pkt->recv_cnt, LF);
    if (lf < 0) return pkt->recv_cnt < GENERAL_MAX ? RCV_ADD : RCV_LENERR;
    const uint8_t* f = pkt->recv_buf;
    // The addressed unit; a frame that names none is no frame for us.
    int unit = -1;
    if (lf > 7 && is_digit(f[6]) && is_digit(f[7])) unit = (f[6] - '0') * 10 + (f[7] - '0');
    if (lf != 14) {
        // A token (longer than a 15-character answer) is kept for the
        // panel, but only whole.
        size_t n = static_cast<size_t>(lf + 1);
        if (n <= sizeof(token_backup_buff)) std::memcpy(token_backup_buff, f, n);
    }
    if (unit != plc_str_sending) {
        pkt->plc_receive_start = LINK_RECV_OTHER_UNIT;
    } else if (lf > 10 && f[10] == 'F') {
        pkt->plc_receive_start = LINK_RECV_OWN_TOKEN;
        pkt->recv_len = static_cast<uint32_t>(lf + 1);
        pkt->received = PLC_RECEIVED_GENERAL;
    } else {
        pkt->plc_receive_start = LINK_RECV_TOKEN_ANSWER;
    }
    return RCV_END;
}
#else
// General-protocol requests for this panel, ended by CR.
RCV_STATUS gen_serial(PLC_PACKET* pkt) {
    if (pkt->recv_cnt < GENERAL_MIN) return RCV_ADD;
    const uint8_t* f = pkt->recv_buf;
    bool mine = (f[1] == 'E' && f[2] == 'E') || (f[1] == 'F' && f[2] == 'F');
    if (!mine && is_digit(f[1]) && is_digit(f[2]))
        mine = (f[1] - '0') * 10 + (f[2] - '0') == com_config->com_port.src_unit;
    if (!mine) return RCV_END;  // dropped: another unit's frame
    long cr = find_byte(pkt->recv_buf, pkt->recv_cnt, CR);
    if (cr < 0) return pkt->recv_cnt < GENERAL_MAX ? RCV_ADD : RCV_LENERR;
    pkt->recv_len = static_cast<uint32_t>(cr + 1);
    pkt->received = PLC_RECEIVED_GENERAL;
    return RCV_END;
}
#endif

}  // namespace

extern "C" STATUS init_plc_driver(void) { return OK; }

extern "C" void plc_drv_send(int fd, PLC_PACKET* pkt) {
    if (pkt->send_len == 0) return;
    // The check slot learns from a request what its answer must hold; a
    // link or general-protocol message leaves that as it was.
    if (pkt->send_buf[0] != '?') {
        drv::set_sent_head(pkt->send_buf, pkt->send_len);
        zb7::set_expected_answer(zb7::expected_answer_chars(pkt->send_buf, static_cast<int>(pkt->send_len)));
    }
    if (!send_request(fd, pkt)) return;
#ifdef ZB7_LINK
    drv_link::after_send(pkt);
#endif
}

extern "C" RCV_STATUS plc_drv_recv(int fd, PLC_PACKET* pkt) {
    if (pkt->recv_cnt == 0) return RCV_ADD;
    if (pkt->mode == 0) pkt->mode = getmode(pkt);
    switch (pkt->mode) {
    case '%':
    case '<':
    case '>':
        return zantocol7rcv(fd, pkt);
    case '?':
        return gen_serial(pkt);
    default:
#ifdef ZB7_LINK
        set_sended(0);
#endif
        return RCV_NOSUP;
    }
}

extern "C" void plc_drv_timer(int /*fd*/, PLC_PACKET* /*pkt*/) {}
