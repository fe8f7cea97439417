// The PLC port's receive accounting as the port threads and the main loop
// share it: bytes arrive on the serial line (read straight into the frame,
// or through the ring of the general-purpose modes), on a TCP connection
// or as UDP datagrams (some from another address), in pieces that cut
// frames anywhere, two answers behind one another before one read, late
// after the main loop gave up on a request and sent the next. Each step
// is what the threads do: one framing step of the core through the active
// plug-in, a complete frame published, a refused one dropped with the line;
// and what the main loop does: take the published frame (the length it
// was given, the plug-in's check, at most the answer buffer), or end the
// exchange by its time-out and send the next request.
//
// Input: byte 0 picks the plug-in, byte 1 the road (serial, serial ring,
// TCP, UDP), byte 2 the first request; then steps, each one byte whose low
// two bits say what happens and whose upper six bits n a length:
//   0  n bytes arrive, then one framing step;
//   1  n bytes and then as many as the next byte's low six bits arrive
//      before one framing step (two answers in one read);
//   2  the main loop: it takes the frame published, or, when none is,
//      the request timed out: the receive state is cleared and request n
//      goes out;
//   3  n bytes from another address (UDP), or a framing step with nothing
//      to read (the other roads).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "plccom/device_table.h"
#include "plccom/plc_ether.h"
#include "plccom/plc_port.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_serial.h"
#include "plccom/port_frame.h"
#include "plcutil/plcutil.h"

namespace {

enum Road : uint8_t { SERIAL, SERIAL_RING, TCP, UDP, ROADS };

// The panel's end of each road and the far end the bytes come from.
int serial_line[2] = {-1, -1};
int tcp_line[2] = {-1, -1};
int udp_panel = -1, udp_station = -1, udp_stranger = -1;
sockaddr_in udp_panel_addr{};

// The station the Ethernet roads serve.
constexpr uint8_t STATION = 0;

uint8_t send_buf[PLC_SEND_BUFF_SIZE];
PLC_PACKET pkt{};
SERIAL_INFO ring{};

int udp_socket(sockaddr_in* bound) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) __builtin_trap();
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    if (bound != nullptr) *bound = a;
    return s;
}

void drain(int fd) {
    uint8_t scratch[4096];
    while (read(fd, scratch, sizeof scratch) > 0) {
    }
}

void drain_all() {
    for (int fd : {serial_line[0], serial_line[1], tcp_line[0], tcp_line[1], udp_panel, udp_station, udp_stranger})
        drain(fd);
}

int panel_fd(Road road) {
    switch (road) {
    case SERIAL:
    case SERIAL_RING: return serial_line[0];
    case TCP: return tcp_line[0];
    default: return udp_panel;
    }
}

// Bytes from the far end of the road (from another address: the
// stranger, UDP only).
void arrive(Road road, const uint8_t* p, size_t n, bool stranger = false) {
    if (n == 0) return;
    if (road == UDP) {
        sendto(stranger ? udp_stranger : udp_station, p, n, 0, reinterpret_cast<const sockaddr*>(&udp_panel_addr),
               sizeof udp_panel_addr);
        return;
    }
    if (write(road == TCP ? tcp_line[1] : serial_line[1], p, n) < 0) __builtin_trap();
}

// The main loop takes what the port published: an answer through its
// check into the answer buffer (exactly its 128 bytes), anything else
// (link traffic, a general frame) only cleared.
void main_loop_take() {
    const uint8_t kind = plc_take_received();
    if (kind == PLC_RECEIVED_NONE) return;
    if (kind == PLC_RECEIVED_ANSWER) {
        std::vector<uint8_t> answer(RES_DENBUN_MAX);
        const int n = get_plc_recv_msg(answer.data());
        if (n > RES_DENBUN_MAX || n < -1) __builtin_trap();
        if (n >= 0) return;  // taken: the receive state is cleared
    }
    clear_plc_recv();
}

// The next request goes out through the plug-in's send slot, as after a
// time-out: the receive state is cleared first; what the line still
// carries stays on it.
void send_request(const FUZZ_PLUGIN& p, size_t which, Road road) {
    clear_plc_recv();
    const std::string& req = p.requests[which % p.requests.size()];
    std::memcpy(send_buf, req.data(), req.size());
    pkt.send_len = static_cast<uint32_t>(req.size());
    // (A plug-in that writes a UDP socket without its address fails to
    // send; what matters here is what the send slot expects back.)
    plc_drv_slot<PLC_SEND_FUNC>(p.drv, DRV_PLC_DRV_SEND)(panel_fd(road), &pkt);
    // What went out is the far end's to read; it is not looked at.
    drain(road == TCP ? tcp_line[1] : road == UDP ? udp_station : serial_line[1]);
}

