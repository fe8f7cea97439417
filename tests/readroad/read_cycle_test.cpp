// The read cycle: full cycles, the write read-back counter, markers, the
// monitor's restart, power failure, the answering station and high-speed
// sampling.
#include "road_fixture.h"

#include "kernel/change_screen.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "logging/data_logging.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/read_cycle.h"
#include "plccom/write_device.h"
#include "scan/input_data_doc.h"
#include "sysscreens/plc_monitor.h"

using namespace road;

namespace {

class ReadCycle : public RoadTest {
protected:
    // Answers the outstanding request and returns the device-change result.
    int reply(const std::string& frame) {
        answer(frame);
        return pass();
    }
};

int callback_runs = 0;
void count_callback() { ++callback_runs; }

}  // namespace

TEST_F(ReadCycle, WriteReadBackEndsOneResponseAfterAFullTable) {
    build({{100, 1}, {200, 1}, {300, 1}, {400, 1}, {500, 1}});
    ASSERT_EQ(rdden_max, 5);
    pass();
    rdden_cnt = 0;  // a write was just sent
    written_device_cnt = 2;
    inputted_data_buff_num = 3;
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(reply("!0000"), 0) << i;
    EXPECT_EQ(inputted_data_buff_num, 3);
    EXPECT_NE(reply("!0000"), 0);  // the fifth response
    EXPECT_EQ(inputted_data_buff_num, 0);
    EXPECT_EQ(rdden_cnt, 5);
    EXPECT_EQ(reply("!0000"), 0);  // the sixth ends the read-back
    EXPECT_EQ(rdden_cnt, -2);
    EXPECT_EQ(written_device_cnt, 0);
}

TEST_F(ReadCycle, FullCycleIsNotReportedWhileWritesArePending) {
    build({{100, 1}});
    pass();
    reply("!0001");
    EXPECT_TRUE(is_rounded_read_denbun());
    wrden_max = 1;
    EXPECT_FALSE(is_rounded_read_denbun());
    wrden_max = 0;
    fk.write_queued = true;
    EXPECT_FALSE(is_rounded_read_denbun());
    fk.write_queued = false;
    // Nothing to read counts as a full cycle.
    fresh();
    EXPECT_EQ(rdden_max, 0);
    EXPECT_TRUE(is_rounded_read_denbun());
}

TEST_F(ReadCycle, LineGraphMarkerFiresAtTheNextAnswerOfItsRequest) {
    build({{100, 1}, {200, 1}});
    pass();
    answer("!0001");
    check_ev_change_device();  // entry 1 answered, the cursor stays on it
    ASSERT_EQ(set_linegraph_round_marking(2), OK);
    EXPECT_TRUE(is_linegraph_round_marking_num(2));
    check_plc_send();
    reply("!0002");  // entry 2
    EXPECT_TRUE(fk.graph_draw.empty());
    reply("!0001");  // entry 1 again
    ASSERT_EQ(fk.graph_draw.size(), 1u);
    EXPECT_EQ(fk.graph_draw[0], std::make_pair(2, 1));
    EXPECT_FALSE(is_linegraph_round_marking_num(2));

    // Nothing to read: the graph draws at once.
    fresh();
    EXPECT_EQ(set_linegraph_round_marking(1), NG);
    ASSERT_EQ(fk.graph_draw.size(), 1u);
    EXPECT_EQ(fk.graph_draw[0], std::make_pair(1, 1));
}

TEST_F(ReadCycle, AroundMarkerOnTheStartMarkNamesTheLastRequest) {
    EXPECT_EQ(set_around_marking(count_callback), -1);  // nothing to read
    build({{100, 1}, {200, 1}, {300, 1}});
    callback_runs = 0;
    ASSERT_EQ(set_around_marking(count_callback), 0);
    EXPECT_EQ(marking_setting[0].marking, dentbl_end - 1);
    EXPECT_EQ(set_around_marking(count_callback), -1);  // the one slot is taken
    EXPECT_EQ(search_free_marking(), -1);
    EXPECT_EQ(search_next_marking(0), 0);
    pass();
    reply("!0001");
    reply("!0001");
    EXPECT_EQ(callback_runs, 0);
    reply("!0001");  // the last request
    EXPECT_EQ(callback_runs, 1);
    EXPECT_EQ(search_free_marking(), 0);
    reply("!0001");
    EXPECT_EQ(callback_runs, 1);
}

TEST_F(ReadCycle, SupplyFailureStoresNothing) {
    build({{100, 1}});
    pass();
    power_on = 0;
    EXPECT_EQ(reply("!0033"), 0);
    EXPECT_EQ(value_of(100), 0);
    EXPECT_EQ(dentbl_local->res_msg.len, 0);
    power_on = 1;
    EXPECT_NE(reply("!0033"), 0);
    EXPECT_EQ(value_of(100), 0x33);
}

