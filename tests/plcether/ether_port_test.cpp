// The Ethernet PLC port with the shipped ZB driver: each station is its own
// simulator (or test socket) on its own loopback address and an ephemeral
// port; the line is handed between stations through the station table.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "kernel/model.h"

#if PANEL_HAS_ETHERNET
#include "drivers/plc_driver.h"
#include "firmware/emmc_record.h"
#include "kernel/machine_info.h"
#include "plccom/plc_com.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_ether.h"
#include "plccom/plc_info_table.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "support/line_state.h"
#include "support/plc_ports.h"
#include "support/test_root.h"
#include "support/wait.h"
#include "zbsim.h"

namespace {

constexpr const char* DRV1 = "/qv/data/system/01-51-00000001";
// D100-D102 of unit 01.
constexpr const char* READ_D100 = "%01#RDD001000010257\r";

// A ZB answer "%01$RD" + the three words (low byte first) + block check.
std::string zb_answer(uint16_t w0, uint16_t w1, uint16_t w2) {
    char text[64];
    std::snprintf(text, sizeof(text), "%%01$RD%02X%02X%02X%02X%02X%02X", w0 & 0xFF, w0 >> 8, w1 & 0xFF, w1 >> 8,
                  w2 & 0xFF, w2 >> 8);
    uint8_t buf[80];
    int n = static_cast<int>(std::strlen(text));
    std::memcpy(buf, text, static_cast<size_t>(n));
    n = strcat_bcc(buf, n);
    buf[n++] = '\r';
    return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}

// A UDP socket bound to addr (host order) on an ephemeral port.
int udp_socket(uint32_t addr, uint16_t* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(addr);
    socklen_t al = sizeof(a);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &al) != 0)
        return -1;
    *port = ntohs(a.sin_port);
    return fd;
}

class EtherPort : public RootTest {
protected:
    std::vector<std::unique_ptr<zbsim::Simulator>> sims;

    void SetUp() override {
        unload_all_drivers();
        clear_machine_config();
        machine_info.run_mode = RUNMODE_REGULAR;
        for (auto& m : machine_config.plc_model_config) m = PLC_MODEL_CONFIG{255, 0};
        machine_config.plc_model_config[0] = PLC_MODEL_CONFIG{6, 1};
        machine_config.plc_model_config[1] = PLC_MODEL_CONFIG{6, 2};
        ASSERT_EQ(reset_station_table(), OK);
        plc_com_answer_wait_ms = 3000;
        qv_ethernet_ipv4.ip_address = ip(127, 0, 0, 254);
        clear_received_frame();
        std::filesystem::path p = root.path(DRV1);
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::create_symlink(std::string(PANEL_BUILD_DIR) + "/drivers/new/plcdrv_zb.so.1.0.0", p);
        ASSERT_EQ(setup_plc_drv(DRV1), OK);
    }

    void TearDown() override {
        ether_plc_shutdown();
        for (auto& s : sims) s->stop();
        unload_all_drivers();
    }

    // A simulator of unit 01 on addr whose D100 holds d100, and its station.
    zbsim::Simulator* sim_station(uint16_t idx, uint8_t method, uint32_t addr, uint16_t d100) {
        sims.push_back(std::make_unique<zbsim::Simulator>(1));
        zbsim::Simulator* sim = sims.back().get();
        sim->set_word(zbsim::DATA_D, 100, d100);
        uint16_t port = 0;
        int rc = method == PLC_METHOD_TCP ? sim->listen_tcp(&port, addr) : sim->listen_udp(&port, addr);
        EXPECT_GE(rc, 0);
        add_station(idx, method, addr, port);
        return sim;
    }

    void send_request(int idx, const std::string& text) {
        std::memcpy(plc_send_buff, text.data(), text.size());
        plc_send_len = static_cast<uint16_t>(text.size());
        ether_plc_send(idx);
    }

    // The next published frame; "" when none came.
    std::string take_frame() {
        if (!eventually([] { return plc_take_received() != 0; })) return "";
        std::string f(reinterpret_cast<char*>(plc_recv_buff), shared_load(plc_recv_len));
        frame_taken();
        return f;
    }

    // Hands the line to station idx, reads D100-D102 and returns the answer.
    std::string exchange(int idx) {
        set_req_plc_index(static_cast<uint8_t>(idx));
        if (change_plc_com() != 0) return "hand-over failed";
        send_request(idx, READ_D100);
        return take_frame();
    }

    int station_fd(int idx) { return get_plc_info_fd(get_plc_info(static_cast<unsigned>(idx))); }
};

