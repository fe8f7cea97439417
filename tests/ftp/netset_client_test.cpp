// The LAN client of the network-setting protocol: request bytes worked out
// from the protocol's layout, answers from a test peer on loopback, and a
// search and an IP-set request against netsetd started as a program on a
// root of its own (another unit). The answer timer runs on an injected
// clock: the test moves it.
#include "firmware/netset_client.h"

#include "board/board_devices.h"
#include "board/board_emmc.h"
#include "board/board_net.h"
#include "board/board_path.h"
#include "firmware/emmc_record.h"
#include "firmware/netsetd_share.h"
#include "kernel/timer_mng.h"
#include "netset/netset_peer.h"
#include "support/test_root.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using netset::Mac;

const Mac client_mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};  // the eth0 stand-in's own address
const Mac unit_mac = {0x00, 0x12, 0xAB, 0xCD, 0xEF, 0x01};

std::atomic<long long> lan_fake_ms{5000000};
int read_lan_fake_clock(struct timespec* ts) {
    long long ms = lan_fake_ms.load();
    ts->tv_sec = ms / 1000;
    ts->tv_nsec = (ms % 1000) * 1000000;
    return 0;
}
void advance_clock(long long ms) {
    lan_fake_ms += ms;
    set_app_timer_cnt();
}

NETSET_UNIT_NODE unit_with(uint8_t type, uint8_t dhcp, const char* name) {
    NETSET_UNIT_NODE u{};
    u.model_type = type;
    u.model_id = get_netset_model_id(type);
    u.ipv4_dhcp = dhcp;
    const uint16_t ip[4] = {10, 1, 2, 3}, mask[4] = {255, 255, 0, 0}, gw[4] = {10, 1, 0, 254};
    std::memcpy(u.ipv4_addr, ip, sizeof ip);
    std::memcpy(u.ipv4_mask, mask, sizeof mask);
    std::memcpy(u.ipv4_gw, gw, sizeof gw);
    std::memcpy(u.mac_addr, unit_mac.data(), 6);
    u.port_no = 0x2386;  // 9094
    std::strcpy(u.unit_name, name);
    u.name_size = static_cast<uint8_t>(std::strlen(name));
    return u;
}

Bytes ipset_packet(const NETSET_CLIENT_SEND_INFO& info) {
    uint8_t buf[256] = {};
    size_t n = make_netset_ipset_packet(info, buf);
    return Bytes(buf, buf + n);
}

TEST(NetsetClientPacket, IpSetRequestFollowsTheOptionRowOfTheType) {
    EXPECT_EQ(get_netset_model_id(91), 32);
    EXPECT_EQ(get_netset_model_id(92), 33);
    EXPECT_EQ(get_netset_model_id(200), 37);

    NETSET_CLIENT_SEND_INFO info{};
    std::strcpy(info.user, "edited");
    std::strcpy(info.password, "pw");
    // A panel (92) set to DHCP: option byte 1, the unit's name, password
    // entry 7 (empty), DHCP 1, the address bytes the panels' daemon skips,
    // the port and two zeros.
    info.unit_data = unit_with(92, 1, "Line 4");
    Bytes want = {0x88, 'A', 0x01, 0x00, 0x12, 0xAB, 0xCD, 0xEF, 0x01, 6, 'L', 'i', 'n', 'e', ' ', '4', 0, 0x01,
                  10,   1,   2,    3,    255,  255,  0,    0,    10,   1, 0,   254, 0x23, 0x86, 0x00, 0x00};
    EXPECT_EQ(ipset_packet(info), want);
    EXPECT_EQ(want.size(), 12u + 6 + 12 + 4);

    // The same panel with a fixed address: the 12 address bytes before the port.
    info.unit_data = unit_with(91, 0, "Line 4");
    want = {0x88, 'A', 0x01, 0x00, 0x12, 0xAB, 0xCD, 0xEF, 0x01, 6, 'L', 'i', 'n', 'e', ' ', '4', 0, 0x00,
            10,   1,   2,    3,    255,  255,  0,    0,    10,   1, 0,   254, 0x23, 0x86, 0x00, 0x00};
    EXPECT_EQ(ipset_packet(info), want);

    // A type not in the list, fixed address: option 0, the unit's name,
    // the empty entry 1, 12 address bytes, no port.
    info.unit_data = unit_with(200, 0, "dev");
    want = {0x88, 'A', 0x00, 0x00, 0x12, 0xAB, 0xCD, 0xEF, 0x01, 3, 'd', 'e', 'v', 0, 0x00,
            10,   1,   2,    3,    255,  255,  0,    0,    10,   1, 0,   254};
    EXPECT_EQ(ipset_packet(info), want);
    // Row 37 ignores DHCP's short form (opt2 0): the addresses still go out.
    info.unit_data = unit_with(200, 1, "dev");
    EXPECT_EQ(ipset_packet(info).size(), 12u + 3 + 12);
}

