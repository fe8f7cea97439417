// Decoding of the fixed head of the configuration file, group by group.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "config_fixture.h"

namespace {

// The smallest head followed directly by the end section.
std::vector<uint8_t> minimal_file(unsigned version = 0x0309) {
    // The pieces must be appended in file order, with end() last and finish() after it, because
    // finish() takes its lengths from the bytes present. On QV310/QV320 the head is 117 bytes and
    // the end section 3, so n = 120 and the header states 116 and 112.
    ConfigFile f = head::minimal(version);
    f.end();
    return f.finish();
}

// Head up to and including the Ethernet block, for tests that write the
// later groups themselves.
ConfigFile head_to_ether(unsigned type_plc = head::kTypePlc, unsigned type_hmx = model::zef_code) {
    // The head groups carry no tags or lengths of their own, so the decoder finds each one only by
    // its place. start() has to come first because it replaces the whole buffer.
    ConfigFile f;
    f.start();
    head::plc(f, type_plc, type_hmx);
    head::ports(f);
    head::ether(f);
    return f;
}

// Head up to the clock block (start-up screen, no paging, no language
// device, backlight 5).
ConfigFile head_to_clock() {
    ConfigFile f = head_to_ether();
    // Setting 0x01 has bit 3 clear, so the backlight byte follows at once without a language
    // device. The next byte a caller writes is kind_clock.
    f.u16(12).u8(3).u16(0).u8(0x01).u8(5).u8(0);
    return f;
}

// Everything from the hold devices to the end section, all absent.
void tail_from_hold(ConfigFile& f) {
    // The three zero bytes are the internal hold, PLC hold and recipe control flags. Callers must
    // have written both clock bytes first. Each history then takes a 32-bit field and a setting
    // byte of 0, which announces neither a control device nor groups.
    f.u8(0).u8(0).u8(0);
    f.u32(0).u8(0).u32(0).u8(0);
    f.end();
}

}  // namespace

// Every group of the smallest head is checked against the literals in head::ports, head::ether and
// head::rest, so a change there must be repeated here.
TEST_F(ConfigTest, SmallestHeadFillsPortsStartupAndClock) {
    ASSERT_EQ(decode(minimal_file()), 0);
    const MACHINE_CONFIG& mc = machine_config;
    EXPECT_EQ(mc.basic_config.plc_model, head::kTypePlc);
    EXPECT_EQ(mc.basic_config.hmx_model, model::zef_code);
    EXPECT_EQ(mc.basic_config.com_connect.mode, 0x10);
    EXPECT_EQ(mc.basic_config.com_connect.reserved, 0);     // the file's byte is not read
    EXPECT_EQ(mc.basic_config.tool_connect.mode, 0x11);
    EXPECT_EQ(mc.basic_config.tool_connect.reserved, 0);
    expect_dev(mc.basic_config.basic_com.word_area, 0, 0, 1, 0x26, 100);
    expect_dev(mc.basic_config.basic_com.bit_area, 0, 0, 1, 0x22, 200);

    // The nine file bytes {1, 2, 10, 0x81, 5, 3, 4, 2, 9} land in this order. The tool port block
    // has other numbers in most places, so mixing up the two blocks shows.
    const PORT_PARAM& com = mc.com_config.com_port;
    EXPECT_EQ(com.src_unit, 1);
    EXPECT_EQ(com.dst_unit, 2);
    EXPECT_EQ(com.speed.baudrate, 10);
    EXPECT_EQ(com.speed.character, 0x81);
    EXPECT_EQ(com.wait_msec, 5);
    EXPECT_EQ(com.on_error.retry_cnt, 3);
    EXPECT_EQ(com.on_error.wait_sec, 4);
    EXPECT_EQ(com.on_error.disp_errcode, 2);
    EXPECT_EQ(com.thr_unit, 9);
    const PORT_PARAM& tool = mc.com_config.tool_port;
    EXPECT_EQ(tool.src_unit, 3);
    EXPECT_EQ(tool.dst_unit, 4);
    EXPECT_EQ(tool.speed.baudrate, 7);
    EXPECT_EQ(tool.speed.character, 0x82);
    EXPECT_EQ(tool.wait_msec, 6);
    EXPECT_EQ(tool.on_error.retry_cnt, 1);
    EXPECT_EQ(tool.on_error.wait_sec, 2);
    EXPECT_EQ(tool.on_error.disp_errcode, 1);
    EXPECT_EQ(tool.thr_unit, 8);

#if PANEL_HAS_ETHERNET
    const PORT_PARAM_ETHER& eth = mc.com_config.ether_port;
    // The setting does not come from the file: the decoder marks the block as stored for method 0,
    // while the other methods leave 0 here.
    EXPECT_EQ(eth.setting, 1);
    EXPECT_EQ(eth.method, 0);
    EXPECT_EQ(eth.ipv4_dhcp, 0);
    EXPECT_EQ(eth.ipv4_addr, 0xC0A8010Au);
    EXPECT_EQ(eth.ipv4_mask, 0xFFFFFF00u);
    EXPECT_EQ(eth.ipv4_gw, 0xC0A80101u);
    EXPECT_EQ(eth.ipv4_port, 9094);
    EXPECT_EQ(eth.on_error.retry_cnt, 3);
    EXPECT_EQ(eth.on_error.wait_sec, 4);
    EXPECT_EQ(eth.on_error.disp_errcode, 2);
#endif

    EXPECT_EQ(mc.startup_screen.screen_no, 12);
    EXPECT_EQ(mc.startup_screen.delay_sec, 3);
    EXPECT_EQ(mc.auto_paging.group_cnt, 0);
    EXPECT_EQ(mc.various_config.flags, 0x01);
    EXPECT_EQ(mc.various_config.backlight_min, 5);
    EXPECT_EQ(mc.clock_config.refer.setting, 1);
    EXPECT_EQ(mc.clock_config.output.setting, 0);
    EXPECT_EQ(mc.hold_device.inn.hold, 0);
    EXPECT_EQ(mc.hold_device.plc.hold, 0);
    EXPECT_EQ(mc.recipe_config.setting, 0);
    EXPECT_EQ(mc.alarm_history.setting, 0);
    EXPECT_EQ(mc.line_history.setting, 0);
    // Members neither the file nor the decoder reach stay as the caller left them.
    EXPECT_EQ(mc.touch_range.top_x, 0);
    EXPECT_EQ(mc.lcd_config.bright, 0);
    EXPECT_EQ(mc.font_config.font, 0);
}

