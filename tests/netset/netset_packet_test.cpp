// The network-setting routines in process, as panelapp's tool-port
// responder runs them: Set-IP payloads, the unit name, the address rules
// and the answers' lengths.
#include "netset_peer.h"

#include "board/board_emmc.h"
#include "board/board_net.h"
#include "board/board_path.h"
#include "firmware/netsetd_share.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
using netset::Bytes;
using netset::Mac;

const Mac eth0_mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
// Deliberately unlike eth0_mac, so a test can tell the MAC lines kept in the setting file from the
// address the interface reports.
const std::string mac_lines = "00\n1A\nC1\n02\n03\n04\n";

std::string text_of(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class NetsetPackets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(board_net_create(true));
        ASSERT_TRUE(make_board_dirs("/dev/shm"));
        ASSERT_TRUE(make_board_dirs("/usr/local/bin"));
        init_netsetd_share(NETSET_ROLE_PANELAPP);
        root.write_text("/dev/shm/ipsetting.dat", "0\n172.16.5.20\n255.255.0.0\n172.16.0.1\n9100\n" + mac_lines);
        // The second value, 0x0102, comes back as bytes 22 and 23 of a search answer.
        QV_NETSETD_SHARE_DATA start{0, 0x0102, 0, 92, 0, 0, 0};
        make_netsetd_share_data(&start);
        ASSERT_NE(pShareData, nullptr);
    }
    // The role is state of the whole process and one test switches to the daemon role, so it is
    // put back for whatever runs next.
    void TearDown() override { init_netsetd_share(NETSET_ROLE_PANELAPP); }

    // Parses and answers one packet; the answer (empty for none).
    static Bytes serve(const Bytes& packet) {
        uint8_t percd = 0;
        // The parser hands back two results, the code and percd, and the answer is built from
        // both. A length of 0 gives an empty Bytes, which the tests read as no answer.
        uint8_t code = NetSetAnalyzeRcvData(packet.data(), &percd, packet.size());
        uint8_t reply[NETSET_PACKET_MAX];
        size_t n = NetSetEditSndData(code, percd, reply);
        return Bytes(reply, reply + n);
    }
    std::string setting_file() const { return text_of(root.read_file("/dev/shm/ipsetting.dat")); }

    TestRoot root;
};

TEST_F(NetsetPackets, DhcpSetIpTakesThePortRightAfterTheFlag) {
    // 0x1F40 is 8000. An answer repeats the command with its top bit set, so 'A' (0x41) becomes
    // 0xC1, and the third byte is the status, 0 for success.
    EXPECT_EQ(serve(netset::request('A', eth0_mac, "", "", {1, 0x1F, 0x40})), (Bytes{0x88, 0xC1, 0x00}));
    // With DHCP the three address lines are written as zeros, while the six MAC lines are carried
    // over from the old file.
    EXPECT_EQ(setting_file(), "1\n0.0.0.0\n0.0.0.0\n0.0.0.0\n8000\n" + mac_lines);
    EXPECT_EQ(IsNotifyIpChange(), 1);
}

TEST_F(NetsetPackets, TwoSetIpRequestsLeaveTheSecondSettingAndOneNotice) {
    EXPECT_EQ(serve(netset::request('A', eth0_mac, "", "",
                                    netset::fixed_ip({10, 0, 0, 5}, {255, 0, 0, 0}, {10, 0, 0, 1}, 9094))),
              (Bytes{0x88, 0xC1, 0x00}));
    EXPECT_EQ(serve(netset::request('A', eth0_mac, "", "",
                                    netset::fixed_ip({192, 168, 1, 10}, {255, 255, 255, 0}, {0, 0, 0, 0}, 8000))),
              (Bytes{0x88, 0xC1, 0x00}));
    EXPECT_EQ(setting_file(), "0\n192.168.1.10\n255.255.255.0\n0.0.0.0\n8000\n" + mac_lines);
    // Both requests raised the same flag, and the first call clears it as it reads it, so the
    // second call finds nothing.
    EXPECT_EQ(IsNotifyIpChange(), 1);
    EXPECT_EQ(IsNotifyIpChange(), 0);
}

TEST_F(NetsetPackets, UnitNameIsCutToSixtyFourCharactersAndSizesTheSearchAnswer) {
    const std::string long_name(100, 'n');
    serve(netset::request('A', eth0_mac, long_name, "", {1, 0x23, 0x86}));
    EXPECT_EQ(text_of(root.read_file("/usr/local/bin/username.dat")), std::string(64, 'n') + "\n");
    Bytes a = serve(netset::search());
    // An answer is 36 bytes plus the name: 36 + 64 = 100. Byte 31 holds the name length.
    ASSERT_EQ(a.size(), 100u);
    EXPECT_EQ(a[31], 64);
    EXPECT_EQ(a[22], 0x01);  // version, high byte first
    EXPECT_EQ(a[23], 0x02);
    EXPECT_EQ(Bytes(a.begin() + 16, a.begin() + 22), Bytes(eth0_mac.begin(), eth0_mac.end()));  // "eth0" now

    std::filesystem::remove(root.path("/usr/local/bin/username.dat"));
    // Without a name file the search is still answered, with a name length of 0.
    EXPECT_EQ(serve(netset::search()).size(), 36u);
}

