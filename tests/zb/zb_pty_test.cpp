// The ZANTOCOL plug-in and the ZB PLC simulator exchange reads and writes of
// every device kind through a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "drvsupport/pty_fixture.h"
#include "zb_plugin.h"
#include "zbsim.h"

using zbsim::Area;

namespace {

using Result = LineResult;

// Each test puts values into sim or reads them back from it, and lets the plug-in's own request
// and answer code carry them across the line. A mismatch can therefore come from either side of
// the exchange.
class ZbPty : public PluginOnPty<zbsim::Simulator> {
protected:
    ZbPty() : PluginOnPty(1, "zb", true) {}
    ZbPlugin& zb = drv;

    void SetUp() override { open_raw_pty(); }
    // Both ends are included: 100 to 102 asks for three words. Unit 1 is the one that the
    // simulator here answers for.
    Result read_range(uint8_t type, uint32_t s, uint32_t e) {
        DEVICE_TABLE_OLD rd{};
        rd.dev_type = type;
        rd.dst_unit = 1;
        rd.bgn_addr = s;
        rd.end_addr = e;
        return send_read(rd);
    }
    Result write_words(uint8_t type, uint32_t s, std::vector<uint16_t> words) {
        WRITE_DEVICE_OLD w{};
        w.dev.dev_type = type;
        w.dev.dst_unit = 1;
        w.dev.bgn_addr = s;
        // The end address is inclusive, so three words from 100 end at 102. An empty list would
        // put the end before the start; callers pass at least one word.
        w.dev.end_addr = s + static_cast<uint32_t>(words.size()) - 1;
        for (size_t i = 0; i < words.size(); ++i) w.val.hold[i] = words[i];
        return send_write(w);
    }
    Result write_bit(uint8_t type, uint32_t bit_addr, uint8_t v) {
        WRITE_DEVICE_OLD w{};
        w.dev.dev_type = type;
        w.dev.dst_unit = 1;
        // Bits are addressed as word * 16 + bit, and a single bit has the same start and end.
        w.dev.bgn_addr = w.dev.end_addr = bit_addr;
        w.val.byte = v;
        return send_write(w);
    }
    // Item idx of an answer in the panel's order (bits as 0/1).
    uint16_t item(const Result& r, uint8_t type, int idx) {
        // Kinds 0x20 to 0x3F are words of 2 bytes, the lower ones are bits with size 0: 0x26 &
        // 0x60 is 0x20, 0x04 & 0x60 is 0.
        uint8_t size = (type & 0x60) == 0x20 ? 2 : 0;
        DENBUN_MSG req{0, nullptr};
        std::string f = r.frame;
        DENBUN_MSG res{static_cast<int16_t>(f.size()), reinterpret_cast<uint8_t*>(f.data())};
        // Zeroed so that a bit answer filling just the first byte still gives a plain 0 or 1.
        // Words come low byte first and are put together below.
        uint8_t v[2] = {0, 0};
        EXPECT_EQ(zb.slot<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE)(&req, &res, type, size, idx, v), OK);
        return static_cast<uint16_t>(v[0] | (v[1] << 8));
    }
    void expect_answer(const Result& r) {
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_EQ(r.st, RCV_END) << r.frame;
        EXPECT_EQ(r.kind, PLC_RECEIVED_ANSWER);
        EXPECT_TRUE(zb.valid(r.frame)) << r.frame;
        std::string f = r.frame;
        EXPECT_FALSE(zb.slot<PLC_IS_ERROR_FUNC>(DRV_IS_ERROR_RESPONSE)(reinterpret_cast<uint8_t*>(f.data())))
            << r.frame;
    }
};

}  // namespace

