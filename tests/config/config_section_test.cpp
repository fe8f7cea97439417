// Decoding of the coded sections behind the fixed head. Every case is
// followed by a sentinel section so that a body read too short or too long
// shows up as a wrong sentinel value.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "config_fixture.h"
#include "support/byte_encipher.h"

namespace {

// Builds configuration images in memory, decodes them and checks the globals the decoder fills.
// The helpers turn a code and a body into section bytes; tables pair those bytes with a check and
// sometimes a prepare step. SectionTest::run() sets the fixture up, puts the bytes between a
// minimal head and the sentinel, decodes, then calls the check. The cases share machine_config,
// mc_index_refdev and plc_option, so setup must come before prepare, and prepare before decoding.
// PANEL_HAS_ETHERNET picks which model-specific tests are built, as the same codes have different
// layouts or are skipped.
constexpr uint8_t kSentinelCode = 19;   // attribute_momentary_off
constexpr uint8_t kSentinel = 0x5A;

std::vector<uint8_t> sec(unsigned code, const std::vector<uint8_t>& body) {
    ConfigFile f;
    f.section(code, body);
    return f.bytes;
}

// States a length of its own, which may disagree with the body. That shows whether the decoder
// finds the end of a section from its contents or from the length: code 11 is given 40 for a body
// of five bytes and must still reach the sentinel.
std::vector<uint8_t> sec_len(unsigned code, unsigned length, const std::vector<uint8_t>& body) {
    ConfigFile f;
    f.section_len(code, length, body);
    return f.bytes;
}

#if PANEL_HAS_ETHERNET
// An FTP section body as the PC tool writes it: server on, port 21, no
// TLS, no anonymous, 300 s, flag 1, its own key enciphered under the
// default key, then the names enciphered under its own key.
std::vector<uint8_t> ftp_cipher_body(const std::string& user, const std::string& pass) {
    const encipher::Key file_key = {0x2E, 0x91, 0x5B, 0xC4, 0x6D, 0x13, 0xA7, 0x38,
                                    0xF2, 0x0C, 0x95, 0x4E, 0x71, 0xB9, 0x26, 0xDA};
    // Multi-byte numbers go high byte first: 0x00, 21 is the port and 0x01, 0x2C is 300. The last
    // 1 is the flag that makes the decoder expect a key and enciphered names; with 0 there it
    // switches the server off instead.
    std::vector<uint8_t> b = {1, 0x00, 21, 0, 0, 0x01, 0x2C, 1};
    // The key travels inside the section, enciphered under the default key, so the decoder must
    // recover it before it can read either name. It has to precede the names in the body.
    std::vector<uint8_t> k = encipher::encipher(encipher::default_key, {file_key.begin(), file_key.end()});
    b.insert(b.end(), k.begin(), k.end());
    for (const std::string* text : {&user, &pass}) {
        std::vector<uint8_t> e = encipher::encipher(file_key, {text->begin(), text->end()});
        // The length byte counts the enciphered bytes. The round-trip case expects this same count
        // back as the plain length, 5 for "ops_1", so enciphering must not change the size.
        b.push_back(static_cast<uint8_t>(e.size()));
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}
#endif

// One row of a test table. The bytes in sections may hold several complete sections in a row. Use
// prepare to plant a value before decoding when a check must tell "left alone" from "written as
// zero"; without it the case starts from the plain fixture state.
struct SectionCase {
    const char* name;
    std::vector<uint8_t> sections;
    std::function<void(const MACHINE_CONFIG&)> check;
    std::function<void(MACHINE_CONFIG&)> prepare = nullptr;
};

class SectionTest : public ConfigTest {
protected:
    // Decodes head, the case's sections, the sentinel and the end section.
    void run(const std::vector<SectionCase>& cases) {
        for (const SectionCase& c : cases) {
            SCOPED_TRACE(c.name);
            // GoogleTest calls SetUp once per TEST_F, not once per table row, so it is repeated
            // here. Without it a value decoded by one case would still be there for the next and
            // could satisfy its check by accident.
            SetUp();
            if (c.prepare) {
                c.prepare(machine_config);
            }
            ConfigFile f = head::minimal();
            f.raw(c.sections);
            f.section(kSentinelCode, {kSentinel});
            f.end();
            // A failed ASSERT returns from run(), so the remaining cases of the table are not
            // tried. The ASSERTs inside a check lambda return only from that lambda, and the loop
            // goes on.
            ASSERT_EQ(decode(f.finish()), 0);
            EXPECT_EQ(machine_config.attribute_momentary_off_config.attribute_momentary_off, kSentinel);
            c.check(machine_config);
        }
    }
};

}  // namespace

TEST_F(SectionTest, SectionsOfEveryModel) {
    // The address 0x0102 has two different bytes, so a swapped byte order would give 0x0201 and
    // fail; a value such as 0x0101 would hide it.
    const FileDev lvl{1, 0, 3, 0x26, 0x0102};
    const FileDev ctrl{1, 0, 3, 0x26, 0x0200};
    const FileDev intern{0, 0, 0, 0xA6, 500};
    // The body for unknown code 40 is chosen to look like a section itself: 15, length 0x0001,
    // value 0x77. A decoder that skipped only the header of code 40 would read it as a font
    // section and set font to 0x77, where the check expects 0.
    std::vector<SectionCase> cases = {
        {"0 RS-485 wait", sec(0, {0x01, 0x2C}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.com_config.rs485.wait_msec, 300);
             // The wait goes both to the record and to a separate global, and the two must agree.
             // The file bytes 0x01, 0x2C give 1 * 256 + 44 = 300.
             EXPECT_EQ(rs485_wait_msec, 300);
         }},
        {"1 brightness", sec(1, {9}),
         [](const MACHINE_CONFIG& mc) {
             // In the old form the stored step is scaled: 9 becomes 9 * 4 + 7 = 43. Otherwise 9 is
             // kept. The record and the user-setting value must both receive the result after
             // scaling, not the raw byte.
             uint8_t bright = kOldForm ? 9 * 4 + 7 : 9;
             EXPECT_EQ(mc.lcd_config.bright, bright);
             EXPECT_EQ(write_userset_brightness, bright);
             EXPECT_EQ(write_userset_contrast_brightness_flag, 0x02);
         }},
        {"3 data location", sec(3, {2, 1}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.sd_config.data_locate, 2);
             EXPECT_EQ(mc.sd_config.conn_mode, 1);
         }},
        {"5 Ethernet dropped", sec(5, cat({{1, 1}, std::vector<uint8_t>(23, 0x33)})),
         [](const MACHINE_CONFIG& mc) {
#if PANEL_HAS_ETHERNET
             EXPECT_EQ(mc.com_config.ether_port.ipv4_addr, 0xC0A8010Au);     // from the head
             EXPECT_EQ(mc.com_config.ether_port.ipv4_dhcp, 0);
#else
             EXPECT_EQ(mc.net_config.ip_addr, 0u);
#endif
         }},
        {"6 summer time", sec(6, {1}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.various_config.summer_time, 1); }},
        {"8 security off is one byte", sec(8, {0}),
         [](const MACHINE_CONFIG& mc) {
             // A zero first byte ends the section. If the decoder went on to read the other
             // fields, it would consume the sentinel's own code and length.
             EXPECT_EQ(mc.security_config.setting, 0);
             EXPECT_EQ(mc.security_config.logout_min, 0);
         }},
        {"8 security with level device and logout screen",
         sec(8, cat({{1, 1}, dev_bytes(lvl), {0x35, 1, 0x01, 0x02, 0x03, 10, 20, 30}})),
         [](const MACHINE_CONFIG& mc) {
             const SECURITY_CONFIG& s = mc.security_config;
             EXPECT_EQ(s.setting, 1);
             EXPECT_EQ(s.output_level, 1);
             expect_dev(s.level_dev, 1, 0, 3, 0x26, 0x0102);
             // One file byte carries two fields: 0x35 has the denied action 3 in its high half and
             // the login number 5 in its low half.
             EXPECT_EQ(s.denied_action, 3);
             EXPECT_EQ(s.login_num, 5);
             EXPECT_EQ(s.logout_screenchange, 1);
             EXPECT_EQ(s.screen_no[0], 0x03);    // bytes reversed
             EXPECT_EQ(s.screen_no[1], 0x02);
             EXPECT_EQ(s.screen_no[2], 0x01);
             EXPECT_EQ(s.screen_no[1] | (s.screen_no[2] << 8), 0x0102);  // the first two file bytes
             EXPECT_EQ(s.logout_min, 10);
             EXPECT_EQ(s.login_cancel_min, 20);
             EXPECT_EQ(s.change_cancel_min, 30);
         }},
        {"8 security without level device and logout screen", sec(8, {1, 0, 0x12, 0, 1, 2, 3}),
         [](const MACHINE_CONFIG& mc) {
             // Both optional parts are absent here. The output level 0 means that no device bytes
             // follow, and the 0 after 0x12 means that no screen number follows, so 1, 2, 3 are
             // already the three times. Reading either part regardless would shift them.
             const SECURITY_CONFIG& s = mc.security_config;
             EXPECT_EQ(s.output_level, 0);
             EXPECT_EQ(s.denied_action, 1);
             EXPECT_EQ(s.login_num, 2);
             EXPECT_EQ(s.screen_no[1], 0);
             EXPECT_EQ(s.logout_min, 1);
             EXPECT_EQ(s.change_cancel_min, 3);
         }},
        {"9 empty link section", sec(9, {}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.network_config.link_mode, 7); },
         [](MACHINE_CONFIG& mc) { mc.network_config.link_mode = 7; }},
        {"11 SD card", sec(11, cat({{1, 0, 3}, dev_bytes(intern), {1, 1}, dev_bytes(ctrl), {0, 1}, dev_bytes(lvl)})),
         [](const MACHINE_CONFIG& mc) {
             const SD_CONFIG& sd = mc.sd_config;
             EXPECT_EQ(sd.alarm_space.is_use, 1);
             EXPECT_EQ(sd.alarm_space.size, 3);
             // The size is expected in bytes as well: 3 * 1024 = 3072.
             EXPECT_EQ(sd.alarm_space.byte_size, 3072);
             expect_dev(sd.alarm_space.dev, 0, 0, 0, 0xA6, 500);
             EXPECT_EQ(sd.show_access, 1);
             EXPECT_EQ(sd.writing.is_use, 1);
             expect_dev(sd.writing.dev, 1, 0, 3, 0x26, 0x0200);
             // Each switch is followed by a device only when it is on. The stop switch is 0, so
             // the device after the next 1 belongs to error. With all five bytes 0 the body ends
             // there, which is why the next case can state a length of 40 without harm.
             EXPECT_EQ(sd.stop.is_use, 0);
             EXPECT_EQ(sd.error.is_use, 1);
             expect_dev(sd.error.dev, 1, 0, 3, 0x26, 0x0102);
         }},
        {"11 SD card without devices, stated length not used", sec_len(11, 40, {0, 0, 0, 0, 0}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.sd_config.alarm_space.is_use, 0); }},
        {"14 index rows placed by number",
         sec(14, cat({{0x99, 0x99, 2, 5}, dev_bytes(intern), {1, 2}, dev_bytes(ctrl), {0}})),
         [](const MACHINE_CONFIG&) {
             // The third body byte is the row count. Each row is its number, a device and a format
             // code, and the rows arrive as 5 and then 2, so a decoder that filled the table in
             // file order would put them in rows 0 and 1.
             EXPECT_EQ(mc_index_refdev.data_num, 2);
             for (int i = 0; i < INDEX_DEV_MAX; i++) {
                 if (i != 2 && i != 5) {
                     // A used row holds its own index in no, so 0 would pass for row 0; unused
                     // rows are marked with -1 instead.
                     EXPECT_EQ(mc_index_refdev.data[i].no, -1) << i;
                 }
             }
             EXPECT_EQ(mc_index_refdev.data[5].no, 5);
             expect_dev(mc_index_refdev.data[5].device, 0, 0, 0, 0xA6, 500);
             // The format is translated, not copied: code 1 becomes 4 here, and code 0 becomes 2
             // in the other row.
             EXPECT_EQ(mc_index_refdev.data[5].format, 4);
             EXPECT_EQ(mc_index_refdev.data[2].no, 2);
             expect_dev(mc_index_refdev.data[2].device, 1, 0, 3, 0x26, 0x0200);
             EXPECT_EQ(mc_index_refdev.data[2].format, 2);
         }},
        {"15 font", sec(15, {0x21}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.font_config.font, 0x21); }},
        {"16 PLC files with save screen", sec(16, cat({{1}, dev_bytes(ctrl), {3, 4, 1, 0x00, 0x10, 0x20, 0}})),
         [](const MACHINE_CONFIG& mc) {
             const PLCFILE_CONFIG& p = mc.plcfile_config;
             EXPECT_EQ(p.setting, 1);
             expect_dev(p.ctrl_dev, 1, 0, 3, 0x26, 0x0200);
             EXPECT_EQ(p.select_timeout, 3);
             EXPECT_EQ(p.input_timeout, 4);
             EXPECT_EQ(p.save_scr_setting, 1);
             // The three screen bytes 0x00, 0x10, 0x20 are stored in reverse, as in the security
             // section. The final 0 of the body is the transfer setting, which then brings no
             // screen bytes.
             EXPECT_EQ(p.save_screen_no[0], 0x20);
             EXPECT_EQ(p.save_screen_no[1], 0x10);
             EXPECT_EQ(p.save_screen_no[2], 0x00);
             EXPECT_EQ(p.trans_scr_setting, 0);
         }},
        {"16 PLC files with transfer screen", sec(16, cat({{2}, dev_bytes(ctrl), {0, 0, 0, 5, 0x03, 0xFF, 0x07}})),
         [](const MACHINE_CONFIG& mc) {
             const PLCFILE_CONFIG& p = mc.plcfile_config;
             EXPECT_EQ(p.save_scr_setting, 0);
             EXPECT_EQ(p.trans_scr_setting, 5);
             // A save setting of 0 has no screen bytes, so 5 is read as the transfer setting. The
             // bytes 0x03, 0xFF, 0x07 are stored as 0x07, 0xFF, 0x03, and the upper two join to
             // 0xFF | 0x03 << 8 = 0x03FF.
             EXPECT_EQ(p.trans_screen_no[1] | (p.trans_screen_no[2] << 8), 0x03FF);
         }},
        {"16 PLC files off", sec(16, {0}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.plcfile_config.setting, 0); }},
        {"17 1:N off is one byte", sec(17, {0}),
         [](const MACHINE_CONFIG& mc) { EXPECT_FALSE(mc.com_1n_config.is_ignore_error_unit); }},
        {"17 1:N without retry interval has no time-out", sec(17, {1, 0, 0}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_TRUE(mc.com_1n_config.is_ignore_error_unit);
             EXPECT_EQ(mc.com_1n_config.interval_retry, 0);
             // The time-out byte is in the file only when the two-byte retry interval is not zero.
             // Here the body ends after the interval and the time-out must come out as 0.
             EXPECT_EQ(mc.com_1n_config.timeout, 0);
         }},
        {"17 1:N with retry interval and time-out", sec(17, {1, 0x01, 0x2C, 9}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.com_1n_config.interval_retry, 300);
             EXPECT_EQ(mc.com_1n_config.timeout, 9);
         }},
        {"18 length 1 is read", sec(18, {7}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.csrs_config.csrs, 7); }},
        {"18 length 2 is skipped", sec(18, {7, 8}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.csrs_config.csrs, 0x44); },
         [](MACHINE_CONFIG& mc) { mc.csrs_config.csrs = 0x44; }},
        {"20 and 21", cat({sec(20, {1}), sec(21, {1})}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.trans_ban_config.setting, 1);
             EXPECT_EQ(mc.halfturn_config.setting, 1);
         }},
        {"22 countdown on", sec(22, cat({{1}, dev_bytes(ctrl), dev_bytes(intern)})),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.countdown_config.setting, 1);
             expect_dev(mc.countdown_config.ctrl_dev, 1, 0, 3, 0x26, 0x0200);
             expect_dev(mc.countdown_config.start_out_dev, 0, 0, 0, 0xA6, 500);
         }},
        {"22 countdown off", sec(22, {0}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.countdown_config.setting, 0); }},
        {"26 length 3 is read", sec(26, {1, 2, 3}),
         [](const MACHINE_CONFIG& mc) {
             // Code 26 is accepted only at length 3. The following case sends four bytes over
             // planted nines and expects them untouched, so a wrong length must skip the whole
             // section, not cut it down.
             EXPECT_EQ(mc.splash_screen_config.use_splash, 1);
             EXPECT_EQ(mc.splash_screen_config.vpos, 2);
             EXPECT_EQ(mc.splash_screen_config.hpos, 3);
         }},
        {"26 length 4 is skipped", sec(26, {1, 2, 3, 4}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.splash_screen_config.vpos, 9); },
         [](MACHINE_CONFIG& mc) { mc.splash_screen_config = {9, 9, 9}; }},
        {"unknown code 40 skipped with its five bytes", sec(40, {15, 0, 1, 0x77, 0}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.font_config.font, 0); }},
        {"a code twice: the later wins", cat({sec(15, {1}), sec(15, {2})}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.font_config.font, 2); }},
        {"sections in any order", cat({sec(21, {1}), sec(3, {4, 0}), sec(0, {0, 9})}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.halfturn_config.setting, 1);
             EXPECT_EQ(mc.sd_config.data_locate, 4);
             EXPECT_EQ(mc.com_config.rs485.wait_msec, 9);
         }},
    };
    run(cases);
}

