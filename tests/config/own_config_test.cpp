// The own-config area: the IP-address and unit-number files, their
// rewriters and their survival through a new start.
#include "config_store_fixture.h"

namespace {

#if PANEL_MODEL == MODEL_QV350
constexpr size_t kUnitSize = 53;
constexpr size_t kUnitSetting = 52;
#else
constexpr size_t kUnitSize = 61;
constexpr size_t kUnitSetting = 60;
#endif

std::vector<uint8_t> be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// A stored unit-number file: header location 2, code 0, number 0xEE21;
// every other byte 0x5A and the unit number at its place.
std::vector<uint8_t> unit_file(uint8_t unit) {
    std::vector<uint8_t> f(kUnitSize, 0x5A);
    std::vector<uint8_t> head = cat({be32(uint32_t(kUnitSize - 4)), be32(uint32_t(kUnitSize - 8)), {2, 0},
                                     be32(0xEE21)});
    std::copy(head.begin(), head.end(), f.begin());
    f[kUnitSetting] = unit;
    return f;
}

// A stored IP-address file: location 1, code 0, number 0xEE01, 85 bytes.
std::vector<uint8_t> ip_file(uint8_t use, uint32_t addr, uint32_t mask, uint32_t gw, uint16_t port) {
    std::vector<uint8_t> f(85, 0x3C);
    std::vector<uint8_t> head = cat({be32(81), be32(77), {1, 0}, be32(0xEE01)});
    std::copy(head.begin(), head.end(), f.begin());
    f[56] = use;
    std::vector<uint8_t> a = be32(addr), m = be32(mask), g = be32(gw);
    std::copy(a.begin(), a.end(), f.begin() + 58);
    std::copy(m.begin(), m.end(), f.begin() + 62);
    std::copy(g.begin(), g.end(), f.begin() + 66);
    f[70] = uint8_t(port >> 8);
    f[71] = uint8_t(port);
    return f;
}

// A configuration whose multi-panel link is on or off (section 9).
std::vector<uint8_t> config_with_link(bool on) {
    ConfigFile f = head::minimal();
    std::vector<uint8_t> body(sizeof(NETWORK_CONFIG), 0);
    body[0] = on ? 1 : 0;
    body[8] = 3;    // non_com_timeout
    f.section(9, body).end();
    return f.finish();
}

}  // namespace

TEST_F(StoredConfigTest, BothOwnFilesAreFoundWhateverTheFolderOrder) {
    root.write_file(kIpPath, ip_file(1, 0xC0A8020A, 0xFFFFFF00, 0xC0A80201, 9100));
    root.write_file(kUnitPath, unit_file(5));
    restart();
    BYTE* ip = get_ip_addr_data_address();
    BYTE* unit = get_unit_num_data_address();
    ASSERT_NE(ip, nullptr);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit - ip, 85);
    EXPECT_EQ(ip, get_own_config_data_head_address());
    EXPECT_EQ(ip[13], 0x01);
    EXPECT_EQ(unit[kUnitSetting], 5);
    EXPECT_TRUE(is_exist_ip_addr_data());
    EXPECT_TRUE(is_exist_unit_num_data());
    EXPECT_EQ(get_own_data_tbl_index(0xEE01), 0);
    EXPECT_EQ(get_own_data_tbl_index(0xEE21), 1);
    EXPECT_EQ(get_own_data_tbl_index(0xEE32), 2);
    EXPECT_EQ(get_own_data_tbl_index(0xEE02), -1);
}

TEST_F(StoredConfigTest, AnEmptyOwnConfigAreaAnswersNull) {
    EXPECT_EQ(get_ip_addr_data_address(), nullptr);
    EXPECT_EQ(get_unit_num_data_address(), nullptr);
    EXPECT_FALSE(is_exist_all_own_config_data());
}

TEST_F(StoredConfigTest, UnitNumberIsTakenOnlyWithTheLinkOn) {
    root.write_file(kUnitPath, unit_file(5));
    root.write_file(kConfigPath, config_with_link(true));
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    EXPECT_EQ(plc_str_sending, 5);

    root.write_file(kConfigPath, config_with_link(false));
    restart();
    plc_str_sending = 9;
    ASSERT_EQ(load_machine_config(), 0);
    EXPECT_EQ(plc_str_sending, 9);     // not read, not reset

    // Link on without a unit-number file: unit 0.
    ::unlink(root.path(kUnitPath).c_str());
    root.write_file(kConfigPath, config_with_link(true));
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    EXPECT_EQ(plc_str_sending, 0);
}

