// Loading the configuration: the defaults without a stored file, the file
// the panel makes for them, the network check, the LCD and touch settings
// files and the station table.
#include "config_store_fixture.h"

#include <arpa/inet.h>

#include <cstdio>

#include "kernel/lcd.h"
#include "plccom/plc_port.h"

namespace {

#if PANEL_MODEL == MODEL_QV350
constexpr uint8_t kDefaultPlcModel = 6;
constexpr uint8_t kDefaultMenuLang = 2;
constexpr uint8_t kDefaultBright = 63;
constexpr int16_t kDefaultTouch[4] = {91, 132, 4022, 3834};
// Head of 23 bytes, models 2, port modes 4, two 7-byte areas, two port
// blocks of 9, start-up 3, paging 2, various 3, clock 2, hold 2, recipe 1,
// alarm 5, line 5, section 3 (5), end (3).
constexpr size_t kMinimalLength = 92;
#else
constexpr uint8_t kDefaultPlcModel = 255;
constexpr uint8_t kDefaultMenuLang = 0;
constexpr uint8_t kDefaultBright = 14;
constexpr int16_t kDefaultTouch[4] = {3900, 560, 190, 3750};
// As above with 8-byte areas, the model list (8) with its station count
// (2) and the Ethernet block (31).
constexpr size_t kMinimalLength = 135;
#endif

// The members a file the panel made carries, at their defaults.
void expect_head_defaults(const MACHINE_CONFIG& mc) {
    EXPECT_EQ(mc.basic_config.plc_model, kDefaultPlcModel);
    EXPECT_EQ(mc.basic_config.hmx_model, model::zef_code);
    EXPECT_EQ(mc.basic_config.basic_com.word_area.dev_type, 0x26);
    EXPECT_EQ(uint32_t(mc.basic_config.basic_com.word_area.dev_addr_org), 0u);
    EXPECT_EQ(mc.basic_config.basic_com.bit_area.dev_type, 0x22);
#ifndef PLC_IFACE_OLD
    EXPECT_EQ(mc.basic_config.basic_com.word_area.model_index, 0);
    EXPECT_EQ(mc.basic_config.basic_com.word_area.plc_index, 0);
#else
    EXPECT_EQ(mc.basic_config.basic_com.word_area.unit_no_org, 238);
    EXPECT_EQ(mc.basic_config.basic_com.bit_area.unit_no_org, 238);
#endif
    const PORT_PARAM& com = mc.com_config.com_port;
    EXPECT_EQ(com.src_unit, 255);
    EXPECT_EQ(com.dst_unit, 238);
    EXPECT_EQ(com.speed.baudrate, 10);
    EXPECT_EQ(com.speed.character, 0x81);
    EXPECT_EQ(com.wait_msec, 0);
    EXPECT_EQ(com.on_error.retry_cnt, 3);
    EXPECT_EQ(com.on_error.wait_sec, 4);
    EXPECT_EQ(com.on_error.disp_errcode, 2);
    EXPECT_EQ(com.thr_unit, 0);
    EXPECT_EQ(mc.com_config.tool_port.speed.baudrate, 10);
    EXPECT_EQ(mc.com_config.tool_port.speed.character, 0x81);
#if PANEL_HAS_ETHERNET
    EXPECT_EQ(mc.plc_model_config[0].model, 6);
    EXPECT_EQ(mc.plc_model_config[0].port, 1);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(mc.plc_model_config[i].model, 255);
        EXPECT_EQ(mc.plc_model_config[i].port, 0);
    }
    EXPECT_EQ(mc.plc_station_config.info_cnt, 0);
    const PORT_PARAM_ETHER& e = mc.com_config.ether_port;
    EXPECT_EQ(e.setting, 1);
    EXPECT_EQ(e.ipv4_dhcp, 0);
    EXPECT_EQ(e.ipv4_addr, 0xC0A8010Au);    // 192.168.1.10
    EXPECT_EQ(e.ipv4_mask, 0xFFFFFF00u);
    EXPECT_EQ(e.ipv4_gw, 0xC0A80101u);
    EXPECT_EQ(e.ipv4_port, 9094);
    EXPECT_EQ(e.on_error.retry_cnt, 3);
    EXPECT_EQ(e.on_error.wait_sec, 4);
    EXPECT_EQ(e.on_error.disp_errcode, 2);
    EXPECT_EQ(mc.ether_setting_enable.enabled, 0);
#endif
    EXPECT_EQ(mc.startup_screen.screen_no, 0);
    EXPECT_EQ(mc.startup_screen.delay_sec, 0);
    EXPECT_EQ(mc.auto_paging.group_cnt, 0);
    EXPECT_EQ(mc.various_config.flags, 1);
    EXPECT_EQ(mc.various_config.backlight_min, 0);
    EXPECT_EQ(mc.clock_config.refer.setting, 1);
    EXPECT_EQ(mc.clock_config.output.setting, 0);
    EXPECT_EQ(mc.hold_device.inn.hold, 0);
    EXPECT_EQ(mc.hold_device.plc.hold, 0);
    EXPECT_EQ(mc.recipe_config.setting, 0);
    EXPECT_EQ(mc.alarm_history.setting, 0);
    EXPECT_EQ(mc.line_history.setting, 0);
    EXPECT_EQ(mc.sd_config.data_locate, 0);
    EXPECT_EQ(mc.sd_config.conn_mode, 1);
    EXPECT_EQ(mc.network_config.link_type, 0);
}

}  // namespace