#if PANEL_HAS_ETHERNET
TEST_F(SectionTest, SectionsOfTheEthernetModels) {
    std::vector<uint8_t> image = {1, 0, 2, 3, 4, 5, 6, 7, 8};
    image = cat({image, {1, 0, 3, 0x26, 0x00, 0x00, 0x10, 0x00}, {1}, {0, 0, 5, 0xA6, 0x00, 0x00, 0x20, 0x00}, {1}});
    // Nine leading bytes, then twice an 8-byte device and its one-byte setting: 9 + 8 + 1 + 8 + 1
    // = 27. The device has three bytes before the type here and only two on the other model.
    ASSERT_EQ(image.size(), 27u);
    std::vector<SectionCase> cases = {
        {"9 link type without bit 0 is one byte", sec(9, {0x02}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.network_config.link_type, 2);
             // The link type 2 has bit 0 clear, so nothing after it is read and the planted 66
             // stays.
             EXPECT_EQ(mc.network_config.token_timeout, 66);
         },
         [](MACHINE_CONFIG& mc) { mc.network_config.token_timeout = 66; }},
        {"9 link image", sec(9, image),
         [](const MACHINE_CONFIG& mc) {
             const NETWORK_CONFIG& n = mc.network_config;
             EXPECT_EQ(n.link_type, 1);
             EXPECT_EQ(n.link_mode, 2);
             EXPECT_EQ(n.moment_act, 3);
             EXPECT_EQ(n.lock_mode, 4);
             EXPECT_EQ(n.lock_timeout, 5);
             EXPECT_EQ(n.token_timeout, 6);
             EXPECT_EQ(n.non_com_timeout_wakeup, 7);
             EXPECT_EQ(n.non_com_timeout, 8);
             expect_dev(n.link_ctrl.device, 1, 0, 3, 0x26, 0x1000);
             EXPECT_EQ(n.cycle_time.setting, 1);
             // Copied as it stands: only the address is converted.
             expect_dev(n.cycle_time.device, 0, 0, 5, 0xA6, 0x2000);
             EXPECT_EQ(n.is_show_waiting, 1);
         }},
        {"9 short link image converts no device it did not cover", sec(9, {1, 0, 9, 0, 0, 0, 0, 0, 0, 4}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.network_config.link_mode, 9);
             EXPECT_EQ(mc.network_config.link_ctrl.device.model_index, 4);
             // The ten bytes end on the first byte of the device, so the address lies beyond the
             // copied part. Converting it anyway would turn the planted 0x11223344 into
             // 0x44332211.
             EXPECT_EQ(uint32_t(mc.network_config.link_ctrl.device.dev_addr_org), 0x11223344u);
         },
         [](MACHINE_CONFIG& mc) { mc.network_config.link_ctrl.device.dev_addr_org = 0x11223344; }},
        {"10 link PLC list", sec_len(10, 14, {2, 0x01, 0x05, 5, '#', 'P', 'L', 'C', '1', 0x34, 0x12, 1, '#', 0xEE}),
         [](const MACHINE_CONFIG& mc) {
             const NETWORK_CONFIG2& n = mc.network_config2;
             ASSERT_EQ(n.link_num, 2);
             EXPECT_EQ(n.plc_info[0].conn.port_no, 1);
             EXPECT_EQ(n.plc_info[0].conn.plc_idx, 5);
             // The stored length 5 counts the leading '#', which is dropped. The second entry has
             // only the '#' and so an empty name. The entries use 13 of the 14 stated bytes; the
             // last, 0xEE, must be skipped by the section length.
             EXPECT_EQ(n.plc_info[0].name_size, 4);
             // The length is given because the name is not terminated: it points into the file,
             // where the next entry's 0x34 follows directly.
             EXPECT_EQ(std::string(n.plc_info[0].name, 4), "PLC1");
             EXPECT_EQ(uint16_t(n.plc_info[1].conn_info), 0x1234);  // the ZB7 view, little-endian
             EXPECT_EQ(n.plc_info[1].name_size, 0);
         }},
        {"10 empty list section", sec(10, {}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.network_config2.link_num, 0); }},
        {"27 FTP, user name wraps below the key", sec(27, cat({{1, 0x08, 0x49, 1, 0, 0x02, 0x58, 0xF0, 2, 0x51, 0x52, 0}})),
         [](const MACHINE_CONFIG& mc) {
             const FTP_CONFIG& ftp = mc.ftp_config;
             EXPECT_EQ(ftp.server_enabled, 1);
             EXPECT_EQ(ftp.port, 2121);
             EXPECT_EQ(ftp.ssl3_enabled, 1);
             EXPECT_EQ(ftp.anonymous, 0);
             EXPECT_EQ(ftp.timeout, 600);
             EXPECT_EQ(ftp.size_user, 2);
             // Section 27 shifts each character by one key byte, taken off modulo 256: 0x51 - 0xF0
             // wraps to 0x61, 'a'. In the next case the key 3 turns 'q', '4', 'f' into "n1c".
             EXPECT_STREQ(ftp.name_user, "ab");
             EXPECT_EQ(ftp.size_pass, 0);
             EXPECT_STREQ(ftp.name_pass, "");
         }},
        {"27 FTP with empty user name", sec(27, cat({{1, 0, 21, 0, 1, 0x01, 0x2C, 0x03, 0}, {3, 'q', '4', 'f'}})),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.ftp_config.size_user, 0);
             EXPECT_STREQ(mc.ftp_config.name_user, "");
             EXPECT_STREQ(mc.ftp_config.name_pass, "n1c");
             EXPECT_EQ(mc.ftp_config.anonymous, 1);
         }},
        {"27 FTP off is one byte", sec(27, {0}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.ftp_config.server_enabled, 0);
             // Switching the server off leaves the old names in the record, so the switch must be
             // tested before they are used.
             EXPECT_STREQ(mc.ftp_config.name_user, "kept");
         },
         [](MACHINE_CONFIG& mc) { std::strcpy(mc.ftp_config.name_user, "kept"); }},
        {"30 FTP flag 0 switches the server off and uses the length",
         sec(30, {1, 0, 21, 0, 0, 0x01, 0x2C, 0, 0xAA, 0xBB, 0xCC}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.ftp_config.server_enabled, 0); }},
        {"30 FTP enciphered names take their layout",
         sec_len(30, 3, cat({{1, 0x10, 0x00, 0, 0, 0x00, 0x3C, 1}, std::vector<uint8_t>(16, 0x77), {2, 0x81, 0x82, 3, 0x91, 0x92, 0x93}})),
         [](const MACHINE_CONFIG& mc) {
             const FTP_CONFIG& ftp = mc.ftp_config;
             EXPECT_EQ(ftp.server_enabled, 1);
             EXPECT_EQ(ftp.port, 0x1000);
             EXPECT_EQ(ftp.timeout, 60);
             EXPECT_EQ(ftp.size_user, 2);
             EXPECT_EQ(ftp.size_pass, 3);
             // The names were not made with a real key, so only their sizes and terminators are
             // checked. The stated length is 3 for a body of 31 bytes: with the flag set, the
             // decoder must follow the layout.
             EXPECT_EQ(ftp.name_user[2], '\0');
             EXPECT_EQ(ftp.name_pass[3], '\0');
         }},
        {"30 FTP names deciphered with the per-file key", sec(30, ftp_cipher_body("ops_1", "Pw!23:x")),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_STREQ(mc.ftp_config.name_user, "ops_1");
             EXPECT_EQ(mc.ftp_config.size_user, 5);
             EXPECT_STREQ(mc.ftp_config.name_pass, "Pw!23:x");
             EXPECT_EQ(mc.ftp_config.size_pass, 7);
         }},
        {"28 IP settings from the configuration", sec(28, {0x00, 0x01}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.ether_setting_enable.enabled, 1); }},
        {"29 compression mode", sec(29, {0}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.compressed_mode.compr_mode, 0); }},
        {"codes of the other model skipped by length",
         cat({sec(2, {1, 1, 1}), sec(4, {1, 1, 1}), sec(7, {1, 1, 1}), sec(12, {1, 1, 1}), sec(13, {1, 1, 1}),
              sec(23, {1, 1, 1}), sec(24, {1, 1, 1}), sec(25, {1, 0, 0, 0, 0, 0, 0})}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.lcd_config.contrast, 0);
             EXPECT_EQ(mc.sound_config.sound_cnt, 0);
             EXPECT_EQ(mc.system_config.language, 0);
             EXPECT_EQ(mc.system_config.maker, 0);
             EXPECT_EQ(mc.ether_plc_config.setting, 1);    // the decoder's own setting
             EXPECT_EQ(plc_option, nullptr);
         }},
    };
    run(cases);
}

