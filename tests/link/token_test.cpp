// Token and answer texts, receiving a token, the next-unit search.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/machine_info.h"
#include "drivers/plc_driver.h"
#include "link_fixture.h"
#include "plcutil/plcutil.h"
#include "toolcom/toolcom.h"

using namespace linktest;

namespace {

class Token : public LinkTest {
protected:
    // Hands a received frame to the token receiver as the general-protocol
    // receiver does (the link driver has copied it into the backup buffer).
    int receive(const std::string& frame, std::string* answer) {
        heard(frame);
        std::vector<uint8_t> in(frame.begin(), frame.end());
        uint8_t res[64] = {};
        const int n = token_recv_process(res, in.data(), static_cast<unsigned>(in.size()));
        // Zero and negative results mean that there is nothing to send, so the answer text is left
        // empty for them.
        if (answer != nullptr) answer->assign(reinterpret_cast<char*>(res), n > 0 ? n : 0);
        return n;
    }
};

// The 47 characters are 6 of fixed head, 2 + 2 for receiver and sender, 1 status, 1 version at
// index 11, 4 × 8 for the link words, 2 for the check and the line feed at index 46.
TEST_F(Token, FixedPartsAfterStart) {
    EXPECT_EQ(token_denbun.len, 47);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(token_denbun.msg), 6), "?EETCP");
    EXPECT_EQ(token_denbun.msg[11], '0');
    EXPECT_EQ(token_denbun.msg[46], '\n');
    EXPECT_EQ(token_mode, TOKEN_INVALID);
    EXPECT_EQ(next_unit_num, 99);
    EXPECT_FALSE(is_link_error());
}

TEST_F(Token, TokenTextCarriesUnitsStatusLinkWordsAndCheck) {
    words(0xFF, 0xFF, 0, 0);
    ASSERT_EQ(create_token_string(7, 15), 47);
    const std::string t = token_text();
    EXPECT_EQ(t.substr(6, 6), "0703F0");
    EXPECT_EQ(t.substr(12, 32), "000000FF000000FF0000000000000000");
    // The check covers the 44 characters before it, from the question mark to the last digit of
    // the link words.
    EXPECT_EQ(t.substr(44, 2), bcc(t.substr(0, 44)));
    EXPECT_EQ(t, make_token(7, 3, 'F', '0', 0xFF, 0xFF, 0, 0));
    EXPECT_EQ(token_mode, TOKEN_CREATED);

    // Upper-case digits for every word; the block check follows the words.
    words(0x8000000A, 0xDEADBEEF, 0x1, 0xFFFFFFFF);
    // Unit 31 is the highest that has a bit in a 32-bit link word. Unit numbers are written in
    // decimal, so it appears as 31 and not as 1F.
    create_token_string(31, 15);
    EXPECT_EQ(token_text(), make_token(31, 3, 'F', '0', 0x8000000A, 0xDEADBEEF, 0x1, 0xFFFFFFFF));
}

TEST_F(Token, AnswerGoesBackToTheSenderWithItsOwnCheck) {
    const std::string token = make_token(3, 12, 'F', '4', 0, 0, 0, 0);
    uint8_t res[16] = {};
    // The answer has 12 characters of head, 2 of check and a line feed, 15 in all. Receiver and
    // sender change places (0312 becomes 1203), the third argument gives the status 0, and the
    // version 4 is copied from the token.
    ASSERT_EQ(create_response_token(res, reinterpret_cast<const uint8_t*>(token.data()), 0), 15);
    const std::string head = "?EETCP120304";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(res), 15), head + bcc(head) + "\n");
}

TEST_F(Token, TokenFromAnotherUnitIsAnsweredAndTheLinkTaken) {
    const uint32_t m = (1u << 3) | (1u << 12);
    const std::string token = make_token(3, 12, 'F', '4', m, m, 0, 0);
    std::string answer;
    words(m, m);
    ASSERT_EQ(receive(token, &answer), 15);
    const std::string head = "?EETCP120304";
    EXPECT_EQ(answer, head + bcc(head) + "\n");
    EXPECT_EQ(link_occupied, OCCUPIED_NOW);
    EXPECT_EQ(token_mode, TOKEN_INVALID);
    EXPECT_EQ(token_denbun.msg[11], '4');  // later tokens carry the version taken over
    EXPECT_EQ(link_ctrl_value[0], m);       // the link words come from the token
    EXPECT_FALSE(is_link_error());
    EXPECT_TRUE(rec.bits.empty());          // already running: no bit write
    // The next token this panel passes goes to unit 12 with version 4.
    ASSERT_EQ(change_link_occupied(), OK);
    EXPECT_EQ(token_text(), make_token(12, 3, 'F', '4', m, m, 0, 0));
}

