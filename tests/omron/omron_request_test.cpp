// Host Link request texts, character for character: FINS "0101"/"0102" in
// "FA" frames, C-mode "RL"/"WL" for LR, and the LR bit-write telegram.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drvsupport/request_fixture.h"
#include "omron_util.h"

namespace {

// dev_len is in bytes, so 4 asks for two words. For type 0x2D the caller puts the bank into bgn
// from bit 20 up.
DEVICE_TABLE_OLD range(uint8_t type, uint32_t bgn, uint32_t dev_len) {
    DEVICE_TABLE_OLD r{};
    r.dev_type = type;
    r.dev_len = dev_len;
    r.bgn_addr = bgn;
    r.dst_unit = 77;  // never read: the unit comes from the port settings
    return r;
}

// FINS request of unit 00 from the command code on.
std::string fins(const std::string& from_command) { return hl("@00FA000000000" + from_command); }

// The tests build request texts and compare them; no request goes to a PLC. The expected texts
// carry unit 00 unless a test sets dst_unit itself.
class OmronRequest : public PortStationRequest {
protected:
    OmronRequest() : PortStationRequest("omron") {}
    DrvPlugin& omron = drv;
};

}  // namespace

TEST_F(OmronRequest, WorkedExamples) {
    // After the header come command 0101, area 82, word 100 as 0064, bit 00 and the count 0002, as
    // four bytes are two words.
    EXPECT_EQ(read_text(range(0x2A, 100, 4)), hl("@00FA0000000000101820064000002"));
    EXPECT_EQ(read_text(range(0x07, 5, 2)), hl("@00FA0000000000101098005000001"));
    EXPECT_EQ(read_text(range(0x2D, (2u << 20) | 0x10, 6)), hl("@00FA0000000000101A20010000003"));
    EXPECT_EQ(read_text(range(0x1A, 4, 1)), hl("@00FA0000000000101060004000001"));
    EXPECT_EQ(write_text(bit_write(0x02, 5, 1)), hl("@00FA000000000010230000005000101"));
    // Bit address 58 is 3 * 16 + 10, so the text carries word 0003 and bit 0A.
    EXPECT_EQ(write_text(bit_write(0x0B, 58, 0)), hl("@00FA00000000001023100030A000100"));
    // Bank 17 is the second of the upper table, code E1. The rest of the address is word 0x0010
    // and bit 15, written 0F.
    EXPECT_EQ(write_text(bit_write(0x0D, (17u << 24) | (0x10 << 4) | 15, 0)), hl("@00FA0000000000102E100100F000100"));
    EXPECT_EQ(write_text(word_write(0x29, 5, {0x1234})), hl("@00FA00000000001028980050000011234"));
    plc_com_config.com_port.dst_unit = 12;
    EXPECT_EQ(write_text(word_write(0x25, 20, {0x00FF})), hl("@12FA0000000000102B2001400000100FF"));
    // Back to unit 0, which the texts below expect.
    plc_com_config.com_port.dst_unit = 0;
    WRITE_DEVICE_OLD ir{};
    ir.dev.dev_type = 0x60;
    ir.dev.bgn_addr = ir.dev.end_addr = 3;
    ir.val.dword = 0x1234;
    EXPECT_EQ(write_text(ir), hl("@00FA0000000000102DC010300000100001234"));
    // The LR texts write word number and count in decimal: word 10 is "0010", where the FINS texts
    // would have 000A.
    EXPECT_EQ(read_text(range(0x23, 10, 4)), hl("@00RL00100002"));
    EXPECT_EQ(write_text(word_write(0x23, 10, {0x1234, 0x0001})), hl("@00WL001012340001"));
    // LR bit 10.03 on: the write of word 10 with its data and FCS open, the
    // bit and the value, then the read of the word.
    std::string pair = write_text(bit_write(0x03, 163, 1));
    // The first 19 bytes are nine characters of command and word, four open for the data, two for
    // the FCS, "*", CR, the bit and the value. The 17 of the read follow.
    ASSERT_EQ(pair.size(), 36u);
    EXPECT_EQ(pair.substr(0, 9), "@00WL0010");
    // The open places hold zero bytes, so the expected strings are built with an explicit length;
    // a plain literal would end at the first zero. The two FCS places, 13 and 14, are not
    // compared.
    EXPECT_EQ(pair.substr(9, 4), std::string(4, '\0'));
    EXPECT_EQ(pair.substr(15, 4), std::string("*\r\x03\x01", 4));
    EXPECT_EQ(pair.substr(19), hl("@00RL00100001"));
    // Lengths.
    EXPECT_EQ(read_text(range(0x2A, 100, 4)).size(), 34u);
    // Every FINS text here has 30 characters up to the count and 4 of FCS, "*" and CR. A bit adds
    // two digits, which makes 36, and a register eight, which makes 42.
    EXPECT_EQ(write_text(bit_write(0x02, 5, 1)).size(), 36u);
    EXPECT_EQ(write_text(ir).size(), 42u);
    EXPECT_EQ(read_text(range(0x23, 10, 4)).size(), 17u);
    EXPECT_EQ(write_text(word_write(0x23, 10, {0x1234, 0x0001})).size(), 21u);
}