// A stand-in for the units on the LAN: a UDP socket on loopback that
// takes the client's requests and answers them to their sender.
class Peer {
public:
    Peer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t al = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &al);
        port_ = ntohs(a.sin_port);
    }
    ~Peer() { ::close(fd_); }
    uint16_t port() const { return port_; }
    std::optional<Bytes> request(int ms = 5000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return std::nullopt;
        uint8_t buf[512];
        socklen_t fl = sizeof from_;
        ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from_), &fl);
        if (n < 0) return std::nullopt;
        return Bytes(buf, buf + n);
    }
    void answer(const Bytes& b) const {
        ::sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&from_), sizeof from_);
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    sockaddr_in from_{};
};

// A search answer: status, the unit record and its name.
Bytes search_answer(uint8_t status, const Mac& mac, uint8_t type, const std::string& name) {
    Bytes a = {0x88, 0xC0, status, 0, 192, 168, 0, 7, 255, 255, 255, 0, 192, 168, 0, 1};
    a.insert(a.end(), mac.begin(), mac.end());
    a.insert(a.end(), {0x02, 0x05, 0x23, 0x86, 1, type, 0, 2, 0});
    a.push_back(static_cast<uint8_t>(name.size()));
    a.insert(a.end(), name.begin(), name.end());
    a.insert(a.end(), {0x12, 0x34, 0x00, 0x45});
    return a;
}

class NetsetClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(board_net_create(true));
        set_timer_clock(read_lan_fake_clock);
        set_app_timer_cnt();
        board_set_netset_udp_port(peer.port());
        init_netset_client();
        ASSERT_TRUE(eventually([] { return get_netset_client_state() != NETSET_INIT; }, 10000));
        init_netset_client();
        release_netset_client_unit_list();
    }
    void TearDown() override {
        init_netset_client();
        release_netset_client_unit_list();
        board_set_netset_udp_port(9090);
        set_timer_clock(nullptr);
        set_app_timer_cnt();
    }

    // Answers arrive in order; a marker request-less datagram would not do,
    // so the test waits for the count the answers must give.
    static bool units_become(int n) { return eventually([n] { return get_netset_client_unit_num() == n; }); }

    TestRoot root;
    Peer peer;
};