// The version counts as a hexadecimal digit and is refused when either of its two low bits is set:
// C is 12, binary 1100, and passes, while B is 11, binary 1011, and does not. The character code
// would decide otherwise, since the code of C is 0x43 with both bits set. A space passes too.
TEST_F(Token, VersionsWithEitherLowBitSetGetNoAnswer) {
    const struct {
        char version;
        bool refused;
    } cases[] = {{'0', false}, {'4', false}, {'8', false}, {'C', false}, {'c', false}, {' ', false},
                 {'1', true},  {'2', true},  {'3', true},  {'7', true},  {'B', true},  {'f', true}};
    const uint32_t m = (1u << 3) | (1u << 12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        TearDown();
        SetUp();
        words(m, m);
        std::string answer;
        const int n = receive(make_token(3, 12, 'F', c.version, m, m, 0, 0), &answer);
        if (c.refused) {
            EXPECT_EQ(n, -10);
            // A refused token changes nothing here: the link state stays undecided, this panel's
            // own version stays 0 and neither wait is started.
            EXPECT_EQ(link_occupied, OCCUPIED_BEGIN);  // no decision
            EXPECT_EQ(token_denbun.msg[11], '0');
            EXPECT_EQ(token_tmid, 0);
            EXPECT_EQ(noncom_tmid, 0);
        } else {
            EXPECT_EQ(n, 15);
            EXPECT_EQ(link_occupied, OCCUPIED_NOW);
        }
    }
}

TEST_F(Token, OwnTokenComingBackTakesTheLinkWithoutAnswer) {
    words(1u << 3, 1u << 3);
    create_own_token();
    const std::string own = token_text();
    EXPECT_EQ(own.substr(6, 4), "0303");
    // The result 0 means accepted with nothing to send, because receiver and sender are the same
    // unit.
    EXPECT_EQ(receive(own, nullptr), 0);
    EXPECT_EQ(link_occupied, OCCUPIED_NOW);
    EXPECT_EQ(token_mode, TOKEN_INVALID);
}

TEST_F(Token, TokenIsTakenFromTheBufferTheActiveDriverFramesInto) {
    const uint32_t m = (1u << 3) | (1u << 12);
    words(m, m);
    const std::string token = make_token(3, 12, 'F', '4', m, m, 0, 0);
    // The ZB7 link plug-in frames into the large buffer; the normal one
    // holds something else.
    PLC_DRIVER large = *plc_driver_info[0];
    // The flag is set in a copy, which leaves the shared driver description alone. The pointer has
    // to be put back before the copy goes out of scope.
    large.use_4k_buf = 1;
    const PLC_DRIVER* saved = plc_driver_info[0];
    plc_driver_info[0] = &large;
    // Filling the normal buffer with the same length of other text makes the test fail if the
    // token is read from there.
    std::memset(plc_recv_buff, 'x', token.size());
    std::memcpy(plc_recv_buff_4K, token.data(), token.size());
    plc_publish_received(static_cast<uint16_t>(token.size()), PLC_RECEIVED_GENERAL);
    process_qvmem_com(0);
    plc_driver_info[0] = saved;
    EXPECT_EQ(link_occupied, OCCUPIED_NOW) << "the token was received";
    // The published length has been used up, so the same frame cannot be handled a second time.
    EXPECT_EQ(plc_take_received(), 0);
}

TEST_F(Token, ShortFrameOrMissingDriverGetsNoAnswer) {
    // This frame ends after 12 of the 47 characters. The result -10 is the same as for a refused
    // version, but the link state becomes OCCUPIED_NONE instead of staying at OCCUPIED_BEGIN.
    EXPECT_EQ(receive("?EETCP0312F0", nullptr), -10);
    EXPECT_EQ(link_occupied, OCCUPIED_NONE);

    plc_driver_info[0] = nullptr;
    const uint32_t m = (1u << 3) | (1u << 12);
    words(m, m);
    // Even a complete token for this unit fails with -9 when there is no driver, and the panel
    // goes back to waiting for traffic.
    EXPECT_EQ(receive(make_token(3, 12, 'F', '0', m, m, 0, 0), nullptr), -9);
    EXPECT_EQ(token_mode, TOKEN_STANDBY);  // the no-communication wait runs
    EXPECT_GT(noncom_tmid, 0);
}

