// MC protocol on the wire: a request goes out in one write; an answer ends
// at its first LF.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "melq.h"

namespace {
constexpr uint32_t ANSWER_MAX = 2048;  // characters held without an LF
}

extern "C" STATUS init_plc_driver(void) { return OK; }

extern "C" void plc_drv_send(int fd, PLC_PACKET* pkt) {
    // The check slot learns from an MC-protocol request what its answer
    // must hold; any other telegram sent through this port (a general-
    // protocol reply, a pass-through) leaves the pending one as it was.
    if (pkt->send_len > 0 && pkt->send_buf[0] == melq::ENQ) {
        drv::set_sent_head(pkt->send_buf, pkt->send_len);
        melq::set_expected_answer(melq::expected_answer_chars(pkt->send_buf, pkt->send_len));
    }
    drv::sent_whole(drv::write_port(fd, pkt->send_buf, pkt->send_len), pkt->send_len);
}

extern "C" RCV_STATUS plc_drv_recv(int /*fd*/, PLC_PACKET* pkt) {
    if (pkt->recv_cnt == 0) return RCV_ADD;
    uint8_t first = pkt->recv_buf[0];
    if (first != melq::STX && first != melq::ACK && first != melq::NAK) return RCV_NOSUP;
    const void* lf = std::memchr(pkt->recv_buf, melq::LF, pkt->recv_cnt);
    if (lf == nullptr) return pkt->recv_cnt < ANSWER_MAX ? RCV_ADD : RCV_LENERR;
    // The length without the LF first, then the kind.
    pkt->recv_len = static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - pkt->recv_buf);
    pkt->received = PLC_RECEIVED_ANSWER;
    return RCV_END;
}

extern "C" void plc_drv_timer(int /*fd*/, PLC_PACKET* /*pkt*/) {}
