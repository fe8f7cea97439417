// ZANTOCOL answers: check characters, error answers, item places and values;
// and the descriptors of the plug-ins.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "drvsupport/descriptor_check.h"
#include "zb_plugin.h"

namespace {

class ZbAnswer : public ::testing::Test {
protected:
    ZbPlugin zb{"zb"};
    int devnull = open("/dev/null", O_WRONLY);
    ~ZbAnswer() override { close(devnull); }

    // Sends a request so that the check knows what the answer must hold.
    void sent(const std::string& req) {
        TestPacket p;
        p.set_send(req);
        zb.send(devnull, &p.pkt);
    }
    BOOL diff(const std::string& last, const std::string& curr, uint8_t type, uint8_t size, int idx) {
        Msg l(last), c(curr), r("");
        if (last.empty()) l.m.len = 0;
        return zb.slot<PLC_DIFF_VALUE_FUNC>(DRV_DIFF_PLC_RESPONSE_VALUE)(&r.m, &l.m, &c.m, type, size, idx);
    }
    STATUS value(const std::string& ans, uint8_t type, uint8_t size, int idx, uint8_t* out) {
        Msg a(ans), r("");
        return zb.slot<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE)(&r.m, &a.m, type, size, idx, out);
    }
};

}  // namespace

TEST_F(ZbAnswer, CheckCharacters) {
    sent("%01#WDD00100001000201xx\r");  // a write: its answer holds no data
    EXPECT_TRUE(zb.valid("%01$WD13\r"));
    EXPECT_FALSE(zb.valid("%01$WD14\r"));
    sent("%01#MDX12xx\r");  // no request of ours: only the frame's own checks
    EXPECT_TRUE(zb.valid("%01$RD3412CDAB16\r"));
    EXPECT_TRUE(zb.valid("%01$RDabcd12\r"));
    EXPECT_TRUE(zb.valid("%01!E272\r"));
    EXPECT_TRUE(zb.valid("%01$RC120\r"));
    // Lower-case check characters decode like upper-case ones.
    EXPECT_TRUE(zb.valid("%01$RDABCD" + std::string("12") + "\r"));
    Msg lc("%01$RT0123456789ABCDEF00\r");
    EXPECT_TRUE(zb.valid(lc.text));
    EXPECT_TRUE(zb.valid("%01$220123" "00\r"));
    // Six characters or fewer are never valid.
    EXPECT_FALSE(zb.valid("%01$\r"));
    EXPECT_FALSE(zb.valid("%0105\r"));
    uint8_t six[] = {'%', 0, 0, 0, '0', '0'};
    EXPECT_FALSE(zb.slot<PLC_IS_VALID_FUNC>(DRV_IS_VALID_PLC_MESSAGE)(six, 6));
}

TEST_F(ZbAnswer, AnswerMustHoldEveryRequestedItem) {
    sent("%01#RDD001000010157\r");   // two words: 8 data characters
    EXPECT_TRUE(zb.valid("%01$RD3412CDAB16\r"));
    EXPECT_FALSE(zb.valid("%01$RD341212\r"));      // one word only, check right
    EXPECT_TRUE(zb.valid("%01!E272\r"));            // error answers carry no items
    sent("%01#RCST012311\r");                       // one contact: 1 character
    EXPECT_TRUE(zb.valid("%01$RC120\r"));
    sent("%01#RT01\r");                             // status: up to position 21
    EXPECT_TRUE(zb.valid("%01$RT0123456789ABCDEF00\r"));
    EXPECT_FALSE(zb.valid("%01$220123" "00\r"));
    sent("?01RDW...\r");                            // a general-protocol frame keeps the outstanding request's test
    EXPECT_FALSE(zb.valid("%01$220123" "00\r"));
    sent("%01#MDX12xx\r");                          // a command we never build (pass-through): no item test
    EXPECT_TRUE(zb.valid("%01$220123" "00\r"));
}

// A frame closed with its two check characters (exclusive-or of every
// character before them) and CR.
std::string closed(const std::string& body) {
    unsigned x = 0;
    for (unsigned char c : body) x ^= c;
    char d[3];
    std::snprintf(d, sizeof(d), "%02X", x);
    return body + d + "\r";
}