TEST_F(NetsetClient, SearchListsEachUnitOnceButNotItselfInOrder) {
    ASSERT_EQ(netset_client_send_command('@'), 0);
    std::optional<Bytes> req = peer.request();
    ASSERT_TRUE(req);
    EXPECT_EQ(*req, (Bytes{0x88, '@', 0x00}));
    EXPECT_EQ(get_netset_client_state(), NETSET_WAIT_SEACH_RESPONSE);

    const Mac other = {0x00, 0x12, 0xAB, 0x00, 0x00, 0x09};
    peer.answer(search_answer(0, client_mac, 92, "self"));  // this panel: dropped
    peer.answer(search_answer(0, unit_mac, 92, "Line 4"));
    peer.answer(search_answer(1, other, 91, "failed"));     // status 1: not listed
    peer.answer(search_answer(0, other, 200, "dev"));
    peer.answer(search_answer(0, unit_mac, 92, "Line 4b"));  // twice: listed once, as first heard
    const Mac third = {0x00, 0x12, 0xAB, 0x00, 0x00, 0x0A};
    peer.answer(search_answer(0, third, 91, "Line 6"));      // after the repeat: it was taken
    ASSERT_TRUE(units_become(3));
    EXPECT_EQ(get_netset_client_state(), NETSET_WAIT_SEACH_RESPONSE);
    advance_clock(1999);
    EXPECT_FALSE(eventually([] { return get_netset_client_state() == NETSET_RECEIVED; }, 200));
    advance_clock(1);
    ASSERT_TRUE(eventually([] { return get_netset_client_state() == NETSET_RECEIVED; }));
    EXPECT_EQ(get_netset_client_error_code(), 0);

    NETSET_UNIT_NODE* u = get_netset_client_unit(0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(std::string(u->unit_name), "Line 4");
    EXPECT_EQ(u->name_size, 6);
    EXPECT_EQ(u->model_type, 92);
    EXPECT_EQ(u->model_id, 33);
    EXPECT_EQ(u->ipv4_addr[3], 7);
    EXPECT_EQ(u->ipv4_mask[0], 255);
    EXPECT_EQ(u->ipv4_gw[3], 1);
    EXPECT_EQ(u->port_no, 9094);
    EXPECT_EQ(u->test_port_no, 0x1234);
    EXPECT_EQ(u->ver_major, 2);
    EXPECT_EQ(u->ver_minor, 5);
    EXPECT_EQ(0, std::memcmp(u->mac_addr, unit_mac.data(), 6));
    // Position count - 1 is one step backwards from the head.
    EXPECT_EQ(get_netset_client_unit(2), get_netset_client_unit(0)->prev);
    EXPECT_EQ(std::string(get_netset_client_unit(1)->unit_name), "dev");
    EXPECT_EQ(get_netset_client_unit(1)->model_id, 37);
    EXPECT_EQ(std::string(get_netset_client_unit(2)->unit_name), "Line 6");

    // A new search adds to a list that was not released; units already
    // listed stay as they were.
    init_netset_client();
    ASSERT_EQ(netset_client_send_command('@'), 0);
    ASSERT_TRUE(peer.request());
    peer.answer(search_answer(0, other, 91, "dev again"));
    const Mac fourth = {0x00, 0x12, 0xAB, 0x00, 0x00, 0x0B};
    peer.answer(search_answer(0, fourth, 91, "Line 9"));
    ASSERT_TRUE(units_become(4));
    EXPECT_EQ(std::string(get_netset_client_unit(1)->unit_name), "dev");
    EXPECT_EQ(std::string(get_netset_client_unit(3)->unit_name), "Line 9");
    release_netset_client_unit_list();
    EXPECT_EQ(get_netset_client_unit_num(), 0);
}

TEST_F(NetsetClient, SearchWhereOnlyThisPanelAnswersLeavesTheListEmpty) {
    ASSERT_EQ(netset_client_send_command('@'), 0);
    ASSERT_TRUE(peer.request());
    peer.answer(search_answer(0, client_mac, 92, "self"));
    peer.answer({0x88, 0xC0});  // too short: no answer, -1
    ASSERT_TRUE(eventually([] { return get_netset_client_error_code() == -1; }));
    peer.answer(search_answer(0, client_mac, 92, "self"));
    ASSERT_TRUE(eventually([] { return get_netset_client_error_code() == 0; }));
    advance_clock(2000);
    ASSERT_TRUE(eventually([] { return get_netset_client_state() == NETSET_RECEIVED; }));
    EXPECT_EQ(get_netset_client_unit_num(), 0);
}

TEST_F(NetsetClient, IpSetWaitsThroughStrayDatagramsAndUnfinishedStatus) {
    NETSET_CLIENT_SEND_INFO* info = get_netset_client_send_info();
    std::memset(info, 0, sizeof *info);
    info->unit_data = unit_with(92, 1, "Line 4");
    ASSERT_EQ(netset_client_send_command('A'), 0);
    std::optional<Bytes> req = peer.request();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->size(), 34u);
    EXPECT_EQ(get_netset_client_state(), NETSET_WAIT_RESPONSE);

    peer.answer({0x88, 0xC1});              // stray 2 bytes: -1, keeps waiting
    peer.answer({0x88, 0xC1, 0x07});        // not finished yet
    ASSERT_TRUE(eventually([] { return get_netset_client_error_code() == 7; }));
    EXPECT_EQ(get_netset_client_state(), NETSET_WAIT_RESPONSE);
    peer.answer({0x88, 0xC1, 0x02});        // refused: final
    ASSERT_TRUE(eventually([] { return get_netset_client_state() == NETSET_RECEIVED; }));
    EXPECT_EQ(get_netset_client_error_code(), 2);

    // An answer to another command is final too, with code 5.
    init_netset_client();
    ASSERT_EQ(netset_client_send_command('A'), 0);
    ASSERT_TRUE(peer.request());
    peer.answer({0x88, 0xC0, 0x00});
    ASSERT_TRUE(eventually([] { return get_netset_client_state() == NETSET_RECEIVED; }));
    EXPECT_EQ(get_netset_client_error_code(), 5);
}

