// Through mode in-process: the tool frame as the receive thread publishes
// it, the PLC line through a recording driver in the active slot, the PLC's
// answer as the port thread publishes it, and the kernel timers on a
// hand-driven clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drivers/plc_driver.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"
#include "plccom/link_ctrl.h"
#include "plccom/link_token.h"
#include "plccom/plc_com.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_send.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_frame.h"
#include "toolcom/tool_through.h"
#include "toolcom/toolcom.h"

#if PANEL_HAS_ETHERNET
#include "plccom/plc_info_table.h"
#endif

namespace {

std::vector<std::string> sent;  // telegrams the driver's send slot was given

void record_send(int, PLC_PACKET*) { sent.emplace_back(reinterpret_cast<const char*>(plc_send_buff), plc_send_len); }

PLC_DRIVER make_driver(uint8_t code) {
    PLC_DRIVER d{};
    d.plc_model[0] = code;
    d.if_ver = PLC_DRV_IF_VER;
    d.func[DRV_PLC_DRV_SEND] = PLC_DRV_ENTRY(record_send);
    return d;
}

class ThroughTest : public ::testing::Test {
protected:
    PLC_DRIVER driver = make_driver(PLC_DRV_MODEL_ZB);

    void SetUp() override {
        sent.clear();
        for (auto& t : timer_table) t = TIMER_TABLE{};
        app_timer_cnt.store(200000);
        std::copy(std::begin(plc_driver_info), std::end(plc_driver_info), saved_);
        saved_idx_ = plc_drv_idx;
        std::fill(std::begin(plc_driver_info), std::end(plc_driver_info), nullptr);
        plc_driver_info[0] = &driver;
        plc_drv_idx = 0;
        is_zb7_mode = FALSE;
        select_plc = SELECT_PLC_INFO{255, 0};
        machine_config.network_config = NETWORK_CONFIG{};
        machine_info.run_mode = RUNMODE_REGULAR;
        com_config = &plc_com_config;
        saved_thr_unit_ = plc_com_config.com_port.thr_unit;
        plc_com_config.com_port.thr_unit = 0;
        wrden_max = 0;
        detach_plc_com();
        init_plc_send();
        token_mode = TOKEN_STANDBY;
        link_occupied = OCCUPIED_NONE;
#if PANEL_HAS_ETHERNET
        // The serial station owns the line already.
        machine_config.plc_station_config.info_cnt = 0;
        ASSERT_EQ(init_plc_info_table(), OK);
        plc_info_table.plc_info[PLC_INFO_SERIAL].plc_num = 0;
        plc_info_table.port[0] = PLC_PORT_SERIAL;
        set_cur_plc_index(PLC_INFO_SERIAL);
        set_req_plc_index(PLC_INFO_NONE);
        set_plc_port_state(PLC_PORT_SERIAL, PLC_PORT_RUNNING);
#endif
        init_tool_com();
        plc_publish_received(0, 0);
    }
    void TearDown() override {
        init_tool_through();
        tool_release_frame();
        plc_publish_received(0, 0);
        std::copy(std::begin(saved_), std::end(saved_), plc_driver_info);
        plc_drv_idx = saved_idx_;
        machine_config.network_config = NETWORK_CONFIG{};
        machine_config.com_config.rs485.wait_msec = 0;
        plc_com_config.com_port.thr_unit = saved_thr_unit_;
        init_plc_send();
        wrden_max = 0;
#if PANEL_HAS_ETHERNET
        set_plc_port_state(PLC_PORT_SERIAL, PLC_PORT_CLOSED);
        set_cur_plc_index(PLC_INFO_NONE);
#endif
    }