TEST_F(ReadCycle, MonitorRestartAndCycleEnd) {
    build({{100, 1}, {200, 1}, {300, 1}});
    pass();
    reply("!0001");  // cursor on entry 2
    moni_draw_stat = STAT_MONI_DENBUN_RESET;
    const std::string first = entry_text(dentbl_local);
    reply("!0001");  // the restart: back to the first request
    EXPECT_EQ(moni_draw_stat, STAT_MONI_DENBUN_WAIT);
    EXPECT_EQ(fk.sent.back(), first);
    reply("!0001");
    reply("!0001");
    EXPECT_EQ(moni_draw_stat, STAT_MONI_DENBUN_WAIT);
    reply("!0001");  // the wrap after the last request
    EXPECT_EQ(moni_draw_stat, STAT_MONI_SHOW_SCREEN);
}

TEST_F(ReadCycle, NoBasicSectionMarksTheBasicAreaReadAtTheScreenEnd) {
    build({{100, 1}});
    machine_info.run_mode = RUNMODE_SYSMENU;
    check_hmx_dev_read_mng();
    EXPECT_EQ(basic_reading, BASIC_INVALID);
    machine_info.run_mode = RUNMODE_REGULAR;
    check_hmx_dev_read_mng();
    EXPECT_EQ(basic_reading, BASIC_DONE);
}

TEST_F(ReadCycle, NoCyclicReadBeforeRunModeFiveOrBetweenScreenNumberAndLoad) {
    build({{100, 1}});
    machine_info.run_mode = RUNMODE_WRITE_INIT_DEVICE;
    EXPECT_EQ(next_read_denbun(), NG);
    machine_info.run_mode = RUNMODE_READ_INIT_DEVICE;
    changing_phase2 = TRUE;
    EXPECT_EQ(next_read_denbun(), NG);
    changing_phase2 = FALSE;
    EXPECT_EQ(next_read_denbun(), OK);
    EXPECT_TRUE(rdden_ing);
    EXPECT_EQ(dentbl_curr, dentbl_local);
}

#ifndef PLC_IFACE_OLD
TEST_F(ReadCycle, AnswerFromAnotherStationIsNotTaken) {
    build({{100, 1}});
    pass();
    plc_info_table.cur_plc_index = 5;  // the line went to another station
    EXPECT_EQ(reply("!0044"), 0);
    EXPECT_EQ(value_of(100), 0);
    plc_info_table.cur_plc_index = 64;
    plc_info_table.plc_info[64].plc_num = 0;
    // The other station's answer was kept as the last answer all the same.
    EXPECT_EQ(reply("!0044"), 0);
    EXPECT_EQ(value_of(100), 0);
    EXPECT_NE(reply("!0045"), 0);
    EXPECT_EQ(value_of(100), 0x45);
}
#endif

TEST_F(ReadCycle, HighSpeedSamplingReadsOnlyItsAreaWithoutChangeFlags) {
    ASSERT_EQ(devtest::reg(devtest::device(D, 500), {.bytes = 2, .logging = true, .area = 0}), OK);
    build({{100, 1}, {200, 1}});
    ASSERT_NE(dentbl_log_highs[0], nullptr);
    const std::string sample = entry_text(dentbl_log_highs[0]);
    const std::string e2 = entry_text(dentbl_local + 1);
    pass();
    EXPECT_EQ(reply("!0001"), 1);  // entry 1; entry 2 is sent
    EXPECT_EQ(fk.sent.back(), e2);
    answer("!0002");
    EXPECT_EQ(check_ev_change_device(), 1);
    READ_DENBUN* const left_off = dentbl_curr;
    data_logging_high_mode_status = HIGH_MODE_SAMPLING;
    check_plc_send();
    EXPECT_EQ(fk.sent.back(), sample);
    EXPECT_EQ(dentbl_curr, dentbl_log_highs[0]);
    EXPECT_EQ(curr_bak_high, left_off);
    EXPECT_EQ(reply("!0042"), 0);  // stored without a change flag
    EXPECT_EQ(value_of(500), 0x42);
    EXPECT_EQ(dentbl_log_highs[0]->dev_tbl.bgn_chg == nullptr ? 0 : dentbl_log_highs[0]->dev_tbl.bgn_chg[0], 0);
    EXPECT_EQ(fk.sent.back(), sample);  // only the area is read
    reply("!0043");
    EXPECT_EQ(value_of(500), 0x43);
    data_logging_high_mode_status = HIGH_MODE_NONE;
    reply("!0044");
    // The cycle continues where it left off.
    EXPECT_EQ(dentbl_curr, left_off + 1 < dentbl_end ? left_off + 1 : dentbl_global);
    EXPECT_EQ(curr_bak_high, nullptr);
}