TEST_F(NetsetClient, SilentNetworkTimesOutAfter5000ms) {
    // A search answer that comes after its search ended is not taken for
    // the answer of the next request.
    ASSERT_EQ(netset_client_send_command('@'), 0);
    ASSERT_TRUE(peer.request());
    advance_clock(2000);
    ASSERT_TRUE(eventually([] { return get_netset_client_state() == NETSET_RECEIVED; }));
    peer.answer(search_answer(0, unit_mac, 92, "late"));

    init_netset_client();
    NETSET_CLIENT_SEND_INFO* info = get_netset_client_send_info();
    info->unit_data = unit_with(92, 0, "Line 4");
    ASSERT_EQ(netset_client_send_command('A'), 0);
    ASSERT_TRUE(peer.request());
    advance_clock(4999);
    EXPECT_FALSE(eventually([] { return get_netset_client_state() == NETSET_RECEIVED; }, 200));
    advance_clock(1);
    ASSERT_TRUE(eventually([] { return get_netset_client_state() == NETSET_RECEIVED; }));
    EXPECT_EQ(get_netset_client_error_code(), 10);

    // A search nobody answers ends with an empty list and code 0.
    init_netset_client();
    ASSERT_EQ(netset_client_send_command('@'), 0);
    ASSERT_TRUE(peer.request());
    advance_clock(2000);
    ASSERT_TRUE(eventually([] { return get_netset_client_state() == NETSET_RECEIVED; }));
    EXPECT_EQ(get_netset_client_error_code(), 0);
    EXPECT_EQ(get_netset_client_unit_num(), 0);
}

