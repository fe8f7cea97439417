// The send scheduler and receive handling: one request at a time, answers
// stored into the cache, error answers, frame checks, time-outs, retries,
// the communication error and the order of the request sources.
#include "road_fixture.h"

#include <cstring>

#include "kernel/machine_info.h"
#include "kernel/timer_mng.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/read_cycle.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "sdcard/sd_drv.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"

using namespace road;

namespace {

class SendRecv : public RoadTest {};

}  // namespace

TEST_F(SendRecv, OneRequestOutstandingAndChangedAnswersRaiseTheEvent) {
    build({{100, 2}, {200, 1}});
    ASSERT_EQ(rdden_max, 2);
    const std::string t100 = entry_text(entry_at(100));
    // What the PLC answers to each request.
    std::string v100 = "!00120034", v200 = "!0000";
    auto respond = [&] {
        answer(fk.sent.back() == t100 ? v100 : v200);
        return pass();
    };

    EXPECT_EQ(pass(), 0);
    ASSERT_EQ(fk.sent.size(), 1u);
    EXPECT_EQ(fk.sent[0], entry_text(dentbl_local));
    EXPECT_EQ(plc_sent, 1);
    // Nothing more while the answer is awaited.
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(fk.sent.size(), 1u);

    // The first turn: D100 and D101 change (an event), D200 stays 0 (none);
    // the last request's answer completes the first full cycle.
    EXPECT_FALSE(is_rounded_read_denbun());
    const int r1 = respond();
    const int r2 = respond();
    EXPECT_EQ((r1 != 0) + (r2 != 0), 1);
    EXPECT_TRUE(is_rounded_read_denbun());
    EXPECT_EQ(value_of(100), 0x12);
    EXPECT_EQ(value_of(101), 0x34);
    EXPECT_EQ(value_of(200), 0);
    ASSERT_EQ(fk.sent.size(), 3u);
    EXPECT_NE(fk.sent[1], fk.sent[0]);
    EXPECT_EQ(fk.sent[2], fk.sent[0]);

    // The same values again: no event.
    EXPECT_EQ(respond(), 0);
    EXPECT_EQ(respond(), 0);
    // One changed item of three.
    v100 = "!00120035";
    const int r3 = respond();
    const int r4 = respond();
    EXPECT_EQ((r3 != 0) + (r4 != 0), 1);
    EXPECT_EQ(value_of(100), 0x12);
    EXPECT_EQ(value_of(101), 0x35);
    EXPECT_TRUE(fk.errors.empty());
    EXPECT_EQ(fk.sent.size(), 7u);
}

TEST_F(SendRecv, ChangeFlagsAreSetOnlyForChangedItems) {
    build({{100, 3}});
    pass();
    answer("!000100020003");
    EXPECT_NE(pass(), 0);
    clear_device_changed();
    answer("!000100090003");
    EXPECT_NE(pass(), 0);
    const READ_DENBUN* d = dentbl_local;
    ASSERT_NE(d->dev_tbl.bgn_chg, nullptr);
    EXPECT_EQ(d->dev_tbl.bgn_chg[0], 0);
    EXPECT_NE(d->dev_tbl.bgn_chg[1], 0);
    EXPECT_EQ(d->dev_tbl.bgn_chg[2], 0);
}

TEST_F(SendRecv, PlcErrorAnswerIsReportedStoresNothingAndIsAskedAgain) {
    build({{100, 1}, {200, 1}});
    pass();
    answer("!0007");
    pass();
    const size_t sent = fk.sent.size();
    answer("E0042");
    EXPECT_EQ(pass(), 0);
    ASSERT_EQ(fk.errors.size(), 1u);
    EXPECT_EQ(fk.errors[0], std::make_pair(uint16_t{0x42}, 0));  // shown as "ER0042"
    EXPECT_EQ(value_of(200), 0);
    // The same request goes out again.
    ASSERT_EQ(fk.sent.size(), sent + 1);
    EXPECT_EQ(fk.sent.back(), fk.sent[sent - 1]);
    // A normal answer clears the error.
    answer("!0009");
    EXPECT_NE(pass(), 0);
    EXPECT_EQ(value_of(200), 9);
    EXPECT_FALSE(machine_info.plc_error);
}