// Only bit 15 of the version word decides the flag: 0x7FFF gives 0 although all lower bits are
// set, and 0x8000 gives -1 with none of them.
TEST_F(ConfigTest, VersionBitFifteenMarksTheProjectAndModelCodeIsTaken) {
    struct Case {
        unsigned version;
        int version_ng;
    };
    for (Case c : {Case{0x0309, 0}, Case{0x8000, -1}, Case{0xFFFF, -1}, Case{0x7FFF, 0}}) {
        SCOPED_TRACE(c.version);
        // Neither expected result is 5, so the decoder has to write the flag in both directions
        // and cannot pass on a leftover value.
        is_version_NG = 5;
        ConfigFile f;
        // The title is 22 characters behind its length byte. If it were not skipped in full, every
        // later group would be read from the wrong place.
        f.start(c.version, "A title of some length");
        head::plc(f, 6, 201);
        head::ports(f);
        head::ether(f);
        head::rest(f);
        f.end();
        ASSERT_EQ(decode(f.finish()), 0);
        EXPECT_EQ(is_version_NG, c.version_ng);
        EXPECT_EQ(ZEF_model, 201);
        EXPECT_EQ(machine_config.basic_config.hmx_model, 201);
        EXPECT_EQ(machine_config.startup_screen.screen_no, 12);     // title skipped
    }
}

// Device type 0xA6 is internal to the panel, so its station byte 9 becomes 0, while the PLC type
// 0x22 keeps station 7. On QV350 it is the unit byte 5 that is dropped instead.
TEST_F(ConfigTest, InternalBasicAreaLosesItsStation) {
    ConfigFile f;
    f.start();
    head::plc(f);
    f.raw({0, 0, 0, 0});
    // The four address bytes all differ, so a wrong byte order cannot pass unnoticed.
    f.dev({3, 5, 9, 0xA6, 0x01020304});     // panel-internal
    f.dev({1, 2, 7, 0x22, 0x00ABCDEF});     // PLC device
    // Two port blocks of 9 bytes each, all zero, keep the following groups at their places.
    f.fill(18, 0);
    head::ether(f);
    head::rest(f);
    f.end();
    ASSERT_EQ(decode(f.finish()), 0);
    const BASIC_COM& bc = machine_config.basic_config.basic_com;
    if (kOldForm) {
        expect_dev(bc.word_area, 3, 0, 0, 0xA6, 0x01020304);
        expect_dev(bc.bit_area, 1, 2, 0, 0x22, 0x00ABCDEF);
    } else {
        expect_dev(bc.word_area, 3, 5, 0, 0xA6, 0x01020304);
        expect_dev(bc.bit_area, 1, 2, 7, 0x22, 0x00ABCDEF);
    }
}

