// The alarm history control device on the host board: the PLC's requests
// reach the watch segment's control entry on device-change passes, and the
// answers come back in the control words (a panel-internal device here).
#include <vector>

#include "history/hist_fixture.h"
#include "kernel/machine_info.h"
#include "logging/data_logging.h"
#include "parts/alarm_ctrl.h"
#include "kernel/panel_main.h"
#include "plccom/hold_device.h"
#include "store/mram.h"

using namespace hist;

namespace {

// Word 0: stop g, save 4 + g, full 8 + g, saved 12 + g; word 1: clear g,
// cleared 8 + g.
constexpr int STOP = 0, SAVE = 4, FULL = 8, SAVED = 12, CLEAR = 0, CLEARED = 8;

class AlarmCtrl : public HistTest {
protected:
    // Level 1 (alarm while on), every event kept, control device used.
    void start(uint16_t rec_cnt = 10, uint8_t info = 0x03) {
        alarm_group(0, rec_cnt, 1, info);
        alarm_group(1, rec_cnt, 1, info);
        alarm_ctrl_on();
        boot();
        scan();
        started();
    }
};

}  // namespace

TEST_F(AlarmCtrl, ChangesDuringAStopAreRecordedAtTheRestartWithItsTime) {
    start();
    set_alarm_bit(0, 1, true);
    scan();
    ASSERT_EQ(records(0), (std::vector<Rec>{{1, 1}}));

    set_alarm_ctrl(0, STOP, true);
    scan();
    set_alarm_bit(0, 3, true);
    set_alarm_bit(0, 5, true);
    set_alarm_bit(0, 1, false);
    scan();
    set_alarm_bit(0, 5, false);
    scan();
    EXPECT_EQ(records(0), (std::vector<Rec>{{1, 1}}));

    now.tm_min = 20;  // the restart comes at 08:20
    set_alarm_ctrl(0, STOP, false);
    scan();
    // Bits 1 and 3 differ from what they were at the stop; bit 5 went and
    // came back.
    EXPECT_EQ(records(0), (std::vector<Rec>{{1, 1}, {1, 2}, {3, 1}}));
    EXPECT_EQ(get_alarm_hist_record(0)[2].alarmtime.min, 20);
    EXPECT_TRUE(mirrored());
    // Recording goes on as usual.
    set_alarm_bit(0, 3, false);
    scan();
    EXPECT_EQ(records(0).back(), (Rec{3, 2}));
}

TEST_F(AlarmCtrl, ClearAnswersUntilTheRequestGoesOffAndRecordsTheAlarmsStillOn) {
    start(3);
    set_alarm_bit(0, 2, true);
    set_alarm_bit(0, 4, true);
    scan();
    set_alarm_bit(0, 4, false);
    scan();
    ASSERT_TRUE(alarm_ctrl(0, FULL + 0));

    // A bit that turns on in the same read as the request is seen too.
    set_alarm_bit(0, 6, true);
    set_alarm_ctrl(1, CLEAR + 0, true);
    scan();
    EXPECT_EQ(records(0), (std::vector<Rec>{{2, 1}, {6, 1}}));
    EXPECT_TRUE(alarm_ctrl(1, CLEARED + 0));
    EXPECT_FALSE(alarm_ctrl(0, FULL + 0));
    EXPECT_TRUE(records(1).empty());
    EXPECT_TRUE(mirrored());

    // The request stays on: no second clear.
    set_alarm_bit(0, 2, false);
    scan();
    set_alarm_ctrl(0, STOP + 1, false);  // another change of the control words
    scan();
    EXPECT_EQ(records(0), (std::vector<Rec>{{2, 1}, {6, 1}, {2, 2}}));
    EXPECT_TRUE(alarm_ctrl(1, CLEARED + 0));
    EXPECT_TRUE(alarm_ctrl(0, FULL + 0));

    set_alarm_ctrl(1, CLEAR + 0, false);
    scan();
    EXPECT_FALSE(alarm_ctrl(1, CLEARED + 0));
    EXPECT_EQ(records(0).size(), 3u);
}

TEST_F(AlarmCtrl, AClearDuringAStopRecordsEveryAlarmOnAtTheRestart) {
    start();
    set_alarm_bit(0, 1, true);
    scan();
    set_alarm_ctrl(0, STOP, true);
    scan();
    set_alarm_ctrl(1, CLEAR, true);
    scan();
    EXPECT_TRUE(records(0).empty());
    set_alarm_ctrl(0, STOP, false);
    scan();
    // Compared with the no-alarm state: bit 1, on since before the stop,
    // is an alarm of the new history.
    EXPECT_EQ(records(0), (std::vector<Rec>{{1, 1}}));
}

TEST_F(AlarmCtrl, MemoryFullIsAnsweredAgainAtStartUpWithAFullRing) {
    start(2);
    ASSERT_EQ(add_alarm_hist(1, 9, 1), 0);
    EXPECT_FALSE(alarm_ctrl(0, FULL + 1));
    ASSERT_EQ(add_alarm_hist(1, 9, 2), 0);
    EXPECT_TRUE(alarm_ctrl(0, FULL + 1));
    EXPECT_FALSE(alarm_ctrl(0, FULL + 0));

    // The PLC side forgot the answer; the ring is still full at the next
    // start.
    set_alarm_ctrl(0, FULL + 1, false);
    restart();
    EXPECT_TRUE(alarm_ctrl(0, FULL + 1));
    EXPECT_FALSE(alarm_ctrl(0, FULL + 0));
}