TEST_F(ZbPty, ReadsOfEveryKind) {
    struct Case {
        uint8_t type;
        Area area;
        uint32_t s, e;
    };
    const Case cases[] = {
        {0x20, zbsim::RELAY_X, 12, 13}, {0x21, zbsim::RELAY_Y, 0, 2},    {0x22, zbsim::RELAY_R, 100, 100},
        {0x23, zbsim::RELAY_L, 7, 9},   {0x26, zbsim::DATA_D, 100, 102}, {0x27, zbsim::DATA_L, 0, 25},
        {0x2A, zbsim::DATA_F, 5, 6},    {0x28, zbsim::AREA_S, 10, 12},   {0x29, zbsim::AREA_K, 1, 2},
        {0x2B, zbsim::AREA_37, 0x0ABCD120, 0x0ABCD123},                  {0x2D, zbsim::AREA_RR, 5, 7},
        {0x2F, zbsim::AREA_22, 0x12345678, 0x1234567A},
    };
    for (const auto& c : cases) {
        // Gives neighbouring words and different kinds different values, so a shifted item or a
        // wrong area shows up. For kind 0x26 the words at 100 and 101 are 0x137D and 0x26D4. In
        // the 26-word range the product outgrows 16 bits and the cast keeps the low part.
        for (uint32_t a = c.s; a <= c.e; ++a) sim.set_word(c.area, a, static_cast<uint16_t>(0x1357 * (a - c.s + 1) + c.type));
        Result r = read_range(c.type, c.s, c.e);
        SCOPED_TRACE(testing::Message() << "type " << std::hex << int(c.type) << " " << r.frame);
        expect_answer(r);
        for (uint32_t a = c.s; a <= c.e; ++a)
            EXPECT_EQ(item(r, c.type, static_cast<int>(a - c.s)), sim.get_word(c.area, a));
    }
    // Contacts.
    sim.set_bit(zbsim::CONTACT_T, 123, true);
    sim.set_bit(zbsim::CONTACT_C, 7, false);
    Result t = read_range(0x04, 123, 123);
    expect_answer(t);
    EXPECT_EQ(item(t, 0x04, 0), 1);
    Result c = read_range(0x05, 7, 7);
    expect_answer(c);
    EXPECT_EQ(item(c, 0x05, 0), 0);
    // Status items.
    sim.set_status("0123456789ABCDEF");
    // The status request carries no address, so the zeros here do not matter.
    Result s = read_range(0x2C, 0, 0);
    expect_answer(s);
    // One answer serves both kinds. 0x2C picks the characters "67" at places 6 and 7 of the status
    // text; 0x2E picks the last four, "CDEF", whose pairs are low byte first and so give 0xEFCD.
    EXPECT_EQ(item(s, 0x2C, 0), 0x67);
    EXPECT_EQ(item(s, 0x2E, 0), 0xEFCD);
}

TEST_F(ZbPty, WritesOfEveryKind) {
    struct Case {
        uint8_t type;
        Area area;
        uint32_t s;
        std::vector<uint16_t> words;
    };
    // Some cases sit at the top of their address field: 99999 is the last five-digit number and
    // 999 the last three-digit one.
    const Case cases[] = {
        {0x20, zbsim::RELAY_X, 12, {0x1234, 0xABCD}}, {0x23, zbsim::RELAY_L, 0, {0x8001}},
        {0x26, zbsim::DATA_D, 100, {1, 2, 3}},        {0x27, zbsim::DATA_L, 9, {0xFFFF}},
        {0x2A, zbsim::DATA_F, 99999, {0x00FF}},       {0x28, zbsim::AREA_S, 3, {0xBEEF}},
        {0x29, zbsim::AREA_K, 4, {0x0102, 0x0304}},   {0x2B, zbsim::AREA_37, 0x0ABCD123, {0x4321}},
        {0x2D, zbsim::AREA_RR, 999, {0x0A0B}},        {0x2F, zbsim::AREA_22, 0xFFFFFFF0, {0x1234, 0x5678}},
    };
    for (const auto& c : cases) {
        Result r = write_words(c.type, c.s, c.words);
        SCOPED_TRACE(testing::Message() << "type " << std::hex << int(c.type) << " " << r.frame);
        expect_answer(r);
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(sim.get_word(c.area, c.s + static_cast<uint32_t>(i)), c.words[i]);
    }
    // Single bits of the relay kinds.
    expect_answer(write_bit(0x00, 291, 1));
    EXPECT_TRUE(sim.get_bit(zbsim::RELAY_X, 291));
    expect_answer(write_bit(0x03, 999 * 16 + 15, 1));
    EXPECT_TRUE(sim.get_bit(zbsim::RELAY_L, 999 * 16 + 15));
    expect_answer(write_bit(0x03, 999 * 16 + 15, 0));
    EXPECT_FALSE(sim.get_bit(zbsim::RELAY_L, 999 * 16 + 15));
}

