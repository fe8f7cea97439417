// The Host Link plug-in and the PLC simulator exchange reads and writes of
// every memory area, the LR bit write included, through a pseudo-terminal
// pair; the simulator's port is a 7-bit line with even parity, as the
// driver's speed list asks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drvsupport/pty_fixture.h"
#include "omron_util.h"
#include "omronsim.h"

using omronsim::Area;

namespace {

using Result = LineResult;

// Puts the plug-in at one end of a pseudo-terminal and the simulator at the other, both set from
// the same entry of the driver's speed list. The helpers fill a record and hand it to the base
// class, which gives back a Result; the tests then check that Result and the simulator's memory or
// request log, so a fault on either side of the line shows.
class OmronPty : public PluginOnPty<omronsim::Simulator> {
protected:
    // The 5 has to match dst_unit in SetUp and the "@05" in the expected request texts;
    // OtherUnitsDoNotAnswer shows that a request to another unit gets no reply.
    OmronPty() : PluginOnPty(5, "omron", true) {}
    DrvPlugin& omron = drv;
    // Compared with the simulator's count in TearDown. A test that spoils a character on purpose
    // must raise it, or it fails after its own checks have passed.
    size_t line_errors_expected = 0;

    // The order matters: the simulator needs its line format before it opens the pseudo-terminal,
    // and the path it returns is what the driver's side opens. A fatal failure here keeps the test
    // body from running.
    void SetUp() override {
        plc_com_config.com_port.dst_unit = 5;
        ASSERT_NE(omron.drv, nullptr);
        SIO_PARAM p = omron.drv->plc_speed[0];
        omronsim::LineFormat fmt;
        // Bit 0x80 of the character setting selects 8 data bits, and the low four bits select the
        // parity: 2 is even, 1 is odd, the rest none. A value of 0x02 gives 7 bits and 'E'.
        fmt.data_bits = (p.character & 0x80) ? 8 : 7;
        fmt.parity = (p.character & 0x0F) == 2 ? 'E' : (p.character & 0x0F) == 1 ? 'O' : 'N';
        EXPECT_EQ(fmt.data_bits, 7);
        EXPECT_EQ(fmt.parity, 'E');
        std::string path;
        ASSERT_GE(sim.open_pty(&path, fmt), 0);
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_TRUE(open_line(fd, p, &t));
        // These look at the settings open_line handed back: seven bits under the CSIZE mask,
        // PARENB without PARODD, which means even parity, and INPCK, without which the input
        // parity is not checked.
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB));
        EXPECT_NE(t.c_iflag & INPCK, 0u);
    }
    void TearDown() override {
        // The driver never put a character on the line that a 7-bit port
        // cannot carry.
        EXPECT_EQ(sim.line_errors(), line_errors_expected);
        PluginOnPty::TearDown();
    }
    // dev_len is in bytes, not items: 20 asks for ten words and 8 for two index registers, while
    // the bit kinds are read with 1. For type 0x2D the bank sits in bgn from bit 20 up.
    Result read_range(uint8_t type, uint32_t bgn, uint32_t dev_len) {
        DEVICE_TABLE_OLD rd{};
        rd.dev_type = type;
        rd.dev_len = dev_len;
        rd.bgn_addr = bgn;
        return send_read(rd);
    }
    // end_addr is inclusive, so three items from 50 end at 52. The list must not be empty, since
    // the end would then lie below the beginning.
    Result write_items(uint8_t type, uint32_t bgn, const std::vector<uint32_t>& items) {
        WRITE_DEVICE_OLD w{};
        w.dev.dev_type = type;
        w.dev.bgn_addr = bgn;
        w.dev.end_addr = bgn + static_cast<uint32_t>(items.size()) - 1;
        for (size_t i = 0; i < items.size(); ++i) {
            // Index registers take four bytes each in the value area, the other types two. An item
            // for those is cut to its low 16 bits.
            if (type == 0x60) {
                std::memcpy(reinterpret_cast<uint8_t*>(&w.val) + 4 * i, &items[i], 4);
            } else {
                w.val.hold[i] = static_cast<uint16_t>(items[i]);
            }
        }
        return send_write(w);
    }
    // The address counts bits: word * 16 + bit, with the EM bank from bit 24 up for type 0x0D.
    // Beginning and end are equal because the driver refuses a range of bits.
    Result write_bit(uint8_t type, uint32_t addr, uint8_t v) {
        WRITE_DEVICE_OLD w{};
        w.dev.dev_type = type;
        w.dev.bgn_addr = w.dev.end_addr = addr;
        w.val.byte = v;
        return send_write(w);
    }
    // Takes one item out of an answer: size 0 is a bit, 2 a word, 4 a double word. The bytes come
    // lowest first, so 34 12 gives 0x1234, and v starts at zero so that the bytes a smaller size
    // leaves alone add nothing.
    uint32_t item(const Result& r, uint8_t size, int idx) {
        Msg req, res(r.frame);
        uint8_t v[4] = {0, 0, 0, 0};
        EXPECT_EQ(omron.slot<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE)(&req.m, &res.m, 0, size, idx, v), OK);
        return static_cast<uint32_t>(v[0] | (v[1] << 8) | (v[2] << 16) | (v[3] << 24));
    }
    // The ASSERT ends only this helper, not the test that called it, so the caller's later checks
    // still run after a failure here.
    void expect_answer(const Result& r) {
        ASSERT_EQ(r.st, RCV_END) << r.frame;
        EXPECT_EQ(r.kind, PLC_RECEIVED_ANSWER);
        EXPECT_TRUE(omron.valid(r.frame)) << r.frame;
        EXPECT_FALSE(omron.is_error(r.frame)) << r.frame;
    }
    // Counts logged requests that begin with the prefix. Taken before and after a step, it shows
    // whether that step sent a command of that kind.
    size_t count_requests(const std::string& prefix) {
        size_t n = 0;
        for (const auto& q : sim.requests()) n += q.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

struct WordArea {
    uint8_t type;
    Area area;
    uint32_t bank;  // EM bank of type 0x2D
};
// Banks 15 and 16 lie on either side of the change from one table of EM area codes to the other,
// and 24 is the last bank the driver accepts.
const WordArea word_areas[] = {
    {0x22, omronsim::CIO, 0},       {0x24, omronsim::AR, 0},        {0x25, omronsim::HR, 0},
    {0x2A, omronsim::DM, 0},        {0x2B, omronsim::WR, 0},        {0x2C, omronsim::EM_CURRENT, 0},
    {0x28, omronsim::TIMER_PV, 0},  {0x29, omronsim::COUNTER_PV, 0}, {0x2D, omronsim::em_bank(0), 0},
    {0x2D, omronsim::em_bank(15), 15}, {0x2D, omronsim::em_bank(16), 16}, {0x2D, omronsim::em_bank(24), 24},
    {0x23, omronsim::LR, 0},
};

}  // namespace

