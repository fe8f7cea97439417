// MC protocol answers: sum check, ACK/NAK, error codes, the minimum lengths
// and the items a read answer must hold, value extraction and change test;
// and the plug-in's descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "drvsupport/descriptor_check.h"

namespace {

const std::string STX = "\x02", ETX = "\x03", ACK = "\x06", NAK = "\x15";
const std::string HEADER = "F80000FF03FF0000";

// A read answer as a PLC sends it, up to (not including) the LF: the sum
// covers everything after STX through ETX.
std::string read_answer(const std::string& data, bool lower_sum = false) {
    std::string body = HEADER + data + ETX;
    unsigned sum = 0;
    for (char c : body) sum += static_cast<uint8_t>(c);
    char s[3];
    std::snprintf(s, sizeof(s), lower_sum ? "%02x" : "%02X", sum & 0xFF);
    return STX + body + s + "\r";
}

// Requests whose answers the check is told to expect.
const std::string READ_2_WORDS = "\x05" "F80000FF03FF000004010000D*0001000002" "4F\r\n";
const std::string WRITE_2_WORDS = "\x05" "F80000FF03FF000014010000D*00000000021234ABCD" "23\r\n";

class MelqAnswer : public ::testing::Test {
protected:
    DrvPlugin melq{"melq"};
    int devnull = open("/dev/null", O_WRONLY);
    ~MelqAnswer() override { close(devnull); }

    void sent(const std::string& req) {
        TestPacket p;
        p.set_send(req);
        melq.send(devnull, &p.pkt);
    }
    BOOL diff(const std::string& last, const std::string& curr, uint8_t size, int idx) {
        Msg l(last), c(curr), r;
        return melq.slot<PLC_DIFF_VALUE_FUNC>(DRV_DIFF_PLC_RESPONSE_VALUE)(&r.m, &l.m, &c.m, 0x37, size, idx);
    }
    STATUS value(const std::string& ans, uint8_t size, int idx, uint8_t* out) {
        Msg a(ans), r;
        return melq.slot<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE)(&r.m, &a.m, 0x37, size, idx, out);
    }
};

}  // namespace

TEST_F(MelqAnswer, SumCheckOfReadAnswers) {
    sent(READ_2_WORDS);
    std::string good = read_answer("1234ABCD");
    EXPECT_EQ(good.size(), 29u);  // 21 + 4 per word
    EXPECT_TRUE(melq.valid(good));
    std::string bad = good;
    bad[good.size() - 2] ^= 1;
    EXPECT_FALSE(melq.valid(bad));
    std::string changed = good;
    changed[17] = '0';  // a data character no longer matches the sum
    EXPECT_FALSE(melq.valid(changed));
    // Data digits may be lower case; the sum characters may not.
    EXPECT_TRUE(melq.valid(read_answer("a1b2c3d4")));
    std::string upper = read_answer("1234ABC0");
    std::string lower = read_answer("1234ABC0", true);
    EXPECT_EQ(upper.substr(upper.size() - 3), "3C\r");
    EXPECT_TRUE(melq.valid(upper));
    EXPECT_FALSE(melq.valid(lower));
    // Characters after the sum (the CR) and the first character are not
    // part of the sum.
    std::string cr = good;
    cr.back() = 'X';
    EXPECT_TRUE(melq.valid(cr));
}

TEST_F(MelqAnswer, ReadAnswersMustHoldEveryRequestedWord) {
    sent(READ_2_WORDS);
    EXPECT_TRUE(melq.valid(read_answer("1234ABCD")));
    EXPECT_FALSE(melq.valid(read_answer("1234ABCD5678")));  // another read's answer
    EXPECT_FALSE(melq.valid(read_answer("1234")));
    EXPECT_FALSE(melq.valid(read_answer("")));
    // An ACK holds no words: it cannot answer a read.
    EXPECT_FALSE(melq.valid(ACK + HEADER + "\r"));
    // A NAK is an answer to any request.
    EXPECT_TRUE(melq.valid(NAK + HEADER + "C059\r"));
    // After a write the ACK is the answer.
    sent(WRITE_2_WORDS);
    EXPECT_TRUE(melq.valid(ACK + HEADER + "\r"));
    // A telegram that is not a request of ours (pass-through): only the
    // answer's own checks apply.
    sent("\x05" "something else\r\n");
    EXPECT_TRUE(melq.valid(read_answer("")));
    EXPECT_TRUE(melq.valid(ACK + HEADER + "\r"));
}

