// ZANTOCOL7 answers: the CRC field and the shortest answer, error answers,
// item places and values; the capability answers and the descriptors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "drvsupport/descriptor_check.h"
#include "zb7_plugin.h"

namespace {

// Answers as a ZB7 PLC sends them: header with '$' (or '!') at 7, data
// from 14, CRC field, CR.
std::string answer(const std::string& data) { return zb7_close("<@00100$00MMRD" + data); }
std::string error_answer(const std::string& code) { return zb7_close("<@00100!00MMRD" + code); }

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class Zb7Answer : public ::testing::Test {
protected:
    Zb7Plugin zb{"zb7"};

    BOOL diff(const std::string& last, const std::string& curr, uint8_t size, int idx) {
        Msg l(last), c(curr), r("");
        return zb.slot<PLC_DIFF_VALUE_FUNC>(DRV_DIFF_PLC_RESPONSE_VALUE)(&r.m, &l.m, &c.m, 0x20, size, idx);
    }
    STATUS value(const std::string& ans, uint8_t size, int idx, uint8_t* out) {
        Msg a(ans), r("");
        return zb.slot<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE)(&r.m, &a.m, 0x2D, size, idx, out);
    }
};

}  // namespace

TEST_F(Zb7Answer, CrcFieldAndShortestAnswer) {
    const std::string write_ok = zb7_close("<@00100$01MMWT");
    ASSERT_EQ(write_ok.size(), 19u);
    EXPECT_TRUE(zb.valid(write_ok));
    EXPECT_TRUE(zb.valid(answer("12345678")));
    EXPECT_TRUE(zb.valid(error_answer("E2")));
    // Lower-case CRC digits are accepted.
    std::string lc = answer("ABCD");
    for (size_t i = lc.size() - 5; i < lc.size() - 1; ++i) lc[i] = static_cast<char>(std::tolower(lc[i]));
    ASSERT_NE(lc, answer("ABCD"));  // the CRC has letters
    EXPECT_TRUE(zb.valid(lc));
    // A wrong digit anywhere fails the check.
    for (size_t i = 0; i < write_ok.size() - 1; ++i) {
        std::string bad = write_ok;
        bad[i] = bad[i] == '0' ? '1' : '0';
        EXPECT_FALSE(zb.valid(bad)) << i;
    }
    // 18 characters are never an answer, whatever their CRC field.
    const std::string short18 = zb7_close("<@00100$01MMW");
    ASSERT_EQ(short18.size(), 18u);
    EXPECT_FALSE(zb.valid(short18));
    uint8_t tiny[4] = {'<', '\r', 0, 0};
    EXPECT_FALSE(zb.slot<PLC_IS_VALID_FUNC>(DRV_IS_VALID_PLC_MESSAGE)(tiny, 2));
    EXPECT_FALSE(zb.slot<PLC_IS_VALID_FUNC>(DRV_IS_VALID_PLC_MESSAGE)(tiny, 0));
}

TEST_F(Zb7Answer, AnswerMustHoldEveryRequestedItem) {
    int devnull = open("/dev/null", O_WRONLY);
    auto sent = [&](const std::string& req) {
        Zb7Packet p;
        p.set_send(req);
        zb.send(devnull, &p.pkt);
    };
    // Two words of bank G: 8 data characters from 14.
    sent(zb7_close(">@00100#00MMRDDG2DT0001000000002"));
    EXPECT_TRUE(zb.valid(answer("12345678")));
    EXPECT_FALSE(zb.valid(answer("1234"))) << "one word short, its CRC right";
    EXPECT_TRUE(zb.valid(error_answer("E2"))) << "an error answer carries no items";
    // Three double words of bank L005: 24 characters.
    sent(zb7_close(">@00100#00MMRDDL4005TS0001000000003"));
    EXPECT_TRUE(zb.valid(answer(std::string(24, '0'))));
    EXPECT_FALSE(zb.valid(answer(std::string(23, '0'))));
    // Bank U03, words: 4 characters each.
    sent(zb7_close(">@00100#00MMRDDU203UM0000100000001"));
    EXPECT_TRUE(zb.valid(answer("ABCD")));
    EXPECT_FALSE(zb.valid(answer("ABC")));
    // A contact: its digit at 15.
    sent(zb7_close(">@00100#00MMRDC001GT00000100"));
    EXPECT_TRUE(zb.valid(answer("C1")));
    EXPECT_FALSE(zb.valid(answer("C")));
    // A link message leaves the outstanding request's test in place.
    sent("?00TCP0300F0000\n");
    EXPECT_FALSE(zb.valid(answer("C")));
    // A write: its answer holds no data.
    sent(zb7_close(">@00100#01MMWTDG2DT00010000000011234"));
    EXPECT_TRUE(zb.valid(zb7_close("<@00100$01MMWT")));
    close(devnull);
}

