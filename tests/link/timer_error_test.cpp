// Token and no-communication time-outs, link errors and the token cycle on
// the hand-driven clock.
#include <gtest/gtest.h>

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/timer_mng.h"
#include "link_fixture.h"
#include "plccom/device_ref.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"

using namespace linktest;

namespace {

using LinkTimers = LinkTest;
using LinkErrors = LinkTest;

// The wait is 3000 ms plus 1100 ms for each step of the unit number, so unit 4 gets 3000 + 4 ×
// 1100 = 7400 ms. Passing 0 to start_non_com_timer_ selects this configured time, and the poll
// turns true at 7400 ms, not one earlier.
TEST_F(LinkTimers, NoCommunicationTimeOutGrowsWithTheUnitNumber) {
    plc_str_sending = 4;
    set_noncom_time();
    EXPECT_EQ(noncom_time, 7400);
    start_non_com_timer_(0);
    EXPECT_EQ(token_mode, TOKEN_STANDBY);
    advance(7399);
    EXPECT_FALSE(is_timeup_non_com_timer());
    advance(1);
    EXPECT_TRUE(is_timeup_non_com_timer());
    stop_non_com_timer();
    EXPECT_FALSE(is_timeup_non_com_timer());  // no timer: never
}

TEST_F(LinkTimers, TrafficOfOtherPanelsRestartsTheWait) {
    start_non_com_timer_(6000);  // the start-up wait
    advance(5000);
    // A poll that finds these flags starts the wait afresh. It clears the flags for other units'
    // traffic and for a token answer but leaves LINK_RECV_OWN_TOKEN set.
    plc_receive_start = LINK_RECV_OTHER_UNIT | LINK_RECV_OWN_TOKEN | LINK_RECV_TOKEN_ANSWER;
    EXPECT_FALSE(is_timeup_non_com_timer());
    EXPECT_EQ(plc_receive_start, LINK_RECV_OWN_TOKEN);
    // From now on the configured time (3 s + unit 3 × 1.1 s).
    advance(6299);
    // This is 11299 ms after the first start, when the original 6000 ms wait would be long over,
    // so false shows that the poll replaced it.
    EXPECT_FALSE(is_timeup_non_com_timer());
    advance(1);
    EXPECT_TRUE(is_timeup_non_com_timer());
}

// The wait for an answer to the token is 2000 ms. token_mode still reads TOKEN_WAITING after a
// poll at 1999 ms and TOKEN_TIMEOUT after the one at 2000 ms.
TEST_F(LinkTimers, TokenTimeOut) {
    start_token_timer();
    EXPECT_EQ(token_mode, TOKEN_WAITING);
    advance(1999);
    EXPECT_FALSE(is_timeup_token_recv());
    EXPECT_EQ(token_mode, TOKEN_WAITING);
    advance(1);
    EXPECT_TRUE(is_timeup_token_recv());
    EXPECT_EQ(token_mode, TOKEN_TIMEOUT);
    // A restart begins a whole new wait.
    start_token_timer();
    advance(1500);
    start_token_timer();
    // 3499 ms have passed since the first of these two starts but only 1999 since the second, and
    // the second is the one that counts.
    advance(1999);
    EXPECT_FALSE(is_timeup_token_recv());
    stop_token_timer();
    advance(5000);
    EXPECT_FALSE(is_timeup_token_recv());
}

TEST_F(LinkTimers, WithoutAFreeTimerTheWaitsEndAtTheirNextPoll) {
    std::vector<TIMER_ID> taken;
    // Takes timers until start_expire_timer returns no positive id. Their 100000 ms keep them from
    // running out during the test, so none becomes free again.
    for (TIMER_ID id; (id = start_expire_timer(TIMER_ONESHOT, 100000)) > 0;) taken.push_back(id);
    start_token_timer();
    // The clock has not moved: a wait that got no timer reports time up at once, so the link goes
    // on instead of waiting for ever. A timer stopped on purpose does the opposite and never
    // reports.
    EXPECT_TRUE(is_timeup_token_recv());
    start_non_com_timer_(0);
    EXPECT_TRUE(is_timeup_non_com_timer());
    for (TIMER_ID id : taken) kill_timer(id);
}

TEST_F(LinkTimers, TokenTimeOutPassesTheTokenOnAndDropsTheSilentUnit) {
    const uint32_t m = (1u << 3) | (1u << 5) | (1u << 7);
    words(m, m);
    // While the link is held, change_link_occupied makes the token for the next member above unit
    // 3. Characters 6 to 9 of the text are the receiver's and then the sender's number, so 0503
    // goes from unit 3 to unit 5.
    link_occupied = OCCUPIED_NOW;
    ASSERT_EQ(change_link_occupied(), OK);
    EXPECT_EQ(token_text().substr(6, 4), "0503");
    start_token_timer();  // the scheduler sent it
    advance(2000);
    ASSERT_TRUE(is_timeup_token_recv());
    // This call finds TOKEN_TIMEOUT. It raises 0x20FF, clears the running bit of unit 5 and
    // searches on from there, which gives unit 7 and the text 0703.
    ASSERT_EQ(change_link_occupied(), OK);
    EXPECT_EQ(err_code_table[ERR_CLASS_LINK], 0x20FF);
    EXPECT_TRUE(alarming_error & word_mask_pattern[ERR_CLASS_LINK]);
    EXPECT_EQ(rec.bits, (std::vector<BitWrite>{{2, 5, 0}}));  // unit 5 no longer runs
    EXPECT_TRUE(linking_writing);
    EXPECT_EQ(token_text().substr(6, 4), "0703");
    EXPECT_EQ(token_mode, TOKEN_CREATED);
}

TEST_F(LinkTimers, TokenTimeOutWithNoOtherMemberLeftTakesTheLink) {
    const uint32_t m = (1u << 3) | (1u << 5);
    words(m, m);
    next_unit_num = 5;
    start_token_timer();
    advance(2000);
    ASSERT_TRUE(is_timeup_token_recv());
    // Set to OCCUPIED_NONE so that OCCUPIED_NOW below can only come from the call. With unit 5
    // dropped, unit 3 is the last running member and keeps the link itself.
    link_occupied = OCCUPIED_NONE;
    ASSERT_EQ(change_link_occupied(), OK);
    EXPECT_EQ(link_occupied, OCCUPIED_NOW);
    EXPECT_EQ(token_mode, TOKEN_INVALID);
    EXPECT_EQ(link_err_code, 0x20FF);
}

TEST_F(LinkTimers, AnswerToOurTokenEndsTheHoldAndWaits) {
    const uint32_t m = (1u << 3) | (1u << 5);
    words(m, m);
    // Both members have their running bits set, so nothing holds this error once the answer
    // arrives.
    put_link_error(0x20FF, 5);
    link_occupied = OCCUPIED_NOW;
    next_unit_num = 5;
    start_token_timer();
    // The answer shows that unit 5 has the token. The token timer is dropped, the link is given up
    // and the no-communication wait starts in its place; next_unit_num returns to 99, the value
    // for no unit chosen.
    token_response_process();
    EXPECT_EQ(token_tmid, 0);
    EXPECT_EQ(link_occupied, OCCUPIED_NONE);
    EXPECT_EQ(next_unit_num, 99);
    EXPECT_EQ(token_mode, TOKEN_STANDBY);
    EXPECT_GT(noncom_tmid, 0);
    EXPECT_FALSE(is_link_error());  // everyone runs again
}

TEST_F(LinkErrors, RaisedOnceAndKeptWhileAMemberIsNotRunning) {
    const uint32_t m = (1u << 3) | (1u << 5);
    words(m, 1u << 3);
    put_link_error(0x20FF, 5);
    // Raising the code that already stands is ignored, so put_various stays at 1 however often a
    // time-out repeats.
    put_link_error(0x20FF, 5);
    EXPECT_EQ(rec.put_various, 1);
    EXPECT_EQ(err_code_table[ERR_CLASS_LINK], 0x20FF);
    EXPECT_TRUE(is_link_error());
    // Unit 5 is a member whose running bit is clear, which holds 0x20FF against the exact code and
    // against 0x2FFF alike. Once both bits are set, 0x2FFF clears it although it was raised as
    // 0x20FF.
    clear_link_error(0x20FF);
    clear_link_error(0x2FFF);
    EXPECT_TRUE(is_link_error());
    EXPECT_EQ(rec.cleared_class3, 0);
    words(m, m);
    clear_link_error(0x2FFF);
    EXPECT_FALSE(is_link_error());
    EXPECT_EQ(rec.cleared_class3, 1);
    EXPECT_FALSE(alarming_error & word_mask_pattern[ERR_CLASS_LINK]);
}

TEST_F(LinkErrors, NotMemberErrorClearsWhateverTheRunningBits) {
    words(1u << 5, 0);
    put_link_error(0x2000, 3);
    put_link_error(0x20FF, 3);  // a different code replaces it
    EXPECT_EQ(rec.put_various, 2);
    EXPECT_EQ(err_code_table[ERR_CLASS_LINK], 0x20FF);
    put_link_error(0x2000, 3);
    // Unit 5 is still a member that does not run, but that holds only 0x20FF. The code raised last
    // is 0x2000, so it goes.
    clear_link_error(0x2FFF);
    EXPECT_FALSE(is_link_error());
}

TEST_F(LinkErrors, MenuRunModesNeitherRaiseNorKeep) {
    machine_info.run_mode = RUNMODE_SYSMENU;
    put_link_error(0x2000, 3);
    EXPECT_FALSE(is_link_error());
    EXPECT_EQ(rec.put_various, 0);
    machine_info.run_mode = RUNMODE_REGULAR;
    // Unit 5 is missing here, which would keep 0x20FF in RUNMODE_REGULAR; the change of mode
    // before the clear is what lets it go.
    words((1u << 3) | (1u << 5), 1u << 3);
    put_link_error(0x20FF, 3);
    machine_info.run_mode = RUNMODE_SET_SHUKKA;
    clear_link_error(0x20FF);
    EXPECT_FALSE(is_link_error());
}

TEST_F(LinkErrors, TokensOfOtherPanelsShowMissingMembers) {
    const struct {
        uint32_t w0, w1;
        errcd_t want;
    } cases[] = {
        {(1u << 5) | (1u << 7), (1u << 5) | (1u << 7), 0x2000},  // this unit is no member
        {(1u << 3) | (1u << 5), 1u << 5, 0xFFFF},                // this unit counts as running
        {(1u << 3) | (1u << 5) | (1u << 7), 1u << 5, 0x20FF},    // unit 7 is not running
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh fixture, so that an error left by an earlier case cannot
        // pass for this one's.
        TearDown();
        SetUp();
        // The token runs from unit 5 to unit 7. Unit 3 only overhears it, yet takes over its link
        // words and judges the members by them; 0xFFFF stands for no error.
        heard(make_token(7, 5, 'F', '0', c.w0, c.w1, 0, 0));
        receive_token();
        EXPECT_EQ(link_ctrl_value[0], c.w0);
        EXPECT_EQ(link_ctrl_value[1], c.w1);
        EXPECT_EQ(link_err_code, c.want) << c.w0;
    }
    // Lower-case digits read the same.
    heard("?EETCP0705F0" + std::string("0000002a0000002A0000000000000000") + "00\n");
    // The last case left 0xA8 in the first word (bits 3, 5 and 7), so 0x2A shows that this frame
    // was read.
    receive_token();
    EXPECT_EQ(link_ctrl_value[0], 0x2Au);
}

// Switches the cycle record on and makes unit 3 the only member, itself running, which is the
// steady state in which passes are measured. The setting and the device must be in place before
// init_token_cycle, because that call writes the first record.
class TokenCycle : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        machine_config.network_config.cycle_time.setting = 1;
        machine_config.network_config.cycle_time.device = make_plc_device(0, 0xA0, 40
#ifndef PLC_IFACE_OLD
                                                                          , 0, 0
#endif
        );
        ASSERT_EQ(init_token_cycle(), OK);
        words(1u << 3, 1u << 3);
    }
    // The five values of the last record written.
    std::vector<uint16_t> written() {
        std::vector<uint16_t> v;
        if (rec.words.empty()) return v;
        const WordWrite& w = rec.words.back();
        EXPECT_EQ(w.addr, 40u);
        EXPECT_EQ(w.bytes, 10);
        EXPECT_TRUE(w.internal);
        for (int i = 0; i < 5; ++i) v.push_back(get_le16(&w.value[2 * i]));
        return v;
    }
};