TEST_F(StoredConfigTest, RewritingTheUnitNumberKeepsTheRestOfTheFile) {
    std::vector<uint8_t> stored = unit_file(5);
    root.write_file(kUnitPath, stored);
    root.write_file(kIpPath, ip_file(1, 0xC0A8020A, 0xFFFFFF00, 0xC0A80201, 9100));
    restart();
    plc_str_sending = 12;
    ASSERT_EQ(Set_FROM_UnitNumber(), 0);

    std::vector<uint8_t> want = stored;
    want[kUnitSetting] = 12;
    if (!kOldForm) {
        want[41] = 0, want[42] = 0, want[43] = 0, want[44] = 0x10;    // file_byte 16
    }
    EXPECT_EQ(root.read_file(kUnitPath), want);
    // Seen at once, and the IP-address file is still in front of it.
    ASSERT_NE(get_unit_num_data_address(), nullptr);
    EXPECT_EQ(get_unit_num_data_address()[kUnitSetting], 12);
    ASSERT_NE(get_ip_addr_data_address(), nullptr);
    EXPECT_EQ(get_unit_num_data_address() - get_ip_addr_data_address(), 85);
    EXPECT_EQ(root.read_file(kIpPath).size(), 85u);

    // And after a new start.
    plc_str_sending = 0;
    restart();
    ASSERT_NE(get_unit_num_data_address(), nullptr);
    EXPECT_EQ(Analysis_number_myself(get_unit_num_data_address()), 0);
    EXPECT_EQ(plc_str_sending, 12);
}

TEST_F(StoredConfigTest, RewritingTheUnitNumberWithoutAFileCreatesOne) {
    machine_info.systime = {30, 15, 9, 14, 12, 26, 1};
    plc_str_sending = 7;
    ASSERT_EQ(Set_FROM_UnitNumber(), 0);
    ASSERT_TRUE(root.exists(kUnitPath));
    std::vector<uint8_t> f = root.read_file(kUnitPath);
    ASSERT_EQ(f.size(), kUnitSize);
    EXPECT_EQ(head_bytes(f), cat({be32(uint32_t(kUnitSize - 4)), be32(uint32_t(kUnitSize - 8)), {2, 0},
                                  be32(0xEE21)}));
    EXPECT_EQ(f[kUnitSetting], 7);
    restart();
    plc_str_sending = 0;
    ASSERT_NE(get_unit_num_data_address(), nullptr);
    Analysis_number_myself(get_unit_num_data_address());
    EXPECT_EQ(plc_str_sending, 7);
}

