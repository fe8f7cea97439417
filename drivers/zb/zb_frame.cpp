// ZANTOCOL on the wire: sending requests, framing what arrives, and
// completing bit-write pairs from the answer to their read part.
// ZB_LINK builds the multi-panel link variant: it takes an answer only
// after it has sent a request itself and frames the link's '?' messages.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "zb.h"
#ifdef ZB_LINK
#include "drivers/drv_link.h"
#endif

namespace {

constexpr uint32_t ZANTOCOL_MAX = 2048;  // bytes held without a CR
constexpr uint32_t GENERAL_MAX = 512;    // bytes of a '?' frame without its end
constexpr int WD_TEMPLATE = 21;
constexpr int W23_TEMPLATE = 26;
constexpr uint8_t CR = '\r';
#ifdef ZB_LINK
constexpr uint8_t LF = '\n';
#endif

#ifdef ZB_LINK
using drv_link::get_sended;
using drv_link::set_sended;
#endif

#ifdef ZB_LINK
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
#endif

using drv::find_byte;

ssize_t put_bytes(int fd, PLC_PACKET* pkt, const uint8_t* data, size_t n) {
#if !defined(ZB_LINK) && !defined(PLC_IFACE_OLD)
    // UDP stations are addressed one by one.
    if (pkt->plc_info_index < PLC_INFO_MAX) {
        const PLC_INFO_DATA& st = plc_info_table.plc_info[pkt->plc_info_index];
        if (st.method == PLC_METHOD_UDP && st.plc_num < sizeof(plc_info_table.port) &&
            plc_info_table.port[st.plc_num] == PLC_PORT_ETHER) {
            return ::sendto(fd, data, n, 0, reinterpret_cast<const sockaddr*>(&st.dst_sock), sizeof(st.dst_sock));
        }
    }
#else
    (void)pkt;
#endif
    return drv::write_port(fd, data, n);
}

// Writes a request (only the read part of an open pair); true when all of
// it went out.
bool send_request(int fd, PLC_PACKET* pkt) {
    const uint8_t* data = pkt->send_buf;
    size_t n = pkt->send_len;
    bool whole = true;
    int T = zb::open_pair_template(pkt->send_buf, pkt->send_len);
    if (T == W23_TEMPLATE) {
        data += 31;
        n = 25;
        whole = false;
    } else if (T == WD_TEMPLATE) {
        data += 26;
        n = 20;
        whole = false;
    }
    // The read part of a pair counts as sent however much of it went out.
    return drv::sent_whole(put_bytes(fd, pkt, data, n), whole ? n : 0);
}

// Completes the open pair in send_buf from the answer to its read part and
// sends the write. False when the answer cannot complete it (wrong check,
// wrong length, bad bit number): then nothing is sent.
bool complete_pair(int fd, PLC_PACKET* pkt, int T, uint32_t recv_len) {
    const uint8_t* ans = pkt->recv_buf;
    constexpr uint32_t ANSWER_LEN = 6 + 4 + 3;  // "%UU$RD", the word, check, CR
    if (recv_len != ANSWER_LEN || zb::get_msg_bcc(ans + recv_len - 3) != calc_bcc(ans, static_cast<int>(recv_len - 3)))
        return false;
    uint8_t* buf = pkt->send_buf;
    uint8_t bit = buf[T + 3];
    uint8_t value = buf[T + 4];
    if (bit > 15) return false;
    uint8_t data[4];
    std::memcpy(data, ans + 6, 4);
    // The digit that holds the bit: low byte first for "WD", most
    // significant digit first for "23".
    static constexpr int wd_digit[4] = {1, 0, 3, 2};
    int digit = (T == WD_TEMPLATE) ? wd_digit[bit / 4] : 3 - bit / 4;
    int nibble = zb::hex_value(data[digit]) & 0xF;
    if (value == 1) {
        nibble |= 1 << (bit % 4);
    } else {
        nibble &= ~(1 << (bit % 4));
    }
    data[digit] = static_cast<uint8_t>("0123456789ABCDEF"[nibble]);
    // The write carries the panel's own upper-case digits, whatever case
    // the PLC answered in.
    for (uint8_t& c : data) {
        if (c >= 'a' && c <= 'f') c = static_cast<uint8_t>(c - 'a' + 'A');
    }
    std::memcpy(buf + T - 4, data, 4);
    int n = strcat_bcc(buf, T);
    buf[n] = CR;
    pkt->send_len = static_cast<uint32_t>(n + 1);
    zb::set_expected_answer(0);
    if (!send_request(fd, pkt)) return false;
#ifdef ZB_LINK
    set_sended(1);
#endif
    return true;
}

RCV_STATUS zantocolrcv(int fd, PLC_PACKET* pkt) {
#ifdef ZB_LINK
    if (get_sended() == 0) {
        pkt->recv_cnt = 0;
        return RCV_NOSUP;  // nothing was asked; the bytes are someone else's
    }
#endif
    long cr = find_byte(pkt->recv_buf, pkt->recv_cnt, CR);
    if (cr < 0) return pkt->recv_cnt < ZANTOCOL_MAX ? RCV_ADD : RCV_LENERR;
    const uint8_t* f = pkt->recv_buf;
#ifdef ZB_LINK
    if (cr > 3 && f[3] == '#') return RCV_NOSUP;  // a request seen on the shared line
#endif
    pkt->recv_len = static_cast<uint32_t>(cr + 1);
    if (cr >= 1 && f[cr - 1] == '&') {
        pkt->received = PLC_RECEIVED_CONTINUE;
#ifdef ZB_LINK
        set_sended(0);
#endif
        return RCV_END;
    }
    int T = zb::open_pair_template(pkt->send_buf, pkt->send_len);
    if (T != 0 && cr > 3 && f[3] == '$' && complete_pair(fd, pkt, T, pkt->recv_len)) {
        return RCV_END;  // the write's own answer is framed later
    }
    pkt->received = PLC_RECEIVED_ANSWER;
#ifdef ZB_LINK
    set_sended(0);
#endif
    return RCV_END;
}

#ifdef ZB_LINK
// '?' frames of the multi-panel link, ended by LF.
RCV_STATUS gen_serial(PLC_PACKET* pkt) {
    if (pkt->recv_cnt < 10) return RCV_ADD;
    long lf = find_byte(pkt->recv_buf, pkt->recv_cnt, LF);
    if (lf < 0) return pkt->recv_cnt < GENERAL_MAX ? RCV_ADD : RCV_LENERR;
    const uint8_t* f = pkt->recv_buf;
    // The addressed unit; a frame that names none is no frame for us.
    int unit = -1;
    if (is_digit(f[6]) && is_digit(f[7])) unit = (f[6] - '0') * 10 + (f[7] - '0');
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
        general_port = 0;
    } else {
        pkt->plc_receive_start = LINK_RECV_TOKEN_ANSWER;
    }
    return RCV_END;
}
#else
// General-protocol requests for this panel, ended by CR.
RCV_STATUS gen_serial(PLC_PACKET* pkt) {
    if (pkt->recv_cnt < 10) return RCV_ADD;
    const uint8_t* f = pkt->recv_buf;
    bool mine = (f[1] == 'E' && f[2] == 'E') || (f[1] == 'F' && f[2] == 'F');
    if (!mine && f[1] >= '0' && f[1] <= '9' && f[2] >= '0' && f[2] <= '9')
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

namespace zb {
int open_pair_template(const uint8_t* buf, uint32_t len) {
    if (len >= 56 && buf[4] == '2' && buf[5] == '3' && buf[25] == 0) return W23_TEMPLATE;
    if (len >= 46 && buf[4] == 'W' && buf[5] == 'D' && buf[17] == 0) return WD_TEMPLATE;
    return 0;
}
}  // namespace zb

extern "C" STATUS init_plc_driver(void) { return OK; }

extern "C" void plc_drv_send(int fd, PLC_PACKET* pkt) {
    if (pkt->send_len == 0) return;
    bool general = pkt->send_buf[0] == '?';
    if (!general) {
        drv::set_sent_head(pkt->send_buf, pkt->send_len);
        zb::set_expected_answer(zb::expected_answer_chars(pkt->send_buf, static_cast<int>(pkt->send_len)));
        zb::set_expected_unit(zb::addressed_unit(pkt->send_buf, static_cast<int>(pkt->send_len)));
    }
    if (!send_request(fd, pkt)) return;
#ifdef ZB_LINK
    drv_link::after_send(pkt);
#endif
}

extern "C" RCV_STATUS plc_drv_recv(int fd, PLC_PACKET* pkt) {
    if (pkt->recv_cnt == 0) return RCV_ADD;
    if (pkt->mode == 0) pkt->mode = getmode(pkt);
    switch (pkt->mode) {
    case '%':
    case '<':
        return zantocolrcv(fd, pkt);
    case '?':
        return gen_serial(pkt);
    default:
#ifdef ZB_LINK
        set_sended(0);
#endif
        return RCV_NOSUP;
    }
}

extern "C" void plc_drv_timer(int /*fd*/, PLC_PACKET* /*pkt*/) {}