TEST_F(OmronRequest, EveryKindWithItsAreaCode) {
    // Word 0x0123 (bit 0x0123 * 16 + 9 for bit writes).
    struct Kind {
        // The number is itself the type for bit writes; with 0x20 added it is the word type, so 11
        // stands for 0x0B and 0x2B.
        uint8_t kind;
        const char* bit_code;   // "" no bit write
        const char* word_code;  // "" no word access
    };
    const Kind kinds[] = {
        {2, "30", "B0"}, {4, "33", "B3"}, {5, "32", "B2"}, {8, "", "89"}, {10, "02", "82"},
        {11, "31", "B1"}, {12, "0A", "98"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(int(k.kind));
        uint8_t wt = static_cast<uint8_t>(0x20 | k.kind);
        EXPECT_EQ(read_text(range(wt, 0x0123, 6)), fins(std::string("0101") + k.word_code + "0123000003"));
        EXPECT_EQ(write_text(word_write(wt, 0x0123, {0xBEEF, 0x0001})),
                  fins(std::string("0102") + k.word_code + "0123000002BEEF0001"));
        // An empty code marks a kind without bit writes, here the timer values.
        if (*k.bit_code) {
            EXPECT_EQ(write_text(bit_write(k.kind, 0x0123 * 16 + 9, 1)),
                      fins(std::string("0102") + k.bit_code + "01230900010" "1"));
        }
    }
    // Counters carry bit 15 in their number, timers do not.
    EXPECT_EQ(read_text(range(0x29, 5, 2)), fins("0101898005000001"));
    EXPECT_EQ(read_text(range(0x28, 5, 2)), fins("0101890005000001"));
    EXPECT_EQ(read_text(range(0x06, 5, 2)), fins("0101090005000001"));
    EXPECT_EQ(read_text(range(0x07, 5, 2)), fins("0101098005000001"));
    EXPECT_EQ(write_text(word_write(0x28, 7, {0x0100})), fins("0102890007000001" "0100"));
    // Index registers: double words from 0x0100.
    EXPECT_EQ(read_text(range(0x60, 2, 8)), fins("0101DC0102000002"));
    // Task flags are read as bits.
    EXPECT_EQ(read_text(range(0x1A, 31, 2)), fins("010106001F000001"));
}

TEST_F(OmronRequest, EmBanksByTheirTables) {
    for (uint32_t bank = 0; bank <= 24; ++bank) {
        SCOPED_TRACE(bank);
        char word_code[12], bit_code[12];
        // Word codes run A0 to AF for banks 0 to 15 and 60 to 68 for 16 to 24; bit codes run 20 to
        // 2F and then E0 to E8. Bank 16 therefore gives 60 and E0.
        if (bank < 16) {
            std::snprintf(word_code, sizeof(word_code), "A%X", bank);
            std::snprintf(bit_code, sizeof(bit_code), "2%X", bank);
        } else {
            std::snprintf(word_code, sizeof(word_code), "6%u", bank - 16);
            std::snprintf(bit_code, sizeof(bit_code), "E%u", bank - 16);
        }
        EXPECT_EQ(read_text(range(0x2D, (bank << 20) | 0x7FFF, 2)), fins(std::string("0101") + word_code + "7FFF000001"));
        EXPECT_EQ(write_text(word_write(0x2D, (bank << 20) | 0x10, {0x0A0B})),
                  fins(std::string("0102") + word_code + "0010000001" "0A0B"));
        // The bank moves up from bit 20 to bit 24 because the low four bits now hold the bit
        // number, here 3.
        EXPECT_EQ(write_text(bit_write(0x0D, (bank << 24) | (0x7FFF << 4) | 3, 1)),
                  fins(std::string("0102") + bit_code + "7FFF030001" "01"));
    }
    // The current bank has its own codes.
    EXPECT_EQ(read_text(range(0x2C, 0x10, 2)), fins("0101980010000001"));
    EXPECT_EQ(write_text(bit_write(0x0C, 0x10 * 16 + 2, 0)), fins("01020A0010020001" "00"));
}

TEST_F(OmronRequest, EmBanksOutsideTheTablesAreRefused) {
    // 25 is the first number past the tables, and the larger ones show that a high bank is not cut
    // down to one that exists.
    for (uint32_t bank : {25u, 26u, 0x80u, 0xFFu}) {
        DEVICE_TABLE_OLD r = range(0x2D, (bank << 20) | 0x10, 2);
        char want[64];
        std::snprintf(want, sizeof(want), "make_read_denbun() : EM bank %u is invalid.", bank);
        EXPECT_EQ(refused([&](uint8_t* b) { return omron.read(&r, b); }), want);
        WRITE_DEVICE_OLD w = word_write(0x2D, (bank << 20) | 0x10, {1});
        std::snprintf(want, sizeof(want), "make_write_denbun() : EM bank %u is invalid.", bank);
        EXPECT_EQ(refused([&](uint8_t* b) { return omron.write(&w, b); }), want);
        WRITE_DEVICE_OLD bit = bit_write(0x0D, (bank << 24) | 0x100, 1);
        // A refused bit write gives the same message as a refused word write, so the text made
        // above is used again.
        EXPECT_EQ(refused([&](uint8_t* b) { return omron.write(&bit, b); }), want);
    }
}

TEST_F(OmronRequest, ItemCounts) {
    struct Case {
        uint8_t type;
        uint32_t len;
        const char* count;
    };
    // A length that is not a whole number of items is rounded up: 19 bytes give ten words (000A),
    // 21 give eleven (000B), and 17 bytes of index registers give five.
    const Case cases[] = {
        {0x2A, 1, "0001"}, {0x2A, 2, "0001"}, {0x2A, 19, "000A"}, {0x2A, 20, "000A"}, {0x2A, 21, "000B"},
        {0x06, 1, "0001"}, {0x06, 2, "0001"}, {0x1A, 3, "0002"},  {0x60, 20, "0005"}, {0x60, 17, "0005"},
        {0x60, 4, "0001"},
    };
    for (const auto& c : cases) {
        std::string t = read_text(range(c.type, 0, c.len));
        // The count starts at 26: 14 characters of header, 4 of command, 2 of area code, 4 of word
        // number and 2 of bit number.
        EXPECT_EQ(t.substr(26, 4), c.count) << std::hex << int(c.type) << " " << std::dec << c.len;
    }
    // C-mode counts in four decimal digits.
    EXPECT_EQ(read_text(range(0x23, 199, 19)), hl("@00RL01990010"));
}

TEST_F(OmronRequest, WordAndRegisterData) {
    std::vector<uint16_t> words;
    std::string data;
    for (int i = 0; i < 26; ++i) {
        // The cast keeps the low 16 bits, as the product outgrows them: for i = 17 it is 0xFFFF,
        // plus 1, which leaves 0000. A word of zeros is thus among the data.
        words.push_back(static_cast<uint16_t>(0x0F0F * i + 1));
        char d[5];
        std::snprintf(d, sizeof(d), "%04X", words.back());
        data += d;
    }
    std::string t = write_text(word_write(0x2A, 1000, words));
    // Word 1000 is 03E8 and the 26 words are 1A in hexadecimal.
    EXPECT_EQ(t, fins("01028203E800001A" + data));
    EXPECT_EQ(t.size(), 34u + 4 * 26);
    // The C-mode write carries no count; the data follow the word number directly.
    EXPECT_EQ(write_text(word_write(0x23, 0, words)), hl("@00WL0000" + data));
    // Index registers: eight digits per register of the 32-bit value.
    WRITE_DEVICE_OLD ir{};
    ir.dev.dev_type = 0x60;
    ir.dev.bgn_addr = 0;
    // The end is inclusive, so this is 13 registers, or 52 bytes: as much as the 26 words above.
    ir.dev.end_addr = 12;
    std::string rdata;
    for (uint32_t i = 0; i < 13; ++i) {
        // Each register gets a different value, 11111111, then 22222223 and so on, so a register
        // out of place shows.
        uint32_t v = 0x11111111u * (i + 1) + i;
        std::memcpy(reinterpret_cast<uint8_t*>(&ir.val) + 4 * i, &v, 4);
        char d[9];
        std::snprintf(d, sizeof(d), "%08X", v);
        rdata += d;
    }
    t = write_text(ir);
    EXPECT_EQ(t, fins("0102DC010000000D" + rdata));
    EXPECT_EQ(t.size(), 34u + 8 * 13);
}

TEST_F(OmronRequest, IndexRegisterTextIsSpaceFilled) {
    WRITE_DEVICE_OLD w{};
    w.dev.dev_type = 0x60;
    w.dev.bgn_addr = 0;
    w.dev.end_addr = 4;
    // Data type 5 marks the value as text of len characters. Registers 0 to 4 hold 20 bytes, so 15
    // are left to fill.
    w.data_type = 5;
    w.len = 5;
    std::memcpy(w.val.ascii, "HELLO", 5);
    // The zeros make the filling visible: they must have turned into spaces both in the request
    // and in the record.
    std::memset(w.val.ascii + 5, 0, 15);
    // "HELL" in memory order is the register value 0x4C4C4548; the spaces
    // stay in the caller's record.
    uint8_t buf[160];
    int len = omron.write(&w, buf);
    EXPECT_EQ(text(buf, len), fins("0102DC0100000005" "4C4C4548" "2020204F" "20202020" "20202020" "20202020"));
    EXPECT_EQ(std::string(w.val.ascii, 20), "HELLO" + std::string(15, ' '));
    // Not text: the value goes out as it is.
    WRITE_DEVICE_OLD n{};
    n.dev.dev_type = 0x60;
    n.dev.bgn_addr = n.dev.end_addr = 1;
    n.data_type = 0;
    n.len = 4;
    // The top byte is zero on purpose. If the filling were done for a plain number too, it would
    // go out as 20414243.
    n.val.dword = 0x00414243;
    EXPECT_EQ(write_text(n), fins("0102DC0101000001" "00414243"));
    EXPECT_EQ(n.val.ascii[4], 0);
}

TEST_F(OmronRequest, Units) {
    for (uint16_t u : {0, 1, 9, 10, 12, 45, 99}) {
        plc_com_config.com_port.dst_unit = u;
        char unit[8];
        std::snprintf(unit, sizeof(unit), "%02u", u);
        EXPECT_EQ(read_text(range(0x23, 10, 4)), hl(std::string("@") + unit + "RL00100002")) << u;
        EXPECT_EQ(read_text(range(0x2A, 100, 4)), hl(std::string("@") + unit + "FA0000000000101820064000002")) << u;
    }
    // 100 is the first number that does not fit the two digits of the unit field, so it has to be
    // refused rather than cut.
    plc_com_config.com_port.dst_unit = 100;
    DEVICE_TABLE_OLD r = range(0x2A, 100, 4);
    EXPECT_EQ(refused([&](uint8_t* b) { return omron.read(&r, b); }), "make_read_denbun() : unit 100 is invalid.");
}

TEST_F(OmronRequest, V1_2BuildersTakeTheUnitOfTheirRecord) {
    // Four different numbers are set, so the unit in the text shows its source: the port's 3 and
    // the record's own 77 must not appear. With model_index 3 it is entry 7 of the table, giving
    // 42.
    plc_com_config.com_port.dst_unit = 3;
    plc_info_table.plc_info[7].dst_unit = 42;
    plc_info_table.plc_info[PLC_INFO_SERIAL].dst_unit = 8;
    DEVICE_TABLE_OLD_V1_2 r{};
    r.dev_type = 0x2A;
    r.dev_len = 4;
    r.bgn_addr = 100;
    r.dst_unit = 77;
    r.model_index = 3;
    r.plc_index = 7;
    uint8_t buf[64];
    EXPECT_EQ(text(buf, omron.read12(&r, buf)), hl("@42FA0000000000101820064000002"));
    // With model_index 0 the unit comes from the PLC_INFO_SERIAL entry instead, although plc_index
    // is still 7.
    r.model_index = 0;
    EXPECT_EQ(text(buf, omron.read12(&r, buf)), hl("@08FA0000000000101820064000002"));
    WRITE_DEVICE_OLD_V1_2 w{};
    w.dev.dev_type = 0x03;
    w.dev.bgn_addr = w.dev.end_addr = 163;
    w.dev.model_index = 3;
    w.dev.plc_index = 7;
    w.val.byte = 0;
    uint8_t wbuf[160];
    int n = omron.write12(&w, wbuf);
    ASSERT_EQ(n, 36);
    EXPECT_EQ(text(wbuf, 9), "@42WL0010");
    // Bytes 17 and 18 are the bit number and the value. The value is a zero byte, so the length is
    // given explicitly.
    EXPECT_EQ(text(wbuf + 17, 2), std::string("\x03\x00", 2));
    EXPECT_EQ(text(wbuf + 19, 17), hl("@42RL00100001"));
    WRITE_DEVICE_OLD_V1_2 iw{};
    iw.dev.dev_type = 0x60;
    iw.dev.bgn_addr = iw.dev.end_addr = 0;
    iw.dev.model_index = 3;
    iw.dev.plc_index = 7;
    iw.data_type = 5;
    iw.len = 2;
    iw.val.ascii[0] = 'O';
    iw.val.ascii[1] = 'K';
    n = omron.write12(&iw, wbuf);
    // "OK" and two filling spaces are the bytes 4F 4B 20 20, and with the lowest byte last in the
    // text they read 20204B4F.
    EXPECT_EQ(text(wbuf, n), hl("@42FA0000000000102DC0100000001" "20204B4F"));
    plc_info_table.plc_info[7].dst_unit = 100;
    r.model_index = 3;
    EXPECT_EQ(refused([&](uint8_t* b) { return omron.read12(&r, b); }), "make_read_denbun_v1_2() : unit 100 is invalid.");
}

TEST_F(OmronRequest, RefusedTypes) {
    // The list includes the bit types of the word areas, such as 0x02 and 0x0D, which can be
    // written but not read. Those areas are read by words.
    std::vector<int> bad_reads = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                  0x19, 0x1B, 0x1F, 0x20, 0x21, 0x26, 0x27, 0x2E, 0x2F, 0x30, 0x3A, 0x3F,
                                  0x40, 0x42, 0x4A, 0x61, 0x6A, 0x80, 0xAA, 0xE0};
    for (int t : bad_reads) {
        char want[64];
        DEVICE_TABLE_OLD r = range(static_cast<uint8_t>(t), 1, 2);
        std::snprintf(want, sizeof(want), "make_read_denbun() : type %02X is invalid.", t);
        EXPECT_EQ(refused([&](uint8_t* b) { return omron.read(&r, b); }), want);
        DEVICE_TABLE_OLD_V1_2 r12{};
        r12.dev_type = static_cast<uint8_t>(t);
        std::snprintf(want, sizeof(want), "make_read_denbun_v1_2() : type %02X is invalid.", t);
        EXPECT_EQ(refused([&](uint8_t* b) { return omron.read12(&r12, b); }), want);
    }
    // 0x06, 0x07 and 0x1A are here although they can be read: timer, counter and task flags take
    // no writes.
    for (int t : {0x00, 0x01, 0x06, 0x07, 0x1A, 0x08, 0x0E, 0x20, 0x26, 0x2E, 0x40, 0x61, 0x80, 0xA2}) {
        char want[64];
        std::snprintf(want, sizeof(want), "make_write_denbun() : invalid type (%02X)", t);
        WRITE_DEVICE_OLD w = bit_write(static_cast<uint8_t>(t), 1, 1);
        EXPECT_EQ(refused([&](uint8_t* b) { return omron.write(&w, b); }), want);
        WRITE_DEVICE_OLD_V1_2 w12{};
        w12.dev.dev_type = static_cast<uint8_t>(t);
        // Both write builders report the same text, so it is not made again; the read builders
        // each give their own name.
        EXPECT_EQ(refused([&](uint8_t* b) { return omron.write12(&w12, b); }), want);
    }
    for (uint8_t t : {0x02, 0x03, 0x0A, 0x0D}) {
        // Bits 32 and 33 would be a range of two, and bit writes take exactly one.
        WRITE_DEVICE_OLD w = bit_write(t, 32, 1);
        w.dev.end_addr = 33;
        EXPECT_EQ(refused([&](uint8_t* b) { return omron.write(&w, b); }), "WCP / WCC not supported.");
    }
}