TEST_F(SendRecv, RefusedFramesReportTheDriverCodeOfTheirClass) {
    struct Case {
        const char* what;
        std::string frame;
        uint8_t line_error;
        uint16_t code;
    };
    const Case cases[] = {
        {"bad block check", "?0007", 0, 0x0000},
        {"129 characters", "!0007" + std::string(124, '0'), 0, 0x0000},
        {"length error", "!0007", 0x10, 0x0004},
        {"parity error", "!0007", 0x08, 0x0006},
        {"framing error", "!0007", 0x04, 0x0006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        build({{100, 1}});
        pass();
        plc_recv_error = c.line_error;
        answer(c.frame);
        EXPECT_EQ(pass(), 0);
        ASSERT_EQ(fk.errors.size(), 1u);
        EXPECT_EQ(fk.errors[0], std::make_pair(c.code, 1));  // "**%04X"
        EXPECT_EQ(value_of(100), 0);
        EXPECT_EQ(dentbl_local->res_msg.len, 0);
        // Asked again.
        ASSERT_EQ(fk.sent.size(), 2u);
        EXPECT_EQ(fk.sent[1], fk.sent[0]);
    }
}

TEST_F(SendRecv, AnAnswerFillingTheWholeBufferIsKeptWithoutWritingPastIt) {
    build({{100, 1}, {200, 1}});
    READ_DENBUN* second = dentbl_local + 1;
    const READ_DENBUN before = *second;
    pass();
    const std::string full = "!0007" + std::string(123, 'x');
    ASSERT_EQ(full.size(), 128u);
    answer(full);
    EXPECT_NE(pass(), 0);
    EXPECT_EQ(value_of(100), 7);
    EXPECT_EQ(dentbl_local->res_msg.len, 128);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dentbl_local->res_msg.msg), 128), full);
    // The next entry's bytes are untouched.
    EXPECT_EQ(std::memcmp(&second->dev_tbl, &before.dev_tbl, sizeof before.dev_tbl), 0);
    EXPECT_EQ(second->req_msg.len, before.req_msg.len);
}

TEST_F(SendRecv, SilenceIsRetriedThenRaisesTheTimeOutCodeAndTriesTheNextSpeed) {
    // retry_cnt 2, wait 1 s: three sends, then "**00FF".
    build({{100, 1}});
    pass();
    ASSERT_EQ(fk.sent.size(), 1u);
    advance(999);
    pass();
    EXPECT_EQ(fk.sent.size(), 1u);
    advance(2);
    pass();  // first time-out: sent again
    EXPECT_EQ(fk.sent.size(), 2u);
    EXPECT_EQ(machine_info.err_retry_cnt, 1);
    EXPECT_TRUE(fk.errors.empty());
    advance(1001);
    pass();
    EXPECT_EQ(fk.sent.size(), 3u);
    EXPECT_TRUE(fk.errors.empty());
    advance(1001);
    pass();  // third time-out: the error
    ASSERT_EQ(fk.errors.size(), 1u);
    EXPECT_EQ(fk.errors[0], std::make_pair(uint16_t{0x00FF}, 1));
    EXPECT_EQ(fk.speed_changes, 1);
    EXPECT_EQ(machine_info.err_retry_cnt, 0);
    for (const std::string& s : fk.sent) EXPECT_EQ(s, fk.sent[0]);
    // Still silent: raised again at the next time-out, next speed again.
    advance(1001);
    pass();
    EXPECT_EQ(fk.errors.size(), 2u);
    EXPECT_EQ(fk.speed_changes, 2);
    // An answer ends it.
    answer("!0005");
    EXPECT_NE(pass(), 0);
    EXPECT_FALSE(machine_info.plc_error);
    advance(1001);
    pass();
    advance(1001);
    pass();
    EXPECT_EQ(fk.errors.size(), 2u);  // two time-outs after an answer raise nothing
}