TEST_F(OmronPty, ReadsOfEveryArea) {
    for (const auto& a : word_areas) {
        SCOPED_TRACE(testing::Message() << std::hex << int(a.type) << " bank " << std::dec << a.bank);
        // The value depends on both type and index, so a neighbouring word or another type's area
        // would show. Item 3 of type 0x2A is 0x3000 + 0x2A + 3 = 0x302D.
        for (uint32_t i = 0; i < 10; ++i) sim.set_word(a.area, 100 + i, 0x1000 * (i % 16) + a.type + i);
        Result r = read_range(a.type, (a.bank << 20) | 100, 20);  // 10 words: the most per frame
        expect_answer(r);
        for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(item(r, 2, static_cast<int>(i)), 0x1000 * (i % 16) + a.type + i) << i;
    }
    // Bits of the bit-only kinds, item 0 of each range.
    sim.set_word(omronsim::TIMER_FLAG, 7, 1);
    // Counter 7 is off while timer 7 and counter 8 are on, so a read that lands in the timer flags
    // or one number too far returns 1 and fails.
    sim.set_word(omronsim::COUNTER_FLAG, 7, 0);
    sim.set_word(omronsim::COUNTER_FLAG, 8, 1);
    sim.set_word(omronsim::TASK_FLAG, 2, 1);
    struct Bit {
        uint8_t type;
        uint32_t n;
        uint32_t want;
    };
    for (const Bit& b : {Bit{0x06, 7, 1}, Bit{0x07, 7, 0}, Bit{0x07, 8, 1}, Bit{0x1A, 2, 1}, Bit{0x1A, 3, 0}}) {
        Result r = read_range(b.type, b.n, 1);
        expect_answer(r);
        EXPECT_EQ(item(r, 0, 0), b.want) << std::hex << int(b.type) << " " << b.n;
    }
    // Index registers as double words.
    sim.set_word(omronsim::IR, 3, 0x89ABCDEF);
    sim.set_word(omronsim::IR, 4, 0x00000001);
    // Eight bytes are two registers. The four bytes of 0x89ABCDEF all differ, so a swapped byte or
    // half would show.
    Result ir = read_range(0x60, 3, 8);
    expect_answer(ir);
    EXPECT_EQ(item(ir, 4, 0), 0x89ABCDEFu);
    EXPECT_EQ(item(ir, 4, 1), 1u);
}

