// netsetd as a program on a prepared root, asked over loopback UDP by a
// test client. The test plays panelapp's side of the shared files: it
// makes the shared record and the setting file and takes the notices.
#include "netset_peer.h"

#include "board/board_devices.h"
#include "board/board_emmc.h"
#include "board/board_net.h"
#include "board/board_path.h"
#include "firmware/emmc_record.h"
#include "firmware/netsetd_share.h"
#include "support/test_root.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using netset::Bytes;
using netset::Mac;

const Mac eth0_mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};    // the stand-in's own address
const Mac record_mac = {0x00, 0x12, 0xAB, 0xCD, 0xEF, 0x01};  // the eMMC MAC record
const std::string old_mac_lines = "00\n12\nAB\nCD\nEF\n01\n";
const std::string old_setting = "0\n192.168.100.200\n255.255.255.0\n192.168.100.1\n9094\n" + old_mac_lines;

std::string text_of(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class Netsetd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(board_emmc_create(false));
        ASSERT_TRUE(board_net_create(true));
        ASSERT_TRUE(make_board_dirs("/dev/shm"));
        ASSERT_TRUE(make_board_dirs("/usr/local/bin"));
        init_netsetd_share(NETSET_ROLE_PANELAPP);
        ASSERT_EQ(emmc_macaddr_set(record_mac.data()), OK);
        set_emmc_updated_flag(0);
        root.write_text("/dev/shm/ipsetting.dat", old_setting);
        root.write_text("/proc/net/route",
                        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                        "eth0\t0064A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                        "eth0\t00000000\t0164A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    }
    void TearDown() override { init_netsetd_share(NETSET_ROLE_PANELAPP); }

    // panelapp's start: the shared record with its start values.
    void make_share_record() {
        QV_NETSETD_SHARE_DATA start{0, 0x0123, 0x0045, 92, 1, 2, 0};
        make_netsetd_share_data(&start);
        ASSERT_NE(pShareData, nullptr);
    }

    void start() {
        daemon = std::make_unique<netset::Daemon>(root.dir(), port);
        client = std::make_unique<netset::Client>(port);
        // Up once a request is answered; answers to the tries before that
        // are drained by the next sync().
        ASSERT_TRUE(eventually([&] { return client->exchange(marker(), 300).has_value(); }, 30000));
        sync();
    }

    // A request whose answer is known (Set-MAC with a wrong password: 2),
    // so nothing changes.
    Bytes marker() const { return netset::request('B', current_mac, "vosk", "wrong!", {1, 2, 3, 4, 5, 6}); }

    // Answers left over are read and dropped, up to the answer of a marker.
    void sync() {
        client->send(marker());
        const Bytes want = {0x88, 0xC2, 0x02};
        for (int i = 0; i < 50; ++i) {
            std::optional<Bytes> r = client->receive();
            ASSERT_TRUE(r.has_value());
            if (*r == want) return;
        }
        FAIL() << "no marker answer";
    }

    // `packet` gets no answer: the marker sent behind it is answered first.
    void expect_no_answer(const Bytes& packet) {
        client->send(packet);
        client->send(marker());
        std::optional<Bytes> r = client->receive();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, (Bytes{0x88, 0xC2, 0x02})) << "an answer came to a packet that must get none";
    }

    std::string setting_file() const { return text_of(root.read_file("/dev/shm/ipsetting.dat")); }
    uint32_t notices() const { return pShareData->ipchg_flag; }

    // The search answer worked out from the protocol's layout.
    static Bytes search_answer(uint8_t dhcp, uint16_t port1, const std::string& name, const Mac& mac) {
        Bytes a = {0x88, 0xC0, 0x00, dhcp, 127, 0, 0, 1, 255, 0, 0, 0, 192, 168, 100, 1};
        a.insert(a.end(), mac.begin(), mac.end());
        a.insert(a.end(), {0x01, 0x23, uint8_t(port1 >> 8), uint8_t(port1), 1, 92, 0, 2, 0});
        a.push_back(static_cast<uint8_t>(name.size()));
        a.insert(a.end(), name.begin(), name.end());
        a.insert(a.end(), {0, 0, 0x00, 0x45});
        return a;
    }

    TestRoot root{"/dev/shm"};
    uint16_t port = netset::free_udp_port();
    Mac current_mac = eth0_mac;
    std::unique_ptr<netset::Daemon> daemon;
    std::unique_ptr<netset::Client> client;
};

