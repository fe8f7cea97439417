// MC protocol request texts, character for character: 4C frames in ASCII
// format 4 (ENQ, header, command, device, sum check, CR LF). The sum check
// is the low byte of the sum of every character after ENQ, as two
// upper-case hexadecimal digits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drvsupport/request_fixture.h"

namespace {

// Kept as a string of its own because a hexadecimal escape swallows every hex digit after it: in
// "\x05F8" the F8 would become part of the escape.
const std::string ENQ = "\x05";

// The whole request around a body that starts at the frame identification.
std::string framed(const std::string& body) {
    // Worked through for D100, two words: the 36 characters of
    // F80000FF03FF000004010000D*0001000002 add up to 1871 = 0x74F, and the low byte gives 4F. The
    // ENQ is put in front afterwards and so stays out of the sum.
    unsigned sum = 0;
    for (char c : body) sum += static_cast<uint8_t>(c);
    char s[3];
    std::snprintf(s, sizeof(s), "%02X", sum & 0xFF);
    return ENQ + body + s + "\r\n";
}

// dev_len is in bytes and end_addr is the last word: range(0x37, 100, 4) covers D100 and D101. An
// odd byte is dropped by the division.
DEVICE_TABLE_OLD range(uint8_t type, uint32_t bgn, uint32_t dev_len) {
    DEVICE_TABLE_OLD r{};
    r.dev_type = type;
    r.dev_size = 2;
    r.dev_len = dev_len;
    r.bgn_addr = bgn;
    r.end_addr = bgn + dev_len / 2 - 1;
    r.dst_unit = 77;  // never read: the station comes from the port settings
    return r;
}

class MelqRequest : public PortStationRequest {
protected:
    MelqRequest() : PortStationRequest("melq") {}
    DrvPlugin& melq = drv;
};

}  // namespace

// The sums are written out here instead of coming from framed(), so a mistake shared by framed()
// and the plug-in cannot go unnoticed in these requests.
TEST_F(MelqRequest, WorkedExamples) {
    EXPECT_EQ(read_text(range(0x37, 100, 4)), ENQ + "F80000FF03FF000004010000D*0001000002" + "4F\r\n");
    EXPECT_EQ(read_text(range(0x20, 2, 2)), ENQ + "F80000FF03FF000004010000X*0000200001" + "63\r\n");
    plc_com_config.com_port.dst_unit = 1;
    // A bit write is told apart by subcommand 0001 and sends one digit for its point: M10 goes out
    // as 000010, then 0001 point, then 1.
    EXPECT_EQ(write_text(bit_write(0x02, 10, 1)), ENQ + "F80100FF03FF000014010001M*00001000011" + "8B\r\n");
    plc_com_config.com_port.dst_unit = 0;
    EXPECT_EQ(write_text(word_write(0x37, 0, {0x1234, 0xABCD})),
              ENQ + "F80000FF03FF000014010000D*00000000021234ABCD" + "23\r\n");
    // 41 is ENQ, 36 characters, the sum and CR LF; a bit adds one digit and two words add eight.
    EXPECT_EQ(read_text(range(0x37, 100, 4)).size(), 41u);
    EXPECT_EQ(write_text(bit_write(0x02, 10, 1)).size(), 42u);
    EXPECT_EQ(write_text(word_write(0x37, 0, {0x1234, 0xABCD})).size(), 49u);
}

TEST_F(MelqRequest, EveryDeviceKindInItsNotation) {
    // Device 0x1F (31): hexadecimal kinds send "00001F", decimal kinds
    // "000031"; a bit kind read as words starts at bit 16 x 0x1F.
    struct Kind {
        uint8_t kind;
        const char* code;
        bool hex;
        bool bits;
    };
    const Kind kinds[] = {
        {0, "X*", true, true},    {1, "Y*", true, true},    {2, "M*", false, true},   {3, "L*", false, true},
        {4, "F*", false, true},   {5, "V*", false, true},   {6, "B*", true, true},    {7, "SM", false, true},
        {8, "SB", true, true},    {9, "S*", false, true},   {10, "DX", true, true},   {11, "DY", true, true},
        {12, "TS", false, true},  {13, "TC", false, true},  {14, "SS", false, true},  {15, "SC", false, true},
        {16, "CS", false, true},  {17, "CC", false, true},  {20, "TN", false, false}, {21, "SN", false, false},
        {22, "CN", false, false}, {23, "D*", false, false}, {24, "W*", true, false},  {25, "SW", true, false},
        {26, "Z*", false, false}, {27, "R*", false, false}, {28, "ZR", true, false},  {29, "SD", false, false},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.code);
        uint8_t word_type = static_cast<uint8_t>(0x20 | k.kind);
        // For bit kinds the head is 16 x 31 = 496, which is 1F0 in hexadecimal; word kinds send 31
        // itself.
        const char* word_head = k.bits ? (k.hex ? "0001F0" : "000496") : (k.hex ? "00001F" : "000031");
        EXPECT_EQ(read_text(range(word_type, 0x1F, 6)),
                  framed("F80000FF03FF000004010000" + std::string(k.code) + word_head + "0003"));
        EXPECT_EQ(write_text(word_write(word_type, 0x1F, {0x0102, 0xA0B0})),
                  framed("F80000FF03FF000014010000" + std::string(k.code) + word_head + "00020102A0B0"));
        if (k.bits) {
            const char* bit_head = k.hex ? "00001F" : "000031";
            EXPECT_EQ(write_text(bit_write(k.kind, 0x1F, 0)),
                      framed("F80000FF03FF000014010001" + std::string(k.code) + bit_head + "00010"));
        }
    }
}

