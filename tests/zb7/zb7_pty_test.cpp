// The ZANTOCOL7 plug-ins and the ZB7 PLC simulator exchange reads and
// writes of every device kind and bank through a pseudo-terminal pair, and
// once over loopback TCP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zb7_plugin.h"
#include "drvsupport/pty_fixture.h"
#include "zb7sim.h"

namespace {


using Result = LineResult;

// Serves the TCP test, which has no fixture to lean on. The pseudo-terminal tests call the
// exchange() inherited from PluginOnPty, which brings its own plug-in, packet and descriptor.
Result exchange(const Zb7Plugin& z, Zb7Packet& tp, int fd, const uint8_t* text, int len, int wait_ms = 3000) {
    return exchange_on_line(z, tp, fd, text, len, wait_ms, false);
}

// The test parameter is the plug-in name, so each test body runs once per build listed at the
// instantiation. The helpers below turn a device kind and address word into a request, send it,
// and check or unpack the answer.
class Zb7Pty : public PluginOnPty<zb7sim::Simulator, Zb7Packet, ::testing::TestWithParam<const char*>> {
protected:
    Zb7Pty() : PluginOnPty(1, GetParam(), false) {}
    // Another name for the base class's plug-in. The base is constructed before this reference is
    // bound, so drv already exists.
    Zb7Plugin& zb = drv;

    void SetUp() override { open_raw_pty(); }

    Result send_text(const uint8_t* text, int n, int wait_ms = 3000) { return exchange(text, n, wait_ms); }
    // Builds a range of count items, both ends included, so count must be at least 1. The item
    // size follows from the kind: 4 bytes from 0x60 up, 2 for 0x20 to 0x5F, 0 for contacts below
    // 0x20, whose dev_len then is 0 as well. Type 0x2D with count 3 gives dev_len 6 and end_addr
    // bgn + 2.
    Result read_range(uint8_t type, uint32_t bgn, int count, uint16_t unit = 1) {
        DEVICE_TABLE rd{};
        int8_t size = type >= 0x60 ? 4 : (type & 0x60) ? 2 : 0;
        rd.dev_type = type;
        rd.dev_size = size;
        rd.dev_len = static_cast<uint16_t>(count * size);
        rd.dst_unit = unit;
        rd.bgn_addr = bgn;
        rd.end_addr = bgn + static_cast<uint32_t>(count) - 1;
        return send_read(rd);
    }
    // For word and dword kinds; contacts go through write_bit. Word kinds keep the low 16 bits of
    // each value. Three words give dev_len 6, two dwords give 8.
    Result write_values(uint8_t type, uint32_t bgn, const std::vector<uint32_t>& values) {
        bool dword = type >= 0x60;
        WRITE_DEVICE w{};
        w.dev.dev_type = type;
        w.dev.dev_size = dword ? 4 : 2;
        w.dev.dev_len = static_cast<uint16_t>(values.size() * (dword ? 4 : 2));
        w.dev.dst_unit = 1;
        w.dev.bgn_addr = bgn;
        w.dev.end_addr = bgn + static_cast<uint32_t>(values.size()) - 1;
        for (size_t i = 0; i < values.size(); ++i) {
            // hold is an array of 16-bit elements, so a dword is copied bytewise across two of
            // them, at byte offset 4 * i and in the host's byte order.
            if (dword) std::memcpy(reinterpret_cast<uint8_t*>(&w.val) + 4 * i, &values[i], 4);
            else w.val.hold[i] = static_cast<uint16_t>(values[i]);
        }
        return send_write(w);
    }
    // dev_size and dev_len stay 0 from the initialisation, as in a contact read, and the new state
    // travels in val.byte.
    Result write_bit(uint8_t type, uint32_t addr, uint8_t v) {
        WRITE_DEVICE w{};
        w.dev.dev_type = type;
        w.dev.dst_unit = 1;
        w.dev.bgn_addr = w.dev.end_addr = addr;
        w.val.byte = v;
        return send_write(w);
    }
    // Item idx of an answer in the panel's order.
    uint32_t item(const Result& r, uint8_t size, int idx) {
        // The slot gets an empty request and device type 0, so the item is located from the
        // answer, the size and the index. res points into the local copy f, which has to outlive
        // the call.
        DENBUN_MSG req{0, nullptr};
        std::string f = r.frame;
        DENBUN_MSG res{static_cast<int16_t>(f.size()), reinterpret_cast<uint8_t*>(f.data())};
        // Zeroed first because a contact or a word need not fill all four bytes. The result is put
        // together low byte first: 0x34, 0x12, 0, 0 becomes 0x1234.
        uint8_t v[4] = {0, 0, 0, 0};
        EXPECT_EQ(zb.slot<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE)(&req, &res, 0, size, idx, v), OK);
        return static_cast<uint32_t>(v[0] | (v[1] << 8) | (v[2] << 16) | (v[3] << 24));
    }
    void expect_answer(const Result& r) {
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its next
        // line. The frame is in the message because a later mismatch is often explained by it.
        ASSERT_EQ(r.st, RCV_END) << r.frame;
        EXPECT_EQ(r.kind, PLC_RECEIVED_ANSWER);
        EXPECT_TRUE(zb.valid(r.frame)) << r.frame;
        std::string f = r.frame;
        EXPECT_FALSE(zb.slot<PLC_IS_ERROR_FUNC>(DRV_IS_ERROR_RESPONSE)(reinterpret_cast<uint8_t*>(f.data())))
            << r.frame;
    }
    // The frame check comes first, in the panel's order: the error slots are meant for valid
    // answers. A failed expectation is recorded and the code is still returned.
    errcd_t error_of(const Result& r) {
        std::string f = r.frame;
        EXPECT_TRUE(zb.valid(f)) << f;
        EXPECT_TRUE(zb.slot<PLC_IS_ERROR_FUNC>(DRV_IS_ERROR_RESPONSE)(reinterpret_cast<uint8_t*>(f.data()))) << f;
        return zb.slot<PLC_RES_ERRCODE_FUNC>(DRV_GET_RESPONSE_ERRCODE)(reinterpret_cast<uint8_t*>(f.data()));
    }
};