TEST_F(StoredConfigTest, WithoutAFileTheRecordHoldsTheDefaults) {
    ASSERT_FALSE(is_exist_machine_config());
    ASSERT_EQ(load_machine_config(), 0);
    const MACHINE_CONFIG& mc = machine_config;
    expect_head_defaults(mc);
    EXPECT_EQ(mc.system_config.maker, 16);
    EXPECT_EQ(mc.font_config.font, 255);
    EXPECT_EQ(mc.splash_screen_config.use_splash, 0);
    EXPECT_EQ(mc.splash_screen_config.vpos, 1);
    EXPECT_EQ(mc.splash_screen_config.hpos, 1);
#if PANEL_HAS_ETHERNET
    EXPECT_EQ(mc.ether_plc_config.setting, 1);
    EXPECT_EQ(mc.ether_plc_config.ip_addr, 0xC0A80114u);   // 192.168.1.20
    EXPECT_EQ(mc.ether_plc_config.port, 32769);
    EXPECT_EQ(mc.compressed_mode.compr_mode, 1);
#else
    EXPECT_EQ(mc.ether_plc_config.setting, 0);
    EXPECT_EQ(mc.ether_plc_config.ip_addr, 0xC0A8010Au);
#endif
    // No settings file: the default touch and LCD values, and the menu
    // language of a panel without a factory file.
    EXPECT_EQ(mc.touch_range.top_x, kDefaultTouch[0]);
    EXPECT_EQ(mc.touch_range.top_y, kDefaultTouch[1]);
    EXPECT_EQ(mc.touch_range.bottom_x, kDefaultTouch[2]);
    EXPECT_EQ(mc.touch_range.bottom_y, kDefaultTouch[3]);
    EXPECT_EQ(mc.lcd_config.contrast, 32);
    EXPECT_EQ(mc.lcd_config.vcom, 210);
    EXPECT_EQ(mc.lcd_config.bright, kDefaultBright);
    EXPECT_EQ(mc.sysmenu_lang_config.default_lang_no, kDefaultMenuLang);
    EXPECT_EQ(machine_info.menu_lang_no, kDefaultMenuLang);
    EXPECT_FALSE(is_default_machine_config());
}

TEST_F(StoredConfigTest, ThePanelMadeFileHoldsTheDefaultsAndIsMarkedAsItsOwn) {
    ASSERT_EQ(load_machine_config(), 0);
    machine_config.sd_config.data_locate = 1;   // carried by the one section
    ASSERT_EQ(rewrite_machine_config(), OK);

    ASSERT_TRUE(root.exists(kConfigPath));
    std::vector<uint8_t> f = root.read_file(kConfigPath);
    ASSERT_EQ(f.size(), kMinimalLength);
    // Header: lengths, location 2, code 4, number 0; date all 0xFF, version
    // 777, no title.
    const uint32_t n = uint32_t(kMinimalLength);
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 23),
              (std::vector<uint8_t>{0, 0, uint8_t((n - 4) >> 8), uint8_t(n - 4), 0, 0, uint8_t((n - 8) >> 8),
                                    uint8_t(n - 8), 2, 4, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03,
                                    0x09, 0}));
    EXPECT_EQ(f[23], kDefaultPlcModel);
    EXPECT_EQ(f[24], model::zef_code);
    // The one section {3, 2, data_locate, conn_mode} and the end section.
    EXPECT_EQ(std::vector<uint8_t>(f.end() - 8, f.end()),
              (std::vector<uint8_t>{3, 0, 2, 1, 1, 255, 0xFF, 0xFF}));
    EXPECT_TRUE(is_exist_machine_config());
    EXPECT_TRUE(is_default_machine_config());

    // After a new start the file decodes back into the same values.
    clear_machine_config();
    restart();
    ASSERT_TRUE(is_default_machine_config());
    ASSERT_EQ(refresh_machine_config(0), OK);
    MACHINE_CONFIG decoded = machine_config;
    decoded.sd_config.data_locate = 0;
    expect_head_defaults(decoded);
    EXPECT_EQ(machine_config.sd_config.data_locate, 1);
}

