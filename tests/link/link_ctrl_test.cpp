// The link control area, occupation, the touch lock and the decision after
// a read or a token.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "drivers/plc_driver.h"
#include "link_fixture.h"
#include "plccom/device_ref.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"

using namespace linktest;

namespace {

using LinkArea = LinkTest;
using TouchLock = LinkTest;
using Decision = LinkTest;

// Takes the length from the message itself, so an empty request gives an empty string whatever
// bytes the buffer still holds.
std::string request_text() {
    return std::string(reinterpret_cast<const char*>(link_ctrl_denbun.req_msg.msg),
                       static_cast<size_t>(link_ctrl_denbun.req_msg.len));
}

TEST_F(LinkArea, LinkOffMakesThisUnitTheOnlyMember) {
    machine_config.network_config.link_type = 0;
    // The fixture's set-up has already built a request, so it is wiped here; the zero length below
    // then shows that init_link_ctrl built none with the link off.
    link_ctrl_denbun = READ_DENBUN{};
    ASSERT_EQ(init_link_ctrl(), OK);
    EXPECT_EQ(link_ctrl_value[0], 1u << 3);
    EXPECT_EQ(link_ctrl_denbun.req_msg.len, 0);
    // A unit number of 32 or more has no bit anywhere.
    plc_str_sending = 32;
    ASSERT_EQ(init_link_ctrl(), OK);
    EXPECT_EQ(link_ctrl_value[0], 0u);
}

// Checks the request that the fixture's set-up left behind: "RD" and address 1000 come from the
// test driver, and 16 bytes are the four 32-bit words of the area.
TEST_F(LinkArea, ReadRequestOfSixteenBytesFromTheLinkDevice) {
    EXPECT_EQ(request_text(), "RD1000");
    EXPECT_EQ(link_ctrl_denbun.dev_tbl.dev_len, 16u);
#ifndef PLC_IFACE_OLD
    EXPECT_EQ(get_read_link_ctrl_model_index(), 0);
    EXPECT_EQ(get_read_link_ctrl_plc_index(), 64);
#else
    EXPECT_EQ(get_read_link_ctrl_unit_num(), 0);
#endif
}

// The refused types share the low digit 6 with the accepted 0x26 and differ from it in the upper
// bits, so a check of the low digit alone would not pass.
TEST_F(LinkArea, OnlyAPlcWordDeviceCanHoldTheArea) {
    const struct {
        uint8_t type;
        STATUS want;
    } cases[] = {{0x26, OK}, {0xA6, NG}, {0x06, NG}, {0x46, NG}, {0x66, NG}};
    for (const auto& c : cases) {
        machine_config.network_config.link_ctrl.device.dev_type = c.type;
        EXPECT_EQ(init_link_ctrl(), c.want) << int(c.type);
    }
}

TEST_F(LinkArea, AnswerFillsTheFourWordsFirstWordLow) {
    // Eight PLC words of four digits, two to each 32-bit value with the low word first: "0028"
    // "0001" gives 0x00010028, and "0000" "8000" gives 0x80000000.
    const std::string res = "0028" "0001" "0028" "0000" "0000" "8000" "0010" "0000";
    DENBUN_MSG m{static_cast<int16_t>(res.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(res.data()))};
    // Both flags are raised by hand, as if a read were under way, so that the checks below can
    // show the answer ending it.
    link_reading = TRUE;
    rdden_ing = TRUE;
    ASSERT_EQ(set_read_link_ctrl_value(&m), OK);
    EXPECT_EQ(link_ctrl_value[0], 0x00010028u);
    EXPECT_EQ(link_ctrl_value[1], 0x28u);
    EXPECT_EQ(link_ctrl_value[2], 0x80000000u);
    EXPECT_EQ(link_ctrl_value[3], 0x10u);
    EXPECT_FALSE(link_reading);
    EXPECT_FALSE(rdden_ing);

    // A short answer stops at the first element it lacks; without supply
    // nothing is stored; the read ends either way.
    const std::string shorter = "0001" "0002" "0003";
    // Three words fill the first value and the low half of the second. The third value keeps the
    // 0x80000000 of the previous answer, which shows that elements not received are left as they
    // were.
    DENBUN_MSG s{static_cast<int16_t>(shorter.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(shorter.data()))};
    set_read_link_ctrl_value(&s);
    EXPECT_EQ(link_ctrl_value[0], 0x00020001u);
    EXPECT_EQ(link_ctrl_value[1], 0x00000003u);
    EXPECT_EQ(link_ctrl_value[2], 0x80000000u);
    power_on = 0;
    link_reading = TRUE;
    set_read_link_ctrl_value(&m);
    EXPECT_EQ(link_ctrl_value[0], 0x00020001u);
    EXPECT_FALSE(link_reading);
}

TEST_F(LinkArea, BitWritesAddressTheUnitsBitInItsOwnWord) {
    // Only the local copy is set here. A write is refused when the copy already has the wanted
    // value, so the starting words decide which calls below reach the queue.
    words(0, 1u << 5);
    EXPECT_EQ(set_link_running(5, 1), NG);  // already set locally
    EXPECT_TRUE(rec.bits.empty());
    EXPECT_EQ(set_link_running(5, 0), OK);
    EXPECT_EQ(set_link_running(5, 0), OK);  // the copy changes with the next read only
    EXPECT_EQ(set_link_occupying(20, 1), OK);
    // Unit 31 is the highest with a bit: PLC word 2 × 2 + 31 / 16 = 5, bit 15. Units 32 and 40 are
    // refused and leave nothing in the records.
    EXPECT_EQ(set_link_plc_occupied(31, 0), OK);
    EXPECT_EQ(set_link_running(32, 1), NG);
    EXPECT_EQ(set_link_occupying(40, 1), NG);
    // PLC word 2k + unit / 16, bit unit % 16: unit 20's occupying bit is
    // PLC bit 16 × 6 + 20, bit 4 of the area's word 7.
    EXPECT_EQ(rec.bits, (std::vector<BitWrite>{{2, 5, 0}, {2, 5, 0}, {7, 4, 1}, {5, 15, 0}}));
}

TEST_F(LinkArea, ClearingAtTheEndOfTheStartUp) {
    // Others are on the link: only this unit's occupying bit.
    words((1u << 3) | (1u << 5), 1u << 5, 0, 1u << 3);
    clear_link_ctrl();
    EXPECT_EQ(rec.bits, (std::vector<BitWrite>{{6, 3, 0}}));
    EXPECT_TRUE(rec.words.empty());
    // Alone, or after a no-communication time-out: words 1-3 go to 0.
    for (int detect = 0; detect < 2; ++detect) {
        // The first pass has unit 3 alone on the link; the second has unit 5 there as well but the
        // time-out flag raised, so either condition is shown to be enough by itself.
        rec = Records{};
        words(detect ? (1u << 3) | (1u << 5) : 1u << 3, 0xFF, 0xF0, 0x0F);
        is_detect_non_com = detect;
        clear_link_ctrl();
        ASSERT_EQ(rec.words.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            // The addresses are 1002, 1004 and 1006, two PLC words apart. The member word at 1000
            // is not written.
            EXPECT_EQ(rec.words[k].addr, LINK_ADDR + 2 * (k + 1));
            EXPECT_EQ(rec.words[k].value, std::vector<uint8_t>(4, 0));
        }
        EXPECT_EQ(link_ctrl_value[1] | link_ctrl_value[2] | link_ctrl_value[3], 0u);
        EXPECT_FALSE(is_detect_non_com);
    }
}

TEST_F(LinkArea, TakingTheLinkClearsOtherUnitsStaleBits) {
    const uint32_t members = (1u << 3) | (1u << 5);
    words(members, (1u << 3) | (1u << 5) | (1u << 9), 1u << 9, (1u << 5) | (1u << 9));
    clear_others_link_ctrl();
    // Unit 5 is a member, so it loses its occupying bit but keeps its running bit; unit 9 is no
    // member and loses all three. Unit 3's own bit stays. The comparison is of whole vectors, so
    // the order of the writes is checked too.
    EXPECT_EQ(rec.bits, (std::vector<BitWrite>{{6, 5, 0}, {4, 9, 0}, {6, 9, 0}, {2, 9, 0}}));
}

TEST_F(TouchLock, LockWithoutTimeOutLastsUntilCancelled) {
    link_occupied = OCCUPIED_NOW;
    machine_config.network_config.lock_timeout = 0;
    ASSERT_EQ(set_touch_occupied_(TRUE), OK);
    EXPECT_TRUE(touch_occupied);
    EXPECT_EQ(rec.bits, (std::vector<BitWrite>{{6, 3, 1}}));
    ASSERT_EQ(set_touch_occupied_(TRUE), OK);  // already locked: no second write
    EXPECT_EQ(rec.bits.size(), 1u);
    start_touch_occupied();
    // With a time-out of 0 the release starts no timer, which is why ten minutes on the clock
    // change nothing.
    EXPECT_EQ(touch_tmid, 0);
    advance(600000);
    EXPECT_TRUE(check_touch_occupied());
    // Puts the occupying bit in the local copy, as the next read would, so that cancelling has a
    // set bit to clear.
    words(1u << 3, 1u << 3, 0, 1u << 3);
    cancel_occupying();
    EXPECT_FALSE(touch_occupied);
    EXPECT_FALSE(cancel_occupied);
    EXPECT_EQ(rec.bits.back(), (BitWrite{6, 3, 0}));
}

TEST_F(TouchLock, LockEndsAfterTheTimeOutFollowingTheRelease) {
    link_occupied = OCCUPIED_NOW;
    machine_config.network_config.lock_timeout = 2;
    set_touch_occupied_(TRUE);
    advance(10000);
    EXPECT_TRUE(check_touch_occupied());  // held: no time-out runs
    start_touch_occupied();
    // The setting counts in seconds: with 2 the lock still holds 1999 ms after the release and is
    // gone at 2000 ms. The touch in between stops the count, and the second release starts it
    // again from zero.
    advance(1999);
    EXPECT_TRUE(check_touch_occupied());
    set_touch_occupied_(TRUE);  // touched again: the time-out stops
    advance(5000);
    EXPECT_TRUE(check_touch_occupied());
    start_touch_occupied();
    advance(2000);
    EXPECT_FALSE(check_touch_occupied());
    EXPECT_FALSE(touch_occupied);
}

// Each condition is tried with the others allowing a lock, so the previous setting is put back
// before the next one is changed. The result is OK throughout: the touch goes ahead, just without
// a lock.
TEST_F(TouchLock, NoLockWithoutLockModeOrLinkOrInMenus) {
    machine_config.network_config.lock_mode = 0;
    link_occupied = OCCUPIED_NOW;
    EXPECT_EQ(set_touch_occupied_(TRUE), OK);
    EXPECT_FALSE(touch_occupied);
    machine_config.network_config.lock_mode = 2;
    machine_info.run_mode = RUNMODE_SET_ENV;
    EXPECT_EQ(set_touch_occupied_(TRUE), OK);
    EXPECT_FALSE(touch_occupied);
    machine_info.run_mode = RUNMODE_REGULAR;
    machine_config.network_config.link_type = 0;
    EXPECT_EQ(set_touch_occupied_(TRUE), OK);
    EXPECT_FALSE(touch_occupied);
    EXPECT_TRUE(rec.bits.empty());
}

TEST_F(TouchLock, LockStopsTheTokenCycleMeasurement) {
    machine_config.network_config.cycle_time.setting = 1;
    start_token_cycle_time();
    ASSERT_GE(id_all_cycle, 0);
    link_occupied = OCCUPIED_NOW;
    set_touch_occupied_(TRUE);
    EXPECT_FALSE(enabled_cycle);
    // An id of -1 means that no measuring timer is held; start_token_cycle_time had given a valid
    // one, from 0 up.
    EXPECT_EQ(id_all_cycle, -1);
}

// No lock is taken in this mode, but touches are still counted. The first release leaves one touch
// waiting, after which a control touch is refused with a notice; after a further release even a
// FALSE touch is refused. Refused touches do not raise touch_count, which stays at 1.
TEST_F(TouchLock, SecondControlTouchWhileWaitingIsRefusedUntilTheLinkIsTaken) {
    machine_config.network_config.lock_mode = 0;
    words(1u << 3, 1u << 3);
    EXPECT_EQ(set_touch_occupied_(TRUE), OK);  // the first goes through
    start_touch_occupied();
    EXPECT_EQ(touching_stat, 2);
    EXPECT_EQ(touch_count, 1u);
    EXPECT_EQ(set_touch_occupied_(TRUE), NG);
    EXPECT_EQ(rec.notices, 1);
    start_touch_occupied();
    EXPECT_EQ(set_touch_occupied_(FALSE), NG);  // every touch is refused now
    EXPECT_EQ(rec.notices, 2);
    EXPECT_EQ(touch_count, 1u);
    // A token arrives: the link is taken and touches work again.
    link_occupied = OCCUPIED_BEGIN;
    ASSERT_EQ(change_link_occupied(), OK);
    EXPECT_EQ(touch_count, 0u);
    EXPECT_EQ(touching_stat, 0);
    EXPECT_EQ(rec.notice_clears, 1);
    EXPECT_EQ(set_touch_occupied_(TRUE), OK);
}

TEST_F(TouchLock, OwnTokenOrLockSetsTheOccupyingBitOtherwiseClearsIt) {
    words(1u << 3, 1u << 3, 0, 0);
    is_to_own_token = TRUE;
    check_occupied();
    EXPECT_EQ(rec.bits, (std::vector<BitWrite>{{6, 3, 1}}));
    words(1u << 3, 1u << 3, 0, 1u << 3);
    check_occupied();  // already set: nothing
    EXPECT_EQ(rec.bits.size(), 1u);
    is_to_own_token = FALSE;
    // With the token flag down and lock mode off, neither reason to occupy the link remains.
    machine_config.network_config.lock_mode = 0;
    check_occupied();
    EXPECT_EQ(rec.bits.back(), (BitWrite{6, 3, 0}));
}

TEST_F(Decision, NoDriverNoDecision) {
    // TearDown restores the slot, so the missing driver does not reach the next test.
    plc_driver_info[0] = nullptr;
    EXPECT_EQ(change_link_occupied(), NG);
}

TEST_F(Decision, NoCommunicationTimeOutTakesTheLinkForAMember) {
    // Units 3 and 5 are members but only unit 5 is marked running, so taking the link has a
    // running bit to set for unit 3.
    words((1u << 3) | (1u << 5), 1u << 5);
    is_detect_non_com = TRUE;
    token_mode = TOKEN_INVALID;
    ASSERT_EQ(change_link_occupied(), OK);
    EXPECT_EQ(link_occupied, OCCUPIED_NOW);
    EXPECT_EQ(token_mode, TOKEN_INVALID);
    EXPECT_FALSE(is_detect_non_com);
    EXPECT_EQ(rec.bits, (std::vector<BitWrite>{{2, 3, 1}}));  // this unit runs
    // Holding the link, the next decision passes the token.
    ASSERT_EQ(change_link_occupied(), OK);
    EXPECT_EQ(token_mode, TOKEN_CREATED);
    // The six characters of "?EETCP" are skipped; then come the destination, 05, and the source,
    // 03.
    EXPECT_EQ(token_text().substr(6, 4), "0503");
}

TEST_F(Decision, NonMemberDetachesAndWaits) {
    const struct {
        RUN_MODE mode;
        BOOL detect;
    } cases[] = {{RUNMODE_REGULAR, TRUE}, {RUNMODE_CHECK_NETWORK, FALSE}};
    for (const auto& c : cases) {
        // Reset by hand between the cases, since both run in one test: otherwise the second would
        // inherit the timers and error of the first, and the attach count would not be 1.
        TearDown();
        SetUp();
        machine_info.run_mode = c.mode;
        // Only unit 5 is in the member word, which makes unit 3 a non-member in both cases.
        words(1u << 5, 1u << 5);
        is_detect_non_com = c.detect;
        ASSERT_EQ(change_link_occupied(), OK);
        EXPECT_EQ(link_occupied, OCCUPIED_NONE);
        EXPECT_EQ(link_err_code, 0x2000);
        EXPECT_EQ(rec.attaches, 1);
        EXPECT_EQ(token_mode, TOKEN_STANDBY);
        EXPECT_GT(noncom_tmid, 0);
    }
}

TEST_F(Decision, TakingTheLinkClearsTheShownError) {
    const uint32_t m = (1u << 3) | (1u << 5);
    words(m, m);
    put_link_error(0x20FF, 5);
    link_occupied = OCCUPIED_BEGIN;
    change_link_occupied();
    EXPECT_FALSE(is_link_error());
    EXPECT_EQ(link_occupied, OCCUPIED_NOW);
}

}  // namespace