TEST_F(NetsetPackets, PanelappServesNoSetMacAndNothingWithoutItsFiles) {
    EXPECT_TRUE(serve(netset::request('B', eth0_mac, "vosk", "plinth", {0, 1, 2, 3, 4, 5})).empty());
    // The setting file is needed for both commands, but they fail differently: a search stays
    // silent, while Set-IP answers status 1 and raises no notice.
    std::filesystem::remove(root.path("/dev/shm/ipsetting.dat"));
    EXPECT_TRUE(serve(netset::search()).empty());
    EXPECT_EQ(serve(netset::request('A', eth0_mac, "", "", {1, 0x23, 0x86})), (Bytes{0x88, 0xC1, 0x01}));
    EXPECT_EQ(IsNotifyIpChange(), 0);
}

TEST_F(NetsetPackets, DaemonRaisesNoNoticeWhenTheSettingFileCannotBeRewritten) {
    init_netsetd_share(NETSET_ROLE_DAEMON);  // maps the record again, as netsetd does
    const std::string five_lines = "0\n172.16.5.20\n255.255.0.0\n172.16.0.1\n9100\n";
    // The six MAC lines are left out, which is what makes the rewrite fail for both requests
    // below.
    root.write_text("/dev/shm/ipsetting.dat", five_lines);
    EXPECT_EQ(serve(netset::request('A', eth0_mac, "", "",
                                    netset::fixed_ip({10, 0, 0, 5}, {255, 0, 0, 0}, {10, 0, 0, 1}, 9094))),
              (Bytes{0x88, 0xC1, 0x01}));
    EXPECT_EQ(serve(netset::request('B', eth0_mac, "vosk", "plinth", {0, 0x11, 0x22, 0x33, 0x44, 0x55})),
              (Bytes{0x88, 0xC2, 0x01}));
    EXPECT_EQ(setting_file(), five_lines);
    uint8_t now[6] = {};
    ASSERT_EQ(GetMacAddress(now), 0);
    EXPECT_EQ(Bytes(now, now + 6), Bytes(eth0_mac.begin(), eth0_mac.end()));  // "eth0" keeps its address
    ASSERT_NE(pShareData, nullptr);
    // IP and MAC notices share this field, so zero rules out both at once.
    EXPECT_EQ(pShareData->ipchg_flag, 0u);
}

TEST(NetsetRules, NewSettingsFollowTheSystemMenuAddressMaskAndPortRules) {
    auto a = [](int x, int y, int z, int w) { return uint32_t(x) << 24 | uint32_t(y) << 16 | uint32_t(z) << 8 | uint32_t(w); };
    struct Case {
        uint8_t dhcp;
        uint32_t ip, mask;
        uint16_t port;
        bool valid;
    } cases[] = {
        {0, a(192, 168, 1, 10), a(255, 255, 255, 0), 8000, true},
        {0, a(192, 168, 1, 10), a(255, 255, 255, 0), 9090, false},
        {0, a(192, 168, 1, 10), a(255, 255, 255, 0), 1023, false},
        {0, a(192, 168, 1, 10), a(255, 255, 255, 0), 1024, true},
        {0, a(192, 168, 1, 10), a(255, 255, 255, 0), 0xFFFF, false},
        {0, a(192, 168, 1, 0), a(255, 255, 255, 0), 8000, false},
        {0, a(192, 168, 1, 255), a(255, 255, 255, 0), 8000, false},
        {0, a(255, 255, 255, 254), a(255, 255, 255, 0), 8000, true},
        {0, a(10, 0, 0, 5), a(255, 255, 255, 255), 8000, false},
        {0, a(10, 0, 0, 5), a(255, 0, 255, 0), 8000, false},
        {0, a(10, 0, 0, 5), a(127, 0, 0, 0), 8000, false},
        {0, a(10, 0, 0, 5), a(255, 255, 240, 0), 8000, true},
        {0, a(10, 0, 0, 5), a(255, 255, 241, 0), 8000, false},
        {1, a(0, 0, 0, 0), a(0, 0, 0, 0), 8000, true},
        {1, a(0, 0, 0, 0), a(0, 0, 0, 0), 80, false},
    };
    for (const Case& c : cases) {
        // Fields the table does not set stay zero, so the valid rows also show that those zeros
        // are accepted.
        IP_SETTING_DATA d{};
        d.dhcp = c.dhcp;
        d.ip = c.ip;
        d.netmask = c.mask;
        d.port1 = c.port;
        EXPECT_EQ(is_valid_netset_ip_setting(d), c.valid) << std::hex << c.ip << " " << c.mask << std::dec << " " << c.port;
    }
}

}  // namespace