// An MC answer carries no request number: the header it repeats, its kind
// and its exact length are what tie it to the request outstanding. A late
// answer to an earlier request (another station, a read of another length,
// a read where a write waits) is not taken.
TEST_F(MelqAnswer, AnAnswerBelongsToItsRequest) {
    const std::string other_station = "F80100FF03FF0000";
    const std::string read_3_words = "\x05" "F80000FF03FF000004010000D*0000000003" "4F\r\n";
    const std::string read_48_bits = "\x05" "F80000FF03FF000004010001M*0000000030" "4F\r\n";
    struct Case {
        const char* what;
        std::string request, answer;
        bool valid;
    };
    const Case cases[] = {
        {"read of 2 words, its answer", READ_2_WORDS, read_answer("1234ABCD"), true},
        {"read of 2 words, 3 words", READ_2_WORDS, read_answer("1234ABCD0001"), false},
        {"read of 2 words, 1 word", READ_2_WORDS, read_answer("1234"), false},
        {"read of 3 words, 2 words", read_3_words, read_answer("1234ABCD"), false},
        {"read of 3 words, its answer", read_3_words, read_answer("1234ABCD0001"), true},
        {"read of 48 bits, its answer", read_48_bits, read_answer(std::string(48, '0')), true},
        {"read of 48 bits, 12 characters", read_48_bits, read_answer("000000000000"), false},
        {"read, another station's answer", READ_2_WORDS,
         [&] {
             // The same data and a right sum under another station's header.
             std::string body = other_station + "1234ABCD" + ETX;
             unsigned sum = 0;
             for (char c : body) sum += static_cast<uint8_t>(c);
             char t[3];
             std::snprintf(t, sizeof(t), "%02X", sum & 0xFF);
             return STX + body + t + "\r";
         }(),
         false},
        {"read, an ACK", READ_2_WORDS, ACK + HEADER + "\r", false},
        {"read, its NAK", READ_2_WORDS, NAK + HEADER + "C059\r", true},
        {"read, another station's NAK", READ_2_WORDS, NAK + other_station + "C059\r", false},
        {"write, its ACK", WRITE_2_WORDS, ACK + HEADER + "\r", true},
        {"write, another station's ACK", WRITE_2_WORDS, ACK + other_station + "\r", false},
        {"write, a read answer without data", WRITE_2_WORDS, read_answer(""), false},
        {"write, a read answer of 2 words", WRITE_2_WORDS, read_answer("1234ABCD"), false},
        {"write, its NAK", WRITE_2_WORDS, NAK + HEADER + "4031\r", true},
    };
    for (const auto& c : cases) {
        sent(c.request);
        EXPECT_EQ(melq.valid(c.answer) == TRUE, c.valid) << c.what;
    }
}

TEST_F(MelqAnswer, AnotherProtocolsTelegramKeepsTheExpectedAnswer) {
    sent(READ_2_WORDS);
    // A general-protocol reply or another plug-in's telegram on the same
    // port is no MC-protocol request: the read still wants its two words.
    sent("%01#RDD0010000101xx\r");
    EXPECT_FALSE(melq.valid(read_answer("1234")));
    sent("?01RDW00100002\r");
    EXPECT_FALSE(melq.valid(read_answer("1234")));
    EXPECT_FALSE(melq.valid(ACK + HEADER + "\r"));
    EXPECT_TRUE(melq.valid(read_answer("1234ABCD")));
}

TEST_F(MelqAnswer, MinimumLengths) {
    sent(WRITE_2_WORDS);
    // ACK, 16 header characters, CR: 18 characters before the LF.
    EXPECT_TRUE(melq.valid(ACK + HEADER + "\r"));
    EXPECT_FALSE(melq.valid(ACK + HEADER));
    EXPECT_FALSE(melq.valid(ACK + "\r"));
    EXPECT_FALSE(melq.valid(ACK));
    // NAK, header, four-digit code, CR: 22.
    EXPECT_TRUE(melq.valid(NAK + HEADER + "4031\r"));
    EXPECT_FALSE(melq.valid(NAK + HEADER + "403"));
    EXPECT_FALSE(melq.valid(NAK + "\r"));
    // STX, header, ETX, sum, CR: 21 without data; shorter frames never
    // reach their sum. (A telegram that is no request of ours: only the
    // frame's own checks apply.)
    sent("\x05" "something else\r\n");
    std::string empty = read_answer("");
    EXPECT_EQ(empty.size(), 21u);
    EXPECT_TRUE(melq.valid(empty));
    for (const char* s : {"\x02", "\x02\r", "\x02" "03\r", "\x02\x03" "03\r"}) EXPECT_FALSE(melq.valid(s)) << s;
    EXPECT_FALSE(melq.valid(""));
    EXPECT_FALSE(melq.valid("X" + HEADER + "\r"));
}

