// ZANTOCOL framing and transport: what the receive slot makes of the bytes
// that arrive, what the send slot puts on the line, and the completion of
// bit-write pairs from the receive side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zb_plugin.h"
#include "drvsupport/line_exchange.h"

namespace {

// The bit-write pair for bit 5 of D100 (value v), as the request builder
// makes it.
std::string wd_pair(uint8_t v) {
    return std::string("%01#WDD0010000100") + std::string(4, '\0') + "\x50" + std::string(1, '\0') + "\r\x05" +
           std::string(1, static_cast<char>(v)) + "%01#RDD001000010055\r";
}
// Bit 0 of kind-15 word 0x100.
std::string w23_pair(uint8_t v) {
    return std::string("%01#230000010000000100") + std::string(4, '\0') + "\x06" + std::string(1, '\0') + "\r" +
           std::string(1, '\0') + std::string(1, static_cast<char>(v)) + "%01#22000001000000010007\r";
}

}  // namespace

class ZbFrame : public ::testing::Test {
protected:
    ZbPlugin zb{"zb"};
    TestPacket tp;
    Pipe line;
    PLC_CONFIG saved = plc_com_config;
    void TearDown() override { plc_com_config = saved; }
};

TEST_F(ZbFrame, AnswersAreFramedAtTheirCR) {
    for (size_t chunk : {1, 3, 64}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(zb, "%01$RD3412CDAB16\r", chunk), RCV_END) << chunk;
        EXPECT_EQ(tp.pkt.mode, '%');
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
        EXPECT_EQ(tp.frame(), "%01$RD3412CDAB16\r");
    }
    // '<' starts an answer too; a request seen on the line is delivered
    // like an answer by the plain build.
    for (const char* f : {"<01$RC120\r", "%01#RCST012311\r"}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(zb, f), RCV_END) << f;
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER) << f;
        EXPECT_EQ(tp.pkt.recv_len, std::strlen(f));
    }
    tp.reset_frame();
    EXPECT_EQ(tp.feed(zb, "%01$RC0136&\r"), RCV_END);
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_CONTINUE);
    EXPECT_EQ(tp.pkt.recv_len, 12u);
}

TEST_F(ZbFrame, UnknownStartsAndOverlongFrames) {
    tp.reset_frame();
    EXPECT_EQ(tp.feed(zb, "X01$RC120\r"), RCV_NOSUP);
    tp.reset_frame();
    EXPECT_EQ(tp.feed(zb, std::string(1, '\0')), RCV_NOSUP);
    tp.reset_frame();
    std::string noend = "%" + std::string(2046, 'A');
    EXPECT_EQ(tp.feed(zb, noend, 512), RCV_ADD);  // 2047 held: still waiting
    EXPECT_EQ(tp.feed(zb, "B"), RCV_LENERR);       // 2048 without CR
    tp.reset_frame();
    plc_com_config.com_port.src_unit = 7;
    EXPECT_EQ(tp.feed(zb, "?07" + std::string(509, 'A'), 64), RCV_LENERR);
}

TEST_F(ZbFrame, GeneralProtocolFramesForThisPanel) {
    plc_com_config.com_port.src_unit = 7;
    for (const char* f : {"?07RDW0000000000xx\r", "?EERDW0000000000xx\r", "?FFRDW0000000000xx\r"}) {
        tp.reset_frame();
        EXPECT_EQ(tp.feed(zb, f), RCV_END) << f;
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_GENERAL) << f;
        EXPECT_EQ(tp.pkt.recv_len, std::strlen(f));
    }
    // Another unit's frame is dropped as soon as 10 bytes show whose it is.
    tp.reset_frame();
    std::string other = "?08RDW0000000000xx\r";
    EXPECT_EQ(tp.feed(zb, other.substr(0, 9)), RCV_ADD);
    EXPECT_EQ(tp.feed(zb, other.substr(9, 1)), RCV_END);
    EXPECT_EQ(tp.pkt.received, 0);
    EXPECT_EQ(tp.pkt.recv_len, 0u);
}

