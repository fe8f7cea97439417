/*
 * Raises an atomic flag after a request; a self-addressed '?' telegram is instead copied into the
 * receive buffer and published, leaving the flag unchanged.
 */
#include "drivers/drv_link.h"

#include <cstring>

namespace drv_link {

namespace {
int sendedflg = 0;
}  // namespace

void set_sended(int v) { __atomic_store_n(&sendedflg, v, __ATOMIC_RELAXED); }
int get_sended() { return __atomic_load_n(&sendedflg, __ATOMIC_RELAXED); }

void after_send(PLC_PACKET* pkt) {
    const uint8_t* s = pkt->send_buf;
    if (s[0] != '?') {
        set_sended(1);
        return;
    }
    // The length test comes first so that positions 6-9 lie within the telegram; one larger than
    // recv_buf is not copied.
    if (pkt->send_len >= 10 && s[6] == s[8] && s[7] == s[9] && pkt->send_len <= pkt->recv_buf_size) {
        std::memcpy(pkt->recv_buf, s, pkt->send_len);
        plc_receive_start = LINK_RECV_OWN_TOKEN;
        general_port = 0;
        plc_publish_received(static_cast<uint16_t>(pkt->send_len), PLC_RECEIVED_GENERAL);
    }
}

}  // namespace drv_link
