// ZANTOCOL7 framing and transport: what the receive slot makes of the bytes
// that arrive and what the send slot puts on the line, in the plain and the
// link build.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "zb7_plugin.h"
#include "drvsupport/line_exchange.h"

namespace {

const std::string READ_REQ = zb7_close(">@EEE00#00MMRDDG2DT0001000000010");
const std::string ANSWER = zb7_close("<@00100$00MMRD1234");

}  // namespace

class Zb7Frame : public ::testing::Test {
protected:
    Zb7Plugin zb{"zb7"};
    Zb7Packet tp;
    Pipe line;
    PLC_CONFIG saved = plc_com_config;
    void TearDown() override { plc_com_config = saved; }
};

TEST_F(Zb7Frame, AnswersAreFramedAtTheirCR) {
    for (size_t chunk : {1, 3, 64}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(zb, ANSWER, chunk), RCV_END) << chunk;
        EXPECT_EQ(tp.pkt.mode, '<');
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
        EXPECT_EQ(tp.frame(), ANSWER);
    }
    // Every frame that starts with '%', '<' or '>' and ends with CR is an
    // answer to the plain build, a request heard on the line included.
    for (const std::string& f : {std::string("%01$RC120\r"), READ_REQ, zb7_close(">@00100$01MMWT")}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(zb, f), RCV_END) << f;
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER) << f;
        EXPECT_EQ(tp.pkt.recv_len, f.size());
        EXPECT_EQ(tp.pkt.mode, static_cast<uint8_t>(f[0]));
    }
    // '&' before the CR: a continuation frame.
    tp.reset_frame();
    std::string cont = "<@00100$00MMRD12341111&\r";
    EXPECT_EQ(tp.feed(zb, cont, 5), RCV_END);
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_CONTINUE);
    EXPECT_EQ(tp.pkt.recv_len, cont.size());
    // Bytes after the CR are not part of the frame.
    tp.reset_frame();
    EXPECT_EQ(tp.feed(zb, ANSWER + "<@0", 64), RCV_END);
    EXPECT_EQ(tp.pkt.recv_len, ANSWER.size());
}

TEST_F(Zb7Frame, UnknownStartsAndOverlongFrames) {
    for (const std::string& f : {std::string("X01$\r"), std::string(1, '\0'), std::string("@>"), std::string("\r")}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(zb, f), RCV_NOSUP);
    }
    tp.reset_frame();
    std::string noend = "<" + std::string(4094, 'A');
    EXPECT_EQ(tp.feed(zb, noend, 512), RCV_ADD);  // 4095 held: still waiting
    EXPECT_EQ(tp.feed(zb, "B"), RCV_LENERR);       // 4096 without CR
    tp.reset_frame();
    EXPECT_EQ(tp.feed(zb, ">" + std::string(5000, '0'), 4096), RCV_LENERR);
}

TEST_F(Zb7Frame, GeneralProtocolFramesForThisPanel) {
    plc_com_config.com_port.src_unit = 7;
    for (const char* f : {"?07RDW0000000000xx\r", "?EERDW0000000000xx\r", "?FFRDW0000000000xx\r", "?07\r"}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(zb, f), RCV_END) << f;
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_GENERAL) << f;
        EXPECT_EQ(tp.pkt.recv_len, std::strlen(f));
    }
    // Another unit's frame is dropped as soon as four bytes are held,
    // without waiting for its CR.
    for (const char* other : {"?08RDW", "?AB1xx", "?E7RDW", "?7 RDW"}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(zb, std::string(other, 3)), RCV_ADD) << other;
        EXPECT_EQ(tp.feed(zb, std::string(other + 3, 1)), RCV_END) << other;
        EXPECT_EQ(tp.pkt.received, 0);
        EXPECT_EQ(tp.pkt.recv_len, 0u);
    }
    // No CR within 512 bytes.
    tp.reset_frame();
    EXPECT_EQ(tp.feed(zb, "?07" + std::string(508, 'A'), 64), RCV_ADD);
    EXPECT_EQ(tp.feed(zb, "A"), RCV_LENERR);
}

