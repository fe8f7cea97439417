// Host Link answers: the frame check sequence, minimum lengths and the
// items an answer must hold, FINS end-code masking, C-mode end codes,
// value extraction and the change test; and the plug-in's descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "drvsupport/descriptor_check.h"
#include "omron_util.h"

namespace {

// A FINS answer of unit 00 to "0101" with this end code and data.
std::string fins_answer(const std::string& endcode, const std::string& data) {
    return hl("@00FA00C0000000" "0101" + endcode + data);
}
std::string cmode_answer(const std::string& cmd, const std::string& endcode, const std::string& data = "") {
    return hl("@00" + cmd + endcode + data);
}

const std::string READ_DM_2 = hl("@00FA0000000000101820064000002");  // two words
const std::string READ_IR_2 = hl("@00FA0000000000101DC0102000002");  // two registers
const std::string READ_TK_3 = hl("@00FA0000000000101060004000003");  // three task flags
const std::string WRITE_DM = hl("@00FA00000000001028200640000011234");
const std::string READ_LR_2 = hl("@00RL00100002");
const std::string WRITE_LR = hl("@00WL001012340001");

class OmronAnswer : public ::testing::Test {
protected:
    DrvPlugin omron{"omron"};
    int devnull = open("/dev/null", O_WRONLY);
    ~OmronAnswer() override { close(devnull); }

    void sent(const std::string& req) {
        TestPacket p;
        p.set_send(req);
        omron.send(devnull, &p.pkt);
    }
    BOOL diff(const std::string& req, const std::string& last, const std::string& curr, uint8_t size, int idx) {
        Msg q(req), l(last), c(curr);
        return omron.slot<PLC_DIFF_VALUE_FUNC>(DRV_DIFF_PLC_RESPONSE_VALUE)(&q.m, &l.m, &c.m, 0x2A, size, idx);
    }
    STATUS value(const std::string& ans, uint8_t size, int idx, uint8_t* out) {
        Msg a(ans), r;
        return omron.slot<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE)(&r.m, &a.m, 0x2A, size, idx, out);
    }
};

}  // namespace