// Data kinds with the bank and code the simulator keeps them under.
struct DataCase {
    uint8_t type;
    // Address word with the qualifier in its upper bits, as the plug-in takes it. The simulator
    // wants the address without it; see proper().
    uint32_t addr;
    const char* bank;
    const char* code;
};
// The qualifier picks the bank by rules that differ per kind. 0x2E to 0x31 add a hundred per kind:
// 0x2F with qualifier 5 is L205, and 0x31 with 0xFE (254) is L654. 0x28, 0x32 and 0x64 carry small
// qualifiers here and still land in G.
const DataCase data_cases[] = {
    {0x20, addr20(0xFFF, 10), "G", "WX"},   {0x21, addr20(0, 0), "L000", "WY"},
    {0x22, addr20(0x0FF, 999997), "G", "WR"}, {0x23, addr20(5, 7), "L005", "WL"},
    {0x28, addr20(9, 1), "G", "WS"},        {0x29, addr24(3, 1), "U03", "WI"},
    {0x2A, addr24(0, 2), "U00", "WO"},      {0x2C, addr20(0xFFF, 50), "G", "LD"},
    {0x2D, addr24(0xFF, 100), "G", "DT"},   {0x2E, addr24(0, 1), "L100", "DT"},
    {0x2F, addr24(5, 1), "L205", "DT"},     {0x30, addr24(1, 1), "L301", "DT"},
    {0x31, addr24(0xFE, 1), "L654", "DT"},  {0x32, addr20(2, 3), "G", "SD"},
    {0x35, addr24(99, 4), "U99", "UM"},     {0x60, addr20(0xFFF, 0), "G", "TS"},
    {0x61, addr20(1, 2), "L001", "TE"},     {0x62, addr20(0x0FF, 3), "G", "CS"},
    {0x63, addr20(20, 4), "L020", "CE"},    {0x64, addr20(3, 5), "G", "IX"},
};

// Strips the qualifier, whose position depends on the kind. addr20(5, 7) is 0x500007 and must lose
// its upper 12 bits to give 7; the 24-bit mask would leave the qualifier in. A new kind with a
// 24-bit address has to be added to this condition.
uint32_t proper(uint8_t type, uint32_t addr) {
    bool wide = (type >= 0x29 && type <= 0x2A) || (type >= 0x2D && type <= 0x31) || type == 0x35;
    return wide ? addr & 0xFFFFFF : addr & 0xFFFFF;
}

}  // namespace