TEST_F(SendRecv, AnAnswerAfterTwoTimeOutsRaisesNothing) {
    build({{100, 1}});
    pass();
    advance(1001);
    pass();
    advance(1001);
    pass();
    EXPECT_EQ(machine_info.err_retry_cnt, 2);
    answer("!0003");
    EXPECT_NE(pass(), 0);
    EXPECT_EQ(machine_info.err_retry_cnt, 0);
    EXPECT_TRUE(fk.errors.empty());
    EXPECT_EQ(fk.speed_changes, 0);
}

TEST_F(SendRecv, DefaultAnswerTimeOutDependsOnTheDriver) {
    struct Case {
        errcd_t long_timeout;
        uint32_t quiet, expired;
    };
    for (const Case& c : {Case{0, 49, 51}, Case{1, 999, 1001}}) {
        SCOPED_TRACE(c.long_timeout);
        fresh();
        machine_config.com_config.com_port.on_error = ON_ERROR{0, 0, 1};
        fk.long_timeout = c.long_timeout;
        build({{100, 1}});
        pass();
        advance(c.quiet);
        pass();
        EXPECT_TRUE(fk.errors.empty());
        advance(c.expired - c.quiet);
        pass();
        EXPECT_EQ(fk.errors.size(), 1u);  // retry_cnt 0: the first time-out raises
    }
}

TEST_F(SendRecv, TurnAroundWaitHoldsTheNextRequest) {
    machine_config.com_config.rs485.wait_msec = 5;
    build({{100, 1}, {200, 1}});
    pass();
    answer("!0001");
    pass();
    EXPECT_EQ(fk.sent.size(), 1u);  // 6 ms wait after the answer
    EXPECT_TRUE(plc_send_waitting);
    advance(5);
    pass();
    EXPECT_EQ(fk.sent.size(), 1u);
    advance(2);
    pass();
    EXPECT_EQ(fk.sent.size(), 2u);
    EXPECT_FALSE(plc_send_waitting);

    // Without a wait the next request goes out in the same pass.
    fresh();
    build({{100, 1}, {200, 1}});
    pass();
    answer("!0001");
    pass();
    EXPECT_EQ(fk.sent.size(), 2u);
}

