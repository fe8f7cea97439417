// The MC protocol plug-in and the PLC simulator exchange reads and writes
// of every device kind through a pseudo-terminal pair set to the driver's
// character format (8 data bits, odd parity).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drvsupport/pty_fixture.h"
#include "melqsim.h"

namespace {

using Result = LineResult;

struct Kind {
    // This number goes into dev_type: as it stands for a single bit, with 0x20 added for words. D*
    // is 23 (0x17), so its words are type 0x37.
    uint8_t kind;
    const char* code;
};
// Every kind with a device code: 0-17 are bit devices, 20-29 word devices.
const Kind kinds[] = {
    {0, "X*"},  {1, "Y*"},  {2, "M*"},  {3, "L*"},  {4, "F*"},  {5, "V*"},  {6, "B*"},  {7, "SM"},
    {8, "SB"},  {9, "S*"},  {10, "DX"}, {11, "DY"}, {12, "TS"}, {13, "TC"}, {14, "SS"}, {15, "SC"},
    {16, "CS"}, {17, "CC"}, {20, "TN"}, {21, "SN"}, {22, "CN"}, {23, "D*"}, {24, "W*"}, {25, "SW"},
    {26, "Z*"}, {27, "R*"}, {28, "ZR"}, {29, "SD"},
};

class MelqPty : public PluginOnPty<melqsim::Simulator> {
protected:
    MelqPty() : PluginOnPty(3, "melq", false) {}
    DrvPlugin& melq = drv;

    void SetUp() override {
        plc_com_config.com_port.dst_unit = 3;
        std::string path;
        ASSERT_GE(sim.open_pty(&path, melqsim::LineFormat{8, 'O'}), 0);
        fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        ASSERT_NE(melq.drv, nullptr);
        // The port is opened with the first entry of the speed list: eight
        // data bits, odd parity.
        termios t{};
        ASSERT_TRUE(open_line(fd, melq.drv->plc_speed[0], &t));
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB | PARODD));
    }
    // The length is in bytes and bgn counts words, for bit devices too: bgn 0x12 of M* begins at
    // bit 0x120.
    Result read_words(uint8_t type, uint32_t bgn, int words) {
        DEVICE_TABLE_OLD rd{};
        rd.dev_type = type;
        rd.dev_size = 2;
        rd.dev_len = static_cast<uint32_t>(2 * words);
        rd.bgn_addr = bgn;
        return send_read(rd);
    }
    // end_addr is the last word, not one past it: two words from 7 give end_addr 8 and dev_len 4.
    // The list must not be empty, or end_addr would fall below bgn.
    Result write_words(uint8_t type, uint32_t bgn, const std::vector<uint16_t>& words) {
        WRITE_DEVICE_OLD w{};
        w.dev.dev_type = type;
        w.dev.bgn_addr = bgn;
        w.dev.end_addr = bgn + static_cast<uint32_t>(words.size()) - 1;
        w.dev.dev_len = static_cast<uint32_t>(2 * words.size());
        for (size_t i = 0; i < words.size(); ++i) w.val.hold[i] = words[i];
        return send_write(w);
    }
    // The type carries no 0x20 here, so addr counts single bits, and equal begin and end addresses
    // mean one device.
    Result write_bit(uint8_t type, uint32_t addr, uint8_t v) {
        WRITE_DEVICE_OLD w{};
        w.dev.dev_type = type;
        w.dev.bgn_addr = w.dev.end_addr = addr;
        w.val.byte = v;
        return send_write(w);
    }
    uint16_t word(const Result& r, int idx) {
        Msg req, res(r.frame);
        // Filled beforehand so that a value function that writes nothing shows up as 0xEEEE and
        // not as a believable zero.
        uint8_t v[2] = {0xEE, 0xEE};
        EXPECT_EQ(melq.slot<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE)(&req.m, &res.m, 0x37, 2, idx, v), OK);
        // The value arrives low byte first: 0x78, 0x56 is 0x5678. Type 0x37 also serves for
        // answers of the other kinds, since they are all read as words.
        return static_cast<uint16_t>(v[0] | (v[1] << 8));
    }
    // What the receive handling does with a published answer.
    void expect_answer(const Result& r) {
        ASSERT_EQ(r.st, RCV_END) << r.frame;
        EXPECT_EQ(r.kind, PLC_RECEIVED_ANSWER);
        EXPECT_TRUE(melq.valid(r.frame)) << r.frame;
        EXPECT_FALSE(melq.is_error(r.frame)) << r.frame;
    }
};

}  // namespace