TEST_P(Zb7Pty, ReadsOfEveryKindAndBank) {
    for (const auto& c : data_cases) {
        SCOPED_TRACE(testing::Message() << "type " << std::hex << int(c.type));
        bool dword = c.type >= 0x60;
        uint32_t a = proper(c.type, c.addr);
        // Each value depends on position and kind, so a shifted item or an answer from another
        // area shows up. Type 0x2D gets 0x1384, 0x26DB and 0x3A32.
        for (uint32_t i = 0; i < 3; ++i)
            sim.set_value(c.bank, c.code, a + i, dword ? 0x12345678u * (i + 1) + c.type : 0x1357u * (i + 1) + c.type);
        Result r = read_range(c.type, c.addr, 3);
        expect_answer(r);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(item(r, dword ? 4 : 2, static_cast<int>(i)), sim.get_value(c.bank, c.code, a + i)) << r.frame;
    }
    // Contacts.
    struct Contact {
        uint8_t type;
        uint32_t addr;
        const char* bank;
        const char* code;
        // Contact number without the qualifier. For 0x06 it counts through words of 16 bits: word
        // 3, bit 10 is 3 * 16 + 10 = 58.
        uint32_t sim_addr;
    };
    const Contact contacts[] = {
        {0x04, addr20(0xFFF, 123), "G", "T0", 123},       {0x05, addr20(0x0FF, 7), "L255", "C0", 7},
        {0x06, addr20(2, 3 * 16 + 10), "L002", "P0", 58}, {0x07, addr20(4, 999999), "G", "E0", 999999},
    };
    for (const auto& c : contacts) {
        SCOPED_TRACE(testing::Message() << "contact " << std::hex << int(c.type));
        // On comes before off, so the second read has to see a change and cannot pass on a state
        // that was never set.
        for (bool on : {true, false}) {
            sim.set_bit(c.bank, c.code, c.sim_addr, on);
            Result r = read_range(c.type, c.addr, 1);
            expect_answer(r);
            EXPECT_EQ(item(r, 0, 0), on ? 1u : 0u) << r.frame;
        }
    }
}

