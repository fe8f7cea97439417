// ZANTOCOL request texts, character for character. The check characters
// are the XOR of every character from '%' through the last data character.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zb_plugin.h"

namespace {

std::string text(const uint8_t* b, int n) { return std::string(reinterpret_cast<const char*>(b), n); }

DEVICE_TABLE_OLD range(uint8_t type, uint8_t unit, uint32_t s, uint32_t e) {
    DEVICE_TABLE_OLD r{};
    r.dev_type = type;
    // Same split as in the line tests: 2 bytes for kinds whose bits 5 and 6 read 0x20, else 0 for
    // a bit.
    r.dev_size = static_cast<int8_t>((type & 0x60) == 0x20 ? 2 : 0);
    r.dst_unit = unit;
    r.bgn_addr = s;
    r.end_addr = e;
    return r;
}

// The range and the number of words are set independently, so a test can build a request whose
// range does not match its data.
WRITE_DEVICE_OLD write_of(uint8_t type, uint32_t s, uint32_t e, std::vector<uint16_t> words = {}, uint8_t bit = 0) {
    WRITE_DEVICE_OLD w{};
    w.dev.dev_type = type;
    w.dev.dst_unit = 1;
    w.dev.bgn_addr = s;
    w.dev.end_addr = e;
    for (size_t i = 0; i < words.size(); ++i) w.val.hold[i] = words[i];
    // The bit value is stored when there are no words, so it does not touch a word value.
    if (words.empty()) w.val.byte = bit;
    return w;
}

class ZbRequest : public ::testing::Test {
protected:
    ZbPlugin zb{"zb"};
    // plc_com_config is shared by the whole process. TearDown puts it back even when a failed
    // ASSERT has ended the test early.
    PLC_CONFIG saved = plc_com_config;
    void TearDown() override { plc_com_config = saved; }
};

}  // namespace

TEST_F(ZbRequest, ReadTexts) {
    struct Case {
        uint8_t type;
        uint8_t unit;
        uint32_t s, e;
        const char* want;
    };
    // Kind 0x26, unit 1, 100 to 102 becomes "%01#RDD", two five-digit addresses, the check 57 and
    // CR. Kind 0x2B sends the upper part of the address once: 0x0ABCD123 to 0x0ABCD12F gives ABCD,
    // then 0123 and 012F.
    const Case cases[] = {
        {0x04, 1, 123, 123, "%01#RCST012311\r"},
        {0x05, 1, 7, 99, "%01#RCSC000701\r"},           // one contact: E is not sent
        {0x20, 1, 12, 15, "%01#RCCX001200150A\r"},
        {0x21, 1, 0, 3, "%01#RCCY000000030F\r"},
        {0x22, 1, 100, 101, "%01#RCCR0100010106\r"},
        {0x23, 1, 9999, 9999, "%01#RCCL9999999919\r"},
        {0x26, 1, 100, 102, "%01#RDD001000010257\r"},
        {0x27, 1, 0, 25, "%01#RDL00000000255A\r"},
        {0x2A, 1, 99999, 99999, "%01#RDF999999999957\r"},
        {0x28, 1, 10, 35, "%01#RS0010003501\r"},
        {0x29, 1, 1, 2, "%01#RK000100021D\r"},
        {0x2B, 1, 0x0ABCD123, 0x0ABCD12F, "%01#37FABCD0123012F34\r"},
        {0x2C, 1, 0, 0, "%01#RT01\r"},
        {0x2E, 1, 5, 9, "%01#RT01\r"},                 // both status kinds send the same text
        {0x2D, 1, 5, 7, "%01#RR000500735\r"},
        {0x2F, 1, 0x12345678, 0x1234567A, "%01#22123456781234567A7E\r"},
        {0x26, 0, 100, 102, "%00#RDD001000010256\r"},
        {0x26, 99, 100, 102, "%99#RDD001000010256\r"},
        {0x26, 238, 100, 102, "%EE#RDD001000010256\r"},
    };
    for (const auto& c : cases) {
        DEVICE_TABLE_OLD r = range(c.type, c.unit, c.s, c.e);
        uint8_t buf[64];
        // The fill makes sure that the zero found at buf[n] was written by the driver. That zero
        // is not part of the returned length.
        std::memset(buf, 0xCC, sizeof(buf));
        int n = zb.read(&r, buf);
        EXPECT_EQ(text(buf, n), c.want) << "type " << std::hex << int(c.type);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.want)));
        EXPECT_EQ(buf[n], 0);
    }
}

