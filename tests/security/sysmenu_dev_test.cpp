// The fill of the system-menu devices at the entry into the system menu.
#include "security/device_fixture.h"

#include "drivers/plc_driver.h"
#include "firmware/emmc_record.h"
#include "board/board_net.h"
#include "plcutil/plcutil.h"
#include "toolcom/tool_port.h"

namespace {

constexpr bool kDevOnQV350 = PANEL_MODEL == MODEL_QV350;

class SysmenuDevTest : public DeviceSecurityTest {
protected:
    void SetUp() override {
        DeviceSecurityTest::SetUp();
        for (auto& d : plc_driver_info) d = nullptr;
        root.write_text("/proc/kernel_version", "0x2100\n");
        root.write_text("/proc/kernel_extra_version", "rt7\n");
        // eth0 of the host board: address, mask, then the MAC.
        std::vector<uint8_t> eth(BOARD_NET_STATE_SIZE, 0);
        const uint8_t mac[6] = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
        std::copy(std::begin(mac), std::end(mac), eth.begin() + 8);
        root.write_file(std::string(BOARD_NET_ETH0), eth);
#if PANEL_HAS_ETHERNET
        saved_ip_ = qv_ethernet_ipv4;
        qv_ethernet_ipv4 = SET_IPV4{1, 0xC0A80A05, 0xFFFFFF00, 0xC0A80A01, 8000};
#else
        machine_config.net_config.dhcp_use = 1;
        machine_config.net_config.ip_addr = 0xC0A80A05;
        machine_config.net_config.sub_mask = 0xFFFFFF00;
        machine_config.net_config.def_gw = 0xC0A80A01;
        machine_config.net_config.port_no = 8000;
#endif
        machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_38400, 0x82};
        machine_info.menu_lang_no = 3;
    }
    void TearDown() override {
#if PANEL_HAS_ETHERNET
        qv_ethernet_ipv4 = saved_ip_;
#endif
        DeviceSecurityTest::TearDown();
    }
    static bool bit(DWORD addr) {
        BYTE v = 0xFF;
        get_dev_sysmenu(0x8E, addr, 1, 0, &v);
        return v != 0;
    }
    static DWORD dword(DWORD addr) {
        DWORD v = 0;
        get_dev_sysmenu(0xAF, addr, 4, 0x81, &v);
        return v;
    }
#if PANEL_HAS_ETHERNET
    SET_IPV4 saved_ip_{};
#endif
};

std::string padded(const std::string& s, size_t n, char pad = '\0') {
    std::string out = s;
    out.resize(n, pad);
    return out;
}

// Without a driver QV350 offers both monitor entries (bits 544 and 545),
// the others the ZB7 monitor's alone.
TEST_F(SysmenuDevTest, FillWithoutADriverInTheMenuRunMode) {
    machine_info.run_mode = RUNMODE_SYSMENU;
    ASSERT_EQ(init_sysmenu_dev(), OK);

    EXPECT_EQ(text(140, 20), padded("No PLC Driver", 20));
    EXPECT_EQ(text(10, 20), padded("", 20));
    EXPECT_EQ(text(210, 20), padded("2.10  rt7", 20));
    const std::pair<DWORD, WORD> words[] = {
        {20, 0},    {23, 1},  {30, 0},   {40, 0},   {43, 0},    {50, 2},   {51, 5},   {58, 1},
        {60, 192},  {61, 168}, {62, 10}, {63, 5},   {64, 255},  {67, 0},   {68, 192}, {71, 1},
        {74, 0x00}, {75, 0x1B}, {79, 0x5F}, {90, 0}, {91, 100}, {92, 2},   {93, 2},   {100, 0},
        {137, 0},   {182, 0}, {220, 3},
    };
    for (auto [addr, value] : words) EXPECT_EQ(word(addr), value) << "word " << addr;
    EXPECT_EQ(text(21, 4), "    ");
    EXPECT_EQ(dword(72), 8000u);
    EXPECT_EQ(text(150, 20), std::string(20, ' '));
    EXPECT_EQ(text(192, 8), padded("", 8));
    const std::pair<DWORD, bool> bits[] = {
        {0, false},  {3, false},  {94, true},  {95, true},  {97, true},  {112, true}, {176, false},
        {512, false}, {560, true}, {561, false}, {562, true}, {576, false}, {545, true}, {544, kDevOnQV350},
    };
    for (auto [addr, value] : bits) EXPECT_EQ(bit(addr), value) << "bit " << addr;
    if (!kDevOnQV350) {
        EXPECT_TRUE(bit(592));
        EXPECT_FALSE(bit(593));
        EXPECT_FALSE(bit(595));
    }
}

