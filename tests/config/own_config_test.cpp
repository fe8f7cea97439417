// The own-config area: the IP-address and unit-number files, their
// rewriters and their survival through a new start.
#include "config_store_fixture.h"

namespace {

#if PANEL_MODEL == MODEL_QV350
// The QV350 file is eight bytes shorter, but in both forms the unit number is the last byte: 52 of
// 53, or 60 of 61.
constexpr size_t kUnitSize = 53;
constexpr size_t kUnitSetting = 52;
#else
constexpr size_t kUnitSize = 61;
constexpr size_t kUnitSetting = 60;
#endif

// Most significant byte first, as the file headers and the address fields carry their numbers: 81
// becomes 0, 0, 0, 81.
std::vector<uint8_t> be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// A stored unit-number file: header location 2, code 0, number 0xEE21;
// every other byte 0x5A and the unit number at its place.
std::vector<uint8_t> unit_file(uint8_t unit) {
    // The filler is neither 0 nor a unit number used here, so a rewriter that touches a byte it
    // should keep shows up in a whole-file comparison.
    std::vector<uint8_t> f(kUnitSize, 0x5A);
    // The 14 header bytes are two lengths, location and code, then the number. The lengths are the
    // file size less 4 and less 8, so 61 bytes give 57 and 53.
    std::vector<uint8_t> head = cat({be32(uint32_t(kUnitSize - 4)), be32(uint32_t(kUnitSize - 8)), {2, 0},
                                     be32(0xEE21)});
    std::copy(head.begin(), head.end(), f.begin());
    f[kUnitSetting] = unit;
    return f;
}

// A stored IP-address file: location 1, code 0, number 0xEE01, 85 bytes.
std::vector<uint8_t> ip_file(uint8_t use, uint32_t addr, uint32_t mask, uint32_t gw, uint16_t port) {
    // Bytes not set below, such as 57 and 72 to 84, keep the filler, which lets a test see whether
    // a rewrite preserved them.
    std::vector<uint8_t> f(85, 0x3C);
    std::vector<uint8_t> head = cat({be32(81), be32(77), {1, 0}, be32(0xEE01)});
    std::copy(head.begin(), head.end(), f.begin());
    f[56] = use;
    std::vector<uint8_t> a = be32(addr), m = be32(mask), g = be32(gw);
    // Address, mask and gateway lie back to back from 58, four bytes each, and end where the port
    // begins at 70.
    std::copy(a.begin(), a.end(), f.begin() + 58);
    std::copy(m.begin(), m.end(), f.begin() + 62);
    std::copy(g.begin(), g.end(), f.begin() + 66);
    // The port is big-endian too: 9100 is 0x238C, stored as 0x23 then 0x8C.
    f[70] = uint8_t(port >> 8);
    f[71] = uint8_t(port);
    return f;
}

// A configuration whose multi-panel link is on or off (section 9).
std::vector<uint8_t> config_with_link(bool on) {
    // The section has to follow the minimal head and precede the end marker, and finish comes last
    // because it takes the header lengths from the final size.
    ConfigFile f = head::minimal();
    std::vector<uint8_t> body(sizeof(NETWORK_CONFIG), 0);
    body[0] = on ? 1 : 0;
    body[8] = 3;    // non_com_timeout
    f.section(9, body).end();
    return f.finish();
}

}  // namespace

// The IP-address file must come first in the area with the unit-number file directly behind it, so
// the two addresses differ by exactly the 85 bytes of the first file. The files only appear there
// after restart, since they are written straight to the disk.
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
    // Byte 13 is the last byte of the header's number, so 0x01 identifies 0xEE01 and not 0xEE21.
    EXPECT_EQ(ip[13], 0x01);
    EXPECT_EQ(unit[kUnitSetting], 5);
    EXPECT_TRUE(is_exist_ip_addr_data());
    EXPECT_TRUE(is_exist_unit_num_data());
    EXPECT_EQ(get_own_data_tbl_index(0xEE01), 0);
    EXPECT_EQ(get_own_data_tbl_index(0xEE21), 1);
    EXPECT_EQ(get_own_data_tbl_index(0xEE32), 2);
    // A number that is not in the table gives -1, which a caller must check before using the
    // result as an index.
    EXPECT_EQ(get_own_data_tbl_index(0xEE02), -1);
}

// Nothing is stored beforehand, so the lookups must return null and not the start of an empty
// area.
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
    // 9 differs from both the stored 5 and the default 0, so it shows that a load with the link
    // off leaves the variable alone.
    plc_str_sending = 9;
    ASSERT_EQ(load_machine_config(), 0);
    EXPECT_EQ(plc_str_sending, 9);     // not read, not reset

    // Link on without a unit-number file: unit 0.
    ::unlink(root.path(kUnitPath).c_str());
    // plc_str_sending still holds 9 from the previous step, so the 0 expected below has to be
    // written by the load itself.
    root.write_file(kConfigPath, config_with_link(true));
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    EXPECT_EQ(plc_str_sending, 0);
}

// The rewriter works on the stored file: it replaces the unit number and, in the 8-byte device
// form, the length field at 41 to 44. The whole file is compared, so the 0x5A filler everywhere
// else must survive.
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
        // Big-endian 16, the count of bytes from 45 to the end of the 61-byte file. The QV350 form
        // expects no change here.
        want[41] = 0, want[42] = 0, want[43] = 0, want[44] = 0x10;    // file_byte 16
    }
    EXPECT_EQ(root.read_file(kUnitPath), want);
    // Seen at once, and the IP-address file is still in front of it.
    ASSERT_NE(get_unit_num_data_address(), nullptr);
    // There is no restart before this read, so the rewriter must update the copy in memory as well
    // as the file.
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