TEST_F(ZbAnswer, OnlyTheAddressedUnitsAnswerCounts) {
    const std::string write = closed("%01#WDD00100001001234");
    sent(write);
    EXPECT_FALSE(zb.valid(write)) << "the panel's own telegram heard on a two-wire line";
    EXPECT_FALSE(zb.valid(closed("%02$WD"))) << "another unit's answer";
    EXPECT_FALSE(zb.valid(closed("%02!41")));
    EXPECT_TRUE(zb.valid(closed("%01$WD")));
    EXPECT_TRUE(zb.valid(closed("%01!41"))) << "the addressed unit's error answer";
    // A read: its echo is no answer either.
    const std::string read = closed("%01#RDD0010000101");
    sent(read);
    EXPECT_FALSE(zb.valid(read));
    EXPECT_FALSE(zb.valid(closed("%07$RD3412CDAB")));
    EXPECT_TRUE(zb.valid(closed("%01$RD3412CDAB")));
    // Sent to all units ("EE"): whichever unit answers.
    sent(closed("%EE#WDD00100001001234"));
    EXPECT_TRUE(zb.valid(closed("%05$WD")));
    EXPECT_TRUE(zb.valid(closed("%EE$WD")));
    EXPECT_FALSE(zb.valid(closed("%EE#WDD00100001001234")));
}

// A late answer to an earlier request must not pass for the answer of the
// request outstanding: a normal answer echoes the request's two command
// characters and holds exactly the items it asked for (a write's none).
TEST_F(ZbAnswer, AnAnswerBelongsToItsRequest) {
    const std::string read_d_2 = closed("%01#RDD0010000101");
    const std::string read_d_3 = closed("%01#RDD0000000002");
    const std::string read_r_3 = closed("%01#RCCR00000002");
    const std::string write_d = closed("%01#WDD00100001001234");
    struct Case {
        const char* what;
        std::string request, answer;
        bool valid;
    };
    const Case cases[] = {
        {"read of 2 words, its answer", read_d_2, closed("%01$RD3412CDAB"), true},
        {"read of 2 words, 3 words", read_d_2, closed("%01$RD3412CDAB0100"), false},
        {"read of 3 words, 2 words", read_d_3, closed("%01$RD3412CDAB"), false},
        {"read of 3 words, its answer", read_d_3, closed("%01$RD010000000000"), true},
        {"read of D, an answer to a read of R", read_d_3, closed("%01$RC010000000000"), false},
        {"read of R, its answer", read_r_3, closed("%01$RC010000000000"), true},
        {"read, a write's answer", read_d_2, closed("%01$WD"), false},
        {"read, its error answer", read_d_2, closed("%01!41"), true},
        {"write, its answer", write_d, closed("%01$WD"), true},
        {"write, a read answer", write_d, closed("%01$RD3412"), false},
        {"write, an answer with data", write_d, closed("%01$WD3412"), false},
        {"status read, its answer", closed("%01#RT"), closed("%01$RT0123456789ABCDEF00"), true},
        {"status read, a read answer", closed("%01#RT"), closed("%01$RD0123456789ABCDEF00"), false},
    };
    for (const auto& c : cases) {
        sent(c.request);
        EXPECT_EQ(zb.valid(c.answer) == TRUE, c.valid) << c.what;
    }
}

TEST_F(ZbAnswer, ErrorAnswers) {
    auto is_err = zb.slot<PLC_IS_ERROR_FUNC>(DRV_IS_ERROR_RESPONSE);
    auto code = zb.slot<PLC_RES_ERRCODE_FUNC>(DRV_GET_RESPONSE_ERRCODE);
    struct Case {
        const char* frame;
        bool err;
        errcd_t code;
    };
    const Case cases[] = {
        {"%01!E272\r", true, 0xE2},
        {"%01!e2xx\r", true, 0xE2},
        {"%01!4100\r", true, 0x41},
        {"%01!0Fxx\r", true, 0x0F},
        {"%01$RD3412CDAB16\r", false, 0},
        {"%01$E2xx\r", false, 0},
    };
    for (const auto& c : cases) {
        std::string f = c.frame;
        EXPECT_EQ(is_err(reinterpret_cast<uint8_t*>(f.data())) != 0, c.err) << c.frame;
        EXPECT_EQ(code(reinterpret_cast<uint8_t*>(f.data())), c.code) << c.frame;
    }
}