    // A frame from the PC as the tool port's receive thread publishes it.
    static void from_tool(const std::string& frame, uint8_t kind = TOOL_KIND_THROUGH) {
        std::memcpy(tool_recv_buff, frame.data(), frame.size());
        tool_send_len = 0;
        tool_publish_received(static_cast<uint32_t>(frame.size()), TOOL_PORT_USB, kind);
    }
    // The PLC's answer as the port thread publishes it.
    static void from_plc(const std::string& frame, uint8_t kind = 1) {
        std::memcpy(plc_recv_buff, frame.data(), frame.size());
        plc_publish_received(static_cast<uint16_t>(frame.size()), kind);
    }
    // What went back to the PC in the last pass.
    static std::string to_tool() { return std::string(reinterpret_cast<const char*>(tool_send_buff), tool_send_len); }
    static void advance(uint32_t ms) { app_timer_cnt.store(app_timer_cnt.load() + ms); }
    // One pass of the main loop's tool link.
    static void pass() { check_tool_com(); }

    // On a link that this panel holds: a frame goes out and the PLC's
    // answer continues, so that the own token goes round.
    void continue_on_the_link() {
        machine_config.network_config.link_type = 0x01;
        link_occupied = OCCUPIED_NOW;
        from_tool(request);
        pass();
        ASSERT_EQ(sent.size(), 1u);
        from_plc("%01$RD1234&", 3);
        pass();
        ASSERT_EQ(through_run_mode, THROUGH_MODE_TOKEN);
    }

    const std::string request = "%01#RDD0010000101**\r";
    const std::string answer = "%01$RD1234**\r";

private:
    const PLC_DRIVER* saved_[PLC_DRV_SLOTS]{};
    uint16_t saved_thr_unit_ = 0;
    int saved_idx_ = 0;
};

TEST_F(ThroughTest, AFrameGoesToThePlcAndItsAnswerBackUnchanged) {
    machine_config.com_config.rs485.wait_msec = 20;
    from_tool(request);
    pass();
    ASSERT_EQ(sent, std::vector<std::string>{request});
    EXPECT_EQ(through_run_mode, THROUGH_MODE_WAIT_RES);
    EXPECT_TRUE(is_communicating_through());
    EXPECT_EQ(tool_take_received(), TOOL_KIND_THROUGH) << "held until the answer is relayed";
    pass();
    EXPECT_EQ(sent.size(), 1u) << "sent once";

    from_plc(answer);
    pass();
    EXPECT_EQ(to_tool(), answer);
    EXPECT_EQ(through_run_mode, THROUGH_MODE_IDLE);
    EXPECT_FALSE(is_communicating_through());
    EXPECT_EQ(tool_take_received(), TOOL_KIND_NONE);
    EXPECT_EQ(plc_take_received(), 0);
    EXPECT_TRUE(is_running_plc_wait_timer()) << "the line's turn-around wait follows the answer";

    // A frame during that wait is sent once it is over.
    from_tool(request);
    pass();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(through_run_mode, THROUGH_MODE_WAIT_SEND);
    advance(25);
    pass();
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(through_run_mode, THROUGH_MODE_WAIT_RES);
}

#if PANEL_HAS_ETHERNET
// A target PLC on the COM slot names its unit on the line (here the
// broadcast unit 0xEE), not a station record: the frame goes through the
// serial station.
TEST_F(ThroughTest, ATargetOnTheComSlotIsReachedThroughTheSerialStation) {
    select_plc = SELECT_PLC_INFO{0, 0xEE};
    from_tool(request);
    pass();
    EXPECT_EQ(sent, std::vector<std::string>{request});
    EXPECT_EQ(get_cur_plc_index(), PLC_INFO_SERIAL);
    from_plc(answer);
    pass();
    EXPECT_EQ(to_tool(), answer);
}
#endif

TEST_F(ThroughTest, OnlyTheListedDriverModelsPass) {
    struct Case {
        uint8_t code;
        bool passes;
    };
    // 8 counts as 6 and 10 as 7; QV350 has no through mode for 7.
    const Case cases[] = {{PLC_DRV_MODEL_ZB, true},   {PLC_DRV_MODEL_ZB_LINK, model::has_ethernet},
                          {9, true},                  {PLC_DRV_MODEL_ZB7, true},
                          {PLC_DRV_MODEL_ZB7_LINK, true}, {40, true},
                          {41, true},                 {PLC_DRV_MODEL_MELQ, false},
                          {PLC_DRV_MODEL_OMRON, false}, {6, true}, {7, model::has_ethernet}, {24, false}};
    for (const Case& c : cases) {
        driver.plc_model[0] = c.code;
        sent.clear();
        init_tool_through();
        from_tool(request);
        pass();
        EXPECT_EQ(sent.size(), c.passes ? 1u : 0u) << int(c.code);
        if (!c.passes) {
            EXPECT_EQ(tool_take_received(), TOOL_KIND_NONE) << "dropped: " << int(c.code);
            EXPECT_EQ(tool_send_len, 0u) << "no answer: " << int(c.code);
            EXPECT_EQ(through_run_mode, THROUGH_MODE_IDLE);
        }
        tool_release_frame();
    }
    // An empty slot refuses too.
    plc_driver_info[0] = nullptr;
    sent.clear();
    init_tool_through();
    from_tool(request);
    pass();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(tool_take_received(), TOOL_KIND_NONE);
}

TEST_F(ThroughTest, NoAnswerWithinTenSecondsEndsTheExchange) {
    from_tool(request);
    pass();
    advance(9999);
    pass();
    EXPECT_EQ(through_run_mode, THROUGH_MODE_WAIT_RES);
    advance(2);
    pass();
    EXPECT_EQ(through_run_mode, THROUGH_MODE_IDLE);
    EXPECT_EQ(tool_take_received(), TOOL_KIND_NONE);
    EXPECT_EQ(tool_send_len, 0u);
    // A late answer is no longer relayed.
    from_plc(answer);
    pass();
    EXPECT_EQ(tool_send_len, 0u);
    plc_publish_received(0, 0);
}

TEST_F(ThroughTest, ContinuationWaitsTenSecondsForTheNextFrame) {
    from_tool(request);
    pass();
    from_plc("%01$RD1234&", 3);  // more follows
    pass();
    EXPECT_EQ(to_tool(), "%01$RD1234&");
    EXPECT_EQ(through_run_mode, THROUGH_MODE_MULTI);
    EXPECT_TRUE(is_communicating_through());

    // The next frame in time goes on.
    advance(9000);
    pass();
    EXPECT_EQ(through_run_mode, THROUGH_MODE_MULTI);
    const std::string next = "%01**&\r";
    from_tool(next, TOOL_KIND_THROUGH_CONT);
    pass();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], next);
    EXPECT_EQ(through_run_mode, THROUGH_MODE_WAIT_RES);
    // The tool's frame continued: the exchange stays open after the answer.
    from_plc("%01$RD5678**\r");
    pass();
    EXPECT_EQ(through_run_mode, THROUGH_MODE_MULTI);

    // No next frame for 10 s: the mode ends.
    advance(9999);
    pass();
    EXPECT_EQ(through_run_mode, THROUGH_MODE_MULTI);
    advance(2);
    pass();
    EXPECT_EQ(through_run_mode, THROUGH_MODE_IDLE);
    EXPECT_FALSE(is_communicating_through());
}

