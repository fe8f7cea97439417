// ZANTOCOL7 request texts, character for character. Bodies are written out
// by hand from the protocol's field rules; their CRC field comes from the
// bit-by-bit reference of zb7_plugin.h, itself checked against the
// protocol's check value and worked frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zb7_plugin.h"

namespace {

// Takes exactly n bytes, so a NUL inside a request stays visible in a comparison, while cstr()
// below stops at the first NUL. The refused cases need cstr(): the builder then returns 0, and the
// length no longer tells what it left in the buffer.
std::string text(const uint8_t* b, int n) { return std::string(reinterpret_cast<const char*>(b), n); }
std::string cstr(const uint8_t* b) { return std::string(reinterpret_cast<const char*>(b)); }


// Describes a single address, as end_addr equals bgn. A read takes its count from dev_len and
// dev_size instead: 20 bytes of 2 ask for 10 devices although the range spans one address.
// data_write() moves end_addr itself.
DEVICE_TABLE range(uint8_t type, uint16_t unit, uint32_t bgn, uint16_t dev_len, int8_t dev_size) {
    DEVICE_TABLE r{};
    r.dev_type = type;
    r.dev_size = dev_size;
    r.dev_len = dev_len;
    r.dst_unit = unit;
    r.bgn_addr = bgn;
    r.end_addr = bgn;
    return r;
}

// A data write of the given words (or double words) from bgn on; values
// past what a write value holds name devices only.
WRITE_DEVICE data_write(uint8_t type, uint16_t unit, uint32_t bgn, std::vector<uint32_t> values) {
    // Kinds from 0x60 up take 4 bytes per device, the lower ones 2. Length, size and the packing
    // of the values below all follow from this.
    bool dword = type >= 0x60;
    WRITE_DEVICE w{};
    w.dev = range(type, unit, bgn, static_cast<uint16_t>(values.size() * (dword ? 4 : 2)), dword ? 4 : 2);
    // end_addr is the last device itself, not one past it: three values from address 4 on give 4
    // to 6.
    w.dev.end_addr = bgn + static_cast<uint32_t>(values.size()) - 1;
    // The cap keeps the copy inside w.val when a test asks for too many devices on purpose;
    // dev_len and end_addr above still count all of them.
    size_t fit = std::min(values.size(), static_cast<size_t>(WRITE_VALUE_MAX / (dword ? 4 : 2)));
    for (size_t i = 0; i < fit; ++i) {
        if (dword) {
            uint32_t v = values[i];
            // Copied as bytes in the machine's own order, so no uint32_t is accessed through
            // storage of another type.
            std::memcpy(reinterpret_cast<uint8_t*>(&w.val) + 4 * i, &v, 4);
        } else {
            w.val.hold[i] = static_cast<uint16_t>(values[i]);
        }
    }
    return w;
}

// Names one contact. Length and size are 0 because the state travels in val.byte and the text
// takes no count from them. Tests that want several contacts raise end_addr afterwards.
WRITE_DEVICE contact_write(uint8_t type, uint16_t unit, uint32_t addr, uint8_t value) {
    WRITE_DEVICE w{};
    w.dev = range(type, unit, addr, 0, 0);
    w.val.byte = value;
    return w;
}

// The 14 characters in front of a body when the station is "EEE", which unit 0 gives. Both headers
// also serve as the expected remainder of a request refused after its header was written.
const std::string RD0 = ">@EEE00#00MMRD";  // read, station "EEE"
const std::string WT0 = ">@EEE00#01MMWT";  // write, station "EEE"

class Zb7Request : public ::testing::Test {
protected:
    Zb7Plugin zb{"zb7"};
    // Copied before each test body runs and put back in TearDown(), which also runs after a failed
    // assertion, so a connection mode set by one test does not reach the next.
    PLC_CONFIG saved = plc_com_config;
    void TearDown() override { plc_com_config = saved; }