TEST_F(MelqPty, ReadsOfEveryKind) {
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.code);
        bool bits = melqsim::Simulator::is_bit_device(k.code);
        uint32_t bgn = 0x12;  // word 0x12 of a bit device: bits 0x120-0x14F
        // Adding the kind gives each device its own pattern, so an answer from the wrong device is
        // noticed: for D* (23) the words are 0x1128, 0x2239 and 0x334A.
        for (uint32_t i = 0; i < 3; ++i)
            sim.set_word(k.code, bits ? (bgn + i) * 16 : bgn + i, static_cast<uint16_t>(0x1111 * (i + 1) + k.kind));
        Result r = read_words(static_cast<uint8_t>(0x20 | k.kind), bgn, 3);
        expect_answer(r);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(word(r, static_cast<int>(i)), static_cast<uint16_t>(0x1111 * (i + 1) + k.kind)) << i;
    }
    // A full frame of 26 words: 125 characters before the LF.
    for (uint32_t i = 0; i < 26; ++i) sim.set_word("D*", 1000 + i, static_cast<uint16_t>(i * 0x0101));
    Result r = read_words(0x37, 1000, 26);
    expect_answer(r);
    EXPECT_EQ(r.frame.size(), 125u);
    EXPECT_EQ(word(r, 25), 25 * 0x0101);
}

TEST_F(MelqPty, WritesOfEveryKind) {
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.code);
        bool bits = melqsim::Simulator::is_bit_device(k.code);
        // Words 7 and 8 of a bit device are bits 0x70-0x8F, well away from bit 0x2F, which is
        // written below.
        expect_answer(write_words(static_cast<uint8_t>(0x20 | k.kind), 7, {0xA5A5, static_cast<uint16_t>(k.kind)}));
        EXPECT_EQ(sim.get_word(k.code, bits ? 7 * 16 : 7), 0xA5A5);
        EXPECT_EQ(sim.get_word(k.code, bits ? 8 * 16 : 8), k.kind);
        if (bits) {
            expect_answer(write_bit(k.kind, 0x2F, 1));
            EXPECT_TRUE(sim.get_bit(k.code, 0x2F));
            EXPECT_FALSE(sim.get_bit(k.code, 0x2E));
            expect_answer(write_bit(k.kind, 0x2F, 0));
            EXPECT_FALSE(sim.get_bit(k.code, 0x2F));
        }
    }
    // Direct access reaches the same inputs and outputs.
    expect_answer(write_bit(0x0B, 0x40, 1));
    EXPECT_TRUE(sim.get_bit("Y*", 0x40));
}