TEST_F(Zb7Frame, SendPutsTheRequestOnTheLine) {
    tp.set_send(READ_REQ);
    zb.send(line.w, &tp.pkt);
    EXPECT_EQ(line.drain(), READ_REQ);
    // The plain build loops nothing back.
    plc_received = 0;
    std::string own = "?00TCP0303F" + std::string(35, '0') + "\n";
    tp.set_send(own);
    zb.send(line.w, &tp.pkt);
    EXPECT_EQ(line.drain(), own);
    EXPECT_EQ(plc_received, 0);
    // A failed write is reported.
    testing::internal::CaptureStdout();
    tp.set_send(READ_REQ);
    zb.send(-1, &tp.pkt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plc_drv_send(): write() - Bad file descriptor\n");
}

// A hung-up line (a terminal whose other end is gone answers every write
// with EIO) fails every send of every poll: one line, ended, for the run of
// failures, and one when a send goes out again.
TEST_F(Zb7Frame, AHungUpLineIsOneLineUntilItWorksAgain) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::close(master);
    tp.set_send(READ_REQ);
    testing::internal::CaptureStdout();
    for (int poll = 0; poll < 20; ++poll) zb.send(slave, &tp.pkt);
    zb.send(line.w, &tp.pkt);
    zb.send(line.w, &tp.pkt);
    zb.send(slave, &tp.pkt);
    zb.send(slave, &tp.pkt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "plc_drv_send(): write() - Input/output error\n"
              "plc_drv_send(): write() works again\n"
              "plc_drv_send(): write() - Input/output error\n");
    EXPECT_EQ(line.drain(), READ_REQ + READ_REQ);
    ::close(slave);
}

TEST_F(Zb7Frame, ShortWriteIsReported) {
    ASSERT_GE(fcntl(line.w, F_SETPIPE_SZ, 4096), 4096);
    int room = fcntl(line.w, F_GETPIPE_SZ);
    fcntl(line.w, F_SETFL, O_NONBLOCK);
    std::string big(static_cast<size_t>(room) + 1000, 'A');
    tp.set_send(big);
    testing::internal::CaptureStdout();
    zb.send(line.w, &tp.pkt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plc_drv_send(): write size=" + std::to_string(big.size()) +
                                                          ", rsize=" + std::to_string(room) + "\n");
}

#ifndef PLC_IFACE_OLD
TEST(Zb7PlainNewInterface, SameFramingAsTheOlderBuild) {
    // The plain build that QV310/QV320 load as their built-in ZB7 driver
    // reads the own unit from their configuration layout.
    Zb7Plugin zb("zb7");
    Zb7Packet tp;
    PLC_CONFIG saved = plc_com_config;
    plc_com_config.com_port.src_unit = 12;
    EXPECT_EQ(tp.feed(zb, "?12RDW\r"), RCV_END);
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_GENERAL);
    tp.reset_frame();
    EXPECT_EQ(tp.feed(zb, ANSWER), RCV_END);
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
    plc_com_config = saved;
}

class Zb7LinkFrame : public ::testing::Test {
protected:
    Zb7Plugin link{"zb7_link"};
    Zb7Packet tp;
    Pipe line;
    void SetUp() override {
        plc_str_sending = 3;
        std::memset(token_backup_buff, 0, sizeof(token_backup_buff));
        // Start from a known state: a frame of an unknown mode clears the sent flag.
        tp.feed(link, "X");
        tp.reset_frame();
    }
    void TearDown() override {
        plc_str_sending = 0;
        plc_received = 0;
        plc_recv_len = 0;
        plc_receive_start = 0;
    }
    void request() {
        tp.set_send(READ_REQ);
        link.send(line.w, &tp.pkt);
        line.drain();
        tp.reset_frame();
    }
};

// A token of 47 characters for unit u, ending with LF.
std::string token_for(int u, char c10 = 'T') {
    std::string t = "?00TCP";
    t += static_cast<char>('0' + u / 10);
    t += static_cast<char>('0' + u % 10);
    t += "00";
    t += c10;
    while (t.size() < 46) t += '0';
    return t + "\n";
}

TEST_F(Zb7LinkFrame, AnswersOnlyAfterOwnRequest) {
    EXPECT_EQ(tp.feed(link, ANSWER), RCV_NOSUP);  // nothing asked
    EXPECT_EQ(tp.pkt.recv_cnt, 0u);
    request();
    EXPECT_EQ(tp.feed(link, ANSWER, 4), RCV_END);
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
    EXPECT_EQ(tp.frame(), ANSWER);
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, ANSWER), RCV_NOSUP);  // the answer was taken
    // Requests heard on the shared line are no answers and leave the line
    // open: a ZANTOCOL7 request ('#' at 7) and a ZANTOCOL one ('#' at 3).
    request();
    EXPECT_EQ(tp.feed(link, READ_REQ), RCV_NOSUP);
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, "%01#RCST012311\r"), RCV_NOSUP);
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, "<@00100$00MMRD1234&\r"), RCV_END);  // a continuation ends the exchange too
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_CONTINUE);
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, ANSWER), RCV_NOSUP);
    // A frame of another mode closes the line.
    request();
    EXPECT_EQ(tp.feed(link, "*"), RCV_NOSUP);
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, ANSWER), RCV_NOSUP);
}