    // Builds and checks one read: text, length, NUL behind it.
    void expect_read(DEVICE_TABLE r, const std::string& want) {
        uint8_t buf[96];
        // The filling gives the check of buf[n] its meaning: a zero there can only come from the
        // builder.
        std::memset(buf, 0xCC, sizeof(buf));
        int n = zb.read(&r, buf);
        EXPECT_EQ(text(buf, n), want) << "type " << std::hex << int(r.dev_type);
        EXPECT_EQ(n, static_cast<int>(want.size()));
        EXPECT_EQ(buf[n], 0);
    }
    // The buffer is larger than for reads because the longest write text here has 144 characters
    // and a NUL.
    void expect_write(WRITE_DEVICE w, const std::string& want) {
        uint8_t buf[200];
        std::memset(buf, 0xCC, sizeof(buf));
        int n = zb.write(&w, buf);
        EXPECT_EQ(text(buf, n), want) << "type " << std::hex << int(w.dev.dev_type);
        EXPECT_EQ(n, static_cast<int>(want.size()));
        EXPECT_EQ(buf[n], 0);
    }
    // A refused request: length 0, the printed message, what stays in the buffer.
    void expect_refused_read(DEVICE_TABLE r, const std::string& msg, const std::string& left) {
        uint8_t buf[96];
        std::memset(buf, 0xCC, sizeof(buf));
        // Capturing starts right before the call and ends when the output is fetched, so msg is
        // compared with everything the builder printed; an empty msg demands silence.
        testing::internal::CaptureStdout();
        int n = zb.read(&r, buf);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), msg);
        EXPECT_EQ(n, 0);
        // Read up to the first NUL, which the builder must have written itself, as the filling has
        // none.
        EXPECT_EQ(cstr(buf), left);
    }
    // What is left tells how far the text had got: ">@" for a bad unit, the header for a bad type
    // or address, and the text through the device code for several contacts.
    void expect_refused_write(WRITE_DEVICE w, const std::string& msg, const std::string& left) {
        uint8_t buf[200];
        std::memset(buf, 0xCC, sizeof(buf));
        testing::internal::CaptureStdout();
        int n = zb.write(&w, buf);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), msg);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(cstr(buf), left);
    }
};

}  // namespace

TEST(Zb7Crc, CheckValueAndTable) {
    Zb7Plugin zb("zb7");
    auto crc = zb.sym<uint16_t(const uint8_t*, int)>("get_crc16");
    // A missing symbol has to end the test here, since the next lines call through the pointer.
    ASSERT_NE(crc, nullptr);
    // The reference must reach the known value by itself before the loop below uses it to judge
    // get_crc16().
    EXPECT_EQ(zb7_crc_ref("123456789"), 0x6F91);
    EXPECT_EQ(crc(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x6F91);
    // With length 0 no byte is processed, and 0xFFFF must come back.
    EXPECT_EQ(crc(reinterpret_cast<const uint8_t*>(""), 0), 0xFFFF);
    // Every byte value, at every position of a short text.
    std::string s;
    for (int i = 0; i < 256; ++i) {
        // Round i checks the i + 1 bytes 0 to i, up to 256 bytes in the last round. The length is
        // passed explicitly because the first byte is a NUL.
        s.push_back(static_cast<char>(i));
        EXPECT_EQ(crc(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size())), zb7_crc_ref(s)) << i;
    }
}

TEST_F(Zb7Request, WorkedFrames) {
    // These four texts are written out whole, CRC and CR included, so they do not depend on
    // zb7_close(). Here bank 0xFF gives 'G', address 100 gives "000100", 20 bytes of 2 give the
    // count "0000010", and "F59E" is the CRC.
    expect_read(range(0x2D, 0, addr24(0xFF, 100), 20, 2), ">@EEE00#00MMRDDG2DT0001000000010F59E\r");
    // Unit 1 becomes station "001"; the value's four digits stand between the count "0000001" and
    // the CRC.
    expect_write(data_write(0x2D, 1, addr24(0xFF, 100), {0x1234}), ">@00100#01MMWTDG2DT00010000000011234D8F0\r");
    // Contact 165 is split into word 10 and bit 5, written "000010" and "5" behind the device code
    // "R0"; the "1" after them is the new state.
    expect_write(contact_write(0x02, 0, addr20(0xFFF, 10 * 16 + 5), 1), ">@EEE00#01MMWTC001GR000001051FCFF\r");
    expect_read(range(0x05, 0, addr20(0xFFF, 5), 0, 0), ">@EEE00#00MMRDC001GC000000055710\r");
    // Their lengths with the CR.
    uint8_t buf[96];
    DEVICE_TABLE r = range(0x2D, 0, addr24(0xFF, 100), 20, 2);
    // 14 characters of header, 18 of body, 4 of CRC and the CR make 37. The write below has the
    // same fields plus four value digits, hence 41.
    EXPECT_EQ(zb.read(&r, buf), 37);
    WRITE_DEVICE w = data_write(0x2D, 1, addr24(0xFF, 100), {0x1234});
    EXPECT_EQ(zb.write(&w, buf), 41);
}