TEST_F(MelqPty, FaultyAnswers) {
    sim.set_word("D*", 100, 0x1234);
    sim.set_word("D*", 101, 0x5678);
    melqsim::Fault f;

    // Each fault is built from an empty one and spoils just the next answer, so the cases do not
    // add up.
    f = {};
    f.bad_check = true;
    sim.push_fault(f);
    Result bad = read_words(0x37, 100, 2);
    EXPECT_EQ(bad.kind, PLC_RECEIVED_ANSWER);
    EXPECT_FALSE(melq.valid(bad.frame));

    f = {};
    f.lower_case_sum = true;
    sim.push_fault(f);
    sim.set_word("D*", 101, 0x567A);  // a sum with a letter digit
    Result lower_sum = read_words(0x37, 100, 2);
    ASSERT_EQ(lower_sum.st, RCV_END);
    EXPECT_FALSE(melq.valid(lower_sum.frame)) << lower_sum.frame;
    // Put back, since the split answer below is expected to hold 0x5678.
    sim.set_word("D*", 101, 0x5678);

    f = {};
    f.drop_words = 1;  // right sum, one word short
    sim.push_fault(f);
    Result short_answer = read_words(0x37, 100, 2);
    ASSERT_EQ(short_answer.st, RCV_END);
    // Frame and sum are in order here, so only the number of words can give the answer away.
    EXPECT_FALSE(melq.valid(short_answer.frame));

    f = {};
    f.error_code = 0xC059;
    sim.push_fault(f);
    Result nak = read_words(0x37, 100, 2);
    // valid() and is_error() are separate questions: a NAK passes the first and still reports an
    // error.
    EXPECT_TRUE(melq.valid(nak.frame));
    EXPECT_TRUE(melq.is_error(nak.frame));
    EXPECT_EQ(melq.errcode(nak.frame), 0xC059);

    f = {};
    f.split = 3;
    f.lower_case = true;
    sim.push_fault(f);
    // split and lower_case together still make an acceptable answer, unlike the lower-case sum
    // above.
    Result split = read_words(0x37, 100, 2);
    expect_answer(split);
    EXPECT_EQ(word(split, 1), 0x5678);

    f = {};
    f.garbage = "\x7f";
    sim.push_fault(f);
    EXPECT_EQ(read_words(0x37, 100, 2).st, RCV_NOSUP);
    // The read gave up early, so the rest of the answer may still be on its way. The pause lets it
    // arrive before the flush; otherwise its tail would stand in front of the next answer.
    usleep(50 * 1000);
    tcflush(fd, TCIFLUSH);

    f = {};
    f.no_end = true;
    sim.push_fault(f);
    EXPECT_EQ(read_words(0x37, 100, 2).st, RCV_LENERR);  // 2048 held without LF
    usleep(50 * 1000);
    tcflush(fd, TCIFLUSH);

    f = {};
    f.silence = true;
    sim.push_fault(f);
    DEVICE_TABLE_OLD rd{};
    rd.dev_type = 0x37;
    rd.dev_len = 2;
    rd.bgn_addr = 100;
    uint8_t text[64];
    int n = melq.read(&rd, text);
    EXPECT_EQ(exchange(text, n, 200).st, RCV_ADD);  // nothing came

    // The PLC's own refusals arrive as NAK answers.
    WRITE_DEVICE_OLD w{};
    w.dev.dev_type = 0x37;
    w.dev.bgn_addr = 0;
    w.dev.end_addr = 1;
    w.dev.dev_len = 2;  // one point, two words of data
    w.val.hold[0] = 1;
    w.val.hold[1] = 2;
    // The text announces 0001 points from dev_len but carries eight data digits from the address
    // range; the plug-in lets this pass and the simulator refuses it.
    n = melq.write(&w, text);
    Result mismatch = exchange(text, n);
    EXPECT_TRUE(melq.is_error(mismatch.frame));
    EXPECT_EQ(melq.errcode(mismatch.frame), melqsim::ERR_FORMAT);

    // After all that the line works as before.
    expect_answer(read_words(0x37, 100, 2));
}

TEST_F(MelqPty, OtherStationsDoNotAnswer) {
    plc_com_config.com_port.dst_unit = 4;
    DEVICE_TABLE_OLD rd{};
    rd.dev_type = 0x37;
    rd.dev_len = 2;
    uint8_t text[64];
    int n = melq.read(&rd, text);
    EXPECT_EQ(exchange(text, n, 200).st, RCV_ADD);
    // The request did reach the simulator, so the silence comes from the station number and not
    // from a lost message.
    EXPECT_EQ(sim.requests().size(), 1u);
    plc_com_config.com_port.dst_unit = 3;
    // The station is written into the text when it is built, so the request has to be made again.
    n = melq.read(&rd, text);
    expect_answer(exchange(text, n));
}