TEST_F(SectionTest, LinkListNamesPointIntoTheFile) {
    ConfigFile f = head::minimal();
    // A section starts with its code byte and a two-byte length.
    size_t body = f.pos() + 3;
    f.section(10, {1, 0x02, 0x07, 3, '#', 'A', 'B'});
    f.end();
    ASSERT_EQ(decode(f.finish()), 0);
    // The offset passes the count (1), the connection bytes (2), then the name length and '#' (2),
    // ending on 'A'. The record holds a pointer, not a copy, so the name lasts only as long as the
    // file image.
    EXPECT_EQ(machine_config.network_config2.plc_info[0].name, at(body + 1 + 2 + 2));
}
#else
TEST_F(SectionTest, SectionsOfTheQV350) {
    const FileDev snd{0, 1, 0, 0x02, 0x40};
    std::vector<uint8_t> image = {2, 0, 2, 3, 4, 5, 6, 7, 8};
    image = cat({image, {1, 3, 0x26, 0x00, 0x00, 0x10, 0x00}, {1}, {0, 5, 0xA6, 0x00, 0x00, 0x20, 0x00}, {1}});
    // On this model the image covers the whole record: 9 + 7 + 1 + 7 + 1 = 25 bytes. A change to
    // the layout of NETWORK_CONFIG stops the test here, before the table runs.
    ASSERT_EQ(image.size(), sizeof(NETWORK_CONFIG));
    std::vector<SectionCase> cases = {
        {"2 contrast", sec(2, {40}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.lcd_config.contrast, 40); }},
        {"4 sound on", sec(4, cat({{1}, dev_bytes(snd), {0x00, 0x10}})),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.sound_config.sound_cnt, 16);
             expect_dev(mc.sound_config.sound_device, 0, 1, 0, 0x02, 0x40);
         }},
        {"4 sound off", sec(4, {0}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.sound_config.sound_cnt, 0); },
         [](MACHINE_CONFIG& mc) { mc.sound_config.sound_cnt = 5; }},
        {"7 port option points at its body", sec(7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
         [](const MACHINE_CONFIG&) {
             ASSERT_NE(plc_option, nullptr);
             EXPECT_EQ(plc_option[0], 1);
             EXPECT_EQ(plc_option[9], 10);
         }},
        {"9 any link type takes the image", sec(9, image),
         [](const MACHINE_CONFIG& mc) {
             const NETWORK_CONFIG& n = mc.network_config;
             EXPECT_EQ(n.link_type, 2);
             EXPECT_EQ(n.non_com_timeout, 8);
             // The link type 2 would end the section on the Ethernet models but takes the full
             // image here. This device has no third leading byte in the file, so that field is
             // expected as 0.
             expect_dev(n.link_ctrl.device, 1, 3, 0, 0x26, 0x1000);
             expect_dev(n.cycle_time.device, 0, 5, 0, 0xA6, 0x2000);
             EXPECT_EQ(n.is_show_waiting, 1);
         }},
        {"10 list stays in the file", sec(10, {3, 1, 2, 3, 4}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.network_config2.link_num, 3);
             ASSERT_NE(mc.network_config2.plc_info, nullptr);
             // The list is not split into entries here: plc_info points at the bytes after the
             // count, so its index counts bytes, not links.
             EXPECT_EQ(mc.network_config2.plc_info[0], 1);
             EXPECT_EQ(mc.network_config2.plc_info[3], 4);
         }},
        {"12 and 13", cat({sec(12, {2}), sec(13, {16})}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.system_config.language, 2);
             EXPECT_EQ(mc.system_config.maker, 16);
         }},
        {"24 skipped", sec(24, {1, 2, 3, 4}), [](const MACHINE_CONFIG&) {}},
        {"25 Ethernet PLC with length 7", sec(25, {1, 0xC0, 0xA8, 0x01, 0x0A, 0x80, 0x01}),
         [](const MACHINE_CONFIG& mc) {
             EXPECT_EQ(mc.ether_plc_config.setting, 1);
             EXPECT_EQ(mc.ether_plc_config.ip_addr, 0xC0A8010Au);
             // The port 0x8001 has its top bit set, so a signed 16-bit read would give a negative
             // number instead of 32769. Only length 7 is accepted; the next case sends six bytes
             // and expects no setting.
             EXPECT_EQ(mc.ether_plc_config.port, 32769);
         }},
        {"25 other length skipped", sec(25, {1, 0xC0, 0xA8, 0x01, 0x0A, 0x80}),
         [](const MACHINE_CONFIG& mc) { EXPECT_EQ(mc.ether_plc_config.setting, 0); }},
        {"27-30 skipped", cat({sec(27, {1, 0, 21}), sec(28, {0, 1}), sec(29, {0}), sec(30, {1, 2, 3, 4})}),
         [](const MACHINE_CONFIG&) {}},
    };
    run(cases);
}

TEST_F(SectionTest, Zb7LinkDevicesExchangePortAndUnit) {
    // The mode must be set before decoding, since the exchange is done while the devices are
    // decoded.
    is_zb7_mode = 1;
    std::vector<uint8_t> image = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    image = cat({image, {0x01, 0x02, 0x26, 0, 0, 0, 9}, {1}, {0x03, 0x04, 0xA6, 0, 0, 0, 8}, {0}});
    ConfigFile f = head::minimal();
    f.section(9, image);
    f.section(14, cat({{0, 0, 1, 3}, dev_bytes({0x05, 0x06, 0, 0x26, 7}), {1}}));
    f.end();
    ASSERT_EQ(decode(f.finish()), 0);
    expect_dev(machine_config.network_config.link_ctrl.device, 0x02, 0x01, 0, 0x26, 9);
    // The first two bytes stay in file order, 0x03 and 0x04, while the control device above and
    // the index device below come out exchanged. All the pairs use unequal bytes so that an
    // exchange, or a missing one, is visible.
    expect_dev(machine_config.network_config.cycle_time.device, 0x03, 0x04, 0, 0xA6, 8);
    expect_dev(mc_index_refdev.data[3].device, 0x06, 0x05, 0, 0x26, 7);
}
#endif