TEST_F(MelqRequest, HeadNumbersAndPointCounts) {
    // One word of M from bgn_addr 10 starts at M160; a single bit at M10.
    EXPECT_EQ(read_text(range(0x22, 10, 2)), framed("F80000FF03FF000004010000M*0001600001"));
    EXPECT_EQ(write_text(bit_write(0x02, 10, 0)), framed("F80000FF03FF000014010001M*0000100001" "0"));
    // Six decimal digits up to 999999; hexadecimal numbers up to 0xFFFFFF.
    EXPECT_EQ(read_text(range(0x37, 999999, 2)), framed("F80000FF03FF000004010000D*9999990001"));
    EXPECT_EQ(read_text(range(0x3C, 0xABCDEF, 2)), framed("F80000FF03FF000004010000ZRABCDEF0001"));
    // Word 0xFFFFF of X begins at bit 0xFFFFF0, the last start that six digits can hold; word
    // 0x100000 is refused further down.
    EXPECT_EQ(read_text(range(0x20, 0xFFFFF, 2)), framed("F80000FF03FF000004010000X*FFFFF00001"));
    // Points: dev_len / 2 in two hexadecimal digits; 26 words is "001A",
    // 127 words "007F"; an odd byte does not count.
    EXPECT_EQ(read_text(range(0x37, 0, 52)), framed("F80000FF03FF000004010000D*000000001A"));
    EXPECT_EQ(read_text(range(0x37, 0, 254)), framed("F80000FF03FF000004010000D*000000007F"));
    EXPECT_EQ(read_text(range(0x37, 0, 5)), framed("F80000FF03FF000004010000D*0000000002"));
}

TEST_F(MelqRequest, WordWriteDataFollowsTheValue) {
    std::vector<uint16_t> words;
    std::string data;
    // Mixed values with leading zeros among them: at i = 15 the sum 0xFFFF + 15 wraps to 0x000E,
    // and %04X still writes four digits.
    for (int i = 0; i < 26; ++i) {
        uint16_t w = static_cast<uint16_t>(0x1111 * (i % 16) + i);
        words.push_back(w);
        char d[5];
        std::snprintf(d, sizeof(d), "%04X", w);
        data += d;
    }
    std::string t = write_text(word_write(0x38, 0x100, words));
    EXPECT_EQ(t, framed("F80000FF03FF000014010000W*000100001A" + data));
    // 41 characters without data and 26 x 4 digits.
    EXPECT_EQ(t.size(), 145u);
    // The points come from dev_len, the data from end_addr - bgn_addr + 1.
    WRITE_DEVICE_OLD w = word_write(0x37, 5, {0x00FF, 0x8000, 0x0001});
    // Addresses 5 to 7 still give three words of data, while the announced count falls to 4 / 2 =
    // 2.
    w.dev.dev_len = 4;
    EXPECT_EQ(write_text(w), framed("F80000FF03FF000014010000D*000005000200FF80000001"));
    // A bit write sends "1" for any non-zero byte member and "0" for zero,
    // whatever the rest of the value holds.
    WRITE_DEVICE_OLD on = bit_write(0x00, 0x20, 0x80);
    EXPECT_EQ(write_text(on), framed("F80000FF03FF000014010001X*0000200001" "1"));
    WRITE_DEVICE_OLD off = bit_write(0x00, 0x20, 0);
    // Only the high byte is set, so the word is not zero while byte still is; the digit must
    // follow byte.
    off.val.hold[0] = 0x0100;
    EXPECT_EQ(write_text(off), framed("F80000FF03FF000014010001X*0000200001" "0"));
    // The value text on its own.
    auto vs = melq.sym<int(WRITE_DEVICE_OLD*, uint8_t*)>("make_valuestring");
    ASSERT_NE(vs, nullptr);
    uint8_t buf[128];
    WRITE_DEVICE_OLD two = word_write(0x37, 0, {0xBEEF, 0x0042});
    // The result counts the digits, four for each word, without the terminating zero that the
    // comparison below relies on.
    EXPECT_EQ(vs(&two, buf), 8);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "BEEF0042");
    WRITE_DEVICE_OLD one = bit_write(0x03, 7, 1);
    EXPECT_EQ(vs(&one, buf), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "1");
}