TEST_F(TokenCycle, ZeroRecordWrittenAtStart) {
    EXPECT_EQ(written(), (std::vector<uint16_t>{0, 0, 0, 0, 0}));
}

// The five values are the last cycle, the one before it, the shortest, the longest, and the hold
// time from a token's arrival until it is passed on, all in milliseconds.
TEST_F(TokenCycle, CyclesBetweenPassesAndTheHoldTime) {
    send_token_cycle();                 // first pass: nothing measured yet
    advance(120);
    send_token_cycle();
    EXPECT_EQ(written(), (std::vector<uint16_t>{120, 0, 120, 120, 0}));
    start_my_cycle_time();              // a token arrives
    advance(80);
    // This second start is ignored, so the hold time is 80 + 20 = 100 ms and not 20.
    start_my_cycle_time();              // a running stop watch goes on
    advance(20);
    send_token_cycle();
    EXPECT_EQ(written(), (std::vector<uint16_t>{100, 120, 100, 120, 100}));
    advance(300);
    send_token_cycle();
    // No token arrived during this cycle, so the hold time keeps its 100, while 300 becomes both
    // the last and the longest value.
    EXPECT_EQ(written(), (std::vector<uint16_t>{300, 100, 100, 300, 100}));
}

// The values have 16 bits: uncapped, 70000 would wrap to 4464 and look like a short cycle.
TEST_F(TokenCycle, LongCycleIsCappedAt65535) {
    send_token_cycle();
    advance(70000);
    send_token_cycle();
    EXPECT_EQ(written()[0], 65535);
}