TEST_F(Netsetd, SearchIsAnsweredWithTheUnitRecordWithAndWithoutAName) {
    make_share_record();
    start();
    // No name file at start: the daemon wrote the default one.
    EXPECT_EQ(text_of(root.read_file("/usr/local/bin/username.dat")), "QV3xx\n");

    std::optional<Bytes> a = client->exchange(netset::search());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), 36u + 5);
    EXPECT_EQ(*a, search_answer(0, 9094, "QV3xx", record_mac));

    root.write_text("/usr/local/bin/username.dat", "");
    a = client->exchange(netset::search());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), 36u);
    EXPECT_EQ(*a, search_answer(0, 9094, "", record_mac));

    // Two searches back to back: both answered, none lost in between.
    client->send(netset::search());
    client->send(netset::search());
    EXPECT_TRUE(client->receive());
    EXPECT_TRUE(client->receive());
}

TEST_F(Netsetd, SetIpForThisPanelRewritesTheSettingFileAndRaisesBitZero) {
    make_share_record();
    start();
    const Bytes payload = netset::fixed_ip({10, 0, 0, 5}, {255, 0, 0, 0}, {10, 0, 0, 1}, 9094);
    std::optional<Bytes> a = client->exchange(netset::request('A', eth0_mac, "Line 4", "", payload));
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (Bytes{0x88, 0xC1, 0x00}));
    EXPECT_EQ(setting_file(), "0\n10.0.0.5\n255.0.0.0\n10.0.0.1\n9094\n" + old_mac_lines);  // exactly 11 lines
    EXPECT_EQ(text_of(root.read_file("/usr/local/bin/username.dat")), "Line 4\n");
    EXPECT_EQ(notices(), NETSETD_IP_CHANGED);
    EXPECT_EQ(IsNotifyIpChange(), 1);

    // DHCP: the 12 address bytes are skipped, the port follows them.
    Bytes dhcp = {1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0x1F, 0x40};
    a = client->exchange(netset::request('A', eth0_mac, "", "", dhcp));
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (Bytes{0x88, 0xC1, 0x00}));
    EXPECT_EQ(setting_file(), "1\n0.0.0.0\n0.0.0.0\n0.0.0.0\n8000\n" + old_mac_lines);
    EXPECT_EQ(IsNotifyIpChange(), 1);

    // A setting the panel could not use is refused: status 1, no notice.
    const std::string before = setting_file();
    for (const Bytes& bad : {netset::fixed_ip({10, 0, 0, 5}, {255, 0, 0, 0}, {10, 0, 0, 1}, 9090),
                             netset::fixed_ip({10, 0, 0, 0}, {255, 0, 0, 0}, {10, 0, 0, 1}, 9094),
                             netset::fixed_ip({10, 0, 0, 5}, {255, 0, 255, 0}, {10, 0, 0, 1}, 9094)}) {
        a = client->exchange(netset::request('A', eth0_mac, "x", "", bad));
        ASSERT_TRUE(a);
        EXPECT_EQ(*a, (Bytes{0x88, 0xC1, 0x01}));
    }
    EXPECT_EQ(setting_file(), before);
    EXPECT_EQ(notices(), 0u);

    // Another target MAC: no answer, nothing changes.
    expect_no_answer(netset::request('A', record_mac, "y", "", payload));
    EXPECT_EQ(setting_file(), before);
    EXPECT_EQ(notices(), 0u);
}

TEST_F(Netsetd, SetMacNeedsTheNameAndPasswordThenWaitsForPanelapp) {
    make_share_record();
    start();
    const Mac fresh = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const Bytes payload(fresh.begin(), fresh.end());
    std::optional<Bytes> a = client->exchange(netset::request('B', eth0_mac, "vosk", "plinth!", payload));
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (Bytes{0x88, 0xC2, 0x02}));
    EXPECT_EQ(setting_file(), old_setting);
    EXPECT_EQ(notices(), 0u);

    a = client->exchange(netset::request('B', eth0_mac, "vosk", "plinth", payload));
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (Bytes{0x88, 0xC2, 0x00}));
    uint8_t now[6] = {};
    ASSERT_TRUE(board_read_state(BOARD_NET_ETH0, 8, now, 6));
    EXPECT_EQ(Mac({now[0], now[1], now[2], now[3], now[4], now[5]}), fresh);
    EXPECT_EQ(setting_file(), "0\n192.168.100.200\n255.255.255.0\n192.168.100.1\n9094\n00\n11\n22\n33\n44\n55\n");
    EXPECT_EQ(notices(), NETSETD_MAC_CHANGED);
    current_mac = fresh;

    // Searches stay unanswered until panelapp has taken the address.
    expect_no_answer(netset::search());
    ClearNotifyMacChange();
    a = client->exchange(netset::search());
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, search_answer(0, 9094, "QV3xx", record_mac));
}