TEST_F(ZbAnswer, ItemValues) {
    struct Case {
        const char* ans;
        uint8_t type, size;
        int idx;
        uint8_t b0, b1;
    };
    const Case cases[] = {
        {"%01$RD3412CDAB16\r", 0x26, 2, 0, 0x34, 0x12},  // "3412" is the word 0x1234
        {"%01$RD3412CDAB16\r", 0x26, 2, 1, 0xCD, 0xAB},
        {"%01$RDabcd12\r", 0x20, 2, 0, 0xAB, 0xCD},       // lower-case digits
        {"%01$221234xx\r", 0x2F, 2, 0, 0x34, 0x12},       // most significant digit first
        {"%01$RC120\r", 0x04, 0, 0, 0x01, 0xEE},
        {"%01$RC0120\r", 0x05, 0, 1, 0x01, 0xEE},
        {"%01$RT0123456789ABCDEF00\r", 0x2C, 2, 5, 0x67, 0x00},  // byte at 12-13
        {"%01$RT0123456789ABCDEF00\r", 0x2E, 2, 0, 0xCD, 0xEF},  // word at 18-21
    };
    for (const auto& c : cases) {
        uint8_t v[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(value(c.ans, c.type, c.size, c.idx, v), OK) << c.ans << " " << c.idx;
        EXPECT_EQ(v[0], c.b0) << c.ans << " " << c.idx;
        EXPECT_EQ(v[1], c.b1) << c.ans << " " << c.idx;
        EXPECT_EQ(v[2], 0xEE);
    }
}

TEST_F(ZbAnswer, UnsupportedSizesAndMissingItems) {
    for (uint8_t size : {1, 4}) {
        uint8_t v[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        testing::internal::CaptureStdout();
        EXPECT_EQ(value("%01$RD3412CDAB16\r", 0x26, size, 0, v), NG);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "device size " + std::to_string(size) + " bytes not supported.");
        EXPECT_EQ(v[0], 0xEE);
    }
    uint8_t v[2] = {0xEE, 0xEE};
    EXPECT_EQ(value("%01$RD3412CDAB16\r", 0x26, 2, 2, v), NG);   // a third word is not there
    EXPECT_EQ(value("%01$RD34116\r", 0x26, 2, 0, v), NG);        // a cut word
    EXPECT_EQ(value("%01$220123" "00\r", 0x2E, 2, 0, v), NG);    // no status word
    EXPECT_EQ(v[0], 0xEE);
}

TEST_F(ZbAnswer, ChangeOfItems) {
    const std::string a = "%01$RD3412CDAB16\r";
    const std::string b = "%01$RD3412CDAC11\r";
    EXPECT_TRUE(diff("", a, 0x26, 2, 0));   // no earlier answer: every item changed
    EXPECT_TRUE(diff("", a, 0x26, 2, 9));
    EXPECT_FALSE(diff(a, b, 0x26, 2, 0));
    EXPECT_TRUE(diff(a, b, 0x26, 2, 1));
    EXPECT_FALSE(diff(a, a, 0x26, 2, 1));
    EXPECT_TRUE(diff("%01$RC01xx\r", "%01$RC11xx\r", 0x04, 0, 0));
    EXPECT_FALSE(diff("%01$RC01xx\r", "%01$RC11xx\r", 0x04, 0, 1));
    // The status byte's check looks at four characters (12-15).
    const std::string s1 = "%01$RT0123456789ABCDEF00\r";
    const std::string s2 = "%01$RT012345679_ABCDEF00\r";
    EXPECT_TRUE(diff(s1, s2, 0x2C, 2, 0));
    EXPECT_FALSE(diff(s1, s2, 0x2E, 2, 0));
    // An item missing from the current answer is not reported changed; one
    // missing only from the earlier answer is.
    EXPECT_FALSE(diff(a, "%01$RD341212\r", 0x26, 2, 1));
    EXPECT_TRUE(diff("%01$RD341212\r", a, 0x26, 2, 1));
}

TEST_F(ZbAnswer, ErrorCodeQueries) {
    auto q = zb.slot<PLC_GET_ERRCODE_FUNC>(DRV_GET_PLC_ERRCODE);
    const errcd_t want[] = {0, 6, 4, 255, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(q(static_cast<uint8_t>(i)), want[i]) << i;
    EXPECT_EQ(q(200), 0);
    EXPECT_EQ(q(255), 0);
    EXPECT_EQ(zb.slot<PLC_INIT_FUNC>(DRV_INIT_PLC_DRIVER)(), OK);
}

TEST_F(ZbAnswer, SmallExportedHelpers) { expect_byte_helpers(zb); }

TEST(ZbDescriptor, Values) {
    ZbPlugin zb("zb");
#ifndef PLC_IFACE_OLD
    expect_descriptor(zb, {8, 0x1110, "Kestrim ZB", false, true, 0x81, 0, 26});
    ZbPlugin link("zb_link");
    expect_descriptor(link, {10, 0x1100, "Kestrim-ZB QV Link", false, true, 0x81, 0, 26});
#else
    expect_descriptor(zb, {8, 0x1110, "Kestrim ZB", false, false, 0x81, 0, 26});
#endif
}