TEST_F(EtherPort, TwoTcpStationsKeepTheirConnectionsAcrossHandOvers) {
    zbsim::Simulator* a = sim_station(0, PLC_METHOD_TCP, ip(127, 0, 0, 2), 0x1234);
    zbsim::Simulator* b = sim_station(1, PLC_METHOD_TCP, ip(127, 0, 0, 3), 0xBEEF);

    EXPECT_EQ(exchange(0), zb_answer(0x1234, 0, 0));
    int fd_a = station_fd(0);
    ASSERT_NE(fd_a, -1);
    EXPECT_EQ(exchange(1), zb_answer(0xBEEF, 0, 0));
    int fd_b = station_fd(1);
    ASSERT_NE(fd_b, -1);
    EXPECT_NE(fd_a, fd_b);
    // The first station kept its connection while the second had the line.
    EXPECT_EQ(station_fd(0), fd_a);
    EXPECT_EQ(get_cur_plc_index(), 1);

    a->set_word(zbsim::DATA_D, 101, 0x0055);
    EXPECT_EQ(exchange(0), zb_answer(0x1234, 0x0055, 0));
    EXPECT_EQ(station_fd(0), fd_a);
    EXPECT_EQ(station_fd(1), fd_b);
    EXPECT_EQ(a->requests(), (std::vector<std::string>{READ_D100, READ_D100}));
    EXPECT_EQ(b->requests(), (std::vector<std::string>{READ_D100}));
    EXPECT_EQ(shared_load(plc_recv_error), 0);
}

TEST_F(EtherPort, ReceiveFailureDropsTheConnectionAndTheNextRequestConnectsAgain) {
    zbsim::Simulator* a = sim_station(0, PLC_METHOD_TCP, ip(127, 0, 0, 2), 0x0102);
    ASSERT_EQ(exchange(0), zb_answer(0x0102, 0, 0));
    ASSERT_NE(station_fd(0), -1);

    // The receive side gave up on the station: stop with failure.
    set_plc_port_state(PLC_PORT_ETHER, PLC_PORT_STOP_ERROR);
    ASSERT_TRUE(eventually([] { return get_plc_port_state(PLC_PORT_ETHER) == PLC_PORT_STOPPED; }));
    EXPECT_EQ(station_fd(0), -1);
    EXPECT_EQ(get_cur_plc_index(), PLC_INFO_NONE);
    drain_semaphore(&plc_info_table.s_sem);

    EXPECT_EQ(exchange(0), zb_answer(0x0102, 0, 0));
    EXPECT_NE(station_fd(0), -1);
    EXPECT_EQ(a->requests().size(), 2u);
}

TEST_F(EtherPort, PlainStopKeepsTheConnection) {
    sim_station(0, PLC_METHOD_TCP, ip(127, 0, 0, 2), 7);
    ASSERT_EQ(exchange(0), zb_answer(7, 0, 0));
    int fd = station_fd(0);
    set_plc_port_state(PLC_PORT_ETHER, PLC_PORT_STOP);
    ASSERT_TRUE(eventually([] { return get_plc_port_state(PLC_PORT_ETHER) == PLC_PORT_STOPPED; }));
    EXPECT_EQ(station_fd(0), fd);
    EXPECT_EQ(get_cur_plc_index(), PLC_INFO_NONE);
}

TEST_F(EtherPort, PeerClosingTheConnectionIsALengthErrorAndAReconnect) {
    zbsim::Simulator* a = sim_station(0, PLC_METHOD_TCP, ip(127, 0, 0, 2), 9);
    ASSERT_EQ(exchange(0), zb_answer(9, 0, 0));
    uint16_t port = ntohs(get_plc_info(0)->dst_sock.sin_port);
    a->stop();  // closes the listening socket and the accepted connection
    ASSERT_TRUE(eventually([] { return get_plc_port_state(PLC_PORT_ETHER) == PLC_PORT_STOPPED; }));
    EXPECT_EQ(station_fd(0), -1);
    EXPECT_EQ(shared_load(plc_recv_error) & 0x10, 0x10);
    shared_store(plc_recv_error, 0);
    ASSERT_GE(a->listen_tcp(&port, ip(127, 0, 0, 2)), 0);
    EXPECT_EQ(exchange(0), zb_answer(9, 0, 0));
}

TEST_F(EtherPort, UdpStationExchangesDatagrams) {
    zbsim::Simulator* a = sim_station(5, PLC_METHOD_UDP, ip(127, 0, 0, 5), 0x4321);
    EXPECT_EQ(exchange(5), zb_answer(0x4321, 0, 0));
    int fd = station_fd(5);
    ASSERT_NE(fd, -1);
    EXPECT_EQ(exchange(5), zb_answer(0x4321, 0, 0));
    EXPECT_EQ(station_fd(5), fd);  // the socket is bound once and kept
    EXPECT_EQ(a->requests().size(), 2u);
}