#ifdef PLC_IFACE_OLD
TEST_F(ConfigTest, Zb7DeviceCarriesUnitBeforePort) {
    // In this mode the two leading bytes of a PLC device change roles: 01 02 gives port 2 and unit
    // 1, where the normal mode gives port 1 and unit 2. TearDown clears the mode again for later
    // tests.
    is_zb7_mode = 1;
    ConfigFile f;
    f.start();
    head::plc(f);
    f.raw({0, 0, 0, 0});
    f.dev({3, 5, 0, 0xA6, 10});             // internal: not exchanged, no unit
    f.dev({0x01, 0x02, 0, 0x22, 20});       // PLC: unit word high byte first in the file
    f.fill(18, 0);
    head::rest(f);
    f.end();
    ASSERT_EQ(decode(f.finish()), 0);
    expect_dev(machine_config.basic_config.basic_com.word_area, 3, 0, 0, 0xA6, 10);
    expect_dev(machine_config.basic_config.basic_com.bit_area, 0x02, 0x01, 0, 0x22, 20);
}
#endif

#if PANEL_HAS_ETHERNET
TEST_F(ConfigTest, SinglePlcModelFillsSlotZeroAndNoStation) {
    // The fields start at 9, so the zeros expected below can only come from the decoder. The
    // reference stays usable after decoding because the record is a global that is filled in
    // place.
    PLC_STA_INFO& st0 = machine_config.plc_station_config.plc_sta_info[0];
    st0 = {};
    st0.info_idx = 9;
    st0.size = 4;
    st0.model_idx = 9;
    st0.dst_unit = 9;
    st0.src_unit = 9;
    st0.method = 9;
    st0.ipaddr.ipv4_addr = 9;
    st0.port_no = 9;
    machine_config.plc_station_config.info_cnt = 7;

    // A type_plc such as 200 names one model and no list follows it. The value 255 announces the
    // model and station list instead, as the next test shows.
    ConfigFile f = head_to_ether(200);
    head::rest(f);
    f.end();
    ASSERT_EQ(decode(f.finish()), 0);
    const MACHINE_CONFIG& mc = machine_config;
    EXPECT_EQ(mc.basic_config.plc_model, 200);
    EXPECT_EQ(mc.plc_model_config[0].model, 200);
    EXPECT_EQ(mc.plc_model_config[0].port, 1);
    // Slots without a model are marked by 255, not by 0, and have port 0.
    for (int i = 1; i < 4; i++) {
        EXPECT_EQ(mc.plc_model_config[i].model, 255);
        EXPECT_EQ(mc.plc_model_config[i].port, 0);
    }
    EXPECT_EQ(mc.plc_station_config.info_cnt, 0);
    EXPECT_EQ(st0.info_idx, 0);
    EXPECT_EQ(st0.model_idx, 0);
    EXPECT_EQ(st0.dst_unit, 0);
    EXPECT_EQ(st0.src_unit, 0);
    EXPECT_EQ(st0.method, 0);
    EXPECT_EQ(st0.ipaddr.ipv4_addr, 0u);
    EXPECT_EQ(st0.port_no, 0);
    EXPECT_EQ(st0.size, 4);      // the name is not among the cleared fields
}