TEST_F(Zb7Request, DataReadsOfEveryKindAndBank) {
    struct Case {
        uint8_t type;
        uint32_t addr;
        uint16_t dev_len;
        int8_t dev_size;
        const char* body;
    };
    // Banks differ by kind. 'L' takes three digits and 'U' two, and 0xFFF or 0x0FF in an addr20()
    // address gives 'G'. The DT kinds 0x2E to 0x31 add 100 to 400 to the bank: 0xFE on 0x31 is 254
    // + 400 = "654". The last rows fix the rounding, 3 bytes of 2 giving 2 devices, and the
    // largest count accepted, 9999 from 19998 bytes.
    const Case cases[] = {
        {0x20, addr20(0xFFF, 0), 2, 2, "DG2WX0000000000001"},
        {0x21, addr20(0, 12), 4, 2, "DL2000WY0000120000002"},
        {0x22, addr20(0x0FF, 999999), 2, 2, "DG2WR9999990000001"},      // 0xFF is 'G' in a data request
        {0x23, addr20(5, 7), 6, 2, "DL2005WL0000070000003"},
        {0x23, addr20(999, 7), 2, 2, "DL2999WL0000070000001"},
        {0x28, addr20(7, 10), 2, 2, "DG2WS0000100000001"},            // always 'G'
        {0x29, addr24(3, 1), 2, 2, "DU203WI0000010000001"},
        {0x2A, addr24(0, 0), 2, 2, "DU200WO0000000000001"},
        {0x35, addr24(99, 65535), 2, 2, "DU299UM0655350000001"},
        {0x2C, addr20(0xFFF, 50), 52, 2, "DG2LD0000500000026"},
        {0x2D, addr24(0xFF, 100), 20, 2, "DG2DT0001000000010"},
        {0x2D, addr24(0, 100), 2, 2, "DL2000DT0001000000001"},
        {0x2E, addr24(0, 1), 2, 2, "DL2100DT0000010000001"},
        {0x2F, addr24(5, 1), 2, 2, "DL2205DT0000010000001"},
        {0x30, addr24(0, 1), 2, 2, "DL2300DT0000010000001"},
        {0x31, addr24(0xFE, 1), 2, 2, "DL2654DT0000010000001"},
        {0x2E, addr24(0xFF, 1), 2, 2, "DG2DT0000010000001"},           // 'G' has no number to add to
        {0x32, addr20(1, 3), 2, 2, "DG2SD0000030000001"},              // always 'G'
        {0x60, addr20(0xFFF, 0), 8, 4, "DG4TS0000000000002"},
        {0x61, addr20(1, 2), 4, 4, "DL4001TE0000020000001"},
        {0x62, addr20(0xFF, 3), 4, 4, "DG4CS0000030000001"},
        {0x63, addr20(20, 4), 52, 4, "DL4020CE0000040000013"},
        {0x64, addr20(3, 5), 4, 4, "DG4IX0000050000001"},              // always 'G'
        // Counts: bytes over bytes per device, rounded up.
        {0x20, addr20(0xFFF, 0), 3, 2, "DG2WX0000000000002"},
        {0x60, addr20(0xFFF, 0), 5, 4, "DG4TS0000000000002"},
        {0x20, addr20(0xFFF, 0), 19998, 2, "DG2WX0000000009999"},
    };
    // Unit 0 gives station "EEE", which is why RD0 fits each row; zb7_close() adds the ending that
    // the bodies leave out.
    for (const auto& c : cases) expect_read(range(c.type, 0, c.addr, c.dev_len, c.dev_size), zb7_close(RD0 + c.body));
}