TEST_F(Zb7LinkFrame, FailedOrGeneralSendsOpenNothing) {
    testing::internal::CaptureStdout();
    tp.set_send(READ_REQ);
    link.send(-1, &tp.pkt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plc_drv_send(): write() - Bad file descriptor\n");
    EXPECT_EQ(tp.feed(link, ANSWER), RCV_NOSUP);
    tp.reset_frame();
    tp.set_send("?00TCP0305F" + std::string(35, '0') + "\n");  // a link message to another unit
    link.send(line.w, &tp.pkt);
    EXPECT_EQ(plc_received, 0);
    EXPECT_EQ(tp.feed(link, ANSWER), RCV_NOSUP);
    // A failed write leaves an open line open.
    request();
    testing::internal::CaptureStdout();
    link.send(-1, &tp.pkt);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tp.feed(link, ANSWER), RCV_END);
}

TEST_F(Zb7LinkFrame, LinkMessages) {
    // A token for another unit is kept and classified 2.
    std::string other = token_for(5);
    EXPECT_EQ(tp.feed(link, other), RCV_END);
    EXPECT_EQ(tp.pkt.plc_receive_start, LINK_RECV_OTHER_UNIT);
    EXPECT_EQ(tp.pkt.received, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(token_backup_buff), other.size()), other);
    // A 15-character answer to this unit is not kept; classified 4.
    tp.reset_frame();
    std::memset(token_backup_buff, 0, sizeof(token_backup_buff));
    EXPECT_EQ(tp.feed(link, "?00TCP0300A0AB\n"), RCV_END);
    EXPECT_EQ(tp.pkt.plc_receive_start, LINK_RECV_TOKEN_ANSWER);
    EXPECT_EQ(tp.pkt.received, 0);
    EXPECT_EQ(token_backup_buff[0], 0);
    // A token for this unit ('F' at 10) is delivered.
    tp.reset_frame();
    std::string mine = token_for(3, 'F');
    EXPECT_EQ(tp.feed(link, mine, 7), RCV_END);
    EXPECT_EQ(tp.pkt.plc_receive_start, LINK_RECV_OWN_TOKEN);
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_GENERAL);
    EXPECT_EQ(tp.pkt.recv_len, 47u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(token_backup_buff), mine.size()), mine);
    // A frame longer than the backup buffer is no token: not copied.
    tp.reset_frame();
    std::memset(token_backup_buff, 0, sizeof(token_backup_buff));
    std::string longer = "?00TCP0500T" + std::string(130, '0') + "\n";
    EXPECT_EQ(tp.feed(link, longer, 16), RCV_END);
    EXPECT_EQ(tp.pkt.plc_receive_start, LINK_RECV_OTHER_UNIT);
    EXPECT_EQ(token_backup_buff[0], 0);
    // A frame too short to name a unit is for nobody here.
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, "?abc\n"), RCV_END);
    EXPECT_EQ(tp.pkt.plc_receive_start, LINK_RECV_OTHER_UNIT);
    EXPECT_EQ(tp.pkt.received, 0);
    // Fewer than four bytes wait; no LF within 512 bytes is a length error.
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, "?0\n"), RCV_ADD);
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, "?00TCP0500T" + std::string(500, '0'), 64), RCV_ADD);
    EXPECT_EQ(tp.feed(link, "0"), RCV_LENERR);
}

TEST_F(Zb7LinkFrame, MessageToItselfIsLoopedBack) {
    std::string own = "?00TCP0303F" + std::string(35, '0') + "\n";
    general_port = 9;
    tp.set_send(own);
    link.send(line.w, &tp.pkt);
    EXPECT_EQ(line.drain(), own);  // it also goes on the line
    EXPECT_EQ(plc_received, PLC_RECEIVED_GENERAL);
    EXPECT_EQ(plc_recv_len, own.size());
    EXPECT_EQ(plc_receive_start, LINK_RECV_OWN_TOKEN);
    EXPECT_EQ(general_port, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tp.recv), own.size()), own);
    // It opens no line for an answer.
    EXPECT_EQ(tp.feed(link, ANSWER), RCV_NOSUP);
}
#endif