TEST_F(OmronPty, WritesOfEveryArea) {
    for (const auto& a : word_areas) {
        SCOPED_TRACE(testing::Message() << std::hex << int(a.type) << " bank " << std::dec << a.bank);
        // The middle word is the type itself, so most areas get a value of their own and a write
        // that went astray does not pass on another area's data.
        expect_answer(write_items(a.type, (a.bank << 20) | 50, {0xA5A5, a.type, 0xFFFF}));
        EXPECT_EQ(sim.get_word(a.area, 50), 0xA5A5u);
        EXPECT_EQ(sim.get_word(a.area, 51), a.type);
        EXPECT_EQ(sim.get_word(a.area, 52), 0xFFFFu);
    }
    expect_answer(write_items(0x60, 2, {0xDEADBEEF, 0x01020304}));
    EXPECT_EQ(sim.get_word(omronsim::IR, 2), 0xDEADBEEFu);
    EXPECT_EQ(sim.get_word(omronsim::IR, 3), 0x01020304u);
    // Single bits of the word areas through their bit codes.
    struct BitArea {
        uint8_t type;
        Area area;
        uint32_t bank;
    };
    const BitArea bit_areas[] = {
        {0x02, omronsim::CIO, 0}, {0x04, omronsim::AR, 0}, {0x05, omronsim::HR, 0},
        {0x0A, omronsim::DM, 0},  {0x0B, omronsim::WR, 0}, {0x0C, omronsim::EM_CURRENT, 0},
        {0x0D, omronsim::em_bank(3), 3}, {0x0D, omronsim::em_bank(17), 17},
    };
    // Address 9 * 16 + 15 is bit 15 of word 9. Setting it turns 0x1234 into 0x9234, and clearing
    // bit 4 then gives 0x9224. Since the other bits must stay, the check also catches a write of
    // the whole word.
    for (const auto& b : bit_areas) {
        SCOPED_TRACE(testing::Message() << std::hex << int(b.type));
        sim.set_word(b.area, 9, 0x1234);
        expect_answer(write_bit(b.type, (b.bank << 24) | (9 * 16 + 15), 1));
        EXPECT_EQ(sim.get_word(b.area, 9), 0x9234u);
        expect_answer(write_bit(b.type, (b.bank << 24) | (9 * 16 + 4), 0));
        EXPECT_EQ(sim.get_word(b.area, 9), 0x9224u);
    }
}