TEST_F(ZbPty, BitWritePairsChangeOneBitOfTheWord) {
    struct Case {
        uint8_t type;
        Area area;
        uint32_t word;
    };
    const Case cases[] = {{0x06, zbsim::DATA_D, 100}, {0x07, zbsim::DATA_L, 5}, {0x0A, zbsim::DATA_F, 77},
                          {0x0F, zbsim::AREA_22, 0x100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << std::hex << int(c.type));
        sim.set_word(c.area, c.word, 0x1234);
        // 0x1234 has bit 5 set and bits 0, 10 and 15 clear, in both halves of the word. Setting
        // bit 5 leaves 0x1234 and clearing it gives 0x1214; bit 0 goes to 0x1235 and back.
        for (int bit : {0, 5, 10, 15}) {
            expect_answer(write_bit(c.type, c.word * 16 + static_cast<uint32_t>(bit), 1));
            EXPECT_EQ(sim.get_word(c.area, c.word), 0x1234 | (1 << bit)) << bit;
            expect_answer(write_bit(c.type, c.word * 16 + static_cast<uint32_t>(bit), 0));
            EXPECT_EQ(sim.get_word(c.area, c.word), 0x1234 & ~(1 << bit)) << bit;
            // Needed after bit 5, which the clearing leaves at 0 although it was set at the start.
            sim.set_word(c.area, c.word, 0x1234);
        }
    }
    // The read part and the write both reached the PLC.
    auto log = sim.requests();
    // Stops the test before size() - 2 could wrap below zero.
    ASSERT_GE(log.size(), 2u);
    // The last pair logged comes from the last case, kind 0x0F, hence commands 22 and 23. The read
    // reaches the PLC before the write, although the driver's buffer holds the write first.
    EXPECT_EQ(log[log.size() - 2].substr(0, 6), "%01#22");
    EXPECT_EQ(log.back().substr(0, 6), "%01#23");
}

TEST_F(ZbPty, FaultyAnswers) {
    sim.set_word(zbsim::DATA_D, 100, 0x1234);
    zbsim::Fault f;

    // Each fault starts from a fresh value so that no setting of the one before is carried along.
    f = {};
    f.bad_check = true;
    sim.push_fault(f);
    Result bad = read_range(0x26, 100, 100);
    // A wrong check does not stop the frame from ending as an answer; it is valid() that rejects
    // it.
    EXPECT_EQ(bad.kind, PLC_RECEIVED_ANSWER);
    EXPECT_FALSE(zb.valid(bad.frame));

    f = {};
    f.error_code = 0x61;
    sim.push_fault(f);
    Result err = read_range(0x26, 100, 100);
    // An error answer has a correct check, so the code is read from a frame that passed valid().
    EXPECT_TRUE(zb.valid(err.frame));
    EXPECT_EQ(zb.slot<PLC_RES_ERRCODE_FUNC>(DRV_GET_RESPONSE_ERRCODE)(reinterpret_cast<uint8_t*>(err.frame.data())),
              0x61);

    f = {};
    f.split = 3;
    f.lower_case = true;
    sim.push_fault(f);
    Result split = read_range(0x26, 100, 100);
    expect_answer(split);
    EXPECT_EQ(item(split, 0x26, 0), 0x1234);

    f = {};
    f.garbage = std::string("\x7f\x01", 2);
    sim.push_fault(f);
    EXPECT_EQ(read_range(0x26, 100, 100).st, RCV_NOSUP);
    // Drops what is left unread, which would otherwise stand in front of the next answer.
    tcflush(fd, TCIFLUSH);

    f = {};
    f.overlong = true;
    sim.push_fault(f);
    EXPECT_EQ(read_range(0x26, 100, 100).st, RCV_LENERR);  // 2048 held without CR
    // A flush discards just what has already arrived, so the rest of the long answer gets time to
    // come in first.
    usleep(50 * 1000);
    tcflush(fd, TCIFLUSH);

    f = {};
    f.continuation = 4;
    sim.push_fault(f);
    Result cont = read_range(0x26, 100, 102);
    EXPECT_EQ(cont.kind, PLC_RECEIVED_CONTINUE);
    // A partial answer ends in '&' and CR, and the driver reports it as a continuation instead of
    // a finished answer.
    EXPECT_EQ(cont.frame.substr(cont.frame.size() - 2), "&\r");
    usleep(50 * 1000);
    tcflush(fd, TCIFLUSH);

    f = {};
    f.silence = true;
    sim.push_fault(f);
    DEVICE_TABLE_OLD rd{};
    rd.dev_type = 0x26;
    rd.dst_unit = 1;
    rd.bgn_addr = rd.end_addr = 100;
    uint8_t text[64];
    // Built by hand so that exchange() can be given a shorter wait of 200; RCV_ADD means that the
    // frame was still open when it ran out.
    int n = zb.read(&rd, text);
    EXPECT_EQ(exchange(text, n, 200).st, RCV_ADD);  // nothing came

    // After all that the line works as before.
    expect_answer(read_range(0x26, 100, 100));
}

TEST_F(ZbPty, OtherUnitsDoNotAnswer) {
    DEVICE_TABLE_OLD rd{};
    rd.dev_type = 0x26;
    rd.dst_unit = 2;
    rd.bgn_addr = rd.end_addr = 100;
    uint8_t text[64];
    int n = zb.read(&rd, text);
    EXPECT_EQ(exchange(text, n, 200).st, RCV_ADD);
    // 0xEE is sent as "%EE#" and reaches every unit, so the simulator that ignored unit 2 answers
    // now.
    rd.dst_unit = 0xEE;
    n = zb.read(&rd, text);
    expect_answer(exchange(text, n));
}