TEST_F(ThroughTest, AnEndingFrameIsSentAndNothingAwaited) {
    const std::string end = "%01#WCSR00051**\r";
    from_tool(end, TOOL_KIND_THROUGH_END);
    pass();
    EXPECT_EQ(sent, std::vector<std::string>{end});
    EXPECT_EQ(through_run_mode, THROUGH_MODE_IDLE);
    EXPECT_EQ(tool_take_received(), TOOL_KIND_NONE);
    EXPECT_EQ(tool_send_len, 0u);
}

TEST_F(ThroughTest, AFrameWaitsForQueuedWritesUpToTenSeconds) {
    wrden_max = 1;
    from_tool(request);
    pass();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(is_reservation_through());
    EXPECT_EQ(tool_take_received(), TOOL_KIND_THROUGH) << "the frame waits";
    advance(5000);
    pass();
    EXPECT_TRUE(sent.empty());
    wrden_max = 0;  // the writes drained
    pass();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(is_reservation_through());
    from_plc(answer);
    pass();
    EXPECT_EQ(to_tool(), answer);

    // Writes that do not drain: dropped after 10 s, unanswered.
    sent.clear();
    tool_send_len = 0;
    wrden_max = 1;
    from_tool(request);
    pass();
    advance(10001);
    pass();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(tool_take_received(), TOOL_KIND_NONE);
    EXPECT_EQ(tool_send_len, 0u);
    EXPECT_FALSE(is_reservation_through());
}

