// Host Link framing: answers run from "@" to "*" CR; the send slot puts a
// telegram on the line, only the read part of an LR bit write, and the
// receive slot completes that write from the read's answer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "drvsupport/line_exchange.h"
#include "omron_util.h"

namespace {

// The LR bit-write telegram for bit `bit` of LR word 10 (value v), as the
// request texts define it.
std::string lr_bit_telegram(uint8_t bit, uint8_t v) {
    return "@00WL0010" + std::string(6, '\0') + "*\r" + std::string(1, static_cast<char>(bit)) +
           std::string(1, static_cast<char>(v)) + hl("@00RL00100001");
}

}  // namespace

class OmronFrame : public ::testing::Test {
protected:
    DrvPlugin omron{"omron"};
    TestPacket tp;
    Pipe line;

    // The LR bit write: its read goes out, then the answer arrives.
    RCV_STATUS lr_bit(uint8_t bit, uint8_t v, const std::string& answer) {
        tp.set_send(lr_bit_telegram(bit, v));
        omron.send(line.w, &tp.pkt);
        EXPECT_EQ(line.drain(), hl("@00RL00100001"));
        tp.reset_frame();
        return tp.feed(omron, answer, 64, line.w);
    }
};

TEST_F(OmronFrame, AnswersEndAtStarCR) {
    const std::string a = hl("@00RL0000");
    for (size_t chunk : {1, 3, 64}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(omron, a, chunk), RCV_END) << chunk;
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
        EXPECT_EQ(tp.pkt.recv_len, a.size());  // CR included
        EXPECT_EQ(tp.frame(), a);
    }
    // Characters after the CR in the same read are not part of the frame.
    tp.reset_frame();
    EXPECT_EQ(tp.feed(omron, a + "@00", 64), RCV_END);
    EXPECT_EQ(tp.pkt.recv_len, a.size());
    // Before the CR nothing is complete.
    tp.reset_frame();
    EXPECT_EQ(tp.feed(omron, a.substr(0, a.size() - 1)), RCV_ADD);
    EXPECT_EQ(tp.pkt.received, 0);
}

TEST_F(OmronFrame, OtherFramesAndOverlongOnes) {
    tp.reset_frame();
    EXPECT_EQ(tp.feed(omron, "@00RL0012345\r"), RCV_NOSUP);  // no "*" before CR
    for (std::string s : {std::string("X"), std::string("%01"), std::string(1, '\0'), std::string("\r")}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(omron, s), RCV_NOSUP) << s;
    }
    tp.reset_frame();
    EXPECT_EQ(tp.feed(omron, "@" + std::string(2046, '0'), 512), RCV_ADD);  // 2047 held
    EXPECT_EQ(tp.feed(omron, "0"), RCV_LENERR);                             // 2048 without CR
}

TEST_F(OmronFrame, SendWritesTheTelegram) {
    const std::string req = hl("@00FA0000000000101820064000002");
    tp.set_send(req);
    omron.send(line.w, &tp.pkt);
    EXPECT_EQ(line.drain(), req);
    // Only the read part of an LR bit write, and the telegram stays.
    tp.set_send(lr_bit_telegram(3, 1));
    omron.send(line.w, &tp.pkt);
    EXPECT_EQ(line.drain(), hl("@00RL00100001"));
    EXPECT_EQ(tp.sent(), lr_bit_telegram(3, 1));
    testing::internal::CaptureStdout();
    omron.send(-1, &tp.pkt);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("plc_drv_send(): write() - ", 0), 0u) << out;
}

TEST_F(OmronFrame, LrBitWriteCompletesFromTheWord) {
    struct Case {
        uint8_t bit, v;
        const char* word;
        const char* written;
    };
    const Case cases[] = {
        {3, 1, "0002", "000A"}, {3, 0, "0008", "0000"}, {0, 1, "000A", "000B"}, {15, 1, "0FFF", "8FFF"},
        {15, 0, "FFFF", "7FFF"}, {4, 1, "0000", "0010"}, {9, 0, "FFFF", "FDFF"}, {7, 1, "0000", "0080"},
        {0, 1, "0001", "0001"},  {8, 1, "00a0", "01A0"},  // lower-case digits read like upper-case ones
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bit) << " " << int(c.v) << " " << c.word);
        EXPECT_EQ(lr_bit(c.bit, c.v, hl(std::string("@00RL00") + c.word)), RCV_END);
        EXPECT_EQ(tp.pkt.received, 0);  // the panel keeps waiting for the write's answer
        std::string want = hl(std::string("@00WL0010") + c.written);
        EXPECT_EQ(line.drain(), want);
        EXPECT_EQ(tp.sent(), want);
        // The write's own answer is an ordinary answer.
        tp.reset_frame();
        std::string ok = hl("@00WL00");
        EXPECT_EQ(tp.feed(omron, ok), RCV_END);
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
        EXPECT_TRUE(omron.valid(tp.frame()));
        EXPECT_FALSE(omron.is_error(tp.frame()));
    }
}

TEST_F(OmronFrame, LrBitWriteRefusedByThePlc) {
    // The read's error answer is the answer to the write; nothing is sent.
    std::string err = hl("@00RL15");
    EXPECT_EQ(lr_bit(3, 1, err), RCV_END);
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
    EXPECT_EQ(line.drain(), "");
    EXPECT_EQ(tp.frame(), err);
    EXPECT_TRUE(omron.valid(err));
    EXPECT_TRUE(omron.is_error(err));
    EXPECT_EQ(omron.errcode(err), 0x15);
    EXPECT_EQ(tp.sent(), lr_bit_telegram(3, 1));
}

TEST_F(OmronFrame, LrBitWriteNeedsAWholeRightAnswer) {
    // A read answer with a wrong FCS, a missing or extra digit, or digits
    // that are no number does not complete the write: nothing is sent and
    // the answer fails the check.
    std::string bad_fcs = hl("@00RL000002");
    bad_fcs[bad_fcs.size() - 3] ^= 1;
    const std::string answers[] = {
        bad_fcs, hl("@00RL00002"), hl("@00RL0000002"), hl("@00RL00"), hl("@00RL0000G2"), hl("@00RL00 002"),
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a);
        EXPECT_EQ(lr_bit(3, 1, a), RCV_END);
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
        EXPECT_EQ(line.drain(), "");
        EXPECT_EQ(tp.sent(), lr_bit_telegram(3, 1));
        EXPECT_FALSE(omron.valid(tp.frame()));
    }
}

TEST_F(OmronFrame, TimerDoesNothing) {
    tp.set_send(lr_bit_telegram(1, 1));
    tp.pkt.recv_cnt = 4;
    omron.slot<PLC_TIMER_FUNC>(DRV_PLC_DRV_TIMER)(line.w, &tp.pkt);
    EXPECT_EQ(tp.pkt.recv_cnt, 4u);
    EXPECT_EQ(tp.sent(), lr_bit_telegram(1, 1));
    EXPECT_EQ(line.drain(), "");
}