TEST_F(OmronRequest, NumbersThatDoNotFitTheirFieldsAreRefused) {
    struct Case {
        uint8_t type;
        uint32_t bgn, len;
    };
    const Case reads[] = {
        {0x2A, 0x10000, 2},          // DM word beyond 16 bits
        {0x29, 0x8000, 2},           // counter number that would lose bit 15
        {0x07, 0x8000, 2},
        {0x60, 0x100, 4},            // index register beyond the area
        {0x2D, (1u << 20) | 0x10000, 2},  // EM word beyond 16 bits
        {0x23, 10000, 2},            // LR beyond four digits
        {0x23, 0, 20000},            // LR count beyond four digits
    };
    for (const auto& c : reads) {
        DEVICE_TABLE_OLD r = range(c.type, c.bgn, c.len);
        // Only the fact of a refusal is checked, not its wording: an empty text would mean that
        // the request was built.
        EXPECT_NE(refused([&](uint8_t* b) { return omron.read(&r, b); }), "") << std::hex << int(c.type) << " " << c.bgn;
    }
    const WRITE_DEVICE_OLD writes[] = {
        bit_write(0x02, 0x10000 * 16, 1),          // word beyond 16 bits
        bit_write(0x0D, (1u << 24) | (1u << 20), 1),  // EM bit word beyond 16 bits
        bit_write(0x03, 10000 * 16, 1),            // LR word beyond four digits
        word_write(0x23, 10000, {1}),
        word_write(0x2A, 0, std::vector<uint16_t>(26, 1)),
    };
    for (size_t i = 0; i < std::size(writes); ++i) {
        // A copy is needed because the table is const, while the builder takes a record it can
        // change, as it does when it fills text with spaces.
        WRITE_DEVICE_OLD w = writes[i];
        // This goes by position: entry 4 is the 26-word DM write. A new entry placed before it
        // would move the longer range to the wrong record.
        if (i == 4) w.dev.end_addr = 26;  // 27 words: more than a value holds
        EXPECT_NE(refused([&](uint8_t* b) { return omron.write(&w, b); }), "") << i;
    }
    WRITE_DEVICE_OLD regs{};
    regs.dev.dev_type = 0x60;
    regs.dev.bgn_addr = 0;
    regs.dev.end_addr = 13;  // 14 registers
    EXPECT_NE(refused([&](uint8_t* b) { return omron.write(&regs, b); }), "");
    WRITE_DEVICE_OLD backwards = word_write(0x2A, 5, {1});
    // The end lies one below the beginning, so the range holds no words at all.
    backwards.dev.end_addr = 4;
    EXPECT_NE(refused([&](uint8_t* b) { return omron.write(&backwards, b); }), "");
}