TEST_F(StoredConfigTest, ADownloadedFileIsNotThePanelsOwn) {
    ConfigFile f = head::minimal();
    f.section(3, {0, 1}).end();
    root.write_file(kConfigPath, f.finish());
    restart();
    ASSERT_TRUE(is_exist_machine_config());
    EXPECT_FALSE(is_default_machine_config());
    ASSERT_EQ(load_machine_config(), 0);
    EXPECT_EQ(machine_config.startup_screen.screen_no, 12);
}

TEST_F(StoredConfigTest, ARefusedFileFailsTheLoad) {
    ConfigFile f = head::minimal();     // no end section
    root.write_file(kConfigPath, f.finish());
    restart();
    EXPECT_EQ(load_machine_config(), -1);
}

TEST_F(StoredConfigTest, AFileTheLoaderLeavesOutIsRefusedWithItsMessage) {
    ConfigFile f = head::minimal();
    f.end();
    const std::vector<uint8_t> good = f.finish();
    std::vector<uint8_t> longer = good;
    longer.insert(longer.end(), {0, 0, 0});
    std::vector<uint8_t> impossible = good;
    impossible[4] = 0x7F;  // a valid length beyond the whole file
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        std::string message;
    } cases[] = {
        {"empty", {}, "config refused: empty file"},
        {"no header", {0, 0}, "config refused: 2 bytes hold no header"},
        {"longer than its header says", longer,
         "config refused: " + std::to_string(longer.size()) + " bytes, header states " + std::to_string(good.size())},
        {"impossible valid length", impossible, "config refused: valid length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        root.write_file(kConfigPath, c.file);
        restart();
        ASSERT_FALSE(is_exist_machine_config());
        testing::internal::CaptureStdout();
        EXPECT_EQ(load_machine_config(), 0);  // the panel runs on the defaults
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(machine_config.basic_config.plc_model, kDefaultPlcModel);
    }
    // Without a file nothing is said.
    std::remove(root.path(kConfigPath).c_str());
    restart();
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_machine_config(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("config refused"), std::string::npos);
}

#if PANEL_HAS_ETHERNET
TEST_F(StoredConfigTest, NetworkCheck) {
    struct Case {
        const char* name;
        uint8_t dhcp;
        uint32_t addr, mask, gw;
        uint16_t port;
        STATUS expected;
    };
    const Case cases[] = {
        {"defaults", 0, 0xC0A8010A, 0xFFFFFF00, 0xC0A80101, 9094, OK},
        {"DHCP, port 1024, any address", 1, 0, 0xFFFFFFFF, 0x01020304, 1024, OK},
        {"DHCP, port 1023", 1, 0, 0, 0, 1023, NG},
        {"DHCP, port 9090", 1, 0, 0, 0, 9090, NG},
        {"DHCP, port 0xFFFF", 1, 0, 0, 0, 0xFFFF, NG},
        {"DHCP flag 2", 2, 0xC0A8010A, 0xFFFFFF00, 0, 9094, NG},
        {"fixed, port 9090", 0, 0xC0A8010A, 0xFFFFFF00, 0, 9090, NG},
        {"mask 255.255.0.0", 0, 0xAC100A05, 0xFFFF0000, 0xAC100001, 9094, OK},
        {"mask 255.255.255.252", 0, 0xC0A8010A, 0xFFFFFFFC, 0, 9094, OK},
        {"mask 128.0.0.0", 0, 0x0A000001, 0x80000000, 0, 9094, OK},
        {"mask 255.0.255.0", 0, 0xC0A8010A, 0xFF00FF00, 0, 9094, NG},
        {"mask 255.255.255.253", 0, 0xC0A8010A, 0xFFFFFFFD, 0, 9094, NG},
        {"mask 127.0.0.0", 0, 0xC0A8010A, 0x7F000000, 0, 9094, NG},
        {"mask 0.0.0.0", 0, 0xC0A8010A, 0, 0, 9094, NG},
        {"mask 255.255.255.255", 0, 0xC0A8010A, 0xFFFFFFFF, 0, 9094, NG},
        {"mask 255.254.0.0", 0, 0xC0A8010A, 0xFFFE0000, 0, 9094, OK},
        {"mask 255.255.128.128", 0, 0xC0A8010A, 0xFFFF8080, 0, 9094, NG},
        {"address x.x.x.0", 0, 0xC0A80100, 0xFFFFFF00, 0, 9094, NG},
        {"address 255.255.255.255", 0, 0xFFFFFFFF, 0xFFFFFF00, 0, 9094, NG},
        {"gateway outside the subnet", 0, 0xC0A8010A, 0xFFFFFF00, 0xC0A80201, 9094, NG},
        {"gateway inside a wider subnet", 0, 0xC0A8010A, 0xFFFF0000, 0xC0A80201, 9094, OK},
        {"no gateway", 0, 0xC0A8010A, 0xFFFFFF00, 0, 1024, OK},
    };
    for (const Case& c : cases) {
        PORT_PARAM_ETHER& e = machine_config.com_config.ether_port;
        e.ipv4_dhcp = c.dhcp;
        e.ipv4_addr = c.addr;
        e.ipv4_mask = c.mask;
        e.ipv4_gw = c.gw;
        e.ipv4_port = c.port;
        EXPECT_EQ(check_net_config(), c.expected) << c.name;
    }
}