// The search starts one above next_unit_num, or above this unit when that is 99, wraps from 31 to
// 0 and passes over this unit. From 1 with members 1, 5 and 30 it skips 5, being this unit, and
// finds 30. With no other member the result is 99.
TEST_F(Token, NextUnitSearch) {
    const struct {
        uint32_t members;
        uint8_t own;
        uint8_t next;
        uint8_t want;
    } cases[] = {
        {(1u << 1) | (1u << 5) | (1u << 30), 5, 30, 1},   // 31 and 0 are no members
        {(1u << 1) | (1u << 5) | (1u << 30), 5, 99, 30},  // from this unit
        {(1u << 1) | (1u << 5) | (1u << 30), 5, 1, 30},
        {(1u << 0) | (1u << 3), 3, 99, 0},                // 31 wraps to 0
        {1u << 3, 3, 99, 99},                             // alone
        {1u << 3, 3, 7, 99},
        {(1u << 1), 5, 99, 1},                            // this unit is no member
        {(1u << 31) | (1u << 3), 40, 99, 31},             // no bit: from 40, that is 8, on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.members << " own " << int(c.own) << " next " << int(c.next));
        words(c.members);
        plc_str_sending = c.own;
        next_unit_num = c.next;
        EXPECT_EQ(search_next_unit(), c.want);
    }
}

// Here this unit is a valid result: from 1 the same members give 5, and a lone member finds
// itself. Base 99 again means from this unit, since taking it modulo 32 would start at 3 and give
// 5 instead of 30.
TEST_F(Token, RealNextUnitCountsThisUnit) {
    const struct {
        uint32_t members;
        uint8_t own;
        uint8_t base;
        uint8_t want;
    } cases[] = {
        {(1u << 1) | (1u << 5) | (1u << 30), 5, 1, 5},
        {(1u << 1) | (1u << 5) | (1u << 30), 5, 30, 1},
        {(1u << 1) | (1u << 5) | (1u << 30), 5, 99, 30},
        {1u << 5, 5, 2, 5},
        {(1u << 3) | (1u << 7), 3, 7, 3},
    };
    for (const auto& c : cases) {
        words(c.members);
        plc_str_sending = c.own;
        EXPECT_EQ(search_real_next_unit(c.base), c.want) << int(c.base);
    }
}

TEST_F(Token, AloneTheTokenGoesToThisUnit) {
    words(1u << 3, 1u << 3);
    next_unit_num = 12;
    put_link_error(0x20FF, 12);
    // With no other member the stale next unit 12 is forgotten and the token is addressed to its
    // own sender, so it still goes round.
    ASSERT_EQ(create_token(), 47);
    EXPECT_EQ(token_text().substr(6, 4), "0303");
    EXPECT_EQ(next_unit_num, 99);
    EXPECT_FALSE(is_link_error());  // alone: nothing is missing

    words(0);  // not even a member: no token
    EXPECT_EQ(create_token(), -1);
}

// The token stays, addressed to unit 3 itself, while the momentary switch is held, while unit 3's
// own bit is set in the PLC occupation word, or during a touch lock. Unit 9's bit in that word
// does not hold it.
TEST_F(Token, HeldSwitchPlcOccupationOrTouchLockKeepTheToken) {
    const uint32_t m = (1u << 3) | (1u << 9);
    const struct {
        int moment;
        uint32_t plc_occupied;
        BOOL touch;
        const char* dst;
    } cases[] = {{0, 0, FALSE, "09"}, {1, 0, FALSE, "03"}, {0, 1u << 3, FALSE, "03"},
                 {0, 1u << 9, FALSE, "09"}, {0, 0, TRUE, "03"}};
    for (const auto& c : cases) {
        words(m, m, c.plc_occupied);
        moment_sw_stat = c.moment;
        touch_occupied = c.touch;
        // Each case searches from this unit again, so the unit found by the case before has no
        // influence.
        next_unit_num = 99;
        ASSERT_EQ(create_token(), 47);
        EXPECT_EQ(token_text().substr(6, 2), c.dst) << c.moment << " " << c.plc_occupied << " " << c.touch;
    }
    // Not a member: the token always moves on.
    words(1u << 9);
    // The switch is held as in the second case, but unit 3 has no member bit now, so the token
    // goes to unit 9 all the same.
    moment_sw_stat = 1;
    ASSERT_EQ(create_token(), 47);
    EXPECT_EQ(token_text().substr(6, 2), "09");
}

}  // namespace