// The list has a variable length: names and addresses differ in size from station to station, so
// one wrong length shifts all that follows. The three stations cover a 4-byte address, a 16-byte
// address and an empty name.
TEST_F(ConfigTest, ModelListGivesPortKindsAndStationsTheirAddresses) {
    ConfigFile f;
    f.start();
    head::plc(f, 255);
    // Four pairs, one for each slot. The second byte is not copied as the port: 0xAA gives 1 in
    // slot 0 and 1 gives 2 in slot 2. Model 255 leaves port 0 whatever its second byte holds.
    f.raw({10, 0xAA, 255, 0xBB, 42, 1, 255, 2});
    f.u16(3);
    // Station with method 1: a 4-byte address.
    f.u16(5);
    // This is the offset of the length byte. The text starts two bytes further on, behind the
    // length and the leading byte. For "PLC-A" the length byte is 6 and the stored size 5.
    size_t name0 = f.pos();
    f.name("PLC-A");
    // After the name come the model index 0, a byte 0x77 that appears in none of the checked
    // fields, the destination unit, the source unit, the method, the address and the port.
    f.u8(0).u8(0x77).u16(0x0123).u8(7).u8(1).u32(0xC0A80164).u16(8500);
    // Station with method 3: 16 address bytes as they stand; a name of length 1.
    f.u16(64);
    size_t name1 = f.pos();
    // Length 1 covers the leading byte alone, so the size becomes 0, yet the name pointer is still
    // set to offset name1 + 2, which is already the model index byte.
    f.u8(1).u8('#');
    f.u8(2).u8(0).u16(300).u8(1).u8(3);
    for (int i = 0; i < 16; i++) {
        f.u8(0x20 + i);
    }
    f.u16(5000);
    // Station with method 0 and an empty name field.
    f.u16(65).no_name().u8(0).u8(0).u16(1).u8(2).u8(0).u32(0x0A000001).u16(1025);
    head::ports(f);
    head::ether(f);
    head::rest(f);
    f.end();
    ASSERT_EQ(decode(f.finish()), 0);

    const MACHINE_CONFIG& mc = machine_config;
    const uint8_t models[] = {10, 255, 42, 255};
    const uint8_t ports[] = {1, 0, 2, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(mc.plc_model_config[i].model, models[i]);
        EXPECT_EQ(mc.plc_model_config[i].port, ports[i]);
    }
    ASSERT_EQ(mc.plc_station_config.info_cnt, 3);
    const PLC_STA_INFO* st = mc.plc_station_config.plc_sta_info;
    EXPECT_EQ(st[0].info_idx, 5);
    EXPECT_EQ(st[0].size, 5);
    // The record points into the file buffer and copies no text. The name has no terminator there,
    // so it may only be read with its size, as the next line does.
    EXPECT_EQ(st[0].name, at(name0 + 2));
    EXPECT_EQ(std::string(st[0].name, 5), "PLC-A");
    EXPECT_EQ(st[0].model_idx, 0);
    EXPECT_EQ(st[0].dst_unit, 0x0123);
    EXPECT_EQ(st[0].src_unit, 7);
    EXPECT_EQ(st[0].method, 1);
    EXPECT_EQ(st[0].ipaddr.ipv4_addr, 0xC0A80164u);
    EXPECT_EQ(st[0].port_no, 8500);

    EXPECT_EQ(st[1].info_idx, 64);
    EXPECT_EQ(st[1].size, 0);
    EXPECT_EQ(st[1].name, at(name1 + 2));
    EXPECT_EQ(st[1].model_idx, 2);
    EXPECT_EQ(st[1].dst_unit, 300);
    EXPECT_EQ(st[1].src_unit, 1);
    EXPECT_EQ(st[1].method, 3);
    // The 16 bytes keep their file order, unlike the 4-byte address, which is turned into a host
    // integer.
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(st[1].ipaddr.ipv6_addr[i], 0x20 + i);
    }
    EXPECT_EQ(st[1].port_no, 5000);

    EXPECT_EQ(st[2].info_idx, 65);
    EXPECT_EQ(st[2].size, 0);
    EXPECT_EQ(st[2].ipaddr.ipv4_addr, 0x0A000001u);
    EXPECT_EQ(st[2].port_no, 1025);
    // The groups behind the list are read at their places.
    EXPECT_EQ(mc.com_config.com_port.thr_unit, 9);
    EXPECT_EQ(mc.startup_screen.screen_no, 12);
}

// Even when the address part is not stored, its length must be known, because the error settings
// and the start-up screen lie behind it.
TEST_F(ConfigTest, EthernetBlockMethodsTakeTheirLengths) {
    struct Case {
        uint8_t method;
        // Bytes between the method byte and the three error settings. Method 0 has 19 here, method
        // 1 has 40, method 2 has 59, which is the sum of both, and the unlisted method 9 has none.
        size_t part_bytes;
    };
    for (Case c : {Case{1, 40}, Case{2, 59}, Case{9, 0}}) {
        SCOPED_TRACE(int(c.method));
        clear_machine_config();
        // The value 5 is no method used in the cases, so finding it again later shows that the
        // field was left alone.
        machine_config.com_config.ether_port.method = 5;
        ConfigFile f;
        f.start();
        head::plc(f);
        head::ports(f);
        // The fillers 0x55 and 0x66 differ from each expected value, so a part length that is off
        // by even one byte changes an error setting or the screen number.
        f.u8(c.method).fill(c.part_bytes, 0x55).raw({7, 8, 9}).fill(8, 0x66);
        head::rest(f);
        f.end();
        ASSERT_EQ(decode(f.finish()), 0);
        const PORT_PARAM_ETHER& eth = machine_config.com_config.ether_port;
        EXPECT_EQ(eth.setting, 0);              // only the IPv4-only block is stored
        EXPECT_EQ(eth.ipv4_addr, 0u);
        EXPECT_EQ(eth.method, 5);               // never filled from the file
        EXPECT_EQ(eth.on_error.retry_cnt, 7);
        EXPECT_EQ(eth.on_error.wait_sec, 8);
        EXPECT_EQ(eth.on_error.disp_errcode, 9);
        EXPECT_EQ(machine_config.startup_screen.screen_no, 12);
    }
}
#endif