TEST_F(StoredConfigTest, AnUnusableOwnAddressIsReplacedByTheNetworkDefaults) {
    // Ethernet block with address x.x.x.0 and section 28 enabling the
    // configuration's IP settings.
    ConfigFile f;
    f.start();
    head::plc(f);
    head::ports(f);
    f.u8(0).u8(0).u32(0xC0A80100).u32(0xFFFFFF00).u32(0).u16(9094).u32(0);
    f.raw({3, 4, 2}).fill(8, 0);
    head::rest(f);
    f.section(28, {0, 1}).end();
    root.write_file(kConfigPath, f.finish());
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    const PORT_PARAM_ETHER& e = machine_config.com_config.ether_port;
    EXPECT_EQ(e.ipv4_addr, 0xC0A8010Au);
    EXPECT_EQ(e.ipv4_mask, 0xFFFFFF00u);
    EXPECT_EQ(e.ipv4_gw, 0xC0A80101u);
    EXPECT_EQ(e.ipv4_port, 9094);
    EXPECT_EQ(machine_config.ether_setting_enable.enabled, 0);
}

TEST_F(StoredConfigTest, StationTable) {
    ConfigFile f;
    f.start();
    f.u8(255).u8(model::zef_code);
    f.raw({6, 1, 7, 2, 255, 0, 255, 0});
    f.u16(3);
    // Station record 3: IPv4 192.168.1.100 port 8501.
    f.u16(3).name("A").u8(1).u8(0).u16(0x0102).u8(9).u8(0).u32(0xC0A80164).u16(8501);
    // Station index 65 is past the table.
    f.u16(65).name("B").u8(0).u8(0).u16(1).u8(1).u8(1).u32(0x0A000001).u16(1000);
    // Station record 5: IPv6 bytes.
    f.u16(5).name("C").u8(2).u8(0).u16(7).u8(2).u8(2);
    for (int i = 0; i < 16; ++i) f.u8(0x10 + i);
    f.u16(9000);
    head::ports(f);     // COM port src_unit 1
    head::ether(f);
    head::rest(f);
    f.end();
    root.write_file(kConfigPath, f.finish());
    restart();
    std::memset(&plc_info_table.plc_info, 0, sizeof plc_info_table.plc_info);
    plc_info_table.plc_info[64].dst_unit = 77;
    plc_info_table.plc_info[64].plc_num = 3;
    ASSERT_EQ(load_machine_config(), 0);

    const PLC_INFO_DATA& s3 = plc_info_table.plc_info[3];
    EXPECT_EQ(s3.plc_num, 1);
    EXPECT_EQ(s3.dst_unit, 0x0102);
    EXPECT_EQ(s3.src_unit, 9);
    EXPECT_EQ(s3.method, 0);
    EXPECT_EQ(s3.port_no, 8501);
    EXPECT_EQ(s3.dst_sock.sin_family, AF_INET);
    EXPECT_EQ(s3.dst_sock.sin_addr.s_addr, inet_addr("192.168.1.100"));
    EXPECT_EQ(s3.dst_sock.sin_port, htons(8501));
    EXPECT_EQ(std::vector<uint8_t>(s3.ipaddr, s3.ipaddr + 4), (std::vector<uint8_t>{192, 168, 1, 100}));

    const PLC_INFO_DATA& s5 = plc_info_table.plc_info[5];
    EXPECT_EQ(s5.plc_num, 2);
    EXPECT_EQ(s5.method, 2);
    EXPECT_EQ(s5.ipaddr[0], 0x10);
    EXPECT_EQ(s5.ipaddr[15], 0x1F);
    EXPECT_EQ(s5.dst_sock.sin_family, 0);

    const PLC_INFO_DATA& serial = plc_info_table.plc_info[64];
    EXPECT_EQ(serial.plc_num, 0);
    EXPECT_EQ(serial.dst_unit, 0);
    EXPECT_EQ(serial.src_unit, 1);
    EXPECT_EQ(std::vector<uint8_t>(plc_info_table.port, plc_info_table.port + 4),
              (std::vector<uint8_t>{1, 2, 0, 0}));
    // Nothing else was written (record 65 does not exist; 0-2 untouched).
    EXPECT_EQ(plc_info_table.plc_info[0].port_no, 0);
}
#endif