TEST_F(ZbRequest, ConnectionModesAddressEveryUnitAsEE) {
    // Modes 16 and 17 replace unit 5 with EE, while 15, just below, keeps it. The check follows:
    // the two E's cancel out in the XOR and leave 56, while "05" turns it into 53.
    for (uint8_t mode : {16, 17}) {
        plc_com_config.basic_info.com_connect.mode = mode;
        DEVICE_TABLE_OLD r = range(0x26, 5, 100, 102);
        uint8_t buf[64];
        EXPECT_EQ(text(buf, zb.read(&r, buf)), "%EE#RDD001000010256\r");
    }
    plc_com_config.basic_info.com_connect.mode = 15;
    DEVICE_TABLE_OLD r = range(0x26, 5, 100, 102);
    uint8_t buf[64];
    EXPECT_EQ(text(buf, zb.read(&r, buf)), "%05#RDD001000010253\r");
}

TEST_F(ZbRequest, RefusedReads) {
    // 0xA6 and 0x66 are kind 0x26 with a higher bit set. They are refused, so the whole byte has
    // to match a kind.
    for (uint8_t type : {0x00, 0x03, 0x06, 0x0F, 0x24, 0x25, 0x30, 0x40, 0x66, 0x80, 0xA6}) {
        DEVICE_TABLE_OLD r = range(type, 1, 1, 2);
        uint8_t buf[64];
        std::memset(buf, 0xCC, sizeof(buf));
        testing::internal::CaptureStdout();
        int n = zb.read(&r, buf);
        std::string out = testing::internal::GetCapturedStdout();
        char want[64];
        std::snprintf(want, sizeof(want), "make_read_denbun() : type %02X is invalid.", type);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(out, want);
        // A refusal leaves the header in the buffer, ended by a zero. A caller has to go by the
        // returned 0, not by the buffer's content.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "%01#");
    }
}

TEST_F(ZbRequest, UnitsWithoutTwoDigitsAndOverlongNumbersAreRefused) {
    // Units 0 to 99 have two decimal digits and 238 is sent as EE. 237 and 239 are its neighbours
    // on both sides.
    for (uint8_t unit : {100, 237, 239, 255}) {
        DEVICE_TABLE_OLD r = range(0x26, unit, 1, 2);
        uint8_t buf[64];
        testing::internal::CaptureStdout();
        EXPECT_EQ(zb.read(&r, buf), 0) << int(unit);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(buf[0], '%');
    }
    struct Case {
        uint8_t type;
        uint32_t s, e;
    };
    // Each case is one past what its field can hold: five digits for 0x26, four for 0x20 and 0x04,
    // three for 0x2D. In the 0x2D case the start fits and the end alone causes the refusal.
    const Case over[] = {{0x26, 100000, 100000}, {0x20, 10000, 10000}, {0x2D, 5, 1000}, {0x04, 10000, 10000}};
    for (const auto& c : over) {
        DEVICE_TABLE_OLD r = range(c.type, 1, c.s, c.e);
        uint8_t buf[64];
        testing::internal::CaptureStdout();
        EXPECT_EQ(zb.read(&r, buf), 0) << std::hex << int(c.type);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "%01#");
    }
}