TEST_F(ConfigTest, PagingGroupsAreByteLengthOverFive) {
    ConfigFile f = head_to_ether();
    f.u16(7).u8(0);
    // The first word counts bytes, not groups: 10 / 5 = 2. Each group is a 2-byte screen, 1 byte
    // of seconds and a 2-byte target screen.
    f.u16(10).u16(1).u8(10).u16(2).u16(3).u8(20).u16(4);
    f.u8(0x02).u8(0).u8(0).u8(1).u8(0);
    tail_from_hold(f);
    ASSERT_EQ(decode(f.finish()), 0);
    const AUTO_PAGING& p = machine_config.auto_paging;
    ASSERT_EQ(p.group_cnt, 2);
    EXPECT_EQ(p.group[0].curr_screen, 1);
    EXPECT_EQ(p.group[0].disp_sec, 10);
    EXPECT_EQ(p.group[0].jump_screen, 2);
    EXPECT_EQ(p.group[1].curr_screen, 3);
    EXPECT_EQ(p.group[1].disp_sec, 20);
    EXPECT_EQ(p.group[1].jump_screen, 4);
    EXPECT_EQ(machine_config.various_config.flags, 0x02);
}

TEST_F(ConfigTest, LanguageDeviceFollowsSettingBitThree) {
    ConfigFile f = head_to_ether();
    f.u16(7).u8(0).u16(0);
    // 0x09 has bit 3 set, so a device reference stands between the setting and the backlight byte.
    f.u8(0x09).dev({0, 0, 0, 0xA6, 300}).u8(0xFF).u8(0);
    f.u8(1).u8(0);
    tail_from_hold(f);
    ASSERT_EQ(decode(f.finish()), 0);
    EXPECT_EQ(machine_config.various_config.flags, 0x09);
    expect_dev(machine_config.various_config.lang_device, 0, 0, 0, 0xA6, 300);
    // The backlight byte is signed in the record, so 0xFF from the file reads as -1.
    EXPECT_EQ(machine_config.various_config.backlight_min, -1);
    EXPECT_EQ(machine_config.clock_config.refer.setting, 1);
}

// The file lists six devices for a clock, but the record keeps one. Kind 2 keeps the first, the
// year; the other kinds tried here, 0, 3 and 7, keep the fifth, the minute.
TEST_F(ConfigTest, ClockBlocksKeepYearOrMinuteDevice) {
    struct Case {
        uint8_t kind_clock, output_clock;
        uint32_t refer_addr, output_addr;   // 0: no devices in the file
    };
    // Device addresses 1-6 stand for year, month, day, hour, minute, weekday.
    const Case cases[] = {
        {1, 0, 0, 0},
        {2, 0, 1, 0},
        {3, 2, 5, 101},
        {0, 7, 5, 105},
        {1, 2, 0, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind_clock) << "/" << int(c.output_clock));
        clear_machine_config();
        ConfigFile f = head_to_clock();
        f.u8(c.kind_clock);
        // For the reference clock, 1 is the value without devices and 0 does have them. For the
        // output clock below it is 0 that has none.
        if (c.kind_clock != 1) {
            for (uint32_t a = 1; a <= 6; a++) {
                // Each device is followed by one more byte, which must be stepped over even for
                // the five devices that are not kept.
                f.dev({0, 0, 0, 0x26, a}).u8(0x11);
            }
        }
        f.u8(c.output_clock);
        if (c.output_clock != 0) {
            for (uint32_t a = 101; a <= 106; a++) {
                f.dev({0, 0, 0, 0x26, a}).u8(0x22);
            }
        }
        // Recipe device 999 works as a position check: it is found only if both clock blocks were
        // consumed with their full length.
        f.u8(0).u8(0).u8(1).dev({0, 0, 0, 0x26, 999});  // recipe control behind
        f.u32(0).u8(0).u32(0).u8(0).end();
        ASSERT_EQ(decode(f.finish()), 0);
        const CLOCK_CONFIG& ck = machine_config.clock_config;
        EXPECT_EQ(ck.refer.setting, c.kind_clock);
        EXPECT_EQ(uint32_t(ck.refer.device.dev_addr_org), c.refer_addr);
        EXPECT_EQ(ck.output.setting, c.output_clock);
        EXPECT_EQ(uint32_t(ck.output.device.dev_addr_org), c.output_addr);
        EXPECT_EQ(machine_config.recipe_config.setting, 1);
        EXPECT_EQ(uint32_t(machine_config.recipe_config.ctrl_dev.dev_addr_org), 999u);
    }
}