TEST_F(TokenCycle, UnsteadyLinkRecordsNothing) {
    const struct {
        const char* what;
        void (*spoil)();
    } cases[] = {
        {"member not running", [] { link_ctrl_value[0] |= 1u << 9; }},
        {"occupied", [] { link_ctrl_value[3] = 1u << 3; }},
        {"plc error", [] { machine_info.plc_error = TRUE; }},
        {"retrying", [] { machine_info.err_retry_cnt = 1; }},
        {"start-up", [] { machine_info.run_mode = RUNMODE_CHECK_NETWORK; }},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        send_token_cycle();
        advance(50);
        // The condition is spoiled between two passes 50 ms apart, so a recorded cycle would show
        // 50. The 0 is the value from SetUp's record.
        c.spoil();
        send_token_cycle();
        EXPECT_EQ(written()[0], 0) << c.what;
    }
}

TEST_F(TokenCycle, LinkErrorOrTouchLockStopsTheMeasurementUntilTheNextWrite) {
    send_token_cycle();
    advance(50);
    put_link_error(0x20FF, 9);
    EXPECT_FALSE(enabled_cycle);
    // The error itself ends the running measurement. The 50 ms counted so far are thrown away, so
    // no later record contains a cycle that spans the error.
    EXPECT_EQ(id_all_cycle, -1);
    clear_link_error(0x2FFF);
    send_token_cycle();  // re-enables and starts afresh
    EXPECT_EQ(written()[0], 0);
    EXPECT_TRUE(enabled_cycle);
    advance(70);
    send_token_cycle();
    EXPECT_EQ(written()[0], 70);
}

TEST_F(TokenCycle, CycleDeviceMustBePanelInternal) {
    machine_config.network_config.cycle_time.device.dev_type = WORD_D;
    EXPECT_EQ(init_link_ctrl(), NG);
    // The device is checked only while the cycle record is switched on, so setting 0 lets the same
    // WORD_D device through.
    machine_config.network_config.cycle_time.setting = 0;
    EXPECT_EQ(init_link_ctrl(), OK);
}

}  // namespace