TEST_F(Zb7Request, ContactReads) {
    struct Case {
        uint8_t type;
        uint32_t addr;
        const char* body;
    };
    // The T, C and E kinds write their number in decimal, but P is split: 58 is word 3 and bit 10,
    // so "000003" and "A". E ignores its bank, as the rows with banks 4 and 0x0FF show.
    const Case cases[] = {
        {0x04, addr20(0xFFF, 123), "C001GT00000123"},
        {0x05, addr20(0xFFF, 5), "C001GC00000005"},
        {0x04, addr20(0x0FF, 1), "C001L255T00000001"},     // 0xFF is 'L' 255 in a contact read
        {0x05, addr20(16, 999999), "C001L016C00999999"},
        {0x06, addr20(2, 3 * 16 + 10), "C001L002P0000003A"}, // word number and hexadecimal bit
        {0x06, addr20(0xFFF, 65535 * 16 + 15), "C001GP0065535F"},
        {0x07, addr20(4, 77), "C001GE00000077"},           // always 'G'
        {0x07, addr20(0x0FF, 77), "C001GE00000077"},
    };
    // Length and size are 0 here; the expected texts hold no count that would come from them.
    for (const auto& c : cases) expect_read(range(c.type, 0, c.addr, 0, 0), zb7_close(RD0 + c.body));
}

TEST_F(Zb7Request, DataWrites) {
    struct Case {
        WRITE_DEVICE w;
        const char* body;
    };
    // Values follow the count without a separator, highest digit first: four hexadecimal digits
    // per word, eight per double word. So 123456 on kind 0x64 appears as "0001E240". The bodies
    // are split into two literals only to set the values apart.
    const Case cases[] = {
        {data_write(0x20, 0, addr20(0xFFF, 4), {0x0001, 0xABCD, 0xFFFF}), "DG2WX0000040000003" "0001ABCDFFFF"},
        {data_write(0x23, 0, addr20(3, 4), {0x00FF}), "DL2003WL0000040000001" "00FF"},
        {data_write(0x28, 0, addr20(3, 4), {0x8000}), "DG2WS0000040000001" "8000"},
        {data_write(0x2A, 0, addr24(45, 9), {0x1234}), "DU245WO0000090000001" "1234"},
        {data_write(0x2F, 0, addr24(5, 1), {0x0102, 0x0304}), "DL2205DT0000010000002" "01020304"},
        {data_write(0x32, 0, addr20(0, 7), {0x7FFF}), "DG2SD0000070000001" "7FFF"},
        {data_write(0x60, 0, addr20(0xFFF, 0), {0x12345678, 0x0000ABCD}), "DG4TS0000000000002" "123456780000ABCD"},
        {data_write(0x64, 0, addr20(1, 2), {123456}), "DG4IX0000020000001" "0001E240"},
    };
    for (const auto& c : cases) expect_write(c.w, zb7_close(WT0 + c.body));

    // The longest writes: 26 words or 13 double words.
    std::vector<uint32_t> words(26, 0x1111), dwords(13, 0x22222222);
    uint8_t buf[200];
    WRITE_DEVICE w26 = data_write(0x2D, 0, addr24(1, 0), words);
    WRITE_DEVICE w13 = data_write(0x60, 0, addr20(2, 0), dwords);
    // 14 characters of header, 21 of body fields, 104 value digits (26 * 4 or 13 * 8), 4 of CRC
    // and the CR make 144, so both limits end at the same length.
    EXPECT_EQ(zb.write(&w26, buf), 144);
    EXPECT_EQ(text(buf, 144), zb7_close(WT0 + "DL2001DT0000000000026" + std::string(104, '1')));
    EXPECT_EQ(zb.write(&w13, buf), 144);
    EXPECT_EQ(text(buf, 144), zb7_close(WT0 + "DL4002TS0000000000013" + std::string(104, '2')));
    WRITE_DEVICE g26 = data_write(0x2D, 0, addr24(0xFF, 0), words);  // 'G' has no digits
    // Bank "001" costs three digits that 'G' does not have, so 144 becomes 141.
    EXPECT_EQ(zb.write(&g26, buf), 141);

    // The value part alone.
    auto vs = zb.sym<int(WRITE_DEVICE*, uint8_t*)>("make_valuestring");
    // Calling the value builder directly shows that its result leaves out the NUL it writes, which
    // is what lets a caller append at that position.
    ASSERT_NE(vs, nullptr);
    WRITE_DEVICE two = data_write(0x21, 0, 1, {0x1234, 0x00FF});
    EXPECT_EQ(vs(&two, buf), 8);
    EXPECT_EQ(cstr(buf), "123400FF");
    WRITE_DEVICE d = data_write(0x61, 0, 1, {0xDEADBEEF});
    EXPECT_EQ(vs(&d, buf), 8);
    EXPECT_EQ(cstr(buf), "DEADBEEF");
}