TEST_F(EtherPort, UdpAnswerFromAnotherSenderIsIgnored) {
    uint16_t port = 0, other_port = 0;
    int peer = udp_socket(ip(127, 0, 0, 4), &port);
    int other = udp_socket(ip(127, 0, 0, 4), &other_port);  // same address, another port
    int stranger = udp_socket(ip(127, 0, 0, 9), &other_port);  // another address
    ASSERT_GE(peer, 0);
    ASSERT_GE(other, 0);
    ASSERT_GE(stranger, 0);
    add_station(2, PLC_METHOD_UDP, ip(127, 0, 0, 4), port);
    set_req_plc_index(2);
    ASSERT_EQ(change_plc_com(), 0);
    send_request(2, READ_D100);

    char buf[256];
    sockaddr_in from{};
    socklen_t fl = sizeof(from);
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    ssize_t n = recvfrom(peer, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fl);
    ASSERT_EQ(std::string(buf, static_cast<size_t>(n)), READ_D100);

    const std::string wrong = zb_answer(0x1111, 0, 0);
    const std::string right = zb_answer(0x2222, 0, 0);
    sendto(other, wrong.data(), wrong.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
    sendto(stranger, wrong.data(), wrong.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
    // Both were read and dropped: nothing waits on the socket, nothing published.
    int fd = station_fd(2);
    ASSERT_TRUE(eventually([&] {
        int q = 0;
        return ioctl(fd, FIONREAD, &q) == 0 && q == 0;
    }));
    EXPECT_EQ(plc_take_received(), 0);
    sendto(peer, right.data(), right.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
    EXPECT_EQ(take_frame(), right);
    EXPECT_EQ(station_fd(2), fd);
    close(peer);
    close(other);
    close(stranger);
}

TEST_F(EtherPort, StationWithThePanelsOwnAddressIsNeverConnected) {
    zbsim::Simulator* a = sim_station(3, PLC_METHOD_TCP, ip(127, 0, 0, 6), 1);
    qv_ethernet_ipv4.ip_address = ip(127, 0, 0, 6);
    set_req_plc_index(3);
    EXPECT_EQ(change_plc_com(), -1);
    EXPECT_EQ(station_fd(3), -1);
    EXPECT_NE(get_plc_port_state(PLC_PORT_ETHER), PLC_PORT_RUNNING);
    int fd = 123;
    EXPECT_EQ(ether_plc_connect_tcpipv4(3, &fd), 0);
    EXPECT_EQ(fd, -1);
    EXPECT_TRUE(a->requests().empty());
}

TEST_F(EtherPort, OwnAddressIsComparedAsAnAddressNotAsBytes) {
    // 6.0.0.127 has the bytes of 127.0.0.6 in the opposite order: it is
    // another host, and the station is reached.
    sim_station(3, PLC_METHOD_TCP, ip(127, 0, 0, 6), 0x00AA);
    qv_ethernet_ipv4.ip_address = ip(6, 0, 0, 127);
    EXPECT_EQ(exchange(3), zb_answer(0x00AA, 0, 0));
}

TEST_F(EtherPort, UnreachableTcpStationFailsTheHandOver) {
    // A port nobody listens on: the connection is refused.
    uint16_t port = 0;
    int probe = udp_socket(ip(127, 0, 0, 7), &port);
    close(probe);
    add_station(4, PLC_METHOD_TCP, ip(127, 0, 0, 7), port);
    set_req_plc_index(4);
    EXPECT_EQ(change_plc_com(), -1);
    EXPECT_EQ(station_fd(4), -1);
    EXPECT_EQ(get_plc_port_state(PLC_PORT_ETHER), PLC_PORT_STOPPED);
}

TEST_F(EtherPort, SendToNoStationSendsNothing) {
    zbsim::Simulator* a = sim_station(0, PLC_METHOD_TCP, ip(127, 0, 0, 2), 3);
    ASSERT_EQ(exchange(0), zb_answer(3, 0, 0));
    send_request(200, READ_D100);  // beyond the station table
    send_request(PLC_INFO_NONE, READ_D100);
    send_request(9, READ_D100);  // not configured: no driver slot
    EXPECT_EQ(exchange(0), zb_answer(3, 0, 0));
    EXPECT_EQ(a->requests().size(), 2u);
}

TEST_F(EtherPort, SocketFailureEndsTheThreadAndTheNextUseStartsItAgain) {
    sim_station(0, PLC_METHOD_TCP, ip(127, 0, 0, 2), 0x0F0F);
    // No descriptor can be created while the limit is the lowest free one.
    int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // A starved machine (or an emulator) may take long to start the thread
    // and see the failure; the hand-over waits for its answer.
    plc_com_answer_wait_ms = 30000;
    set_req_plc_index(0);
    int rc = change_plc_com();
    bool closed = eventually([] { return get_plc_port_state(PLC_PORT_ETHER) == PLC_PORT_CLOSED; });
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(closed);
    EXPECT_EQ(station_fd(0), -1);
    drain_semaphore(&plc_info_table.s_sem);
    set_cur_plc_index(PLC_INFO_NONE);

    EXPECT_EQ(exchange(0), zb_answer(0x0F0F, 0, 0));
}

}  // namespace
#endif