TEST_F(SysmenuDevTest, ThePasswordInputIsClearedAloneOnceDecided) {
    ASSERT_EQ(init_sysmenu_dev(), OK);
    const std::string pass = "pass1234", name = "FOLDER-NAME-1234";
    set_dev_sysmenu(0xAF, 121, 8, 5, pass.data());
    set_dev_sysmenu(0xAF, 80, 16, 5, name.data());
    ASSERT_EQ(text(121, 8), pass);
    ASSERT_EQ(init_sysmenu_dev_password(), OK);
    EXPECT_EQ(text(121, 8), padded("", 8));
    EXPECT_EQ(text(80, 16), name);
}

TEST_F(SysmenuDevTest, UnitNumberOfTheMultiPanelLinkAndRunModeBits) {
    machine_info.run_mode = RUNMODE_REGULAR;
    machine_config.network_config.link_type = 0x01;
    plc_str_sending = 7;
    ASSERT_EQ(init_sysmenu_dev(), OK);
    EXPECT_EQ(text(21, 4), "07  ");
    EXPECT_EQ(word(23), 0);
    EXPECT_FALSE(bit(94));
    EXPECT_FALSE(bit(97));
    machine_config.network_config.link_type = 0;
}

// Every entry into the menu clears words 351-701 of the 0xAF area and
// words 41-81 of the 0xAE area, from the first to the last of each; the
// words below them that the fill does not set (here 350 of the LAN
// screens' and 40 of the 0xAE area) keep their values.
TEST_F(SysmenuDevTest, FillClearsTheUpperWordsOfBothAreas) {
    auto put_e = [](DWORD a, WORD v) { set_dev_sysmenu(0xAE, a, 2, 1, &v); };
    auto word_e = [](DWORD a) {
        WORD v = 0xFFFF;
        get_dev_sysmenu(0xAE, a, 2, 1, &v);
        return v;
    };
    for (DWORD a : {350u, 351u, 500u, 701u}) put_word(a, WORD(0x1000 + a));
    for (DWORD a : {40u, 41u, 60u, 81u}) put_e(a, WORD(0x2000 + a));
    ASSERT_EQ(init_sysmenu_dev(), OK);
    const std::pair<DWORD, WORD> f[] = {{350, 0x1000 + 350}, {351, 0}, {500, 0}, {701, 0}};
    for (auto [a, v] : f) EXPECT_EQ(word(a), v) << "0xAF word " << a;
    const std::pair<DWORD, WORD> e[] = {{40, 0x2000 + 40}, {41, 0}, {60, 0}, {81, 0}};
    for (auto [a, v] : e) EXPECT_EQ(word_e(a), v) << "0xAE word " << a;
}

// Command 112 of the PC tool brings the Ethernet interface version
// (set_sysmenu_ether_ver publishes it): the menu's words 150-159 show it at
// once, as ver_to_str writes it and padded with NULs; version 0 shows 20
// "*", a panel without a configured Ethernet port 20 blanks.
TEST_F(SysmenuDevTest, EthernetVersionWords) {
    const uint16_t saved = ether_ver;
    struct Case {
        bool configured;
        uint16_t version;
        std::string shown;
    };
    const Case cases[] = {
        {true, 0x2105, padded("2.105", 20)},
        {true, 0x1100, padded("1.10 ", 20)},
        {true, 0, std::string(20, '*')},
        {false, 0x2105, std::string(20, ' ')},
    };
    for (const Case& c : cases) {
        if (kDevOnQV350 && c.configured) continue;
        SCOPED_TRACE(c.version);
#if PANEL_HAS_ETHERNET
        machine_config.com_config.ether_port.setting = c.configured ? 1 : 0;
#endif
        put_word(150, 0x4141);
        ether_ver = c.version;
        ASSERT_EQ(set_sysmenu_ether_ver(), OK);
        EXPECT_EQ(text(150, 20), c.shown);
        EXPECT_EQ(word(137), c.configured ? 1 : 0);
    }
    ether_ver = saved;
}

}  // namespace