TEST_F(ZbFrame, SendPutsTheRequestOnTheLine) {
    tp.set_send("%01#RDD001000010057\r");
    zb.send(line.w, &tp.pkt);
    EXPECT_EQ(line.drain(), "%01#RDD001000010057\r");
    // Only the read part of an open pair goes out.
    tp.set_send(wd_pair(1));
    zb.send(line.w, &tp.pkt);
    EXPECT_EQ(line.drain(), "%01#RDD001000010055\r");
    tp.set_send(w23_pair(1));
    zb.send(line.w, &tp.pkt);
    EXPECT_EQ(line.drain(), "%01#22000001000000010007\r");
    // A failed write is reported and nothing else happens.
    testing::internal::CaptureStdout();
    tp.set_send("%01#RT01\r");
    zb.send(-1, &tp.pkt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plc_drv_send(): write() - Bad file descriptor\n");
}

TEST_F(ZbFrame, BitWritePairIsCompletedFromTheReadAnswer) {
    struct Case {
        std::string pair;
        const char* answer;
        const char* write;
    };
    const Case cases[] = {
        // Digit index 0 ('3') holds bits 4-7: bit 5 is bit 1 of that digit.
        {wd_pair(1), "%01$RD341212\r", "%01#WDD0010000100341254\r"},
        {wd_pair(0), "%01$RD341212\r", "%01#WDD0010000100141256\r"},
        // Kind 15: bit 0 is in the last digit, most significant first.
        {w23_pair(1), "%01$22123404\r", "%01#230000010000000100123503\r"},
    };
    for (const auto& c : cases) {
        tp.reset_frame();
        tp.set_send(c.pair);
        zb.send(line.w, &tp.pkt);
        line.drain();
        EXPECT_EQ(tp.feed(zb, c.answer, 1, line.w), RCV_END);
        EXPECT_EQ(tp.pkt.received, 0);  // nothing for the main loop yet
        EXPECT_EQ(line.drain(), c.write);
        EXPECT_EQ(tp.pkt.send_len, std::strlen(c.write));
        // The write's own answer is framed like any answer and passes.
        tp.reset_frame();
        std::string ans = c.pair[4] == 'W' ? "%01$WD13\r" : "%01$2301\r";
        EXPECT_EQ(tp.feed(zb, ans), RCV_END);
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
        EXPECT_TRUE(zb.valid(ans));
    }
}

TEST_F(ZbFrame, CompletedBitWriteCarriesUpperCaseDigitsWhateverThePlcAnswered) {
    // The answer "3a12" (lower-case digits; 0x47 is the check of
    // "%01$RD3a12") has bit 5 set already: the write carries "3A12".
    tp.set_send(wd_pair(1));
    zb.send(line.w, &tp.pkt);
    line.drain();
    EXPECT_EQ(tp.feed(zb, "%01$RD3a1247\r", 1, line.w), RCV_END);
    // Its check: the exclusive-or of every character before it.
    const std::string body = "%01#WDD00100001003A12";
    unsigned x = 0;
    for (unsigned char c : body) x ^= c;
    char check[3];
    std::snprintf(check, sizeof(check), "%02X", x);
    EXPECT_EQ(line.drain(), body + check + "\r");
}

TEST_F(ZbFrame, BitWritePairIsNotCompletedFromABadAnswer) {
    const char* bad[] = {
        "%01$RD341213\r",        // wrong check
        "%01$RD3412CDAB16\r",    // two words where one was asked
        "%01$RD3413\r",          // too short (check of "%01$RD34" is 0x13)
    };
    for (const char* a : bad) {
        tp.reset_frame();
        tp.set_send(wd_pair(1));
        zb.send(line.w, &tp.pkt);
        line.drain();
        EXPECT_EQ(tp.feed(zb, a, 1, line.w), RCV_END) << a;
        EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER) << a;
        EXPECT_EQ(line.drain(), "") << a;    // no write went out
        EXPECT_FALSE(zb.valid(a)) << a;      // and the exchange fails its check
    }
    // An error answer to the read part ends the exchange as an error.
    tp.reset_frame();
    tp.set_send(wd_pair(1));
    zb.send(line.w, &tp.pkt);
    line.drain();
    EXPECT_EQ(tp.feed(zb, "%01!E272\r", 1, line.w), RCV_END);
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
    EXPECT_EQ(line.drain(), "");
    EXPECT_TRUE(zb.valid("%01!E272\r"));
}

#ifndef PLC_IFACE_OLD
class ZbLinkFrame : public ::testing::Test {
protected:
    ZbPlugin link{"zb_link"};
    TestPacket tp;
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

TEST_F(ZbLinkFrame, AnswersOnlyAfterOwnRequest) {
    EXPECT_EQ(tp.feed(link, "%01$RC120\r"), RCV_NOSUP);   // nothing asked
    EXPECT_EQ(tp.pkt.recv_cnt, 0u);
    tp.reset_frame();
    tp.set_send("%01#RCST012311\r");
    link.send(line.w, &tp.pkt);
    EXPECT_EQ(tp.feed(link, "%01$RC120\r"), RCV_END);
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, "%01$RC120\r"), RCV_NOSUP);   // the answer was taken
    // Another panel's request on the shared line is not an answer.
    tp.reset_frame();
    link.send(line.w, &tp.pkt);
    EXPECT_EQ(tp.feed(link, "%01#RCST012311\r"), RCV_NOSUP);
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, "%01$RC0136&\r"), RCV_END);   // still open for the answer
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_CONTINUE);
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, "%01$RC120\r"), RCV_NOSUP);
}