TEST_F(Zb7Request, ContactWritesOfEveryKindAndBank) {
    struct Case {
        uint8_t type;
        uint32_t addr;
        uint8_t value;
        const char* body;
    };
    // The final digit of each body is the state written. T and C keep decimal numbers; the other
    // kinds split the address into a decimal word and a hexadecimal bit, so 999999 on kind 0x03 is
    // word 62499 and bit F. One-letter kinds are padded to two characters with '0', as in "L0".
    // Kinds 0x0D to 0x11 add 0 to 400 to the bank, turning bank 1 into "001" to "401".
    const Case cases[] = {
        {0x00, addr20(0, 31), 0, "C001L000X0000001F0"},
        {0x01, addr20(0xFFF, 16), 1, "C001GY000000101"},
        {0x02, addr20(0x0FF, 5), 1, "C001GR000000051"},       // 0xFF is 'G' in a contact write
        {0x03, addr20(12, 999999), 1, "C001L012L0062499F1"},
        {0x04, addr20(0xFFF, 42), 1, "C001GT000000421"},
        {0x05, addr20(7, 999999), 0, "C001L007C009999990"},
        {0x06, addr20(0, 18), 1, "C001L000P000000121"},
        {0x07, addr20(3, 9), 1, "C001GE000000091"},            // always 'G'
        {0x08, addr20(9, 35), 1, "C001GS000000231"},           // always 'G'
        {0x09, addr24(7, 16), 1, "C001U07IN00000101"},
        {0x0A, addr24(0, 1), 0, "C001U00OT00000010"},
        {0x0C, addr20(0x0FF, 2), 1, "C001GLN00000021"},
        {0x0D, addr24(1, 17), 1, "C001L001DN00000111"},
        {0x0E, addr24(1, 17), 1, "C001L101DN00000111"},
        {0x0F, addr24(1, 17), 1, "C001L201DN00000111"},
        {0x10, addr24(1, 17), 1, "C001L301DN00000111"},
        {0x11, addr24(1, 17), 1, "C001L401DN00000111"},
        {0x11, addr24(0xFF, 17), 1, "C001GDN00000111"},
        {0x15, addr24(20, 160), 1, "C001U20UN0000100" "1"},
    };
    for (const auto& c : cases)
        expect_write(contact_write(c.type, 0, c.addr, c.value), zb7_close(WT0 + c.body));
}

TEST_F(Zb7Request, Stations) {
    struct Case {
        uint16_t unit;
        uint8_t mode;
        const char* station;
    };
    // Unit 0 gives "EEE" in mode 0, and the two COM_CONNECT_MODE_ALL modes give it for unit 5 too.
    // Mode 15 is the neighbour that must still use the unit's own number.
    const Case cases[] = {
        {0, 0, "EEE"}, {1, 0, "001"}, {42, 0, "042"}, {999, 0, "999"},
        {5, COM_CONNECT_MODE_ALL_EE1, "EEE"}, {5, COM_CONNECT_MODE_ALL_EE2, "EEE"}, {5, 15, "005"},
    };
    for (const auto& c : cases) {
        // Set before both builders run, as the station text depends on the mode at the time of the
        // call.
        plc_com_config.basic_info.com_connect.mode = c.mode;
        expect_read(range(0x2D, c.unit, addr24(0xFF, 100), 20, 2),
                    zb7_close(std::string(">@") + c.station + "00#00MMRDDG2DT0001000000010"));
        expect_write(contact_write(0x02, c.unit, addr20(0xFFF, 165), 1),
                     zb7_close(std::string(">@") + c.station + "00#01MMWTC001GR000001051"));
    }
    // The refusals need a mode that looks at the unit; in the modes tested last but one, each unit
    // would turn into "EEE".
    plc_com_config.basic_info.com_connect.mode = 0;
    // 1000 is the first number without three digits. The station follows ">@" directly, so nothing
    // more is left in the buffer.
    expect_refused_read(range(0x2D, 1000, 0, 2, 2), "make_read_denbun() : unit 1000 is invalid.", ">@");
    expect_refused_write(contact_write(0x02, 65535, 0, 1), "make_write_denbun() : unit 65535 is invalid.", ">@");
}