TEST_F(OmronPty, LrBitWritesReadTheWordAndWriteItBack) {
    sim.set_word(omronsim::LR, 10, 0x0002);
    Result r = write_bit(0x03, 10 * 16 + 3, 1);
    expect_answer(r);
    // One call covers two exchanges: the read of the word, then the write made from its answer,
    // which is the one counted here.
    EXPECT_EQ(r.writes_completed, 1);
    EXPECT_EQ(sim.get_word(omronsim::LR, 10), 0x000Au);
    auto log = sim.requests();
    // Without this guard, log.size() - 2 would wrap round on a shorter log and index far outside
    // it.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], hl("@05RL00100001"));
    EXPECT_EQ(log.back(), hl("@05WL0010000A"));
    // These are the outer bits of both bytes, and all four are 0 in 0x5A5A. Bit 7 on gives 0x5ADA,
    // and off again gives 0x5A5A.
    for (int bit : {0, 7, 8, 15}) {
        sim.set_word(omronsim::LR, 199, 0x5A5A);
        expect_answer(write_bit(0x03, 199 * 16 + static_cast<uint32_t>(bit), 1));
        EXPECT_EQ(sim.get_word(omronsim::LR, 199), 0x5A5Au | (1u << bit)) << bit;
        expect_answer(write_bit(0x03, 199 * 16 + static_cast<uint32_t>(bit), 0));
        EXPECT_EQ(sim.get_word(omronsim::LR, 199), 0x5A5Au & ~(1u << bit)) << bit;
    }
    // The word is read in lower-case digits: the write still carries the
    // right value.
    omronsim::Fault f;
    f.lower_case = true;
    sim.push_fault(f);
    sim.set_word(omronsim::LR, 20, 0xABCD);
    expect_answer(write_bit(0x03, 20 * 16 + 1, 1));
    EXPECT_EQ(sim.get_word(omronsim::LR, 20), 0xABCFu);
}

TEST_F(OmronPty, LrBitWritesFromFaultyReads) {
    sim.set_word(omronsim::LR, 10, 0x0002);
    omronsim::Fault f;
    // A read answer with a wrong FCS, or one missing a digit (with a right
    // FCS), completes nothing and fails the check.
    for (int k = 0; k < 2; ++k) {
        // Clearing the record first keeps the bad check of the first pass out of the second, so
        // each pass tests one fault.
        f = {};
        if (k == 0) f.bad_check = true;
        else f.drop_chars = 1;
        sim.push_fault(f);
        size_t writes = count_requests("@05WL");
        Result r = write_bit(0x03, 10 * 16 + 3, 1);
        ASSERT_EQ(r.st, RCV_END) << k;
        EXPECT_EQ(r.writes_completed, 0) << k;
        EXPECT_EQ(r.kind, PLC_RECEIVED_ANSWER) << k;
        EXPECT_FALSE(omron.valid(r.frame)) << k << " " << r.frame;
        // The pause gives a write that should not have been sent time to reach the simulator's log
        // before it is counted.
        usleep(50 * 1000);
        EXPECT_EQ(count_requests("@05WL"), writes) << k;
        EXPECT_EQ(sim.get_word(omronsim::LR, 10), 0x0002u) << k;
    }
    // The PLC refuses the read: its error is the write's answer.
    f = {};
    f.error_code = 0x15;
    sim.push_fault(f);
    Result refused = write_bit(0x03, 10 * 16 + 3, 1);
    EXPECT_EQ(refused.writes_completed, 0);
    EXPECT_TRUE(omron.valid(refused.frame));
    EXPECT_TRUE(omron.is_error(refused.frame));
    EXPECT_EQ(omron.errcode(refused.frame), 0x15);
    // A word beyond the simulated LR area is refused the same way.
    Result outside = write_bit(0x03, 500 * 16, 1);
    EXPECT_TRUE(omron.is_error(outside.frame));
    EXPECT_EQ(omron.errcode(outside.frame), omronsim::CMODE_ERR_RANGE);
    // And then it works.
    expect_answer(write_bit(0x03, 10 * 16 + 3, 1));
    EXPECT_EQ(sim.get_word(omronsim::LR, 10), 0x000Au);
}