TEST_F(AlarmCtrl, SaveRequestStartsTheExportAndHoldsClearsOfThatGroup) {
    start();
    set_alarm_bit(1, 0, true);
    set_alarm_bit(1, 1, true);
    scan();
    set_alarm_bit(1, 1, false);
    scan();
    ASSERT_EQ(records(1), (std::vector<Rec>{{0, 1}, {1, 1}, {1, 2}}));
    set_alarm_ctrl(0, SAVE + 1, true);
    scan();
    EXPECT_EQ(is_request_write_alarm_sd(), TRUE);
    EXPECT_EQ(get_alarm_sd_group_no(), 1);
    EXPECT_EQ(root.read_file("/dev/mtd0")[MRAM_ALARM_SD_GROUP_NO_POS], 1);

    // A clear of the group being exported waits; group 0's clear does not.
    set_alarm_ctrl(1, CLEAR + 1, true);
    set_alarm_ctrl(1, CLEAR + 0, true);
    scan();
    EXPECT_EQ(records(1).size(), 3u);
    EXPECT_FALSE(alarm_ctrl(1, CLEARED + 1));
    EXPECT_TRUE(alarm_ctrl(1, CLEARED + 0));

    // The SD writer ends the export: the saved answer goes on, and the
    // clear that waited is done on the next pass; no second export starts.
    init_request_write_alarm_sd();
    EXPECT_EQ(save_sd_alarm_history_control(1), 0);
    EXPECT_TRUE(alarm_ctrl(0, SAVED + 1));
    scan();
    EXPECT_EQ(records(1), (std::vector<Rec>{{0, 1}}));
    EXPECT_TRUE(alarm_ctrl(1, CLEARED + 1));
    EXPECT_EQ(is_request_write_alarm_sd(), FALSE);

    set_alarm_ctrl(0, SAVE + 1, false);
    scan();
    EXPECT_FALSE(alarm_ctrl(0, SAVED + 1));
    EXPECT_EQ(is_request_write_alarm_sd(), FALSE);
    // A new request is a new export.
    set_alarm_ctrl(0, SAVE + 1, true);
    scan();
    EXPECT_EQ(is_request_write_alarm_sd(), TRUE);
}

TEST_F(AlarmCtrl, ASaveRequestWithdrawnDuringTheExportGetsNoAnswer) {
    start();
    set_alarm_ctrl(0, SAVE + 0, true);
    scan();
    set_alarm_ctrl(0, SAVE + 0, false);
    scan();
    init_request_write_alarm_sd();
    EXPECT_EQ(save_sd_alarm_history_control(0), -1);
    EXPECT_FALSE(alarm_ctrl(0, SAVED + 0));
    scan();
    EXPECT_FALSE(alarm_ctrl(0, SAVED + 0));
    // The group can be saved again.
    set_alarm_ctrl(0, SAVE + 0, true);
    scan();
    EXPECT_EQ(is_request_write_alarm_sd(), TRUE);
}

TEST_F(AlarmCtrl, AnExportCutByAPowerLossIsRequestedAgainAtStart) {
    start();
    ASSERT_EQ(add_alarm_hist(1, 3, 1), 0);
    set_alarm_sd_group_no(1);
    set_writing_alarm_sd(TRUE);
    restart();
    EXPECT_EQ(is_request_write_alarm_sd(), TRUE);
    EXPECT_EQ(is_writing_alarm_sd(), FALSE);
    EXPECT_EQ(is_power_on_saving_sd_alarm_history(), 1);
    EXPECT_EQ(records(1), (std::vector<Rec>{{3, 1}}));
    // Group 1 counts as saving: its request bit starts nothing more.
    set_alarm_ctrl(0, SAVE + 0, true);
    set_alarm_ctrl(0, SAVE + 1, true);
    get_alarm_ctrl_device();
    EXPECT_EQ(is_waiting_save_sd_alarm_history(0), 1);
    EXPECT_EQ(is_waiting_save_sd_alarm_history(1), 0);

    // A damaged block instead clears the flag and requests nothing.
    set_writing_alarm_sd(TRUE);
    set_system_initial();
    restart();
    EXPECT_EQ(is_request_write_alarm_sd(), FALSE);
    EXPECT_EQ(is_writing_alarm_sd(), FALSE);
}

TEST_F(AlarmCtrl, OutsideTheRegularRunModeStopAndStartAnswerOnEveryCall) {
    alarm_group(0, 10, 1, 0x03);
    alarm_ctrl_on();
    boot();  // start-up run mode
    set_alarm_ctrl(0, STOP, true);
    get_alarm_ctrl_device();
    EXPECT_EQ(is_stop_alarm_watch(0), 1);
    EXPECT_EQ(is_stop_alarm_watch(0), 1);
    machine_info.run_mode = RUNMODE_REGULAR;
    EXPECT_EQ(is_stop_alarm_watch(0), 0);  // stopped already
    set_alarm_ctrl(0, STOP, false);
    get_alarm_ctrl_device();
    EXPECT_EQ(is_start_alarm_watch(0), 1);
    EXPECT_EQ(is_start_alarm_watch(0), 0);  // running already
    machine_info.run_mode = RUNMODE_READ_INIT_DEVICE;
    EXPECT_EQ(is_start_alarm_watch(0), 1);
    EXPECT_EQ(is_start_alarm_watch(0), 1);
}