TEST_F(Zb7Request, RefusedTypes) {
    // Kinds no read takes: the header is left.
    for (int type : {0x00, 0x01, 0x02, 0x03, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x11, 0x12, 0x15, 0x1F, 0x24,
                     0x26, 0x2B, 0x33, 0x34, 0x36, 0x40, 0x4D, 0x5F, 0x65, 0x7F, 0x80, 0x84, 0xAD, 0xE0, 0xFF}) {
        char msg[64];
        std::snprintf(msg, sizeof(msg), "make_read_denbun() : type %02X is invalid.", type);
        // Unit 0 and address 0 are acceptable, which leaves the type as the only reason to refuse.
        expect_refused_read(range(static_cast<uint8_t>(type), 0, 0, 2, 2), msg, RD0);
    }
    // A list of its own, because writes take contact kinds that reads refuse, such as 0x00 to
    // 0x03. Type 0x82 is refused here, whereas toolcom/gen_output.cpp has a message for it.
    for (int type : {0x0B, 0x12, 0x13, 0x14, 0x16, 0x1F, 0x24, 0x27, 0x2B, 0x33, 0x34, 0x36, 0x40, 0x65, 0x80,
                     0x82, 0xAD, 0xE0, 0xFF}) {
        char msg[64];
        std::snprintf(msg, sizeof(msg), "make_write_denbun():invalid type (%02X)", type);
        expect_refused_write(contact_write(static_cast<uint8_t>(type), 0, 0, 1), msg, WT0);
    }
    // A contact write of more than one device: no message, the text up to
    // the device code stays.
    WRITE_DEVICE several = contact_write(0x02, 0, addr20(0xFFF, 16), 1);
    // Contacts 16 and 17 make two devices. The text stops after "R0", before any address digit.
    several.dev.end_addr = several.dev.bgn_addr + 1;
    expect_refused_write(several, "", WT0 + "C001GR0");
    WRITE_DEVICE dn = contact_write(0x0F, 0, addr24(1, 16), 1);
    // Three devices on a kind with an added bank: the "201" from bank 1 is already in the text
    // when the count is refused.
    dn.dev.end_addr = addr24(1, 18);
    expect_refused_write(dn, "", WT0 + "C001L201DN");
}