TEST_P(Zb7Pty, WritesOfEveryKindAndBank) {
    for (const auto& c : data_cases) {
        SCOPED_TRACE(testing::Message() << "type " << std::hex << int(c.type));
        bool dword = c.type >= 0x60;
        // Top bits set and unequal bytes bring out sign extension and swapped bytes or halves.
        std::vector<uint32_t> values = dword ? std::vector<uint32_t>{0xDEADBEEF, 123456}
                                             : std::vector<uint32_t>{0xBEEF, 0x0001, 0x8000};
        expect_answer(write_values(c.type, c.addr, values));
        uint32_t a = proper(c.type, c.addr);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(sim.get_value(c.bank, c.code, a + static_cast<uint32_t>(i)), values[i]);
    }
    // The longest write text goes through whole.
    std::vector<uint32_t> many(26);
    // Values 0x1000 to 0x1019, all different, so a dropped or moved word is noticed anywhere in
    // the text.
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint32_t>(0x1000 + i);
    expect_answer(write_values(0x2D, addr24(0xFF, 500), many));
    for (uint32_t i = 0; i < 26; ++i) EXPECT_EQ(sim.get_value("G", "DT", 500 + i), 0x1000 + i);

    // Contacts, and bits of word kinds (which the simulator keeps in the
    // word they belong to).
    struct Bit {
        uint8_t type;
        uint32_t addr;
        const char* bank;
        const char* word_code;  // word area that holds the bit ("" for a counted contact)
        const char* code;
        // Contact number divided by 16, and the remainder: 999999 gives word 62499, bit 15. In the
        // counted table below, word holds the whole contact number and bit is 0.
        uint32_t word, bit;
    };
    const Bit bits[] = {
        {0x00, addr20(0xFFF, 16 * 3 + 15), "G", "WX", "X0", 3, 15},
        {0x01, addr20(0, 5), "L000", "WY", "Y0", 0, 5},
        {0x02, addr20(0x0FF, 16 * 10 + 5), "G", "WR", "R0", 10, 5},
        {0x03, addr20(12, 999999), "L012", "WL", "L0", 62499, 15},
        {0x06, addr20(1, 16 + 2), "L001", "P0", "P0", 1, 2},
        {0x08, addr20(9, 35), "G", "WS", "S0", 2, 3},
        {0x09, addr24(7, 16), "U07", "WI", "IN", 1, 0},
        {0x0A, addr24(0, 17), "U00", "WO", "OT", 1, 1},
        {0x0C, addr20(0x0FF, 2), "G", "LD", "LN", 0, 2},
        {0x0D, addr24(1, 17), "L001", "DT", "DN", 1, 1},
        {0x0E, addr24(1, 17), "L101", "DT", "DN", 1, 1},
        {0x0F, addr24(1, 17), "L201", "DT", "DN", 1, 1},
        {0x10, addr24(1, 17), "L301", "DT", "DN", 1, 1},
        {0x11, addr24(1, 17), "L401", "DT", "DN", 1, 1},
        {0x15, addr24(20, 160), "U20", "UM", "UN", 10, 0},
    };
    for (const auto& b : bits) {
        SCOPED_TRACE(testing::Message() << "bit " << std::hex << int(b.type));
        // The word starts non-zero to prove that its other 15 bits survive. With bit 15 it goes to
        // 0x9234 and back to 0x1234. Bit 5 is already set in 0x1234, so there the first write
        // changes nothing and the second gives 0x1214.
        sim.set_value(b.bank, b.word_code, b.word, 0x1234);
        expect_answer(write_bit(b.type, b.addr, 1));
        EXPECT_EQ(sim.get_value(b.bank, b.word_code, b.word), 0x1234u | (1u << b.bit));
        expect_answer(write_bit(b.type, b.addr, 0));
        EXPECT_EQ(sim.get_value(b.bank, b.word_code, b.word), 0x1234u & ~(1u << b.bit));
    }
    // These contacts are not packed into a word area, so they are checked one by one with get_bit.
    const Bit counted[] = {
        {0x04, addr20(0xFFF, 42), "G", "", "T0", 42, 0},
        {0x05, addr20(7, 999999), "L007", "", "C0", 999999, 0},
        {0x07, addr20(3, 9), "G", "", "E0", 9, 0},
    };
    for (const auto& b : counted) {
        SCOPED_TRACE(testing::Message() << "contact " << std::hex << int(b.type));
        expect_answer(write_bit(b.type, b.addr, 1));
        EXPECT_TRUE(sim.get_bit(b.bank, b.code, b.word));
        expect_answer(write_bit(b.type, b.addr, 0));
        EXPECT_FALSE(sim.get_bit(b.bank, b.code, b.word));
    }
    // Both reached the simulator as the builders made them.
    auto log = sim.requests();
    // back() on an empty log would be undefined, hence the ASSERT. The last request is the
    // clearing of the 0x07 contact, whose qualifier 3 still leads to bank G.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().substr(0, 19), ">@00100#01MMWTC001G");
}