TEST_F(Netsetd, MalformedPacketsGetNoAnswerAndChangeNothing) {
    make_share_record();
    start();
    const Bytes ip = netset::fixed_ip({10, 0, 0, 5}, {255, 0, 0, 0}, {10, 0, 0, 1}, 9094);
    Bytes name_past_end = netset::request('A', eth0_mac, "abc", "", ip);
    name_past_end.resize(12);  // L1 = 3, two of its bytes there
    Bytes password_past_end = netset::request('B', eth0_mac, "vosk", "plinth", {1, 2, 3, 4, 5, 6});
    password_past_end.resize(18);
    Bytes short_ip = netset::request('A', eth0_mac, "", "", ip);
    short_ip.pop_back();
    Bytes short_dhcp = netset::request('A', eth0_mac, "", "", {1, 0x1F, 0x40});  // netsetd wants the 12 bytes
    Bytes short_mac = netset::request('B', eth0_mac, "vosk", "plinth", {1, 2, 3, 4, 5});
    const struct {
        const char* what;
        Bytes packet;
    } cases[] = {
        {"two bytes", {0x88, '@'}},
        {"other mark", {0x87, '@', 0x00}},
        {"unknown command", netset::request('C', eth0_mac, "", "", ip)},
        {"set without target", {0x88, 'A', 0x00, 0x02, 0x00}},
        {"name past the end", name_past_end},
        {"password past the end", password_past_end},
        {"set-IP payload short", short_ip},
        {"DHCP payload short", short_dhcp},
        {"set-MAC payload short", short_mac},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_no_answer(c.packet);
    }
    EXPECT_EQ(setting_file(), old_setting);
    EXPECT_EQ(text_of(root.read_file("/usr/local/bin/username.dat")), "QV3xx\n");
    EXPECT_EQ(notices(), 0u);
    uint8_t now[6] = {};
    ASSERT_TRUE(board_read_state(BOARD_NET_ETH0, 8, now, 6));
    EXPECT_EQ(Mac({now[0], now[1], now[2], now[3], now[4], now[5]}), eth0_mac);
}

TEST_F(Netsetd, BeforePanelappHasRunSearchesGoUnansweredAndSetsFail) {
    start();  // no shared record yet
    client->send(netset::search());
    const Bytes ip = netset::fixed_ip({10, 0, 0, 5}, {255, 0, 0, 0}, {10, 0, 0, 1}, 9094);
    std::optional<Bytes> a = client->exchange(netset::request('A', eth0_mac, "n", "", ip));
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (Bytes{0x88, 0xC1, 0x01}));  // the search before it got none
    a = client->exchange(netset::request('B', eth0_mac, "vosk", "plinth", {0, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (Bytes{0x88, 0xC2, 0x01}));
    EXPECT_EQ(setting_file(), old_setting);

    // Once panelapp has made the record the daemon maps it. The unit name
    // of the failed Set-IP was written all the same.
    make_share_record();
    a = client->exchange(netset::search());
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, search_answer(0, 9094, "n", record_mac));
}

TEST_F(Netsetd, SetMacPairComesFromItsSettingFile) {
    make_share_record();
    root.write_text("/usr/local/bin/netsetd_auth.dat", "service\nS3cret-pw\n");
    start();
    const Bytes payload = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::optional<Bytes> a = client->exchange(netset::request('B', eth0_mac, "vosk", "plinth", payload));
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (Bytes{0x88, 0xC2, 0x02}));
    a = client->exchange(netset::request('B', eth0_mac, "service", "S3cret-pw", payload));
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (Bytes{0x88, 0xC2, 0x00}));
}

}  // namespace
