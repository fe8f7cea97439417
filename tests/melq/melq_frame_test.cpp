// MC protocol framing: an answer starts with STX, ACK or NAK and ends at
// its first LF; the send slot puts the whole request on the line at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "drvsupport/line_exchange.h"

namespace {

const std::string READ_ANSWER = "\x02" "F80000FF03FF00001234ABCD\x03" "D6\r\n";

}  // namespace

class MelqFrame : public ::testing::Test {
protected:
    DrvPlugin melq{"melq"};
    TestPacket tp;
};

TEST_F(MelqFrame, AnswersEndAtTheirLF) {
    for (size_t chunk : {1, 2, 7, 64}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(melq, READ_ANSWER, chunk), RCV_END) << chunk;
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
        EXPECT_EQ(tp.pkt.recv_len, READ_ANSWER.size() - 1);  // without the LF
        EXPECT_EQ(tp.frame(), READ_ANSWER.substr(0, READ_ANSWER.size() - 1));
    }
    for (std::string f : {std::string("\x06" "F80000FF03FF0000\r\n"), std::string("\x15" "F80000FF03FF0000C059\r\n")}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(melq, f), RCV_END);
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
        EXPECT_EQ(tp.pkt.recv_len, f.size() - 1);
    }
    // Nothing before the LF is complete.
    tp.reset_frame();
    EXPECT_EQ(tp.feed(melq, READ_ANSWER.substr(0, READ_ANSWER.size() - 1)), RCV_ADD);
    EXPECT_EQ(tp.pkt.received, 0);
    // The first LF ends the answer even with more bytes behind it.
    tp.reset_frame();
    EXPECT_EQ(tp.feed(melq, "\x06" "AB\nCD\n", 64), RCV_END);
    EXPECT_EQ(tp.pkt.recv_len, 3u);
}

TEST_F(MelqFrame, OtherStartsAndOverlongAnswers) {
    for (std::string s : {std::string("\x05"), std::string("F8"), std::string(1, '\0'), std::string("\n")}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(melq, s), RCV_NOSUP);
    }
    tp.reset_frame();
    std::string noend = "\x02" + std::string(2046, 'A');
    EXPECT_EQ(tp.feed(melq, noend, 512), RCV_ADD);  // 2047 held
    EXPECT_EQ(tp.pkt.recv_cnt, 2047u);
    EXPECT_EQ(tp.feed(melq, "B"), RCV_LENERR);       // 2048 without LF
    tp.reset_frame();
    EXPECT_EQ(tp.feed(melq, "\x15" + std::string(3000, '0'), 1000), RCV_LENERR);
}

TEST_F(MelqFrame, SendPutsTheWholeRequestOnTheLine) {
    Pipe line;
    const std::string req = "\x05" "F80000FF03FF000004010000D*0001000002" "4F\r\n";
    tp.set_send(req);
    melq.send(line.w, &tp.pkt);
    EXPECT_EQ(line.drain(), req);
    EXPECT_EQ(tp.sent(), req);  // the buffer is left as it was
    // A failed write is reported, not retried.
    testing::internal::CaptureStdout();
    melq.send(-1, &tp.pkt);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("plc_drv_send(): write() - ", 0), 0u) << out;
}

TEST_F(MelqFrame, TimerDoesNothing) {
    tp.set_send("abc");
    tp.pkt.recv_cnt = 5;
    melq.slot<PLC_TIMER_FUNC>(DRV_PLC_DRV_TIMER)(-1, &tp.pkt);
    EXPECT_EQ(tp.pkt.recv_cnt, 5u);
    EXPECT_EQ(tp.pkt.received, 0);
    EXPECT_EQ(tp.sent(), "abc");
}