TEST_F(MelqRequest, StationNumbers) {
    // The station takes two hexadecimal digits, so 10 is sent as 0A and 255 as FF, the highest
    // that fits.
    for (uint16_t st : {0, 1, 10, 0x7F, 255}) {
        plc_com_config.com_port.dst_unit = st;
        char body[64];
        std::snprintf(body, sizeof(body), "F8%02X00FF03FF000004010000D*0000000001", st);
        EXPECT_EQ(read_text(range(0x37, 0, 2)), framed(body)) << st;
    }
    plc_com_config.com_port.dst_unit = 10;
    // Position 3 follows ENQ and the two characters F8.
    EXPECT_EQ(read_text(range(0x37, 0, 2)).substr(3, 2), "0A");
}

TEST_F(MelqRequest, V1_2BuildersTakeTheStationOfTheirRecord) {
    // Port, record, serial entry and the dst_unit of the request all hold different stations, so
    // the text shows which one was used.
    plc_com_config.com_port.dst_unit = 3;
    plc_info_table.plc_info[5].dst_unit = 0x2B;
    plc_info_table.plc_info[PLC_INFO_SERIAL].dst_unit = 9;
    DEVICE_TABLE_OLD_V1_2 r{};
    r.dev_type = 0x37;
    r.dev_len = 4;
    r.bgn_addr = 100;
    r.dst_unit = 77;
    r.model_index = 1;
    r.plc_index = 5;
    uint8_t buf[64];
    int n = melq.read12(&r, buf);
    EXPECT_EQ(text(buf, n), framed("F82B00FF03FF000004010000D*0001000002"));
    // plc_index stays 5 but no longer counts: with model_index 0 the station comes from the
    // PLC_INFO_SERIAL entry, 9.
    r.model_index = 0;  // driver slot 0: the serial station
    n = melq.read12(&r, buf);
    EXPECT_EQ(text(buf, n), framed("F80900FF03FF000004010000D*0001000002"));

    WRITE_DEVICE_OLD_V1_2 w{};
    w.dev.dev_type = 0x37;
    w.dev.bgn_addr = 0;
    w.dev.end_addr = 1;
    w.dev.dev_len = 4;
    w.dev.model_index = 2;
    w.dev.plc_index = 5;
    w.val.hold[0] = 0x1234;
    w.val.hold[1] = 0xABCD;
    n = melq.write12(&w, buf);
    EXPECT_EQ(text(buf, n), framed("F82B00FF03FF000014010000D*00000000021234ABCD"));
    WRITE_DEVICE_OLD_V1_2 b{};
    b.dev.dev_type = 0x02;
    b.dev.bgn_addr = b.dev.end_addr = 10;
    b.dev.model_index = 2;
    b.dev.plc_index = 5;
    b.val.byte = 1;
    // dev_len is left at 0, yet the text says 0001: a bit write does not take its point count from
    // there.
    n = melq.write12(&b, buf);
    EXPECT_EQ(text(buf, n), framed("F82B00FF03FF000014010001M*0000100001" "1"));
}