TEST_F(StoredConfigTest, IpAddressAndUnitNumberSurviveANewStartInEitherOrder) {
    for (bool ip_first : {true, false}) {
        ::unlink(root.path(kIpPath).c_str());
        ::unlink(root.path(kUnitPath).c_str());
        restart();
        machine_info.systime = {1, 2, 3, 4, 5, 26, 0};
#if PANEL_HAS_ETHERNET
        machine_config.com_config.ether_port = {};
        machine_config.com_config.ether_port.setting = 1;
        machine_config.com_config.ether_port.ipv4_addr = 0x0A000105;
        machine_config.com_config.ether_port.ipv4_mask = 0xFFFF0000;
        machine_config.com_config.ether_port.ipv4_gw = 0x0A000001;
        machine_config.com_config.ether_port.ipv4_port = 9200;
#else
        machine_config.net_config = {};
        machine_config.net_config.setting = 1;
        machine_config.net_config.ip_addr = 0x0A000105;
        machine_config.net_config.sub_mask = 0xFFFF0000;
        machine_config.net_config.def_gw = 0x0A000001;
        machine_config.net_config.port_no = 9200;
#endif
        plc_str_sending = 4;
        if (ip_first) {
            ASSERT_EQ(Set_FROM_IPAddress(), 0);
            ASSERT_EQ(Set_FROM_UnitNumber(), 0);
        } else {
            ASSERT_EQ(Set_FROM_UnitNumber(), 0);
            ASSERT_EQ(Set_FROM_IPAddress(), 0);
        }
        // Each under its own name with its own length.
        std::vector<uint8_t> ip = root.read_file(kIpPath);
        ASSERT_EQ(ip.size(), 85u);
        EXPECT_EQ(head_bytes(ip), cat({be32(81), be32(77), {1, 0}, be32(0xEE01)}));
        // file_byte 56, file_no EE 01 00, the system time, version 256.
        EXPECT_EQ(std::vector<uint8_t>(ip.begin() + 37, ip.begin() + 56),
                  (std::vector<uint8_t>{0, 0, 0, 56, 0, 0xEE, 0x01, 0x00, 26, 5, 4, 3, 2, 1, 0x01, 0x00, 0, 0, 0}));
        EXPECT_EQ(std::vector<uint8_t>(ip.begin() + 56, ip.begin() + 81),
                  (std::vector<uint8_t>{1, 0, 10, 0, 1, 5, 255, 255, 0, 0, 10, 0, 0, 1, 0x23, 0xF0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0}));
        EXPECT_EQ(root.read_file(kUnitPath).size(), kUnitSize);

        restart();
        plc_str_sending = 0;
        ASSERT_NE(get_ip_addr_data_address(), nullptr) << ip_first;
        ASSERT_NE(get_unit_num_data_address(), nullptr) << ip_first;
        EXPECT_EQ(get_unit_num_data_address() - get_ip_addr_data_address(), 85);
        Analysis_number_myself(get_unit_num_data_address());
        EXPECT_EQ(plc_str_sending, 4);
        clear_machine_config();
        Analysis_ipaddress(get_ip_addr_data_address());
#if PANEL_HAS_ETHERNET
        EXPECT_EQ(machine_config.com_config.ether_port.setting, 1);
        EXPECT_EQ(machine_config.com_config.ether_port.ipv4_addr, 0x0A000105u);
        EXPECT_EQ(machine_config.com_config.ether_port.ipv4_mask, 0xFFFF0000u);
        EXPECT_EQ(machine_config.com_config.ether_port.ipv4_gw, 0x0A000001u);
        EXPECT_EQ(machine_config.com_config.ether_port.ipv4_port, 9200);
#else
        EXPECT_EQ(machine_config.net_config.setting, 1);
        EXPECT_EQ(machine_config.net_config.ip_addr, 0x0A000105u);
        EXPECT_EQ(machine_config.net_config.port_no, 9200);
#endif
    }
}

TEST_F(StoredConfigTest, RewritingAStoredIpFileKeepsItsOtherBytes) {
    std::vector<uint8_t> stored = ip_file(0, 0x01020304, 0xFF000000, 0, 1500);
    stored[57] = 0x99;
    root.write_file(kIpPath, stored);
    restart();
#if PANEL_HAS_ETHERNET
    machine_config.com_config.ether_port.setting = 1;
    machine_config.com_config.ether_port.ipv4_addr = 0xC0A8010B;
    machine_config.com_config.ether_port.ipv4_mask = 0xFFFFFF00;
    machine_config.com_config.ether_port.ipv4_gw = 0xC0A80101;
    machine_config.com_config.ether_port.ipv4_port = 9094;
#else
    machine_config.net_config.setting = 1;
    machine_config.net_config.ip_addr = 0xC0A8010B;
    machine_config.net_config.sub_mask = 0xFFFFFF00;
    machine_config.net_config.def_gw = 0xC0A80101;
    machine_config.net_config.port_no = 9094;
#endif
    ASSERT_EQ(Set_FROM_IPAddress(), 0);
    std::vector<uint8_t> want = stored;
    std::vector<uint8_t> part = {1, 0x99, 192, 168, 1, 11, 255, 255, 255, 0, 192, 168, 1, 1, 0x23, 0x86};
    std::copy(part.begin(), part.end(), want.begin() + 56);
    EXPECT_EQ(root.read_file(kIpPath), want);
}

#if PANEL_MODEL == MODEL_QV350
TEST_F(StoredConfigTest, TheIpFileIsTheSourceOfTheAddressOnThisModel) {
    root.write_file(kIpPath, ip_file(1, 0xC0A8020A, 0xFFFFFF00, 0xC0A80201, 9100));
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    EXPECT_EQ(machine_config.net_config.setting, 1);
    EXPECT_EQ(machine_config.net_config.ip_addr, 0xC0A8020Au);
    EXPECT_EQ(machine_config.net_config.def_gw, 0xC0A80201u);
    EXPECT_EQ(machine_config.net_config.port_no, 9100);
}
#endif