TEST_F(ZbRequest, WriteTexts) {
    struct Case {
        WRITE_DEVICE_OLD w;
        const char* want;
    };
    // Bit addresses split into word and hex bit: 291 gives X0183, and 999 * 16 + 15 gives L999F.
    // Words go low byte first, 0x1234 as "3412", except for kind 0x2F, which sends "1234".
    const Case cases[] = {
        {write_of(0x00, 291, 291, {}, 1), "%01#WCSX0183123\r"},
        {write_of(0x03, 999 * 16 + 15, 999 * 16 + 15, {}, 1), "%01#WCSL999F142\r"},
        {write_of(0x03, 999 * 16 + 15, 999 * 16 + 15, {}, 0), "%01#WCSL999F043\r"},
        {write_of(0x20, 12, 13, {0x1234, 0xABCD}), "%01#WCCX001200133412CDAB09\r"},
        {write_of(0x26, 100, 100, {0x0102}), "%01#WDD0010000100020153\r"},
        {write_of(0x28, 1, 1, {0xBEEF}), "%01#WS00010001EFBE07\r"},
        {write_of(0x29, 2, 2, {0x0001}), "%01#WK0002000201001A\r"},
        {write_of(0x2B, 0x0ABCD123, 0x0ABCD123, {0x1234}), "%01#38FABCD0123012334124A\r"},
        {write_of(0x2D, 5, 5, {0x0B0A}), "%01#WR00050050A0B31\r"},
        {write_of(0x2F, 0x12345678, 0x12345678, {0x1234}), "%01#231234567812345678123402\r"},
    };
    for (const auto& c : cases) {
        // The slot takes a mutable pointer and the cases are const.
        WRITE_DEVICE_OLD w = c.w;
        uint8_t buf[160];
        int n = zb.write(&w, buf);
        EXPECT_EQ(text(buf, n), c.want) << "type " << std::hex << int(c.w.dev.dev_type);
        EXPECT_EQ(buf[n], 0);
    }
    // 26 words: the longest texts.
    std::vector<uint16_t> many(26, 0x1111);
    WRITE_DEVICE_OLD w15 = write_of(0x2F, 0, 25, many);
    WRITE_DEVICE_OLD w26 = write_of(0x26, 0, 25, many);
    uint8_t buf[160];
    // 129 is 6 characters of header and command, 16 of addresses, 26 * 4 of data, 2 of check and
    // CR. Kind 0x26 has 7 and 10 in front of the data, which makes 124.
    EXPECT_EQ(zb.write(&w15, buf), 129);
    EXPECT_EQ(zb.write(&w26, buf), 124);
    // A value string alone.
    auto vs = zb.sym<int(WRITE_DEVICE_OLD*, uint8_t*)>("make_valuestring");
    // Found by its exported name instead of a slot; the ASSERT keeps a null pointer from being
    // called.
    ASSERT_NE(vs, nullptr);
    WRITE_DEVICE_OLD two = write_of(0x2F, 1, 2, {0x1234, 0x00FF});
    EXPECT_EQ(vs(&two, buf), 8);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "123400FF");
}

TEST_F(ZbRequest, RefusedWrites) {
    // 0x04, 0x05, 0x2C and 0x2E are accepted for reading, so they are refused here as read-only
    // kinds.
    for (uint8_t type : {0x04, 0x05, 0x2C, 0x2E, 0x24, 0x25, 0x08, 0x40, 0x86}) {
        WRITE_DEVICE_OLD w = write_of(type, 1, 1, {1});
        uint8_t buf[160];
        testing::internal::CaptureStdout();
        int n = zb.write(&w, buf);
        std::string out = testing::internal::GetCapturedStdout();
        char want[64];
        std::snprintf(want, sizeof(want), "make_write_denbun():invalid type (%02X)", type);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(out, want);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "%01#");
    }
    // A relay bit write takes one bit; 16 to 17 covers two.
    WRITE_DEVICE_OLD several = write_of(0x01, 16, 17, {}, 1);
    uint8_t buf[160];
    testing::internal::CaptureStdout();
    EXPECT_EQ(zb.write(&several, buf), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WCP / WCC not supported.");
    // More words than a value holds, or a reversed range.
    std::vector<uint16_t> many(26, 1);
    // 0 to 26 is 27 addresses, one more than the 26 words accepted above.
    WRITE_DEVICE_OLD w27 = write_of(0x26, 0, 26, many);
    WRITE_DEVICE_OLD rev = write_of(0x26, 5, 4, {1});
    testing::internal::CaptureStdout();
    EXPECT_EQ(zb.write(&w27, buf), 0);
    EXPECT_EQ(zb.write(&rev, buf), 0);
    testing::internal::GetCapturedStdout();
}