// Each step clears the fault record, sets one kind of fault, pushes it and reads the same two
// words. Word 101 holds 0xABCD because its digits are all letters, which the lower-case step
// needs.
TEST_F(OmronPty, FaultyAnswers) {
    sim.set_word(omronsim::DM, 100, 0x1234);
    sim.set_word(omronsim::DM, 101, 0xABCD);
    omronsim::Fault f;

    f = {};
    f.bad_check = true;
    sim.push_fault(f);
    Result bad = read_range(0x2A, 100, 4);
    EXPECT_EQ(bad.kind, PLC_RECEIVED_ANSWER);
    EXPECT_FALSE(omron.valid(bad.frame));

    f = {};
    // A word is four hexadecimal digits, so the answer holds one word where two were asked for.
    // The FCS is right, so it is the length that has to give it away.
    f.drop_chars = 4;  // one word short, right FCS
    sim.push_fault(f);
    Result short_answer = read_range(0x2A, 100, 4);
    ASSERT_EQ(short_answer.st, RCV_END);
    EXPECT_FALSE(omron.valid(short_answer.frame));

    f = {};
    // The top bit is dropped from the code shown: 0x8401 & 0x7FFF = 0x0401.
    f.error_code = 0x8401;  // with the relay flag: shown masked
    sim.push_fault(f);
    Result err = read_range(0x2A, 100, 4);
    EXPECT_TRUE(omron.valid(err.frame));
    EXPECT_TRUE(omron.is_error(err.frame));
    EXPECT_EQ(omron.errcode(err.frame), 0x0401);

    f = {};
    // The end code is not zero here, yet the answer has to count as good and its data must still
    // be readable.
    f.endcode_flags = 0x0040;  // a CPU flag on a normal answer
    sim.push_fault(f);
    Result flagged = read_range(0x2A, 100, 4);
    expect_answer(flagged);
    EXPECT_EQ(item(flagged, 2, 1), 0xABCDu);

    f = {};
    f.split = 3;
    f.lower_case = true;
    sim.push_fault(f);
    Result split = read_range(0x2A, 100, 4);
    expect_answer(split);
    EXPECT_EQ(item(split, 2, 1), 0xABCDu);

    f = {};
    f.no_star = true;
    sim.push_fault(f);
    EXPECT_EQ(read_range(0x2A, 100, 4).st, RCV_NOSUP);

    f = {};
    f.garbage = "?";
    sim.push_fault(f);
    EXPECT_EQ(read_range(0x2A, 100, 4).st, RCV_NOSUP);
    // The receive stopped at the stray character, while the rest of the answer may still be on its
    // way. tcflush discards only what has already arrived, hence the pause first; otherwise the
    // next read would begin with the leftovers.
    usleep(50 * 1000);
    tcflush(fd, TCIFLUSH);

    f = {};
    f.no_end = true;
    sim.push_fault(f);
    EXPECT_EQ(read_range(0x2A, 100, 4).st, RCV_LENERR);
    usleep(50 * 1000);
    tcflush(fd, TCIFLUSH);

    f = {};
    f.silence = true;
    sim.push_fault(f);
    DEVICE_TABLE_OLD rd{};
    rd.dev_type = 0x2A;
    rd.dev_len = 2;
    uint8_t text[64];
    int n = omron.read(&rd, text);
    // The request is built and exchanged by hand in order to pass a limit of 200. With nothing
    // received the state stays at RCV_ADD, still waiting for characters.
    EXPECT_EQ(exchange(text, n, 200).st, RCV_ADD);

    // A plain read at the end shows that none of the faults before it left the line or the driver
    // in a bad state.
    expect_answer(read_range(0x2A, 100, 4));
}

TEST_F(OmronPty, OtherUnitsDoNotAnswer) {
    plc_com_config.com_port.dst_unit = 6;
    DEVICE_TABLE_OLD rd{};
    rd.dev_type = 0x2A;
    rd.dev_len = 2;
    uint8_t text[64];
    int n = omron.read(&rd, text);
    EXPECT_EQ(exchange(text, n, 200).st, RCV_ADD);
    plc_com_config.com_port.dst_unit = 5;
    // The text has to be built again, because the unit number is written into it, and the FCS with
    // it, when the request is made.
    n = omron.read(&rd, text);
    expect_answer(exchange(text, n));
}

TEST_F(OmronPty, EightBitCharactersDoNotCrossTheLine) {
    // A frame with a character the 7-bit port cannot carry is lost.
    std::string req = hl("@05RL00100001");
    // Character 5 is the first digit of the word number, so '0' (0x30) becomes 0xB0. The FCS was
    // worked out before the change.
    req[5] = static_cast<char>(req[5] | 0x80);
    ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    pollfd p{fd, POLLIN, 0};
    // A poll result of 0 means 200 ms went by without an answer. The wait also gives the simulator
    // time to count the bad character before the next check.
    EXPECT_EQ(poll(&p, 1, 200), 0);
    EXPECT_EQ(sim.line_errors(), 1u);
    line_errors_expected = 1;
    EXPECT_TRUE(sim.requests().empty());
}