// The low nibble announces a 3-byte register address and the high nibble a 2-byte relay address.
// With 0x11 both are present, the register first.
TEST_F(ConfigTest, HoldDevicesTakeTheFieldsTheirNibblesAnnounce) {
    struct Case {
        uint8_t judge;
        uint32_t regist, relay;
    };
    for (Case c : {Case{0x00, 0, 0}, Case{0x01, 0x012345, 0}, Case{0x10, 0, 0x0123}, Case{0x11, 0xABCDEF, 0xFEDC}}) {
        SCOPED_TRACE(int(c.judge));
        clear_machine_config();
        ConfigFile f = head_to_clock();
        f.u8(1).u8(0);
        f.u8(c.judge);
        if (c.judge & 0x0F) {
            f.u24(c.regist);
        }
        if (c.judge & 0xF0) {
            f.u16(c.relay);
        }
        f.u8(1).dev({1, 0, 2, 0x26, 4000}).u8(24);     // PLC hold devices
        f.u8(0);                                        // no recipe control
        f.u32(0).u8(0).u32(0).u8(0).end();
        ASSERT_EQ(decode(f.finish()), 0);
        const HOLD_DEVICE& h = machine_config.hold_device;
        EXPECT_EQ(h.inn.hold, c.judge);
        // The file holds bare addresses here. The decoder supplies the types 0xA6 and 0xA2, and it
        // does so even when the nibble is 0 and the address stays 0.
        expect_dev(h.inn.regist, 0, 0, 0, 0xA6, c.regist);
        expect_dev(h.inn.relay, 0, 0, 0, 0xA2, c.relay);
        EXPECT_EQ(h.plc.hold, 1);
        expect_dev(h.plc.device, 1, 0, 2, 0x26, 4000);
        EXPECT_EQ(h.plc.words, 24);
        EXPECT_EQ(machine_config.recipe_config.setting, 0);
    }
}

TEST_F(ConfigTest, AlarmHistoryGroupsFollowTheirBits) {
    ConfigFile f = head_to_clock();
    f.u8(1).u8(0).u8(0).u8(0).u8(0);
    // 0x82 is bit 7, a control device follows, plus bit 1, group 1 is defined. Group 0 takes up no
    // bytes, so the name of group 1 comes directly after the control device.
    f.u32(0xDEADBEEF).u8(0x82).dev({0, 0, 0, 0xA6, 50});
    size_t name1 = f.pos();
    f.name("Alarms-1");
    // In file order: watched device, watch count 64, device level 2, record info 1, record device
    // and record count 500.
    f.dev({1, 0, 3, 0x02, 0x100}).u16(64).u8(2).u8(1).dev({0, 0, 0, 0xAA, 0}).u16(500);
    f.u32(0).u8(0);
    f.end();
    ASSERT_EQ(decode(f.finish()), 0);
    const ALARM_HISTORY& a = machine_config.alarm_history;
    EXPECT_EQ(a.setting, 0x82);
    expect_dev(a.ctrl_dev, 0, 0, 0, 0xA6, 50);
    EXPECT_EQ(a.group[0].rec_cnt, 0);                   // group 0 not defined
    const ALARM_GROUP& g = a.group[1];
    EXPECT_EQ(g.size, 8);
    EXPECT_EQ(g.name, at(name1 + 2));
    expect_dev(g.watch_device, 1, 0, 3, 0x02, 0x100);
    EXPECT_EQ(g.watch_cnt, 64);
    EXPECT_EQ(g.device_level, 2);
    EXPECT_EQ(g.record_info, 1);
    expect_dev(g.rec_device, 0, 0, 0, 0xAA, 0);
    EXPECT_EQ(g.rec_cnt, 500);
}