TEST_F(ZbLinkFrame, LinkMessages) {
    // A token for another unit is kept and classified 2.
    std::string other = token_for(5);
    EXPECT_EQ(tp.feed(link, other), RCV_END);
    EXPECT_EQ(tp.pkt.plc_receive_start, LINK_RECV_OTHER_UNIT);
    EXPECT_EQ(tp.pkt.received, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(token_backup_buff), other.size()), other);
    // A 15-character answer is not kept.
    tp.reset_frame();
    std::memset(token_backup_buff, 0, sizeof(token_backup_buff));
    EXPECT_EQ(tp.feed(link, "?00TCP0300A0AB\n"), RCV_END);
    EXPECT_EQ(tp.pkt.plc_receive_start, LINK_RECV_TOKEN_ANSWER);
    EXPECT_EQ(token_backup_buff[0], 0);
    // A token for this unit ('F' at 10) is delivered.
    tp.reset_frame();
    std::string mine = token_for(3, 'F');
    general_port = 9;
    EXPECT_EQ(tp.feed(link, mine), RCV_END);
    EXPECT_EQ(tp.pkt.plc_receive_start, LINK_RECV_OWN_TOKEN);
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_GENERAL);
    EXPECT_EQ(tp.pkt.recv_len, 47u);
    EXPECT_EQ(general_port, 0);
    // A frame longer than the backup buffer is no token: not copied.
    tp.reset_frame();
    std::memset(token_backup_buff, 0, sizeof(token_backup_buff));
    std::string longer = "?00TCP0500T" + std::string(130, '0') + "\n";
    EXPECT_EQ(tp.feed(link, longer, 16), RCV_END);
    EXPECT_EQ(token_backup_buff[0], 0);
    // No LF within 512 bytes.
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, "?00TCP0500T" + std::string(501, '0'), 64), RCV_LENERR);
}

TEST_F(ZbLinkFrame, UnitThatIsNoNumberIsAnotherUnits) {
    // "0:" is no unit, though its characters would count as 10.
    plc_str_sending = 10;
    std::string odd = token_for(0, 'F');
    odd[7] = ':';
    EXPECT_EQ(tp.feed(link, odd), RCV_END);
    EXPECT_EQ(tp.pkt.plc_receive_start, LINK_RECV_OTHER_UNIT);
    EXPECT_EQ(tp.pkt.received, 0);
    // The same frame for unit 10 is this panel's token.
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, token_for(10, 'F')), RCV_END);
    EXPECT_EQ(tp.pkt.plc_receive_start, LINK_RECV_OWN_TOKEN);
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_GENERAL);
}

TEST_F(ZbLinkFrame, MessageToItselfIsLoopedBack) {
    std::string own = "?00TCP0303F" + std::string(35, '0') + "\n";
    tp.set_send(own);
    link.send(line.w, &tp.pkt);
    EXPECT_EQ(line.drain(), own);   // it also goes on the line
    EXPECT_EQ(plc_received, PLC_RECEIVED_GENERAL);
    EXPECT_EQ(plc_recv_len, own.size());
    EXPECT_EQ(plc_receive_start, LINK_RECV_OWN_TOKEN);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tp.recv), own.size()), own);
    // A '?' frame to another unit leaves the objects alone, and sets no
    // sent flag.
    plc_received = 0;
    tp.set_send("?00TCP0305F" + std::string(35, '0') + "\n");
    link.send(line.w, &tp.pkt);
    EXPECT_EQ(plc_received, 0);
    EXPECT_EQ(tp.feed(link, "%01$RC120\r"), RCV_NOSUP);
}

TEST_F(ZbLinkFrame, CompletedPairOpensTheLineForTheWriteAnswer) {
    tp.set_send(wd_pair(1));
    link.send(line.w, &tp.pkt);
    line.drain();
    EXPECT_EQ(tp.feed(link, "%01$RD341212\r", 4, line.w), RCV_END);
    EXPECT_EQ(line.drain(), "%01#WDD0010000100341254\r");
    tp.reset_frame();
    EXPECT_EQ(tp.feed(link, "%01$WD13\r"), RCV_END);
    EXPECT_EQ(tp.pkt.received, PLC_RECEIVED_ANSWER);
}
#endif