TEST_F(MelqAnswer, ErrorAnswersAndCodes) {
    sent(READ_2_WORDS);
    std::string ack = ACK + HEADER + "\r";
    EXPECT_FALSE(melq.is_error(ack));
    EXPECT_EQ(melq.errcode(ack), 0);
    EXPECT_FALSE(melq.is_error(read_answer("1234")));
    EXPECT_EQ(melq.errcode(read_answer("C059")), 0);  // not a NAK: no code
    struct Case {
        const char* code;
        errcd_t want;
    };
    const Case cases[] = {{"C059", 0xC059}, {"4031", 0x4031}, {"c0a9", 0xC0A9}, {"0000", 0}, {"FFFF", 0xFFFF}};
    for (const auto& c : cases) {
        std::string nak = NAK + HEADER + c.code + "\r";
        EXPECT_TRUE(melq.valid(nak)) << c.code;
        EXPECT_TRUE(melq.is_error(nak)) << c.code;
        EXPECT_EQ(melq.errcode(nak), c.want) << c.code;
    }
}

TEST_F(MelqAnswer, WordValuesInThePanelsOrder) {
    std::string ans = read_answer("1234ABCDa1b20000");
    uint8_t v[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(value(ans, 2, 0, v), OK);
    EXPECT_EQ(v[0], 0x34);
    EXPECT_EQ(v[1], 0x12);
    EXPECT_EQ(v[2], 0xEE);  // two bytes only
    EXPECT_EQ(value(ans, 2, 1, v), OK);
    EXPECT_EQ(v[0], 0xCD);
    EXPECT_EQ(v[1], 0xAB);
    EXPECT_EQ(value(ans, 2, 2, v), OK);  // positions 25-28
    EXPECT_EQ(v[0], 0xB2);
    EXPECT_EQ(v[1], 0xA1);
    EXPECT_EQ(value(ans, 2, 3, v), OK);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
    // Past the words of the answer nothing is read.
    v[0] = v[1] = 0xEE;
    EXPECT_EQ(value(ans, 2, 4, v), NG);
    EXPECT_EQ(value(read_answer(""), 2, 0, v), NG);
    EXPECT_EQ(v[0], 0xEE);
    // Only words are supported.
    for (uint8_t size : {0, 1, 4}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(value(ans, size, 0, v), NG);
        char want[64];
        std::snprintf(want, sizeof(want), "device size %d bytes not supported.", size);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
        EXPECT_EQ(v[0], 0xEE);
    }
}

TEST_F(MelqAnswer, ChangeTest) {
    std::string a = read_answer("1234ABCD5678");
    std::string b = read_answer("1234ABCE5678");
    // No previous answer: every value has changed.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(diff("", a, 2, i)) << i;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(diff(a, a, 2, i)) << i;
    EXPECT_FALSE(diff(a, b, 2, 0));
    EXPECT_TRUE(diff(a, b, 2, 1));
    EXPECT_FALSE(diff(a, b, 2, 2));
    // A word the current answer does not hold is not taken; one the last
    // answer did not hold counts as changed.
    std::string shorter = read_answer("1234");
    EXPECT_FALSE(diff(a, shorter, 2, 1));
    EXPECT_TRUE(diff(shorter, a, 2, 1));
}

TEST_F(MelqAnswer, SmallSlotsAndDescriptor) {
    expect_descriptor(melq, {42, 0x1100, "MEL Q(LINK)", false, true, 0x81, 0, 26});

    EXPECT_EQ(melq.slot<PLC_INIT_FUNC>(DRV_INIT_PLC_DRIVER)(), OK);
    EXPECT_EQ(melq.slot<PLC_INIT_FUNC>(DRV_INIT_PLC_DRIVER)(), OK);
    const errcd_t answers[] = {0, 6, 4, 255, 0, 0, 0, 0};
    for (uint8_t q = 0; q < 8; ++q) EXPECT_EQ(melq.query(q), answers[q]) << int(q);
    EXPECT_EQ(melq.query(255), 0);
    PLC_DEVICE dev{};
    for (uint8_t t : {0x00, 0x02, 0x22, 0x37, 0x3C}) {
        dev.dev_type = t;
        EXPECT_EQ(melq.slot<PLC_ONLY_BIT_FUNC>(DRV_IS_ONLY_BIT_DEVICE)(&dev), FALSE);
    }
    expect_byte_helpers(melq);
}