TEST_F(SendRecv, RequestSourcesGoInTheirOrder) {
    struct Case {
        const char* what;
        bool error_write, recipe, refer, queued;
        RUN_MODE mode;
        const char* want;  // "entry1", "entry2" or a fake's text
    };
    const Case cases[] = {
        {"write resent under an error first", true, true, true, true, RUNMODE_REGULAR, "WRITE"},
        {"recipe before one-shot", false, true, true, true, RUNMODE_REGULAR, "RECIPE"},
        {"one-shot before queued writes", false, false, true, true, RUNMODE_REGULAR, "entry2"},
        {"queued write before the cycle", false, false, false, true, RUNMODE_REGULAR, "QUEUED"},
        {"the cycle last", false, false, false, false, RUNMODE_REGULAR, "entry1"},
        {"no queued write before run mode 4", false, false, true, true, RUNMODE_CHECK_NETWORK, "entry2"},
        {"no queued write or cyclic read in run mode 3", false, false, false, true, RUNMODE_CHECK_NETWORK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        build({{100, 1}, {200, 1}});
        machine_info.run_mode = c.mode;
        if (c.error_write) {
            wrden_max = 1;
            machine_info.plc_error = TRUE;
        }
        fk.recipe = c.recipe;
        fk.refer = c.refer;
        fk.refer_entry = dentbl_local + 1;
        fk.write_queued = c.queued;
        if (!c.error_write) fk.write_text = "QUEUED";
        pass();
        std::string want = c.want;
        if (want == "entry1") want = entry_text(dentbl_local);
        if (want == "entry2") want = entry_text(dentbl_local + 1);
        if (want.empty()) {
            EXPECT_TRUE(fk.sent.empty());
        } else {
            ASSERT_EQ(fk.sent.size(), 1u);
            EXPECT_EQ(fk.sent[0], want);
        }
    }
}

// How long a timed-out request's late answer is awaited with the
// fixture's settings: the 1 s time-out times its 2 retries.
constexpr int LATE_WINDOW_MS = 2000;

TEST_F(SendRecv, QueuedWriteWaitsForTheCyclicReadInProgress) {
    build({{100, 1}});
    pass();
    advance(1001);
    fk.write_queued = true;
    fk.write_text = "QUEUED";
    pass();  // a time-out: the read is still in progress and goes again
    ASSERT_EQ(fk.sent.size(), 2u);
    EXPECT_EQ(fk.sent[1], fk.sent[0]);
    EXPECT_EQ(fk.creates, 0);
    answer("!0001");
    pass();
    // The read timed out once: its late answer may still come, and the
    // write to the same station waits until it no longer can (the time-out
    // times the retries, counted from the answer) rather than take it for
    // its acknowledgement.
    EXPECT_EQ(fk.sent.size(), 2u);
    advance(LATE_WINDOW_MS - 1);
    pass();
    EXPECT_EQ(fk.sent.size(), 2u);
    advance(2);
    pass();
    ASSERT_EQ(fk.sent.size(), 3u);
    EXPECT_EQ(fk.sent[2], "QUEUED");
    // Its answer frees the write slot; the cycle goes on.
    answer("!");
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(wrden_max, 0);
    ASSERT_EQ(fk.sent.size(), 4u);
    EXPECT_EQ(fk.sent[3], fk.sent[0]);
}

TEST_F(SendRecv, ResentWriteUnderAPendingTimeOut) {
    build({{100, 1}});
    fk.write_queued = true;
    pass();
    ASSERT_EQ(fk.sent.size(), 1u);
    EXPECT_EQ(fk.sent[0], "WRITE");
    advance(1001);
    pass();  // err_retry_cnt 1: the write again, before the cycle
    ASSERT_EQ(fk.sent.size(), 2u);
    EXPECT_EQ(fk.sent[1], "WRITE");
    EXPECT_EQ(fk.creates, 1);
}

TEST_F(SendRecv, MonitorPlaceholderRequestProducesNoTraffic) {
    build({{100, 1}});
    curr_screen.screen_no = 0xE503;
    fk.recipe = true;
    fk.recipe_text = "R";
    pass();
    EXPECT_TRUE(fk.sent.empty());
    EXPECT_EQ(plc_sent, 0);
}

TEST_F(SendRecv, LinkModeZeroReadsTheLinkAreaBeforeEveryRequest) {
    build({{100, 1}, {200, 1}, {300, 1}});
    machine_config.network_config.link_type |= 0x01;
    machine_config.network_config.link_mode = 0;
    link_occupied = OCCUPIED_NOW;
    link_ctrl_value[0] = 1u << 0;  // this panel (unit 0) takes part
    const std::string link = "LINKAREA";
    std::memcpy(link_ctrl_denbun.req_msg.msg, link.data(), link.size());
    link_ctrl_denbun.req_msg.len = static_cast<int16_t>(link.size());
    init_token_string();
    const std::string e1 = entry_text(dentbl_local), e2 = entry_text(dentbl_local + 1),
                      e3 = entry_text(dentbl_local + 2);
    for (int i = 0; i < 8; ++i) {
        pass();
        answer("!0001");
    }
    // Holding the link, the panel passes the token after every read of the
    // link area; alone on the link it goes to unit 0 itself.
    const std::string token = "?EETCP0000F0000000010000000000000000000000000F\n";
    const std::vector<std::string> want = {e1, link, token, e2, link, token, e3, link};
    EXPECT_EQ(fk.sent, want);
}

TEST_F(SendRecv, LinkMemberBitMissingSendsNothing) {
    build({{100, 1}});
    machine_config.network_config.link_type |= 0x01;
    link_occupied = OCCUPIED_NOW;
    link_ctrl_value[0] = 1u << 3;  // another unit only
    pass();
    EXPECT_TRUE(fk.sent.empty());
}

TEST_F(SendRecv, RequestForAWaitingStationIsSkippedWithoutTraffic) {
    build({{100, 1}, {200, 1}});
    fk.station_waiting = true;
    pass();
    EXPECT_TRUE(fk.sent.empty());
    EXPECT_EQ(plc_sent, 0);
    // The next pass answers it with an empty answer: nothing stored, no
    // error shown, and the cycle moves on to the next request (skipped too).
    EXPECT_EQ(pass(), 0);
    EXPECT_TRUE(fk.sent.empty());
    EXPECT_EQ(dentbl_curr, dentbl_local + 1);
    EXPECT_EQ(fk.retry_timers, 0);  // a skipped request starts no retry timer
    EXPECT_TRUE(fk.errors.empty());
    EXPECT_EQ(value_of(100), 0);
    // The station answers again: its requests go out.
    fk.station_waiting = false;
    pass();
    ASSERT_EQ(fk.sent.size(), 1u);
}

TEST_F(SendRecv, OneToManyRetryingStationFailsAtTheFirstShortTimeOut) {
    machine_config.com_1n_config = COM_1N_CONFIG{true, 10, 3};  // 300 ms
    build({{100, 1}, {200, 1}});
    fk.station_retrying = true;
    pass();
    ASSERT_EQ(fk.sent.size(), 1u);
    advance(299);
    pass();
    EXPECT_EQ(fk.set_waits, 0);
    advance(2);
    pass();
    EXPECT_EQ(fk.set_waits, 1);  // waiting at the first time-out, no retries
    EXPECT_TRUE(fk.errors.empty());  // and no error box
    EXPECT_EQ(fk.speed_changes, 0);
    EXPECT_EQ(fk.retry_timers, 1);
    EXPECT_EQ(machine_info.err_retry_cnt, 0);
}

TEST_F(SendRecv, OneToManyFreshSilenceCountsRetriesThenFailsTheStationQuietly) {
    machine_config.com_1n_config = COM_1N_CONFIG{true, 10, 3};
    build({{100, 1}});
    pass();
    for (int i = 0; i < 3; ++i) {
        advance(1001);  // a fresh failure waits the port's own 1 s
        pass();
    }
    EXPECT_EQ(fk.set_waits, 1);
    EXPECT_EQ(fk.sent.size(), 3u);
    EXPECT_TRUE(fk.errors.empty());
    EXPECT_EQ(fk.speed_changes, 0);
    EXPECT_EQ(fk.redraws, 1);  // the user screen shows the station's error form
}

// In the system-menu run modes without the menu's own line use, nothing is
// sent and the link token waits; asking whether sending is off changes
// nothing by itself.
TEST_F(SendRecv, SystemMenuWithoutLineUseSendsNothingAndTheTokenWaits) {
    build({{100, 1}});
    const BOOL menu_com = is_enable_sysmenu_com;
    const BOOL sd_running = is_sd_function_running;
    is_enable_sysmenu_com = FALSE;
    is_sd_function_running = FALSE;
    token_mode = TOKEN_INVALID;
    EXPECT_EQ(is_disable_send_plc_setting(), 1);
    EXPECT_EQ(token_mode, TOKEN_INVALID);

    machine_info.run_mode = RUNMODE_SYSMENU;
    EXPECT_EQ(check_plc_send(), -1);
    EXPECT_TRUE(fk.sent.empty());
    EXPECT_EQ(token_mode, TOKEN_STANDBY);

    // With the menu using the line, the token is left alone.
    is_enable_sysmenu_com = TRUE;
    token_mode = TOKEN_INVALID;
    EXPECT_EQ(is_disable_send_plc_setting(), 0);
    check_plc_send();
    EXPECT_EQ(token_mode, TOKEN_INVALID);

    is_enable_sysmenu_com = menu_com;
    is_sd_function_running = sd_running;
}