TEST_F(Zb7Request, NumbersThatDoNotFitTheirFieldsAreRefused) {
    // Reads: bank numbers past the digit tables, addresses, counts.
    struct Case {
        uint8_t type;
        uint32_t addr;
        uint16_t dev_len;
        int8_t dev_size;
    };
    // Each row breaks one limit. Addresses have six digits, so 1000000 is the first one refused
    // while 999999 passes in the tests above; 20000 bytes of 2 make 10000 devices, one more than
    // the accepted 9999.
    const Case reads[] = {
        {0x29, addr24(100, 0), 2, 2},      // 'U' has two digits
        {0x35, addr24(0xFF, 0), 2, 2},     // 0xFF is no 'G' for a 'U' kind
        {0x2A, addr24(0xFE, 0), 2, 2},
        {0x20, addr20(1000, 0), 2, 2},     // 'L' has three digits
        {0x04, addr20(1000, 0), 0, 0},
        {0x20, addr20(0xFFF, 1000000), 2, 2},
        {0x2D, addr24(0xFF, 0xFFFFFF), 2, 2},
        {0x04, addr20(0xFFF, 1000000), 0, 0},
        {0x20, addr20(0xFFF, 0), 20000, 2},  // count 10000
    };
    for (const auto& c : reads) {
        char msg[80];
        // The message shows the address as passed in, bank bits included, not the number that
        // failed to fit.
        std::snprintf(msg, sizeof(msg), "make_read_denbun() : address %08X of type %02X is invalid.", c.addr, c.type);
        expect_refused_read(range(c.type, 0, c.addr, c.dev_len, c.dev_size), msg, RD0);
    }
    // Writes: the same, plus more values than a write value holds, and a
    // range that ends before it begins.
    std::vector<WRITE_DEVICE> writes = {
        contact_write(0x09, 0, addr24(100, 0), 1),
        contact_write(0x15, 0, addr24(0xFF, 0), 1),
        contact_write(0x0C, 0, addr20(1000, 0), 1),
        contact_write(0x04, 0, addr20(0xFFF, 1000000), 1),
        data_write(0x29, 0, addr24(100, 0), {1}),
        data_write(0x21, 0, addr20(0xFFF, 1000000), {1, 2}),
        data_write(0x2D, 0, addr24(0xFF, 0), std::vector<uint32_t>(27, 1)),
        data_write(0x60, 0, addr20(0xFFF, 0), std::vector<uint32_t>(13, 1)),
    };
    // Only the range grows while the 13 stored values and dev_len stay, so the refusal has to come
    // from the addresses. This must run before the next push_back(), as back() would then name
    // another record.
    writes.back().dev.end_addr += 1;  // 14 double words
    WRITE_DEVICE reversed = data_write(0x20, 0, addr20(0xFFF, 5), {1});
    // Address 5 with end 4 counts 4 - 5 + 1 = 0 devices, which no write text can express.
    reversed.dev.end_addr = reversed.dev.bgn_addr - 1;
    writes.push_back(reversed);
    for (const auto& w : writes) {
        char msg[80];
        // Built from each record itself, so the changed end addresses appear in the expected
        // message too.
        std::snprintf(msg, sizeof(msg), "make_write_denbun():invalid address (%02X %08X-%08X)", w.dev.dev_type,
                      w.dev.bgn_addr, w.dev.end_addr);
        expect_refused_write(w, msg, WT0);
    }
}

TEST_F(Zb7Request, DeviceKindQuestions) {
    auto only_bit = zb.slot<PLC_ONLY_BIT_FUNC>(DRV_IS_ONLY_BIT_DEVICE);
    auto bitcnt = zb.slot<PLC_ADDR_BITCNT_FUNC>(DRV_GET_DEVICE_ADDR_BITCNT);
    ASSERT_TRUE(only_bit && bitcnt);
    // The kinds whose bank starts at bit 24, which are the ones built with addr24() in the cases
    // above; the others use 20 address bits. A kind moved between the groups changes both this
    // list and its cases.
    const std::vector<int> wide = {0x09, 0x0A, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x15,
                                   0x29, 0x2A, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x35};
    // An int counter, since a uint8_t would wrap from 255 to 0 and never reach the limit.
    for (int type = 0; type < 256; ++type) {
        PLC_DEVICE dev{};
        std::memset(&dev, 0xFF, sizeof(dev));  // only the type byte may matter
        dev.dev_type = static_cast<uint8_t>(type);
        // Bit-only kinds are the four that ContactReads covers.
        bool want_bit = type >= 0x04 && type <= 0x07;
        bool want_wide = std::find(wide.begin(), wide.end(), type) != wide.end();
        EXPECT_EQ(only_bit(&dev) != 0, want_bit) << type;
        EXPECT_EQ(bitcnt(&dev), want_wide ? 24 : 20) << type;
    }
}