TEST_F(OmronRequest, ValueText) {
    // The function is looked up in the plug-in by name, so the signature given here has to match
    // it.
    auto vs = omron.sym<int(WRITE_DEVICE_OLD*, uint8_t*)>("make_valuestring");
    ASSERT_NE(vs, nullptr);
    uint8_t buf[128];
    WRITE_DEVICE_OLD b = bit_write(0x02, 5, 1);
    // The return value is the number of digits without the closing zero, which the string
    // comparison needs to be there.
    EXPECT_EQ(vs(&b, buf), 2);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "01");
    WRITE_DEVICE_OLD w = word_write(0x2A, 0, {0xABCD, 0x0012});
    EXPECT_EQ(vs(&w, buf), 8);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "ABCD0012");
    WRITE_DEVICE_OLD r{};
    r.dev.dev_type = 0x60;
    r.val.dword = 0xCAFE0001;
    EXPECT_EQ(vs(&r, buf), 8);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "CAFE0001");
}

TEST_F(OmronRequest, OnlyBitDevices) {
    PLC_DEVICE dev{};
    for (int t = 0; t < 0x80; ++t) {
        dev.dev_type = static_cast<uint8_t>(t);
        // These are the three types that reads ask for as bits. The loop covers all types below
        // 0x80, so a word type wrongly reported as bit-only fails as well.
        bool want = t == 0x06 || t == 0x07 || t == 0x1A;
        EXPECT_EQ(omron.slot<PLC_ONLY_BIT_FUNC>(DRV_IS_ONLY_BIT_DEVICE)(&dev) != 0, want) << std::hex << t;
    }
}