TEST_P(Zb7Pty, FaultyAnswers) {
    sim.set_value("G", "DT", 100, 0x1234);
    zb7sim::Fault f;

    // f is reset before each case so that faults do not add up. A pushed fault applies to the next
    // answer, so each push is followed by one exchange.
    f = {};
    f.bad_crc = true;
    sim.push_fault(f);
    Result bad = read_range(0x2D, addr24(0xFF, 100), 1);
    // Framing looks for the CR and not at the CRC, so a damaged answer is still delivered as an
    // answer. The validity slot is what rejects it.
    EXPECT_EQ(bad.kind, PLC_RECEIVED_ANSWER);
    EXPECT_FALSE(zb.valid(bad.frame));

    f = {};
    f.error_code = 0xE2;
    sim.push_fault(f);
    EXPECT_EQ(error_of(read_range(0x2D, addr24(0xFF, 100), 1)), 0xE2);

    // The simulator's own refusals: a device it does not have in that bank.
    EXPECT_EQ(error_of(read_range(0x2D, addr24(0xFF, 999999), 2)), zb7sim::ERR_ADDRESS);

    f = {};
    f.split = 3;
    f.lower_case = true;
    sim.push_fault(f);
    Result split = read_range(0x2D, addr24(0xFF, 100), 1);
    expect_answer(split);
    // The data digits of 0x1234 contain no letter, so the lower-case one must come from the CRC.
    // Another value could give a CRC of digits alone and fail here.
    EXPECT_NE(split.frame.find_first_of("abcdef"), std::string::npos) << split.frame;
    EXPECT_EQ(item(split, 2, 0), 0x1234u);

    f = {};
    f.garbage = std::string("\x7f\x01", 2);
    sim.push_fault(f);
    EXPECT_EQ(read_range(0x2D, addr24(0xFF, 100), 1).st, RCV_NOSUP);
    // The receive slot gave up at the first byte, 0x7F, while the rest of the answer may still be
    // on its way. Without the pause and the flush those bytes would be read as the start of the
    // next answer.
    usleep(50 * 1000);
    tcflush(fd, TCIFLUSH);

    f = {};
    f.overlong = true;
    sim.push_fault(f);
    EXPECT_EQ(read_range(0x2D, addr24(0xFF, 100), 1).st, RCV_LENERR);  // 4096 held without CR
    usleep(50 * 1000);
    tcflush(fd, TCIFLUSH);

    f = {};
    f.continuation = 4;
    sim.push_fault(f);
    Result cont = read_range(0x2D, addr24(0xFF, 100), 3);
    EXPECT_EQ(cont.kind, PLC_RECEIVED_CONTINUE);
    EXPECT_EQ(cont.frame.substr(cont.frame.size() - 2), "&\r");
    usleep(50 * 1000);
    tcflush(fd, TCIFLUSH);

    f = {};
    f.delay_ms = 100;
    sim.push_fault(f);
    expect_answer(read_range(0x2D, addr24(0xFF, 100), 1));

    f = {};
    f.silence = true;
    sim.push_fault(f);
    // Built by hand because read_range offers no wait time, and a silent line would hold the test
    // for the full default.
    DEVICE_TABLE rd{};
    rd.dev_type = 0x2D;
    rd.dev_size = 2;
    rd.dev_len = 2;
    rd.dst_unit = 1;
    rd.bgn_addr = rd.end_addr = addr24(0xFF, 100);
    uint8_t text[64];
    int n = zb.read(&rd, text);
    // RCV_ADD means the packet was still waiting for bytes when the 200 ms ran out.
    EXPECT_EQ(send_text(text, n, 200).st, RCV_ADD);  // nothing came

    // After all that the line works as before.
    expect_answer(read_range(0x2D, addr24(0xFF, 100), 1));
}

TEST_P(Zb7Pty, OtherStationsDoNotAnswer) {
    DEVICE_TABLE rd{};
    rd.dev_type = 0x2D;
    rd.dev_size = 2;
    rd.dev_len = 2;
    rd.dst_unit = 2;
    rd.bgn_addr = rd.end_addr = addr24(0xFF, 100);
    uint8_t text[64];
    int n = zb.read(&rd, text);
    EXPECT_EQ(send_text(text, n, 200).st, RCV_ADD);
    // The same range as before, so the unit alone decides whether station 1 answers.
    rd.dst_unit = 0;  // "EEE": every station answers
    n = zb.read(&rd, text);
    expect_answer(send_text(text, n));
}

#ifndef PLC_IFACE_OLD
// The link build takes an answer only after a request of its own, which holds here because every
// exchange starts with a send.
INSTANTIATE_TEST_SUITE_P(Builds, Zb7Pty, ::testing::Values("zb7", "zb7_link"));
#else
INSTANTIATE_TEST_SUITE_P(Builds, Zb7Pty, ::testing::Values("zb7"));
#endif

TEST(Zb7Socket, Tcp) {
    zb7sim::Simulator sim(7);
    sim.set_value("G", "DT", 101, 0x1234);
    uint16_t port = 0;
    // port is filled in by listen_tcp, so listening has to come before connecting.
    ASSERT_GE(sim.listen_tcp(&port), 0);
    int fd = connect_loopback_tcp(port);
    ASSERT_GE(fd, 0);
    Zb7Plugin zb("zb7");
    auto tp = std::make_unique<Zb7Packet>();
    // DT100-DT102 of station 7.
    std::string req = zb7_close(">@00700#00MMRDDG2DT0001000000003");
    // The request is written out rather than built by the plug-in, which pins the text itself.
    // Only DT101 was set, so 1234 must stand between two zero words in the answer.
    Result r = exchange(zb, *tp, fd, reinterpret_cast<const uint8_t*>(req.data()), static_cast<int>(req.size()));
    EXPECT_EQ(r.frame, zb7_close("<@00700$00MMRD000012340000"));
    EXPECT_TRUE(zb.valid(r.frame));
    close(fd);
    sim.stop();
}