// A late answer to an earlier request must not pass for the answer of the
// request outstanding: an answer echoes the station (unless the request
// went to all stations), the two digits and the command, and a normal
// answer holds exactly the items asked for (a write's none).
TEST_F(Zb7Answer, AnAnswerBelongsToItsRequest) {
    int devnull = open("/dev/null", O_WRONLY);
    const std::string read_2 = zb7_close(">@00100#00MMRDDG2DT0001000000002");
    const std::string read_3 = zb7_close(">@00100#00MMRDDG2DT0000000000003");
    const std::string write_1 = zb7_close(">@00100#01MMWTDG2DT00010000000011234");
    const std::string to_all = zb7_close(">@EEE00#00MMRDDG2DT0001000000002");
    struct Case {
        const char* what;
        std::string request, answer;
        bool valid;
    };
    const Case cases[] = {
        {"read of 2 words, its answer", read_2, answer("12345678"), true},
        {"read of 2 words, 3 words", read_2, answer("123456780001"), false},
        {"read of 3 words, 2 words", read_3, answer("12345678"), false},
        {"read of 3 words, its answer", read_3, answer("123456780001"), true},
        {"read, another station's answer", read_2, zb7_close("<@00200$00MMRD12345678"), false},
        {"read, a write's answer", read_2, zb7_close("<@00100$01MMWT"), false},
        {"read, its error answer", read_2, error_answer("E2"), true},
        {"read, another station's error answer", read_2, zb7_close("<@00200!00MMRDE2"), false},
        {"read to all stations, station 2 answers", to_all, zb7_close("<@00200$00MMRD12345678"), true},
        {"write, its answer", write_1, zb7_close("<@00100$01MMWT"), true},
        {"write, a read answer", write_1, answer("1234"), false},
        {"write, a read answer without data", write_1, answer(""), false},
        {"write, its error answer", write_1, zb7_close("<@00100!01MMWTE2"), true},
    };
    for (const auto& c : cases) {
        Zb7Packet p;
        p.set_send(c.request);
        zb.send(devnull, &p.pkt);
        EXPECT_EQ(zb.valid(c.answer) == TRUE, c.valid) << c.what;
    }
    close(devnull);
}

TEST_F(Zb7Answer, ErrorAnswers) {
    auto is_err = zb.slot<PLC_IS_ERROR_FUNC>(DRV_IS_ERROR_RESPONSE);
    auto code = zb.slot<PLC_RES_ERRCODE_FUNC>(DRV_GET_RESPONSE_ERRCODE);
    struct Case {
        std::string frame;
        bool err;
        errcd_t code;
    };
    const Case cases[] = {
        {error_answer("E2"), true, 0xE2},
        {error_answer("e2"), true, 0xE2},
        {error_answer("41"), true, 0x41},
        {error_answer("00"), true, 0x00},
        {error_answer("FF"), true, 0xFF},
        {answer("E2E2"), false, 0},
        {zb7_close("<@00100$01MMWT"), false, 0},
    };
    for (const auto& c : cases) {
        std::string f = c.frame;
        EXPECT_EQ(is_err(reinterpret_cast<uint8_t*>(f.data())) != 0, c.err) << c.frame;
        EXPECT_EQ(code(reinterpret_cast<uint8_t*>(f.data())), c.code) << c.frame;
    }
}