// One framing step as the port thread makes it.
void framing_step(Road road) {
    // The serial and Ethernet threads frame nothing while a frame waits to
    // be taken (the ring keeps reading into its blocks): the main loop
    // takes it first.
    if (road != SERIAL_RING && plc_take_received() != PLC_RECEIVED_NONE) main_loop_take();
    pkt.recv_len = 0;
    pkt.received = 0;
    pkt.plc_receive_start = 0;
    RCV_STATUS rc;
    switch (road) {
    case SERIAL: rc = plc_packet_recv(serial_line[0], &pkt); break;
    case SERIAL_RING: rc = plc_packet_recv_gp_serial(serial_line[0], &pkt, &ring); break;
    default: rc = ether_packet_recv(panel_fd(road), &pkt); break;
    }
    if (pkt.recv_cnt > pkt.recv_buf_size) __builtin_trap();
    if (rc == RCV_END) {
        if (pkt.recv_len > pkt.recv_buf_size) __builtin_trap();
        publish_port_frame(&pkt);
    }
    if (rc == RCV_LENERR || rc == RCV_NOSUP || rc == RCV_DRVERR) {
        // The line is dropped: the serial thread drains it, the Ethernet
        // thread closes the connection (its bytes are gone with it).
        if (road == SERIAL || road == SERIAL_RING) {
            rcv_clear(serial_line[0]);
        } else {
            drain(panel_fd(road));
        }
        if (rc == RCV_LENERR) __atomic_fetch_or(&plc_recv_error, 0x10, __ATOMIC_RELAXED);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_root();
    plc_str_sending = 1;
    fuzz_plugins();
    // The line-error look of each read reports on standard output that a
    // socket has no serial counters.
    std::freopen("/dev/null", "w", stdout);
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, serial_line) != 0) __builtin_trap();
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, tcp_line) != 0) __builtin_trap();
    udp_panel = udp_socket(&udp_panel_addr);
    sockaddr_in station{};
    udp_station = udp_socket(&station);
    udp_stranger = udp_socket(nullptr);
    PLC_INFO_DATA& st = plc_info_table.plc_info[STATION];
    st.plc_num = 0;
    st.dst_sock = station;
    plc_info_table.plc_info[PLC_INFO_SERIAL].plc_num = 0;
    pkt.send_buf = send_buf;
    pkt.send_buf_size = sizeof send_buf;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    std::vector<FUZZ_PLUGIN>& plugins = fuzz_plugins();
    const FUZZ_PLUGIN& p = plugins[data[0] % plugins.size()];
    if (p.drv == nullptr) return 0;
    const auto road = static_cast<Road>(data[1] % ROADS);
    plc_driver_info[0] = p.drv;
    plc_drv_idx = 0;
    is_zb7_mode = plc_drv_query(p.drv, DRV_QUERY_EXTENDED_ADDR) != 0 ? TRUE : FALSE;
    const bool ether = road == TCP || road == UDP;
    plc_info_table.port[0] = ether ? PLC_PORT_ETHER : PLC_PORT_SERIAL;
    plc_info_table.plc_info[STATION].method = road == UDP ? PLC_METHOD_UDP : PLC_METHOD_TCP;
    pkt.plc_info_index = ether ? STATION : PLC_INFO_SERIAL;
    pkt.recv_cnt = 0;
    pkt.mode = 0;
    select_port_recv_buffer(&pkt);
    init_gp_serial_info(&ring);
    drain_all();
    send_request(p, data[2], road);

    size_t at = 3;
    const auto take = [&](size_t n) {
        n = std::min(n, size - at);
        const uint8_t* q = data + at;
        at += n;
        return std::pair<const uint8_t*, size_t>(q, n);
    };
    while (at < size) {
        const uint8_t op = data[at++];
        const size_t n = op >> 2;
        switch (op & 3) {
        case 0: {
            auto [q, m] = take(n);
            arrive(road, q, m);
            framing_step(road);
            break;
        }
        case 1: {
            auto [q, m] = take(n);
            arrive(road, q, m);
            if (at < size) {
                auto [q2, m2] = take(data[at++] & 0x3F);
                arrive(road, q2, m2);
            }
            framing_step(road);
            break;
        }
        case 2:
            if (plc_take_received() != PLC_RECEIVED_NONE) {
                main_loop_take();
            } else {
                send_request(p, n, road);
            }
            break;
        default:
            if (road == UDP) {
                auto [q, m] = take(n);
                arrive(road, q, m, true);
            }
            framing_step(road);
            break;
        }
    }
    main_loop_take();
    clear_plc_recv();
    return 0;
}