// Answers taken as the worker takes them, without a network: a LAN with
// more units than the search screen can number lists the first 99 to
// answer, and repeats of a listed unit (same MAC) are not listed again
// even when the list is full.
TEST(NetsetClientList, SearchAnswersListAtMost99UnitsEachOnce) {
    release_netset_client_unit_list();
    const auto answer = [](int n, const std::string& name) {
        const Mac m = {0x00, 0x12, 0xAB, 0x01, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        const Bytes a = search_answer(0, m, 91, name);
        check_netset_client_answer('@', a.data(), a.size());
    };
    for (int n = 1; n <= 120; ++n) {
        answer(n, "unit " + std::to_string(n));
        answer(n, "again " + std::to_string(n));
    }
    ASSERT_EQ(get_netset_client_unit_num(), NETSET_UNIT_MAX);
    EXPECT_EQ(NETSET_UNIT_MAX, 99);
    for (int i = 0; i < NETSET_UNIT_MAX; ++i) {
        const NETSET_UNIT_NODE* u = get_netset_client_unit(i);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(std::string(u->unit_name), "unit " + std::to_string(i + 1));
        EXPECT_EQ(u->mac_addr[5], static_cast<uint8_t>(i + 1));
    }
    // The ring closes: the last unit's successor is the first.
    EXPECT_EQ(get_netset_client_unit(NETSET_UNIT_MAX - 1)->next, get_netset_client_unit(0));
    // An answer to an IP-set request lists nothing.
    const Bytes ipset = {0x88, 0xC1, 0x00};
    check_netset_client_answer('A', ipset.data(), ipset.size());
    EXPECT_EQ(get_netset_client_error_code(), 0);
    EXPECT_EQ(get_netset_client_unit_num(), NETSET_UNIT_MAX);
    release_netset_client_unit_list();
    EXPECT_EQ(get_netset_client_unit_num(), 0);
}

// netsetd of another unit: its root has its own eth0 stand-in and eMMC
// record with the unit's MAC address and the record its panelapp shares.
class NetsetClientWithNetsetd : public NetsetClient {
protected:
    void SetUp() override {
        set_board_root(unit_root.dir());
        ASSERT_TRUE(board_emmc_create(false));
        ASSERT_TRUE(board_net_create(true));
        ASSERT_TRUE(board_write_state(BOARD_NET_ETH0, 8, unit_mac.data(), 6));
        ASSERT_TRUE(make_board_dirs("/dev/shm"));
        ASSERT_TRUE(make_board_dirs("/usr/local/bin"));
        init_netsetd_share(NETSET_ROLE_PANELAPP);
        ASSERT_EQ(emmc_macaddr_set(unit_mac.data()), OK);
        unit_root.write_text("/dev/shm/ipsetting.dat", "0\n192.168.100.200\n255.255.255.0\n192.168.100.1\n9094\n"
                                                       "00\n12\nAB\nCD\nEF\n01\n");
        unit_root.write_text("/usr/local/bin/username.dat", "Line 4\n");
        unit_root.write_text("/proc/net/route", "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n");
        QV_NETSETD_SHARE_DATA start{0, 0x0123, 0x0045, 92, 1, 2, 0};
        make_netsetd_share_data(&start);
        ASSERT_NE(pShareData, nullptr);
        set_board_root(root.dir());

        const uint16_t port = netset::free_udp_port();
        daemon = std::make_unique<netset::Daemon>(unit_root.dir(), port);
        NetsetClient::SetUp();
        board_set_netset_udp_port(port);
        // The daemon is up once it answers a search of a test client.
        netset::Client probe(port);
        ASSERT_TRUE(eventually([&] { return probe.exchange(netset::search(), 300).has_value(); }, 30000));
    }
    void TearDown() override {
        NetsetClient::TearDown();
        daemon.reset();
        init_netsetd_share(NETSET_ROLE_PANELAPP);
    }

    TestRoot unit_root;
    std::unique_ptr<netset::Daemon> daemon;
};

TEST_F(NetsetClientWithNetsetd, SearchFindsTheUnitAndIpSetReachesIt) {
    ASSERT_EQ(netset_client_send_command('@'), 0);
    ASSERT_TRUE(units_become(1));
    advance_clock(2000);
    ASSERT_TRUE(eventually([] { return get_netset_client_state() == NETSET_RECEIVED; }));
    NETSET_UNIT_NODE* u = get_netset_client_unit(0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(std::string(u->unit_name), "Line 4");
    EXPECT_EQ(u->model_type, 92);
    EXPECT_EQ(u->port_no, 9094);
    EXPECT_EQ(u->ipv4_addr[0], 127);  // the stand-in's address
    EXPECT_EQ(0, std::memcmp(u->mac_addr, unit_mac.data(), 6));

    // The operator gives the unit a fixed address and a new name.
    init_netset_client_send_info(0);
    NETSET_CLIENT_SEND_INFO* info = get_netset_client_send_info();
    EXPECT_EQ(std::string(info->user), "panel");
    const uint16_t ip[4] = {10, 0, 0, 5}, mask[4] = {255, 0, 0, 0}, gw[4] = {10, 0, 0, 1};
    std::memcpy(info->unit_data.ipv4_addr, ip, sizeof ip);
    std::memcpy(info->unit_data.ipv4_mask, mask, sizeof mask);
    std::memcpy(info->unit_data.ipv4_gw, gw, sizeof gw);
    info->unit_data.ipv4_dhcp = 0;
    std::strcpy(info->unit_data.unit_name, "Line 5");
    init_netset_client();
    ASSERT_EQ(netset_client_send_command('A'), 0);
    ASSERT_TRUE(eventually([] { return get_netset_client_state() == NETSET_RECEIVED; }));
    EXPECT_EQ(get_netset_client_error_code(), 0);
    std::vector<uint8_t> setting = unit_root.read_file("/dev/shm/ipsetting.dat");
    EXPECT_EQ(std::string(setting.begin(), setting.end()),
              "0\n10.0.0.5\n255.0.0.0\n10.0.0.1\n9094\n00\n12\nAB\nCD\nEF\n01\n");
    std::vector<uint8_t> name = unit_root.read_file("/usr/local/bin/username.dat");
    EXPECT_EQ(std::string(name.begin(), name.end()), "Line 5\n");
    EXPECT_EQ(IsNotifyIpChange(), 1);

    // Back to DHCP: the daemon takes the request and its port.
    info->unit_data.ipv4_dhcp = 1;
    info->unit_data.port_no = 8000;
    init_netset_client();
    ASSERT_EQ(netset_client_send_command('A'), 0);
    ASSERT_TRUE(eventually([] { return get_netset_client_state() == NETSET_RECEIVED; }));
    EXPECT_EQ(get_netset_client_error_code(), 0);
    setting = unit_root.read_file("/dev/shm/ipsetting.dat");
    EXPECT_EQ(std::string(setting.begin(), setting.end()),
              "1\n0.0.0.0\n0.0.0.0\n0.0.0.0\n8000\n00\n12\nAB\nCD\nEF\n01\n");
    EXPECT_EQ(IsNotifyIpChange(), 1);
}

}  // namespace