TEST_F(ZbRequest, BitWritePairs) {
    // Bit 5 of data register 100: address 1605.
    WRITE_DEVICE_OLD w = write_of(0x06, 1605, 1605, {}, 1);
    uint8_t buf[160];
    std::memset(buf, 0xCC, sizeof(buf));
    // 17 characters of write text, four zero bytes where the data digits belong, the XOR of the
    // text so far (0x50), a zero, CR, bit number 5 and value 1 make 26 bytes. The complete
    // 20-character read of the same word follows.
    ASSERT_EQ(zb.write(&w, buf), 46);
    // The zeros are added as counted strings because a literal would end at the first one.
    std::string want = std::string("%01#WDD0010000100") + std::string(4, '\0') + "\x50" + std::string(1, '\0') +
                       "\r\x05\x01" + "%01#RDD001000010055\r";
    EXPECT_EQ(text(buf, 46), want);
    EXPECT_EQ(buf[46], 0);

    // Kinds 7 and 10 use their letters.
    WRITE_DEVICE_OLD l = write_of(0x07, 16, 16, {}, 0);
    ASSERT_EQ(zb.write(&l, buf), 46);
    EXPECT_EQ(text(buf, 7), "%01#WDL");
    EXPECT_EQ(buf[25], 0);
    WRITE_DEVICE_OLD f = write_of(0x0A, 17, 17, {}, 1);
    ASSERT_EQ(zb.write(&f, buf), 46);
    EXPECT_EQ(text(buf, 7), "%01#WDF");
    EXPECT_EQ(buf[24], 1);

    // Kind 15: word 0x100, bit 0.
    WRITE_DEVICE_OLD k = write_of(0x0F, 0x1000, 0x1000, {}, 1);
    ASSERT_EQ(zb.write(&k, buf), 56);
    std::string want15 = std::string("%01#230000010000000100") + std::string(4, '\0') + "\x06" +
                         std::string(1, '\0') + "\r" + std::string(1, '\0') + "\x01" + "%01#22000001000000010007\r";
    EXPECT_EQ(text(buf, 56), want15);
}

#ifndef PLC_IFACE_OLD
TEST_F(ZbRequest, V12FormsUseThePortKindOfTheirSlot) {
    // The fixture restores plc_com_config but not this table, so the test does it in its last
    // line. It uses EXPECT throughout, so that line is reached after a failed check too.
    PLC_INFO_TABLE saved_table = plc_info_table;
    plc_info_table.port[2] = PLC_PORT_ETHER;
    plc_info_table.port[1] = PLC_PORT_SERIAL;
    DEVICE_TABLE_OLD_V1_2 r{};
    r.dev_type = 0x26;
    r.dst_unit = 5;
    r.bgn_addr = 100;
    r.end_addr = 102;
    // model_index picks the port entry: 2 is Ethernet and sends EE, 1 is serial and keeps unit 5.
    r.model_index = 2;
    uint8_t buf[64];
    EXPECT_EQ(text(buf, zb.read12(&r, buf)), "%EE#RDD001000010256\r");
    r.model_index = 1;
    EXPECT_EQ(text(buf, zb.read12(&r, buf)), "%05#RDD001000010253\r");
    // The same range through slot 4 keeps its own unit.
    DEVICE_TABLE_OLD plain = range(0x26, 5, 100, 102);
    EXPECT_EQ(text(buf, zb.read(&plain, buf)), "%05#RDD001000010253\r");

    WRITE_DEVICE_OLD_V1_2 w{};
    w.dev.dev_type = 0x20;
    w.dev.dst_unit = 1;
    w.dev.bgn_addr = 12;
    w.dev.end_addr = 13;
    w.dev.model_index = 1;
    w.val.hold[0] = 0x1234;
    w.val.hold[1] = 0xABCD;
    uint8_t wb[160];
    EXPECT_EQ(text(wb, zb.write12(&w, wb)), "%01#WCCX001200133412CDAB09\r");
    w.dev.model_index = 2;
    int n = zb.write12(&w, wb);
    EXPECT_EQ(text(wb, 4), "%EE#");
    // EE takes two characters just like 01, so the length stays at 27.
    EXPECT_EQ(n, 27);

    r.dev_type = 0x31;
    testing::internal::CaptureStdout();
    EXPECT_EQ(zb.read12(&r, buf), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "make_read_denbun_v1_2() : type 31 is invalid.");
    plc_info_table = saved_table;
}
#endif

TEST_F(ZbRequest, OnlyContactsAreBitOnly) {
    auto f = zb.slot<PLC_ONLY_BIT_FUNC>(DRV_IS_ONLY_BIT_DEVICE);
    // Goes through every byte value, so 0x84 and 0x85 must not pass as contacts with a high bit
    // set.
    for (int type = 0; type < 256; ++type) {
        PLC_DEVICE d{};
        d.dev_type = static_cast<uint8_t>(type);
        EXPECT_EQ(f(&d) != 0, type == 0x04 || type == 0x05) << type;
    }
}