TEST_F(ThroughTest, RefusedInTransferModeAndBeforeTheFirstReads) {
    for (int mode : {RUNMODE_INITIAL, RUNMODE_START_NETWORK, RUNMODE_CHECK_NETWORK, RUNMODE_WRITE_INIT_DEVICE}) {
        machine_info.run_mode = static_cast<decltype(machine_info.run_mode)>(mode);
        from_tool(request);
        pass();
        EXPECT_TRUE(sent.empty()) << mode;
        EXPECT_EQ(tool_take_received(), TOOL_KIND_NONE) << mode;
    }
    // The start-up screen: the frame waits for the line.
    machine_info.run_mode = RUNMODE_SHOW_STARTUP;
    from_tool(request);
    pass();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(tool_take_received(), TOOL_KIND_THROUGH);
    machine_info.run_mode = RUNMODE_REGULAR;
    pass();
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ThroughTest, OnALinkTheOwnTokenHoldsTheLinkBetweenFrames) {
    ASSERT_NO_FATAL_FAILURE(continue_on_the_link());
    EXPECT_EQ(token_mode, TOKEN_CREATED) << "the own token is made";
    const std::string token(reinterpret_cast<const char*>(token_denbun.msg), static_cast<size_t>(token_denbun.len));
    char own[12];
    std::snprintf(own, sizeof own, "%02u", unsigned(plc_str_sending));
    EXPECT_EQ(token.substr(6, 2), own) << token;
    // The line carries the token: the panel's own communication runs.
    EXPECT_FALSE(is_communicating_through());
    token_mode = TOKEN_WAITING;
    EXPECT_FALSE(is_communicating_through());
    token_mode = TOKEN_RECEIVED;
    EXPECT_TRUE(is_communicating_through());
    // The token is back: waiting for the tool's next frame again.
    is_recv_my_token = TRUE;
    pass();
    EXPECT_EQ(through_run_mode, THROUGH_MODE_MULTI);
    advance(10001);
    pass();
    EXPECT_EQ(through_run_mode, THROUGH_MODE_IDLE);
}

// Another panel that took this one for gone sends its token while the own
// token waits to go out: the panel answers that token and its own never
// comes back. The exchange still ends when the tool's next frame has not
// come within ten seconds, and the panel's PLC line is its own again.
TEST_F(ThroughTest, AnOwnTokenOvertakenOnTheLinkEndsTheExchangeAfterTenSeconds) {
    ASSERT_NO_FATAL_FAILURE(continue_on_the_link());
    token_mode = TOKEN_RESPONSING;  // the other panel's token, answered
    // The tool's next frame waits for the own token, which does not come.
    from_tool(request, TOOL_KIND_THROUGH_CONT);
    advance(9999);
    pass();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(through_run_mode, THROUGH_MODE_TOKEN);
    EXPECT_TRUE(is_communicating_through());
    advance(2);
    pass();
    EXPECT_EQ(through_run_mode, THROUGH_MODE_IDLE);
    EXPECT_FALSE(is_communicating_through()) << "the panel's own communication runs again";
    EXPECT_EQ(tool_take_received(), TOOL_KIND_NONE) << "the waiting frame is dropped unanswered";
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ThroughTest, Qv350RelaysOnlyFramesForItsThroughUnit) {
    // The request is for unit 01 (characters 1-2).
    plc_com_config.com_port.thr_unit = 2;
    from_tool(request);
    pass();
    EXPECT_EQ(sent.size(), model::has_ethernet ? 1u : 0u);
    init_tool_through();
    tool_release_frame();
    sent.clear();
    plc_com_config.com_port.thr_unit = 1;
    from_tool(request);
    pass();
    EXPECT_EQ(sent.size(), 1u);
}
}  // namespace