TEST_F(Zb7Answer, ItemValues) {
    struct Case {
        std::string ans;
        uint8_t size;
        int idx;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {answer("1234"), 2, 0, {0x34, 0x12}},                    // the word 0x1234
        {answer("1234ABCD"), 2, 1, {0xCD, 0xAB}},
        {answer("1234abcd"), 2, 1, {0xCD, 0xAB}},                // lower-case digits
        {answer("0001E240"), 4, 0, {0x40, 0xE2, 0x01, 0x00}},    // 123,456
        {answer("0000000012345678"), 4, 1, {0x78, 0x56, 0x34, 0x12}},
        {answer("C1"), 0, 0, {0x01}},                            // a contact at 15
        {answer("C0"), 0, 0, {0x00}},
        {answer("C01"), 0, 1, {0x01}},
        {lower(answer("CF")), 0, 0, {0x0F}},
    };
    for (const auto& c : cases) {
        uint8_t v[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(value(c.ans, c.size, c.idx, v), OK) << c.ans << " " << c.idx;
        for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(v[i], c.bytes[i]) << c.ans << " byte " << i;
        EXPECT_EQ(v[c.bytes.size()], 0xEE) << c.ans;
    }
}

TEST_F(Zb7Answer, UnsupportedSizesAndMissingItems) {
    for (uint8_t size : {1, 3, 8}) {
        uint8_t v[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        testing::internal::CaptureStdout();
        EXPECT_EQ(value(answer("12345678"), size, 0, v), NG);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "device size " + std::to_string(size) + " bytes not supported.");
        EXPECT_EQ(v[0], 0xEE);
    }
    // Items that the answer does not hold are not read from behind it.
    uint8_t v[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(value(answer("1234"), 2, 1, v), NG);
    EXPECT_EQ(value(answer("123"), 2, 0, v), NG);
    EXPECT_EQ(value(answer("1234"), 4, 0, v), NG);
    EXPECT_EQ(value(answer("C"), 0, 0, v), NG);
    EXPECT_EQ(value(zb7_close("<@00100$01MMWT"), 0, 0, v), NG);
    EXPECT_EQ(value(answer("1234"), 2, -1, v), NG);
    EXPECT_EQ(v[0], 0xEE);
}

TEST_F(Zb7Answer, ChangeOfItems) {
    const std::string a = answer("1234ABCD");
    const std::string b = answer("1234ABCE");
    Msg none(""), curr(a), r("");
    none.m.len = 0;
    auto slot6 = zb.slot<PLC_DIFF_VALUE_FUNC>(DRV_DIFF_PLC_RESPONSE_VALUE);
    EXPECT_TRUE(slot6(&r.m, &none.m, &curr.m, 0x20, 2, 0));  // no earlier answer: every item changed
    EXPECT_TRUE(slot6(&r.m, &none.m, &curr.m, 0x20, 2, 9));
    EXPECT_FALSE(diff(a, b, 2, 0));
    EXPECT_TRUE(diff(a, b, 2, 1));
    EXPECT_FALSE(diff(a, a, 2, 1));
    EXPECT_TRUE(diff(a, b, 4, 0));                            // one double word
    EXPECT_FALSE(diff(answer("00001111"), answer("00001111"), 4, 0));
    // A contact compares the one character at 15 + index.
    EXPECT_TRUE(diff(answer("C01"), answer("C11"), 0, 0));
    EXPECT_FALSE(diff(answer("C01"), answer("C11"), 0, 1));
    EXPECT_FALSE(diff(answer("C0"), answer("D0"), 0, 0));    // 14 is no item
    // An item missing from the current answer is not reported changed; one
    // missing only from the earlier answer is.
    EXPECT_FALSE(diff(a, answer("1234"), 2, 1));
    EXPECT_TRUE(diff(answer("1234"), a, 2, 1));
}

TEST_F(Zb7Answer, ErrorCodeQueriesAndInit) {
    auto q = zb.slot<PLC_GET_ERRCODE_FUNC>(DRV_GET_PLC_ERRCODE);
    const errcd_t want[] = {0, 6, 4, 255, 0, 1, 1, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(q(static_cast<uint8_t>(i)), want[i]) << i;
    EXPECT_EQ(q(200), 0);
    EXPECT_EQ(q(255), 0);
    auto init = zb.slot<PLC_INIT_FUNC>(DRV_INIT_PLC_DRIVER);
    EXPECT_EQ(init(), OK);
    EXPECT_EQ(init(), OK);
    auto timer = zb.slot<PLC_TIMER_FUNC>(DRV_PLC_DRV_TIMER);
    Zb7Packet p;
    timer(-1, &p.pkt);
    EXPECT_EQ(p.pkt.received, 0);
}

TEST_F(Zb7Answer, SmallExportedHelpers) { expect_byte_helpers(zb); }

TEST(Zb7Descriptor, Values) {
    Zb7Plugin zb("zb7");
#ifndef PLC_IFACE_OLD
    // The plain build of this interface fills the station-table slots too.
    expect_descriptor(zb, {11, 0x1010, "Kestrim ZB7", true, true, 0x81, 1, 26});
    Zb7Plugin link("zb7_link");
    expect_descriptor(link, {12, 0x1100, "KestrimZB7 QV Link", true, true, 0x81, 1, 26});
#else
    expect_descriptor(zb, {11, 0x1010, "Kestrim ZB7", true, false, 0x81, 1, 26});
#endif
}