// With no file to start from, the rewriter has to build the header itself, with the same lengths,
// location and number that unit_file uses.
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

// Each round removes both files and restarts, so the second round does not inherit the first one's
// area. Whichever file is created first, the IP-address file must end up in front of the
// unit-number file, 85 bytes apart.
TEST_F(StoredConfigTest, IpAddressAndUnitNumberSurviveANewStartInEitherOrder) {
    for (bool ip_first : {true, false}) {
        ::unlink(root.path(kIpPath).c_str());
        ::unlink(root.path(kUnitPath).c_str());
        restart();
        // Listed from seconds up to year; the file stores the first six in reverse, so 1, 2, 3, 4,
        // 5, 26 is expected as 26, 5, 4, 3, 2, 1.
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
        // Bytes 56 to 80: the setting, a zero byte, address, mask, gateway and port, where 9200 is
        // 0x23F0, then nine zeros.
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
        // Without this clear, the values set at the top of the round would satisfy the checks even
        // if Analysis_ipaddress read nothing.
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
    // Byte 57 lies between the setting and the address and belongs to neither; a value unlike the
    // filler proves that it is kept.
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
    // This covers bytes 56 to 71: the new setting, the kept 0x99, three addresses and port 9094 as
    // 0x23 0x86. Everything after 71 must stay as stored.
    std::vector<uint8_t> part = {1, 0x99, 192, 168, 1, 11, 255, 255, 255, 0, 192, 168, 1, 1, 0x23, 0x86};
    std::copy(part.begin(), part.end(), want.begin() + 56);
    EXPECT_EQ(root.read_file(kIpPath), want);
}

#if PANEL_MODEL == MODEL_QV350
// No address is assigned in memory here, so load_machine_config itself has to bring the stored
// file's values into net_config.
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

TEST_F(StoredConfigTest, SettingsFilesAreStampedWithTheirOwnHeader) {
    // Whatever header the caller's record carries, the stored user settings
    // file has {24, 20, location 1, code 0x61, number 0} and is in the image
    // at once.
    std::vector<uint8_t> rec = lcd_setting(0x61, 30, 200, 9, 1, 2, 3, 4, 1);
    // Wrecks all 14 header bytes of the record, so a correct header in the file must come from the
    // writer.
    std::fill(rec.begin(), rec.begin() + 14, 0xEE);
    ASSERT_EQ(write_usersetlcd_data(rec.data(), uint32_t(rec.size()), BLOCK_SINGLE), 0);
    std::vector<uint8_t> want = rec;
    // The record is 28 bytes long, which gives the lengths 24 and 20.
    std::vector<uint8_t> head = cat({be32(24), be32(20), {1, 0x61}, be32(0)});
    std::copy(head.begin(), head.end(), want.begin());
    EXPECT_EQ(root.read_file(kUserLcdPath), want);
    EXPECT_TRUE(is_exist_usersetlcd_data());
    EXPECT_EQ(std::vector<uint8_t>(get_usersetlcd_data_address(), get_usersetlcd_data_address() + 28), want);

    // The factory file the same way under its own code; seen after a start.
    ASSERT_EQ(write_shipment_data(rec.data(), uint32_t(rec.size()), BLOCK_SINGLE), 0);
    std::vector<uint8_t> factory = root.read_file(kFactoryLcdPath);
    ASSERT_EQ(factory.size(), 28u);
    EXPECT_EQ(factory[9], 0x60);
    restart();
    EXPECT_EQ(get_shipment_data_address()->lcd_param.bright, 9);
}

TEST_F(StoredConfigTest, ErasingTheWriteDeviceFileClearsItsAreaAndDiskFile) {
    // 14 header bytes and 6 of data make 20, hence the lengths 16 and 12. Location, code and
    // number also match the three parts of the file name below.
    std::vector<uint8_t> f = cat({be32(16), be32(12), {2, 0x0C}, be32(0), {1, 2, 3, 4, 5, 6}});
    const char* path = "/qv/data/user/02-0C-00000000";
    root.write_file(path, f);
    restart();
    init_wrdev_data();
    ASSERT_TRUE(is_exist_wrdev_data());
    // Taken before the erase, because the last check reads the same memory afterwards and expects
    // every byte of the old file to be 0xFF.
    BYTE* area = get_wrdev_data_address();
    EXPECT_EQ(std::vector<uint8_t>(area, area + f.size()), f);
    EXPECT_EQ(erase_wrdev_data(), 0);
    EXPECT_FALSE(is_exist_wrdev_data());
    EXPECT_FALSE(root.exists(path));
    EXPECT_EQ(std::vector<uint8_t>(area, area + f.size()), std::vector<uint8_t>(f.size(), 0xFF));
}

TEST_F(StoredConfigTest, FontNumberComesFromTheStoredHeader) {
    // With no font file stored, the number reads as 0.
    init_font_data();
    EXPECT_EQ(get_font_data_screen_num(), 0);
    std::vector<uint8_t> font = cat({be32(20), be32(16), {2, 0}, be32(0xEE32), std::vector<uint8_t>(10, 7)});
    // The name says EE30 while the header says 0xEE32. The mismatch shows which of the two the
    // font number is taken from.
    root.write_file("/qv/data/user/02-00-0000EE30", font);
    restart();
    init_font_data();
    EXPECT_EQ(get_font_data_screen_num(), 0xEE32);
}