TEST_F(OmronAnswer, FrameCheckSequence) {
    sent(READ_DM_2);
    std::string good = fins_answer("0000", "1234ABCD");
    EXPECT_TRUE(omron.valid(good));
    for (size_t i : {size_t(0), size_t(5), size_t(24), good.size() - 4, good.size() - 3}) {
        std::string bad = good;
        bad[i] ^= 0x01;
        EXPECT_FALSE(omron.valid(bad)) << i;
    }
    // FCS digits are read like any hexadecimal digits.
    sent(READ_LR_2);
    std::string c = cmode_answer("RL", "00", "00010002");
    std::string lower = c;
    for (size_t i = c.size() - 4; i < c.size() - 2; ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
    EXPECT_TRUE(omron.valid(c));
    EXPECT_TRUE(omron.valid(lower));
}

TEST_F(OmronAnswer, AnswersMustHoldEveryRequestedItem) {
    sent(READ_DM_2);
    EXPECT_TRUE(omron.valid(fins_answer("0000", "1234ABCD")));
    EXPECT_FALSE(omron.valid(fins_answer("0000", "1234ABC")));
    EXPECT_FALSE(omron.valid(fins_answer("0000", "")));
    EXPECT_FALSE(omron.valid(cmode_answer("RL", "00", "1234ABCD")));  // not a FINS answer
    EXPECT_TRUE(omron.valid(fins_answer("1101", "")));                // an error holds no data
    EXPECT_FALSE(omron.valid(fins_answer("0040", "1234")));           // flags only: a normal answer
    sent(READ_IR_2);
    EXPECT_TRUE(omron.valid(fins_answer("0000", "0000000100000002")));
    EXPECT_FALSE(omron.valid(fins_answer("0000", "00000001")));
    sent(READ_TK_3);
    EXPECT_TRUE(omron.valid(fins_answer("0000", "010001")));
    EXPECT_FALSE(omron.valid(fins_answer("0000", "0100")));
    sent(WRITE_DM);
    EXPECT_TRUE(omron.valid(hl("@00FA00C0000000" "0102" "0000")));
    sent(READ_LR_2);
    EXPECT_TRUE(omron.valid(cmode_answer("RL", "00", "00010002")));
    EXPECT_FALSE(omron.valid(cmode_answer("RL", "00", "0001")));
    EXPECT_TRUE(omron.valid(cmode_answer("RL", "15")));
    EXPECT_FALSE(omron.valid(fins_answer("0000", "00010002")));  // not a C-mode answer
    sent(WRITE_LR);
    EXPECT_TRUE(omron.valid(cmode_answer("WL", "00")));
    // A telegram that is no request of ours: only the frame's own checks.
    sent("@00XZ" + std::string(30, '0'));
    EXPECT_TRUE(omron.valid(cmode_answer("XZ", "00")));
    EXPECT_TRUE(omron.valid(fins_answer("0000", "")));
}

// A late answer to an earlier request must not pass for the answer of the
// request outstanding: a FINS answer echoes the unit, the SID and the
// command code, a C-mode answer the unit and the command, and a normal
// answer holds exactly the items asked for (a write's none).
TEST_F(OmronAnswer, AnAnswerBelongsToItsRequest) {
    const std::string read_dm_2_sid_07 = hl("@00FA0000000070101820064000002");
    const std::string read_dm_3 = hl("@00FA0000000000101820000000003");
    struct Case {
        const char* what;
        std::string request, answer;
        bool valid;
    };
    const Case cases[] = {
        {"read of 2 words, its answer", READ_DM_2, fins_answer("0000", "1234ABCD"), true},
        {"read of 2 words, 3 words", READ_DM_2, fins_answer("0000", "1234ABCD0001"), false},
        {"read of 3 words, its answer", read_dm_3, fins_answer("0000", "1234ABCD0001"), true},
        {"read of 3 words, 2 words", read_dm_3, fins_answer("0000", "1234ABCD"), false},
        {"read, another unit's answer", READ_DM_2, hl("@01FA00C0000000" "0101" "0000" "1234ABCD"), false},
        {"read with SID 07, its answer", read_dm_2_sid_07, hl("@00FA00C0000007" "0101" "0000" "1234ABCD"), true},
        {"read with SID 07, SID 00", read_dm_2_sid_07, fins_answer("0000", "1234ABCD"), false},
        {"read, a write's answer", READ_DM_2, hl("@00FA00C0000000" "0102" "0000"), false},
        {"read, its error answer", READ_DM_2, fins_answer("1101", ""), true},
        {"read, another unit's error answer", READ_DM_2, hl("@01FA00C0000000" "0101" "1101"), false},
        {"write, its answer", WRITE_DM, hl("@00FA00C0000000" "0102" "0000"), true},
        {"write, a read answer", WRITE_DM, fins_answer("0000", "1234"), false},
        {"write, its answer with data", WRITE_DM, hl("@00FA00C0000000" "0102" "0000" "1234"), false},
        {"LR read of 2 words, its answer", READ_LR_2, cmode_answer("RL", "00", "00010002"), true},
        {"LR read of 2 words, 3 words", READ_LR_2, cmode_answer("RL", "00", "000100020003"), false},
        {"LR read, a write's answer", READ_LR_2, cmode_answer("WL", "00"), false},
        {"LR read, another unit's answer", READ_LR_2, hl("@01RL0000010002"), false},
        {"LR write, its answer", WRITE_LR, cmode_answer("WL", "00"), true},
        {"LR write, a read answer", WRITE_LR, cmode_answer("RL", "00", "0001"), false},
    };
    for (const auto& c : cases) {
        sent(c.request);
        EXPECT_EQ(omron.valid(c.answer) == TRUE, c.valid) << c.what;
    }
}

TEST_F(OmronAnswer, MinimumLengths) {
    sent("no request of ours");
    // C-mode: "@", unit, command, end code, FCS, "*", CR: 11 characters.
    EXPECT_TRUE(omron.valid(cmode_answer("WL", "00")));
    EXPECT_EQ(cmode_answer("WL", "00").size(), 11u);
    EXPECT_FALSE(omron.valid(hl("@00WL0")));
    EXPECT_FALSE(omron.valid(hl("@")));
    EXPECT_FALSE(omron.valid("@*\r"));
    EXPECT_FALSE(omron.valid(""));
    // FINS: up to the end code, then FCS, "*", CR: 27 characters.
    EXPECT_EQ(fins_answer("0000", "").size(), 27u);
    EXPECT_TRUE(omron.valid(fins_answer("0000", "")));
    EXPECT_FALSE(omron.valid(hl("@00FA00C0000000" "0101" "000")));
    EXPECT_FALSE(omron.valid(hl("@00FA13")));  // a Host Link level refusal carries no FINS end code
}

TEST_F(OmronAnswer, FinsEndCodesAreMasked) {
    struct Case {
        const char* code;
        bool error;
        errcd_t shown;
    };
    const Case cases[] = {
        {"0000", false, 0},      {"0040", false, 0},      {"0080", false, 0},      {"8000", false, 0},
        {"80C0", false, 0},      {"0401", true, 0x0401},  {"8401", true, 0x0401},  {"1101", true, 0x1101},
        {"9101", true, 0x1101},  {"11C1", true, 0x1101},  {"2002", true, 0x2002},  {"0001", true, 0x0001},
        {"7F3F", true, 0x7F3F},  {"FFFF", true, 0x7F3F},  {"0100", true, 0x0100},  {"110c", true, 0x110C},
    };
    for (const auto& c : cases) {
        std::string a = fins_answer(c.code, "");
        EXPECT_EQ(omron.is_error(a), c.error) << c.code;
        EXPECT_EQ(omron.errcode(a), c.shown) << c.code;
    }
}

TEST_F(OmronAnswer, CmodeEndCodes) {
    EXPECT_FALSE(omron.is_error(cmode_answer("RL", "00", "1234")));
    EXPECT_EQ(omron.errcode(cmode_answer("RL", "00", "1234")), 0);
    const std::pair<const char*, errcd_t> cases[] = {{"15", 0x15}, {"13", 0x13}, {"01", 0x01}, {"A3", 0xA3}, {"a3", 0xA3}};
    for (const auto& c : cases) {
        std::string a = cmode_answer("WL", c.first);
        EXPECT_TRUE(omron.is_error(a)) << c.first;
        EXPECT_EQ(omron.errcode(a), c.second) << c.first;
    }
}

TEST_F(OmronAnswer, ItemValuesInThePanelsOrder) {
    uint8_t v[4];
    // Words: the low two digits first.
    std::string w = fins_answer("0000", "12abFFFF0001");
    EXPECT_EQ(value(w, 2, 0, v), OK);
    EXPECT_EQ(v[0], 0xAB);
    EXPECT_EQ(v[1], 0x12);
    EXPECT_EQ(value(w, 2, 2, v), OK);
    EXPECT_EQ(v[0], 0x01);
    EXPECT_EQ(v[1], 0x00);
    // Double words: digits 6-7, 4-5, 2-3, 0-1.
    std::string d = fins_answer("0000", "0001E240FEDCBA98");
    EXPECT_EQ(value(d, 4, 0, v), OK);
    EXPECT_EQ(std::vector<uint8_t>(v, v + 4), (std::vector<uint8_t>{0x40, 0xE2, 0x01, 0x00}));
    EXPECT_EQ(value(d, 4, 1, v), OK);
    EXPECT_EQ(std::vector<uint8_t>(v, v + 4), (std::vector<uint8_t>{0x98, 0xBA, 0xDC, 0xFE}));
    // A bit: the second digit of the item.
    std::string b = fins_answer("0000", "01");
    v[0] = 0xEE;
    EXPECT_EQ(value(b, 0, 0, v), OK);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(value(fins_answer("0000", "00"), 0, 0, v), OK);
    EXPECT_EQ(v[0], 0);
    // C-mode data begin at 7.
    std::string c = cmode_answer("RL", "00", "0010BEEF");
    EXPECT_EQ(value(c, 2, 1, v), OK);
    EXPECT_EQ(v[0], 0xEF);
    EXPECT_EQ(v[1], 0xBE);
    // Nothing is read past the data.
    std::memset(v, 0xEE, sizeof(v));
    EXPECT_EQ(value(w, 2, 3, v), NG);
    EXPECT_EQ(value(d, 4, 2, v), NG);
    EXPECT_EQ(value(fins_answer("0000", ""), 0, 0, v), NG);
    EXPECT_EQ(v[0], 0xEE);
    // Other sizes are refused with a message.
    for (uint8_t size : {1, 3, 8}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(value(w, size, 0, v), NG);
        char want[64];
        std::snprintf(want, sizeof(want), "device size %d bytes not supported.", size);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
    }
    EXPECT_EQ(v[0], 0xEE);
}

TEST_F(OmronAnswer, ChangeTest) {
    std::string a = fins_answer("0000", "1234ABCD");
    std::string b = fins_answer("0000", "1234ABCE");
    EXPECT_TRUE(diff(READ_DM_2, "", a, 2, 0));
    EXPECT_TRUE(diff(READ_DM_2, "", a, 2, 5));  // no previous answer: no comparison at all
    EXPECT_FALSE(diff(READ_DM_2, a, a, 2, 0));
    EXPECT_FALSE(diff(READ_DM_2, a, b, 2, 0));
    EXPECT_TRUE(diff(READ_DM_2, a, b, 2, 1));
    // A bit compares the digit after the item's place.
    EXPECT_FALSE(diff(READ_TK_3, fins_answer("0000", "01"), fins_answer("0000", "11"), 0, 0));
    EXPECT_TRUE(diff(READ_TK_3, fins_answer("0000", "01"), fins_answer("0000", "00"), 0, 0));
    // C-mode requests place their items from 7.
    std::string c1 = cmode_answer("RL", "00", "00010002");
    std::string c2 = cmode_answer("RL", "00", "00010003");
    EXPECT_FALSE(diff(READ_LR_2, c1, c2, 2, 0));
    EXPECT_TRUE(diff(READ_LR_2, c1, c2, 2, 1));
    // Items an answer does not hold.
    EXPECT_FALSE(diff(READ_DM_2, a, fins_answer("0000", "1234"), 2, 1));
    EXPECT_TRUE(diff(READ_DM_2, fins_answer("0000", "1234"), a, 2, 1));
}

TEST_F(OmronAnswer, SmallSlotsAndDescriptor) {
    // 7 data bits, even parity at every speed.
    expect_descriptor(omron, {58, 0x1100, "OMRON CS/CJ/CP", false, true, 0x02, 0, 10});
    expect_byte_helpers(omron);
    EXPECT_EQ(omron.slot<PLC_INIT_FUNC>(DRV_INIT_PLC_DRIVER)(), OK);
    const errcd_t answers[] = {0, 6, 4, 255, 1, 0, 0, 0};
    for (uint8_t q = 0; q < 8; ++q) EXPECT_EQ(omron.query(q), answers[q]) << int(q);
    EXPECT_EQ(omron.query(200), 0);
}