#ifndef PLC_IFACE_OLD
TEST_F(Zb7Request, StationTableForms) {
    // The whole table is kept and put back by the last line of this test; TearDown() restores
    // plc_com_config only.
    PLC_INFO_TABLE saved_table = plc_info_table;
    plc_info_table.port[1] = PLC_PORT_SERIAL;
    plc_info_table.port[2] = PLC_PORT_ETHER;
    // Units 42, 1000 and 7 differ from the 5 that the ranges carry, so the station in a text
    // reveals which entry it came from.
    plc_info_table.plc_info[3].dst_unit = 42;
    plc_info_table.plc_info[4].dst_unit = 1000;
    plc_info_table.plc_info[PLC_INFO_SERIAL].dst_unit = 7;
    plc_com_config.basic_info.com_connect.mode = 0;

    // Builds a one-word range at one address. model_index selects the slot and plc_index the entry
    // of plc_info.
    auto v12 = [](uint8_t type, uint16_t unit, uint8_t model_index, uint16_t plc_index, uint32_t addr) {
        DEVICE_TABLE_V1_2 r{};
        r.dev_type = type;
        r.dev_size = 2;
        r.dev_len = 2;
        r.dst_unit = unit;
        r.bgn_addr = r.end_addr = addr;
        r.model_index = model_index;
        r.plc_index = plc_index;
        return r;
    };
    struct Case {
        uint16_t unit;
        uint8_t model_index;
        uint16_t plc_index;
        const char* station;
    };
    // A unit of 0 or a slot on the Ethernet port gives "EEE" whatever the table holds. Slot 0
    // ignores plc_index 3 and uses the serial entry, 7; the remaining rows take entry 3, 42.
    const Case cases[] = {
        {5, 1, 3, "042"},   // the station table's unit, not the range's
        {5, 0, 3, "007"},   // slot 0: the serial station
        {0, 1, 3, "EEE"},   // no unit in the range
        {5, 2, 3, "EEE"},   // a slot on the Ethernet port
        {5, 5, 3, "042"},   // a built-in slot has no port kind
    };
    uint8_t buf[200];
    for (const auto& c : cases) {
        DEVICE_TABLE_V1_2 r = v12(0x2D, c.unit, c.model_index, c.plc_index, addr24(0xFF, 100));
        int n = zb.read12(&r, buf);
        EXPECT_EQ(text(buf, n), zb7_close(std::string(">@") + c.station + "00#00MMRDDG2DT0001000000001"))
            << int(c.model_index);
        WRITE_DEVICE_V1_2 w{};
        // The write reuses the range of the read, so both builders must arrive at the same
        // station.
        w.dev = r;
        w.val.hold[0] = 0xBEEF;
        n = zb.write12(&w, buf);
        EXPECT_EQ(text(buf, n), zb7_close(std::string(">@") + c.station + "00#01MMWTDG2DT0001000000001BEEF"));
    }
    // The connection modes 16 and 17 address every station as "EEE".
    plc_com_config.basic_info.com_connect.mode = COM_CONNECT_MODE_ALL_EE2;
    DEVICE_TABLE_V1_2 r = v12(0x2D, 5, 1, 3, addr24(0xFF, 100));
    // The call inside the argument list fills buf before text() starts to read it.
    EXPECT_EQ(text(buf, zb.read12(&r, buf)), zb7_close(">@EEE00#00MMRDDG2DT0001000000001"));
    // Back to mode 0, otherwise unit 1000 would be sent as "EEE" instead of being refused.
    plc_com_config.basic_info.com_connect.mode = 0;
    // A station unit without three digits.
    r = v12(0x2D, 5, 1, 4, addr24(0xFF, 100));
    testing::internal::CaptureStdout();
    EXPECT_EQ(zb.read12(&r, buf), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "make_read_denbun_v1_2() : unit 1000 is invalid.");
    EXPECT_EQ(cstr(buf), ">@");
    // Refused types name their builder.
    r = v12(0x24, 5, 1, 3, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(zb.read12(&r, buf), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "make_read_denbun_v1_2() : type 24 is invalid.");
    WRITE_DEVICE_V1_2 w{};
    w.dev = v12(0x24, 5, 1, 3, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(zb.write12(&w, buf), 0);
    // Unlike the read builder, this one prints the same name as the write builder without a
    // station table.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "make_write_denbun():invalid type (24)");
    // The value part of the station-table form.
    auto vs = zb.sym<int(WRITE_DEVICE_V1_2*, uint8_t*)>("make_valuestring_v1_2");
    ASSERT_NE(vs, nullptr);
    w.dev = v12(0x2D, 5, 1, 3, 0);
    // Two words come from addresses 0 to 1, although v12() set dev_len to 2 bytes: the value
    // builder counts by the range, not by the length.
    w.dev.end_addr = 1;
    w.val.hold[0] = 0xA;
    w.val.hold[1] = 0xB;
    EXPECT_EQ(vs(&w, buf), 8);
    EXPECT_EQ(cstr(buf), "000A000B");
    plc_info_table = saved_table;
}
#endif