TEST_F(StoredConfigTest, UserSettingsFileOverridesFactoryFileAndDefaults) {
    // Factory file only: its values, little-endian touch points.
    root.write_file(kFactoryLcdPath, lcd_setting(0x60, 40, 200, 5, 0x0F00, 0x0230, 0x00BE, 0x0EA6, 1));
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    EXPECT_EQ(machine_config.touch_range.top_x, 0x0F00);
    EXPECT_EQ(machine_config.touch_range.top_y, 0x0230);
    EXPECT_EQ(machine_config.touch_range.bottom_x, 0x00BE);
    EXPECT_EQ(machine_config.touch_range.bottom_y, 0x0EA6);
    EXPECT_EQ(machine_config.lcd_config.contrast, 40);
    EXPECT_EQ(machine_config.lcd_config.vcom, 200);
    EXPECT_EQ(machine_config.lcd_config.bright, 5);
    EXPECT_EQ(machine_config.sysmenu_lang_config.default_lang_no, 1);

    // A user file wins; brightness 20 is limited to 14 where the level table
    // has 15 steps.
    root.write_file(kUserLcdPath, lcd_setting(0x61, 33, 190, 20, 100, 200, 300, 400, 3));
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    EXPECT_EQ(machine_config.touch_range.top_x, 100);
    EXPECT_EQ(machine_config.touch_range.bottom_y, 400);
    EXPECT_EQ(machine_config.lcd_config.contrast, 33);
#if PANEL_MODEL == MODEL_QV350
    EXPECT_EQ(machine_config.lcd_config.bright, 20);
#else
    EXPECT_EQ(machine_config.lcd_config.bright, 14);
    EXPECT_EQ(machine_info_brightness, 14);
    EXPECT_EQ(user_area_brightness, 14);
#endif
    EXPECT_EQ(machine_config.sysmenu_lang_config.default_lang_no, 3);
}

TEST_F(StoredConfigTest, FactoryRecordWithoutMenuLanguage) {
    root.write_file(kFactoryLcdPath, lcd_setting(0x60, 40, 200, 5, 1, 2, 3, 4, 9, 27));
    restart();
    EXPECT_EQ(get_shipment_data_address()->default_menu_lang, kDefaultMenuLang);
    EXPECT_EQ(load_sipment_default_lang_no(), kDefaultMenuLang);
    root.write_file(kFactoryLcdPath, lcd_setting(0x60, 40, 200, 5, 1, 2, 3, 4, 9, 28));
    restart();
    EXPECT_EQ(get_shipment_data_address()->default_menu_lang, 9);
    EXPECT_EQ(get_shipment_data_address()->lcd_param.contrast, 40);
}

TEST_F(StoredConfigTest, MenuLanguageFollowsTheConfigurationWhenLinked) {
    machine_config.sysmenu_lang_config.default_lang_no = 255;
    machine_config.sysmenu_lang_config.user_lang_linkage = 1;
    root.write_file(kFactoryLcdPath, lcd_setting(0x60, 40, 200, 5, 1, 2, 3, 4, 4, 28));
    restart();
    machine_info.lang_no = 9;
    load_machine_info();
    EXPECT_EQ(machine_config.sysmenu_lang_config.default_lang_no, 4);
    EXPECT_EQ(machine_info.menu_lang_no, 4);
    EXPECT_EQ(machine_info.lang_no, 4);

    machine_config.sysmenu_lang_config.default_lang_no = 6;
    machine_config.sysmenu_lang_config.user_lang_linkage = 0;
    load_machine_info();
    EXPECT_EQ(machine_info.menu_lang_no, 6);
    EXPECT_EQ(machine_info.lang_no, 4);
}