TEST_F(MelqRequest, RefusedTypes) {
    std::vector<int> bad_reads;
    // Reads go by words, so types without 0x20 are refused even where the same number is a valid
    // bit write.
    for (int t = 0x00; t <= 0x1F; ++t) bad_reads.push_back(t);
    // 0x32, 0x33, 0x3E and 0x3F are gaps in the numbering of the kinds; the others carry wrong
    // upper bits, such as 0xB7, which is 0x37 plus 0x80.
    for (int t : {0x32, 0x33, 0x3E, 0x3F, 0x40, 0x57, 0x60, 0x77, 0x80, 0xA2, 0xB7}) bad_reads.push_back(t);
    for (int t : bad_reads) {
        char want[64];
        DEVICE_TABLE_OLD r = range(static_cast<uint8_t>(t), 1, 2);
        std::snprintf(want, sizeof(want), "make_read_denbun() : type %02X is invalid.", t);
        EXPECT_EQ(refused([&](uint8_t* b) { return melq.read(&r, b); }), want);
        DEVICE_TABLE_OLD_V1_2 r12{};
        r12.dev_type = static_cast<uint8_t>(t);
        r12.dev_len = 2;
        std::snprintf(want, sizeof(want), "make_read_denbun_v1_2() : type %02X is invalid.", t);
        EXPECT_EQ(refused([&](uint8_t* b) { return melq.read12(&r12, b); }), want);
    }
    for (int t : {0x12, 0x13, 0x1F, 0x32, 0x33, 0x3E, 0x3F, 0x40, 0x62, 0x82}) {
        char want[64];
        std::snprintf(want, sizeof(want), "make_write_denbun() : invalid type (%02X)", t);
        WRITE_DEVICE_OLD w = bit_write(static_cast<uint8_t>(t), 1, 1);
        EXPECT_EQ(refused([&](uint8_t* b) { return melq.write(&w, b); }), want);
        WRITE_DEVICE_OLD_V1_2 w12{};
        w12.dev.dev_type = static_cast<uint8_t>(t);
        // Both write builders report under the same name, unlike the read builders, so want is
        // used again.
        EXPECT_EQ(refused([&](uint8_t* b) { return melq.write12(&w12, b); }), want);
    }
    // A bit write covers one device.
    WRITE_DEVICE_OLD two = bit_write(0x02, 10, 1);
    two.dev.end_addr = 11;
    EXPECT_EQ(refused([&](uint8_t* b) { return melq.write(&two, b); }), "Not supported.");
}

TEST_F(MelqRequest, NumbersThatDoNotFitTheirFieldsAreRefused) {
    // Each of these would otherwise address another device or station.
    plc_com_config.com_port.dst_unit = 256;
    DEVICE_TABLE_OLD ok = range(0x37, 0, 2);
    // 256 needs three hexadecimal digits; cut to two it would read 00, a different station. This
    // test checks only that a refusal is reported, not its wording.
    EXPECT_NE(refused([&](uint8_t* b) { return melq.read(&ok, b); }), "");
    // Back to a station that fits, so that the refusals below come from the device numbers and
    // counts alone.
    plc_com_config.com_port.dst_unit = 0;
    struct Case {
        uint8_t type;
        uint32_t bgn, len;
    };
    const Case reads[] = {
        {0x37, 1000000, 2},     // decimal D beyond six digits
        {0x22, 62500, 2},       // M as words: 62500 x 16 = 1000000
        {0x3C, 0x1000000, 2},   // ZR beyond six hexadecimal digits
        {0x20, 0x100000, 2},    // X as words: 0x1000000
        {0x37, 0, 256},         // 128 words
    };
    for (const auto& c : reads) {
        DEVICE_TABLE_OLD r = range(c.type, c.bgn, c.len);
        EXPECT_NE(refused([&](uint8_t* b) { return melq.read(&r, b); }), "") << std::hex << int(c.type) << " " << c.bgn;
    }
    WRITE_DEVICE_OLD big = bit_write(0x02, 1000000, 1);
    EXPECT_NE(refused([&](uint8_t* b) { return melq.write(&big, b); }), "");
    WRITE_DEVICE_OLD many = word_write(0x37, 0, std::vector<uint16_t>(26, 1));
    many.dev.end_addr = 26;  // 27 words: more than a value holds
    EXPECT_NE(refused([&](uint8_t* b) { return melq.write(&many, b); }), "");
    WRITE_DEVICE_OLD backwards = word_write(0x37, 10, {1});
    // An end one below the start would mean 9 - 10 + 1 = 0 words.
    backwards.dev.end_addr = 9;
    EXPECT_NE(refused([&](uint8_t* b) { return melq.write(&backwards, b); }), "");
    // 300 is 0x12C and would shrink to 2C, another station; the record is the one chosen by
    // plc_index 5.
    plc_info_table.plc_info[5].dst_unit = 300;
    DEVICE_TABLE_OLD_V1_2 r12{};
    r12.dev_type = 0x37;
    r12.dev_len = 2;
    r12.model_index = 1;
    r12.plc_index = 5;
    EXPECT_NE(refused([&](uint8_t* b) { return melq.read12(&r12, b); }), "");
}

TEST_F(MelqRequest, SumOfCharacters) {
    auto get_sum = melq.sym<uint8_t(const uint8_t*, const uint8_t*)>("get_sum");
    ASSERT_NE(get_sum, nullptr);
    // get_sum() takes the address of the last byte, not one past it, so equal pointers still add
    // one character. The four bytes add up to 0x184, of which 0x84 is left.
    const uint8_t s[] = {'A', 'B', 0xFF, 0x02};
    EXPECT_EQ(get_sum(s, s), 'A');
    EXPECT_EQ(get_sum(s, s + 1), ('A' + 'B') & 0xFF);
    EXPECT_EQ(get_sum(s, s + 3), ('A' + 'B' + 0xFF + 2) & 0xFF);
}