// The count is limited to 512 and not rejected: 511 stays, 513 becomes 512.
TEST_F(ConfigTest, AlarmGroupWatchesAtMost512Bits) {
    // 0x8000 and 0xFFFF would be negative as signed 16-bit numbers and slip below the limit, so
    // they check that the comparison is unsigned.
    for (uint16_t count : {uint16_t(511), uint16_t(512), uint16_t(513), uint16_t(0x8000), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(count);
        clear_machine_config();
        ConfigFile f = head_to_clock();
        f.u8(1).u8(0).u8(0).u8(0).u8(0);
        f.u32(0).u8(0x01);
        f.name("A0").dev({1, 0, 1, 0x26, 0}).u16(count).u8(1).u8(3).dev({0, 0, 0, 0xAA, 0}).u16(10);
        f.u32(0).u8(0);
        f.end();
        ASSERT_EQ(decode(f.finish()), 0);
        EXPECT_EQ(machine_config.alarm_history.group[0].watch_cnt, count < 512 ? count : 512);
        // The record count lies behind the limited field and shows that the limit does not disturb
        // reading the rest of the group.
        EXPECT_EQ(machine_config.alarm_history.group[0].rec_cnt, 10);
    }
}

TEST_F(ConfigTest, LineHistoryTriggerIsIntervalOrDevice) {
    ConfigFile f = head_to_clock();
    f.u8(1).u8(0).u8(0).u8(0).u8(0);
    f.u32(0).u8(0x01);                                  // alarm group 0, no control device
    f.name("A0").dev({1, 0, 1, 0x02, 0}).u16(16).u8(0).u8(0).dev({0, 0, 0, 0xAA, 10}).u16(100);
    // 0x91 sets bit 7 for the control device and bits 0 and 4 for groups. The two group records
    // follow each other directly, yet the second must land in group[4].
    f.u32(0).u8(0x91).dev({1, 0, 1, 0x26, 70});
    // Trigger condition 0 is followed by a 2-byte interval, here 30 seconds. The byte 0xEE before
    // the channel count is in none of the checked fields.
    f.name("L0").u8(0xEE).u8(4).dev({1, 0, 1, 0x26, 200}).u8(3).u8(0).u16(30).dev({0, 0, 0, 0xAA, 20}).u16(1000);
    // Trigger condition 1 puts a whole device reference where the interval stood, so the record
    // device starts further back than in group 0.
    f.no_name().u8(0).u8(2).dev({1, 0, 2, 0x26, 300}).u8(1).u8(1).dev({1, 0, 2, 0x02, 0x55}).dev({0, 0, 0, 0xAA, 30}).u16(60);
    f.end();
    ASSERT_EQ(decode(f.finish()), 0);
    EXPECT_EQ(machine_config.alarm_history.setting, 0x01);
    EXPECT_EQ(machine_config.alarm_history.group[0].rec_cnt, 100);
    const LINE_HISTORY& l = machine_config.line_history;
    EXPECT_EQ(l.setting, 0x91);
    expect_dev(l.ctrl_dev, 1, 0, 1, 0x26, 70);
    const LINE_GROUP& g0 = l.group[0];
    EXPECT_EQ(g0.size, 2);
    EXPECT_EQ(g0.ch_cnt, 4);
    expect_dev(g0.watch_device, 1, 0, 1, 0x26, 200);
    EXPECT_EQ(g0.data_type, 3);
    EXPECT_EQ(g0.trigger_joken, 0);
    EXPECT_EQ(g0.trigger.sampling_sec, 30);
    expect_dev(g0.rec_device, 0, 0, 0, 0xAA, 20);
    EXPECT_EQ(g0.rec_cnt, 1000);
    EXPECT_EQ(l.group[1].ch_cnt, 0);                    // groups 1-3 not defined
    const LINE_GROUP& g4 = l.group[4];
    EXPECT_EQ(g4.size, 0);
    EXPECT_EQ(g4.ch_cnt, 2);
    EXPECT_EQ(g4.trigger_joken, 1);
    expect_dev(g4.trigger.device, 1, 0, 2, 0x02, 0x55);
    expect_dev(g4.rec_device, 0, 0, 0, 0xAA, 30);
    EXPECT_EQ(g4.rec_cnt, 60);
}

// Defaults are applied even if no section is present, so settings from an earlier configuration do
// not survive. The values set first differ from the defaults to make each reset visible.
TEST_F(ConfigTest, EndSectionFirstLeavesTheSectionDefaults) {
    MACHINE_CONFIG& mc = machine_config;
    mc.sysmenu_lang_config = {3, 1};
    mc.splash_screen_config = {1, 2, 3};
    mc.font_config.font = 0x44;
    rs485_wait_msec = 77;
    // The decoder has to replace this pointer with null, not merely leave the null that SetUp
    // stored.
    static const BYTE option[10] = {};
    plc_option = option;
#if PANEL_HAS_ETHERNET
    mc.network_config.link_type = 3;
    mc.network_config2.link_num = 4;
    mc.ftp_config.server_enabled = 1;
    mc.ether_setting_enable.enabled = 1;
    mc.compressed_mode.compr_mode = 0;
#endif
    ASSERT_EQ(decode(minimal_file()), 0);
    EXPECT_EQ(rs485_wait_msec, 0);
    EXPECT_EQ(plc_option, nullptr);
    EXPECT_EQ(mc.sysmenu_lang_config.default_lang_no, 255);
    EXPECT_EQ(mc.sysmenu_lang_config.user_lang_linkage, 0);
    EXPECT_EQ(mc.splash_screen_config.use_splash, 1);   // no default for it
    EXPECT_EQ(mc.font_config.font, 0x44);
#if PANEL_HAS_ETHERNET
    EXPECT_EQ(mc.network_config.link_type, 0);
    EXPECT_EQ(mc.network_config2.link_num, 0);
    EXPECT_EQ(mc.ftp_config.server_enabled, 0);
    EXPECT_EQ(mc.ether_setting_enable.enabled, 0);
    EXPECT_EQ(mc.compressed_mode.compr_mode, 1);
    // SetUp left this setting cleared, and that is why the default address and port are filled in.
    // A setting that is not 0 keeps them out, as the next test shows.
    EXPECT_EQ(mc.ether_plc_config.setting, 1);
    EXPECT_EQ(mc.ether_plc_config.ip_addr, 0xC0A80114u);  // 192.168.1.20
    EXPECT_EQ(mc.ether_plc_config.port, 32769);
#else
    EXPECT_EQ(mc.ether_plc_config.setting, 0);
#endif
}

#if PANEL_HAS_ETHERNET
TEST_F(ConfigTest, EthernetPlcSettingIsKeptWhenSet) {
    machine_config.ether_plc_config = {2, 0x0A000005, 1000};
    ASSERT_EQ(decode(minimal_file()), 0);
    EXPECT_EQ(machine_config.ether_plc_config.setting, 2);
    EXPECT_EQ(machine_config.ether_plc_config.ip_addr, 0x0A000005u);
    EXPECT_EQ(machine_config.ether_plc_config.port, 1000);
}
#endif

TEST_F(ConfigTest, LinkSettingsRecordIsRefreshedInPlace) {
    // The buffer is larger than the record and filled with 0xEE, so that a write beyond
    // PLC_CONFIG_BYTES can be seen in the last check.
    uint8_t plc_config[64];
    std::memset(plc_config, 0xEE, sizeof(plc_config));
    // The decoder writes through this pointer into the test's own array. The array ends with the
    // test body, so TearDown sets the pointer back to null.
    com_config = reinterpret_cast<struct _PLC_CONFIG*>(plc_config);
    ASSERT_EQ(decode(minimal_file()), 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(com_config), plc_config);

    // BASIC_INFO, COM port block, tool port block, byte for byte.
    ConfigFile want;
    // The expected bytes show the memory layout, not the file: the reserved bytes are 0 where the
    // file has 0xAA and 0xBB, and address 100 is little-endian, 100, 0, 0, 0.
    want.u8(head::kTypePlc).u8(model::zef_code).raw({0x10, 0, 0x11, 0});
    if (kOldForm) {
        want.raw({0, 0, 0x26, 100, 0, 0, 0}).raw({0, 0, 0x22, 200, 0, 0, 0});
    } else {
        want.raw({0, 0, 1, 0x26, 100, 0, 0, 0}).raw({0, 0, 1, 0x22, 200, 0, 0, 0});
    }
    // A port block takes 11 bytes in memory against 9 in the file, with a zero after the
    // destination unit and one at the end. The total is 6 + 16 + 22 = 44 bytes, or 42 with the
    // 7-byte devices.
    want.raw({1, 2, 0, 10, 0x81, 5, 3, 4, 2, 9, 0});
    want.raw({3, 4, 0, 7, 0x82, 6, 1, 2, 1, 8, 0});
    ASSERT_EQ(want.bytes.size(), PLC_CONFIG_BYTES);
    EXPECT_EQ(std::vector<uint8_t>(plc_config, plc_config + PLC_CONFIG_BYTES), want.bytes);
    EXPECT_EQ(plc_config[PLC_CONFIG_BYTES], 0xEE);
}

TEST_F(ConfigTest, SecondDecodingYieldsTheSameRecord) {
    ConfigFile f = head::minimal();
    f.section(9, {0x02});
    f.section(14, cat({{0, 0, 1, 7}, dev_bytes({0, 0, 0, 0xA6, 10}), {1}}));
    f.end();
    std::vector<uint8_t> b = f.finish();
    ASSERT_EQ(decode(b), 0);
    MACHINE_CONFIG first = machine_config;
    INDEX_REFDEV first_index = mc_index_refdev;
    // The decoder is called directly on the same buffer. decode() would allocate a new one, and
    // the name pointers compared by memcmp could then differ although the content is equal.
    ASSERT_EQ(Analysis_mainpart_(file(), uint32_t(size_)), 0);
    EXPECT_EQ(std::memcmp(&first, &machine_config, sizeof(first)), 0);
    EXPECT_EQ(std::memcmp(&first_index, &mc_index_refdev, sizeof(first_index)), 0);
}

#if PANEL_HAS_ETHERNET
// The decoding restarts the panel, which ends the process: it runs in a
// child, whose exit tells whether the record was committed before.
TEST_F(ConfigTest, FirmwareUpdateFlagIsConsumed) {
    root.write_text(FIRM_UPDATE_FLG_FILE, "");
    ASSERT_TRUE(root.exists(FIRM_UPDATE_FLG_FILE));
    const std::vector<uint8_t> file = minimal_file();
    // Three separate exit codes tell apart a restart after the record was filled, a restart before
    // that, and a decoder that came back.
    constexpr int COMMITTED = 42, NOT_COMMITTED = 43, RETURNED = 44;
    // Output still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child has its own copy of the record, so the parent cannot inspect it and learns the
    // result from the exit code only.
    if (pid == 0) {
        // Runs first of the exit handlers, when restart() ends the process.
        std::atexit([] { _exit(machine_config.startup_screen.screen_no == 12 ? COMMITTED : NOT_COMMITTED); });
        decode(file);
        _exit(RETURNED);  // restart() does not return on the panel
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code, so this must hold before WEXITSTATUS is used.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), COMMITTED);
    // Unlike memory, the file system is shared, so the parent sees that the child removed the flag
    // file. If it stayed, the next decoding would restart the panel again.
    EXPECT_FALSE(root.exists(FIRM_UPDATE_FLG_FILE));
}
#endif
